/*
 * Builds containers with the packer and takes them apart with the viewer's layout reader.
 * ContainerOfText cuts a text into pieces for BuildContainer, which packs each through PackText
 * and fills in the offset table as the output grows. SplitContainer goes the other way and leaves
 * the chunks packed.
 */
#include "support/container.h"

#include <algorithm>

#include "format/container_layout.h"
#include "format/endian.h"
#include "formatter/pack_chunks.h"
#include "packer/lz_packer.h"
#include "viewer/container.h"
#include "viewer/viewer_error.h"

namespace pagi_test {

Bytes PackText(std::span<const std::uint8_t> text) {
  packer::LzPacker coder;
  coder.LoadBytes(text);
  coder.Configure(formatter::kPackerCountBits, formatter::kPackerOffsetBits);
  (void)coder.Compress();
  return coder.PackedFile();
}

Bytes BuildContainer(const std::vector<Bytes>& chunks) {
  const auto count = static_cast<std::uint32_t>(chunks.size());
  Bytes out = format::EmptyTable(count);
  for (std::size_t k = 1; k <= count; ++k) {
    // The output's size before the chunk is appended is where that chunk will start. The table is
    // already in place, so the first offset is the table's own size.
    const auto offset = format::StoreLe32(static_cast<std::uint32_t>(out.size()));
    std::copy(offset.begin(), offset.end(),
              out.begin() + static_cast<std::ptrdiff_t>(format::OffsetEntryAt(k)));
    const Bytes packed = PackText(chunks[k - 1]);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  return out;
}

Bytes ContainerOfText(std::span<const std::uint8_t> text) {
  std::vector<Bytes> chunks;
  std::size_t pos = 0;
  // The test comes last so that an empty text still gives one chunk. A text one byte longer than
  // kContainerChunkSize gives a full piece and a piece of 1 byte.
  do {
    const std::size_t n = std::min(format::kContainerChunkSize, text.size() - pos);
    const auto piece = text.subspan(pos, n);
    chunks.emplace_back(piece.begin(), piece.end());
    pos += n;
  } while (pos < text.size());
  return BuildContainer(chunks);
}

ContainerParts SplitContainer(const Bytes& file) {
  ContainerParts parts;
  std::vector<viewer::PackedRange> ranges;
  try {
    ranges = viewer::ReadLayout(file);
  } catch (const viewer::Error& e) {
    // After a layout error the count stays 0 and both lists stay empty.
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
