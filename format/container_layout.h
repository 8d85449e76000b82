// The output container, the file that the phone's reader takes. All integers
// are 32-bit little-endian:
//   ChunkCount            at least 1
//   ChunkOffset 1 ... N   where each packed file begins, from the file's start
//   packed file 1 ... N   back to back, the last one ending the file
// Paginor writes it; Pagiview and the window's preview read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace format {

// Bytes of text in every chunk but the last: the most the reader takes at once.
inline constexpr std::size_t kContainerChunkSize = 45000;
// Bytes of the chunk count and of each table entry.
inline constexpr std::size_t kContainerFieldSize = 4;

// Chunks of a text of `text_size` bytes: an empty text still has one, empty, chunk.
[[nodiscard]] constexpr std::size_t ChunkCountFor(std::size_t text_size) {
  return text_size == 0 ? 1 : (text_size + kContainerChunkSize - 1) / kContainerChunkSize;
}

// Where the offset table ends and the first packed file begins.
[[nodiscard]] constexpr std::uint64_t TableEnd(std::uint64_t chunk_count) {
  return kContainerFieldSize + kContainerFieldSize * chunk_count;
}

// Where the table entry of chunk `n` (from 1) lies.
[[nodiscard]] constexpr std::uint64_t OffsetEntryAt(std::uint64_t n) {
  return kContainerFieldSize * n;
}

// The count followed by a table of zeros, TableEnd(chunk_count) bytes: what
// a writer puts first and fills in entry by entry.
[[nodiscard]] std::vector<std::uint8_t> EmptyTable(std::uint32_t chunk_count);

// The fields as they stand; the file must hold them (checking is the reader's job).
[[nodiscard]] std::uint32_t ReadChunkCount(std::span<const std::uint8_t> file);
[[nodiscard]] std::uint32_t ReadChunkOffset(std::span<const std::uint8_t> file, std::size_t n);

}  // namespace format
