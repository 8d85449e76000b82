/*
 * Turns an LzHeader into its kHeaderSize bytes and back. Both directions place fields by the same
 * offset constants, so a change to a field's width or byte order must be made in both. Values pass
 * through unjudged, the magic and sizes included.
 */
#include "format/packed_file.h"

#include <algorithm>

#include "format/endian.h"

namespace format {
namespace {

// N follows from the array that StoreLe16 or StoreLe32 returns, so the store chosen sets the width
// written; at + N must stay within kHeaderSize.
template <std::size_t N>
void Put(std::array<std::uint8_t, kHeaderSize>& out, std::size_t at,
         const std::array<std::uint8_t, N>& field) {
  std::copy(field.begin(), field.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::array<std::uint8_t, kHeaderSize> SerializeHeader(const LzHeader& header) {
  // Zeroed first, so a byte that no field covers would go out as 0.
  std::array<std::uint8_t, kHeaderSize> out{};
  out[kMagicOffset] = header.Magic[0];
  out[kMagicOffset + 1] = header.Magic[1];
  out[kCountBitsOffset] = header.CountBits;
  out[kOffsetBitsOffset] = header.OffsetBits;
  Put(out, kUnpackedSizeOffset, StoreLe32(header.UnpackedSize));
  Put(out, kPackedSizeOffset, StoreLe32(header.PackedSize));
  // The checksum alone is stored high byte first.
  out[kChecksumOffset] = static_cast<std::uint8_t>(header.Checksum >> 8);
  out[kChecksumOffset + 1] = static_cast<std::uint8_t>(header.Checksum);
  Put(out, kFixedAOffset, StoreLe16(header.FixedA));
  Put(out, kFixedBOffset, StoreLe32(header.FixedB));
  Put(out, kFixedCOffset, StoreLe16(header.FixedC));
  return out;
}

LzHeader ParseHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  const std::span<const std::uint8_t> in = bytes;
  LzHeader header;
  header.Magic = {in[kMagicOffset], in[kMagicOffset + 1]};
  header.CountBits = in[kCountBitsOffset];
  header.OffsetBits = in[kOffsetBitsOffset];
  header.UnpackedSize = LoadLe32(in, kUnpackedSizeOffset);
  header.PackedSize = LoadLe32(in, kPackedSizeOffset);
  // Bytes 0x90 0x6E give 0x906E here; LoadLe16 would give 0x6E90.
  header.Checksum =
      static_cast<std::uint16_t>((in[kChecksumOffset] << 8) | in[kChecksumOffset + 1]);
  header.FixedA = LoadLe16(in, kFixedAOffset);
  header.FixedB = LoadLe32(in, kFixedBOffset);
  header.FixedC = LoadLe16(in, kFixedCOffset);
  return header;
}

}  // namespace format
