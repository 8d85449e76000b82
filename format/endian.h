// Little-endian loads and stores of the 16- and 32-bit fields of the packed
// file and of the container. Byte by byte, so they read any alignment on any
// host.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace format {

[[nodiscard]] constexpr std::array<std::uint8_t, 2> StoreLe16(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
}

[[nodiscard]] constexpr std::array<std::uint8_t, 4> StoreLe32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

[[nodiscard]] constexpr std::uint16_t LoadLe16(std::span<const std::uint8_t> bytes,
                                               std::size_t at) {
  assert(at + 2 <= bytes.size() && "the field lies inside the bytes");
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

[[nodiscard]] constexpr std::uint32_t LoadLe32(std::span<const std::uint8_t> bytes,
                                               std::size_t at) {
  assert(at + 4 <= bytes.size() && "the field lies inside the bytes");
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace format
