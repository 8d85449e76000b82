/*
 * Builds the blank head of a container and reads its count and offsets back as little-endian
 * integers.
 */
#include "format/container_layout.h"

#include <algorithm>

#include "format/endian.h"

namespace format {

std::vector<std::uint8_t> EmptyTable(std::uint32_t chunk_count) {
  // Three chunks give 4 + 4 * 3 = 16 bytes, of which the count fills the first four.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(TableEnd(chunk_count)), 0);
  const auto count_bytes = StoreLe32(chunk_count);
  std::copy(count_bytes.begin(), count_bytes.end(), head.begin());
  return head;
}

std::uint32_t ReadChunkCount(std::span<const std::uint8_t> file) { return LoadLe32(file, 0); }

std::uint32_t ReadChunkOffset(std::span<const std::uint8_t> file, std::size_t n) {
  return LoadLe32(file, static_cast<std::size_t>(OffsetEntryAt(n)));
}

}  // namespace format
