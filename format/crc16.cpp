#include "format/crc16.h"

#include <array>

namespace format {
namespace {

constexpr std::uint16_t kCrcPolynomial = 0x8408;  // 0x1021 bit-reversed
constexpr std::uint16_t kCrcInitial = 0xFFFF;

// One step of eight bits per table entry, the bitwise rule applied to each byte value.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    std::uint16_t crc = static_cast<std::uint16_t>(b);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ kCrcPolynomial)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
    table[b] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data) {
  std::uint16_t crc = kCrcInitial;
  for (const std::uint8_t b : data) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
  }
  return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

}  // namespace format
