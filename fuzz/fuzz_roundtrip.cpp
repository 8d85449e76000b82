// The packer's round trip: any bytes, coded at widths taken from the first
// two fuzz bytes, must decode back to themselves, and the packed file must
// carry the widths, the sizes and the checksum of what was coded.
//
// Byte 0 picks CountBits, byte 1 OffsetBits; both at least 1 with a sum of at
// most 31, the only widths the stream is defined for. The rest is the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "packer/lz_decoder.h"
#include "format/crc16.h"
#include "format/packed_file.h"
#include "packer/lz_packer.h"

namespace {

constexpr std::size_t kWidthBytes = 2;

[[noreturn]] void Fail() { std::abort(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kWidthBytes) return 0;
  const unsigned count_bits = 1 + data[0] % (format::kMaxWidthSum - 1);  // 1 .. 30
  const unsigned offset_bits = 1 + data[1] % (format::kMaxWidthSum - count_bits);
  const std::span<const std::uint8_t> input(data + kWidthBytes, size - kWidthBytes);

  packer::LzPacker coder;
  coder.LoadBytes(input);
  coder.Configure(static_cast<std::uint16_t>(count_bits), static_cast<std::uint16_t>(offset_bits));
  const std::uint32_t completed = coder.Compress();
  if (completed > coder.Capacity()) Fail();
  const std::vector<std::uint8_t> file = coder.PackedFile();
  if (file.size() != format::kHeaderSize + completed + 1) Fail();

  const packer::DecodeResult decoded = packer::DecodePacked(file);
  if (!decoded.ok) Fail();
  if (decoded.header.CountBits != count_bits || decoded.header.OffsetBits != offset_bits) Fail();
  if (decoded.header.UnpackedSize != input.size()) Fail();
  if (decoded.header.Checksum != format::Crc16(input)) Fail();
  if (decoded.data.size() != input.size() ||
      !std::equal(decoded.data.begin(), decoded.data.end(), input.begin())) {
    Fail();
  }
  return 0;
}
