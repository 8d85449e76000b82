// The output container, the file that the phone's reader takes. All integers
// are 32-bit little-endian:
//   ChunkCount            at least 1
//   ChunkOffset 1 ... N   where each packed file begins, from the file's start
//   packed file 1 ... N   back to back, the last one ending the file
// Paginor writes it; Pagiview and the window's preview read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace formatter {

// Bytes of text in every chunk but the last: the most the reader takes at once.
inline constexpr std::size_t kContainerChunkSize = 45000;
// Bytes of the chunk count and of each table entry.
inline constexpr std::size_t kContainerFieldSize = 4;

[[nodiscard]] constexpr std::array<std::uint8_t, 4> StoreLe32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

[[nodiscard]] constexpr std::uint32_t LoadLe32(std::span<const std::uint8_t> bytes,
                                               std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace formatter
