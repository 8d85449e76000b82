// The decoder on arbitrary bytes: it must answer every input with either the
// decoded bytes or an error that says what is wrong, and never read outside
// the file (the bytes are copied into a buffer of their exact size, so the
// address sanitizer sees a read one byte past its end).
//
// A file the decoder accepts must hold what its header promises: UnpackedSize
// bytes whose CRC is the header's checksum, and exactly 22 + PackedSize bytes.
//
// A packed file may rightly unpack to far more than it holds (a long run of
// one byte costs a few bits per match). So that the fuzzer's memory stays
// bounded by its input, files whose header claims more than kMaxUnpacked
// bytes are skipped: a chunk of the container is never more than 45000.
//
// The word-at-a-time decoder must also give exactly what the bit-by-bit
// reference gives: the verdict, the message, the header and the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "packer/lz_decoder.h"
#include "packer/lz_format.h"
#include "tests/packer/reference_decoder.h"

namespace {

constexpr std::uint32_t kMaxUnpacked = 1u << 20;

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= packer::kUnpackedSizeOffset + 4 &&
      ReadLe32(data + packer::kUnpackedSizeOffset) > kMaxUnpacked) {
    return 0;
  }
  // new[] of the exact size: no slack behind the last byte.
  const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  const packer::DecodeResult result = packer::DecodePacked(std::span(copy.get(), size));
  const packer::DecodeResult reference =
      packer_test::DecodePackedBitByBit(std::span(copy.get(), size));
  if (result.ok != reference.ok || result.error != reference.error ||
      !(result.header == reference.header) || result.data != reference.data) {
    std::abort();
  }

  if (!result.ok) {
    if (result.error.empty() || !result.data.empty()) std::abort();
    return 0;
  }
  if (size != packer::kHeaderSize + std::size_t{result.header.PackedSize}) std::abort();
  if (result.data.size() != result.header.UnpackedSize) std::abort();
  if (packer::Crc16(result.data) != result.header.Checksum) std::abort();
  return 0;
}
