// The packed file: a 22-byte header, then the LZ bit stream.
//
// Header layout (no gaps; little-endian except the checksum):
//   offset  size  field
//        0     2  Magic         'L' 'Z'
//        2     1  CountBits     width parameter of the length code
//        3     1  OffsetBits    width of the offset field and of the window
//        4     4  UnpackedSize  number of input bytes
//        8     4  PackedSize    number of payload bytes after the header
//       12     2  Checksum      CRC-16/X-25 of the input, high byte first
//       14     2  FixedA        always 4
//       16     4  FixedB        always 0
//       20     2  FixedC        always 1
// The payload is the completed bytes of the stream and one final byte holding
// the last 0 to 7 bits left-aligned, so PackedSize is never 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace format {

inline constexpr std::size_t kHeaderSize = 22;
inline constexpr std::array<std::uint8_t, 2> kMagic = {0x4C, 0x5A};  // "LZ"
inline constexpr std::uint16_t kFixedA = 4;
inline constexpr std::uint32_t kFixedB = 0;
inline constexpr std::uint16_t kFixedC = 1;

// Field offsets, for parsing and for error messages.
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kCountBitsOffset = 2;
inline constexpr std::size_t kOffsetBitsOffset = 3;
inline constexpr std::size_t kUnpackedSizeOffset = 4;
inline constexpr std::size_t kPackedSizeOffset = 8;
inline constexpr std::size_t kChecksumOffset = 12;
inline constexpr std::size_t kFixedAOffset = 14;
inline constexpr std::size_t kFixedBOffset = 16;
inline constexpr std::size_t kFixedCOffset = 20;

// The stream is defined for widths of at least 1 whose sum is at most 31.
inline constexpr unsigned kMaxWidthSum = 31;
// The shortest match; a two-byte match carries an 8-bit offset field.
inline constexpr std::uint32_t kMinMatch = 2;
inline constexpr unsigned kShortOffsetBits = 8;
// A two-byte match whose offset value (distance - 2) exceeds this is not used.
inline constexpr std::uint32_t kMaxShortOffset = 255;

// The nine fields, named as in the file.
struct LzHeader {
  std::array<std::uint8_t, 2> Magic = kMagic;
  std::uint8_t CountBits = 0;
  std::uint8_t OffsetBits = 0;
  std::uint32_t UnpackedSize = 0;
  std::uint32_t PackedSize = 0;
  std::uint16_t Checksum = 0;
  std::uint16_t FixedA = kFixedA;
  std::uint32_t FixedB = kFixedB;
  std::uint16_t FixedC = kFixedC;
  friend bool operator==(const LzHeader&, const LzHeader&) = default;
};

[[nodiscard]] std::array<std::uint8_t, kHeaderSize> SerializeHeader(const LzHeader& header);
// Reads the fields as they stand; checking them is the decoder's job.
[[nodiscard]] LzHeader ParseHeader(std::span<const std::uint8_t, kHeaderSize> bytes);

}  // namespace format
