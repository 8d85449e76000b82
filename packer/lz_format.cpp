/*
 * Converts the packed file's header between an LzHeader and its fixed byte layout, and computes
 * the 16-bit CRC over a span of bytes. Writing and reading go through matching byte-wise helpers,
 * so the result does not depend on the host's byte order or alignment. The two header functions
 * must change together, or a header will not survive the round trip. The CRC table is built at
 * compile time, so no setup call is needed.
 */
#include "packer/lz_format.h"

namespace packer {
namespace {

constexpr std::uint16_t kCrcPolynomial = 0x8408;  // 0x1021 bit-reversed
constexpr std::uint16_t kCrcInitial = 0xFFFF;

// One step of eight bits per table entry, the bitwise rule applied to each byte value.
constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    std::uint16_t crc = static_cast<std::uint16_t>(b);
    for (int bit = 0; bit < 8; ++bit) {
      // The low bit leaves first, which is why the polynomial is bit-reversed. Entry 1, for
      // example, goes through 0x8408, 0x4204, 0x2102, 0x1081, 0x8C48, 0x4624 and 0x2312 to 0x1189.
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ kCrcPolynomial)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
    table[b] = crc;
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

void PutLe16(std::uint8_t* out, std::uint16_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t GetLe16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

std::uint32_t GetLe32(const std::uint8_t* in) {
  // Each byte is widened before its shift; a plain int would take in[3] << 24 into the sign bit.
  return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
         (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

}  // namespace

std::array<std::uint8_t, kHeaderSize> SerializeHeader(const LzHeader& header) {
  std::array<std::uint8_t, kHeaderSize> out{};
  out[kMagicOffset] = header.Magic[0];
  out[kMagicOffset + 1] = header.Magic[1];
  out[kCountBitsOffset] = header.CountBits;
  out[kOffsetBitsOffset] = header.OffsetBits;
  PutLe32(&out[kUnpackedSizeOffset], header.UnpackedSize);
  PutLe32(&out[kPackedSizeOffset], header.PackedSize);
  // The checksum alone is stored high byte first.
  out[kChecksumOffset] = static_cast<std::uint8_t>(header.Checksum >> 8);
  out[kChecksumOffset + 1] = static_cast<std::uint8_t>(header.Checksum);
  PutLe16(&out[kFixedAOffset], header.FixedA);
  PutLe32(&out[kFixedBOffset], header.FixedB);
  PutLe16(&out[kFixedCOffset], header.FixedC);
  return out;
}

// Field values are copied unchecked, so validating them is left to the caller; the fixed-extent
// span only settles the length.
LzHeader ParseHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  const std::uint8_t* in = bytes.data();
  LzHeader header;
  header.Magic = {in[kMagicOffset], in[kMagicOffset + 1]};
  header.CountBits = in[kCountBitsOffset];
  header.OffsetBits = in[kOffsetBitsOffset];
  header.UnpackedSize = GetLe32(in + kUnpackedSizeOffset);
  header.PackedSize = GetLe32(in + kPackedSizeOffset);
  // High byte first, matching SerializeHeader: bytes 0x12, 0x34 give 0x1234.
  header.Checksum =
      static_cast<std::uint16_t>((in[kChecksumOffset] << 8) | in[kChecksumOffset + 1]);
  header.FixedA = GetLe16(in + kFixedAOffset);
  header.FixedB = GetLe32(in + kFixedBOffset);
  header.FixedC = GetLe16(in + kFixedCOffset);
  return header;
}

std::uint16_t Crc16(std::span<const std::uint8_t> data) {
  std::uint16_t crc = kCrcInitial;
  for (const std::uint8_t b : data) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
  }
  // The final inversion cancels the initial value when data is empty, giving 0.
  return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

}  // namespace packer
