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

// kCrcSlices[k][b]: the step for byte value b followed by k zero bytes, so
// that eight bytes are taken with eight independent lookups.
constexpr std::array<std::array<std::uint16_t, 256>, 8> MakeCrcSlices() {
  std::array<std::array<std::uint16_t, 256>, 8> slices{};
  slices[0] = kCrcTable;
  for (std::size_t k = 1; k < slices.size(); ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint16_t prev = slices[k - 1][b];
      slices[k][b] = static_cast<std::uint16_t>((prev >> 8) ^ kCrcTable[prev & 0xFF]);
    }
  }
  return slices;
}

constexpr auto kCrcSlices = MakeCrcSlices();

}  // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data) {
  std::uint16_t crc = kCrcInitial;
  const auto& t = kCrcSlices;
  while (data.size() >= 8) {
    const std::uint8_t* p = data.data();
    const unsigned x = crc ^ (p[0] | (unsigned{p[1]} << 8));
    crc = static_cast<std::uint16_t>(t[7][x & 0xFF] ^ t[6][x >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                     t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    data = data.subspan(8);
  }
  for (const std::uint8_t b : data) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
  }
  return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

}  // namespace format
