#include "support/container.h"

#include "viewer/container.h"
#include "viewer/viewer_error.h"

namespace pagi_test {

ContainerParts SplitContainer(const Bytes& file) {
  ContainerParts parts;
  std::vector<viewer::PackedRange> ranges;
  try {
    ranges = viewer::ReadLayout(file);
  } catch (const viewer::Error& e) {
    parts.error = e.what();
    return parts;
  }
  parts.count = static_cast<std::uint32_t>(ranges.size());
  for (const viewer::PackedRange& range : ranges) {
    parts.offsets.push_back(range.offset);
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(range.offset);
    parts.chunks.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(range.size));
  }
  return parts;
}

}  // namespace pagi_test
