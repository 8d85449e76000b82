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

#include "format/crc16.h"
#include "format/packed_file.h"
#include "packer/lz_decoder.h"
#include "tests/packer/reference_decoder.h"

namespace {

constexpr std::uint32_t kMaxUnpacked = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= format::kHeaderSize &&
      format::ParseHeader(std::span<const std::uint8_t, format::kHeaderSize>(data, format::kHeaderSize))
              .UnpackedSize > kMaxUnpacked) {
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
  if (size != format::kHeaderSize + std::size_t{result.header.PackedSize}) std::abort();
  if (result.data.size() != result.header.UnpackedSize) std::abort();
  if (format::Crc16(result.data) != result.header.Checksum) std::abort();
  return 0;
}
