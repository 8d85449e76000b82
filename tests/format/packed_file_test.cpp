/*
 * Pins down the checksum and the 22-byte header of a packed file. The CRC is held to known values
 * first and then to a slow bitwise version written out in the test. The header is compared with
 * one expected byte array in both directions, writing and parsing.
 */
#include "format/packed_file.h"

#include <gtest/gtest.h>

#include "format/crc16.h"
#include "packer/packer_test_util.h"

namespace format {
namespace {

using packer_test::Bytes;

// The empty text gives 0 because the start value 0xFFFF is inverted at the end.
TEST(Crc16, KnownValues) {
  struct Case { const char* in; std::uint16_t crc; };
  for (const Case& c : {Case{"123456789", 0x906E}, Case{"", 0x0000},
                        Case{"abcdabcdab", 0x782E}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Crc16(Bytes(c.in)), c.crc);
  }
}

// The table-driven CRC against the bitwise rule, over all 256 single bytes
// and a longer run of every byte value.
TEST(Crc16, MatchesBitwiseRule) {
  const auto bitwise = [](std::span<const std::uint8_t> data) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : data) {
      for (int i = 0; i < 8; ++i) {
        // Bits enter lowest first, hence the right shifts and 0x8408, which is 0x1021 with its
        // bits reversed.
        crc = ((crc ^ b) & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                              : static_cast<std::uint16_t>(crc >> 1);
        b = static_cast<std::uint8_t>(b >> 1);
      }
    }
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
  };
  std::vector<std::uint8_t> all;
  for (int v = 0; v < 256; ++v) {
    const std::uint8_t one[] = {static_cast<std::uint8_t>(v)};
    EXPECT_EQ(Crc16(one), bitwise(one)) << v;
    all.push_back(static_cast<std::uint8_t>(v));
  }
  EXPECT_EQ(Crc16(all), bitwise(all));
}

// The sizes use eight different bytes, so a swapped byte or field shows. The Fixed fields are not
// set here, which also checks their defaults.
TEST(LzHeader, SerialisesFieldByField) {
  LzHeader h;
  h.CountBits = 8;
  h.OffsetBits = 13;
  h.UnpackedSize = 0x04030201;
  h.PackedSize = 0x08070605;
  h.Checksum = 0x782E;
  const std::array<std::uint8_t, kHeaderSize> expected = {
      0x4C, 0x5A,              // magic "LZ"
      0x08, 0x0D,              // widths
      0x01, 0x02, 0x03, 0x04,  // UnpackedSize, little-endian
      0x05, 0x06, 0x07, 0x08,  // PackedSize, little-endian
      0x78, 0x2E,              // checksum, high byte first
      0x04, 0x00,              // FixedA
      0x00, 0x00, 0x00, 0x00,  // FixedB
      0x01, 0x00};             // FixedC
  // A round trip alone would miss a mistake made alike in both functions.
  EXPECT_EQ(SerializeHeader(h), expected);
  EXPECT_EQ(ParseHeader(expected), h);
}

}  // namespace
}  // namespace format
