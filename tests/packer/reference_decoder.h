// The packed-file decoder of old, bit by bit, kept as the reference for the
// fast one: every result and every message must agree.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "packer/lz_decoder.h"
#include "format/crc16.h"
#include "format/packed_file.h"

namespace packer_test {
namespace reference_detail {

using namespace packer;
using namespace format;

// Output is reserved up front only to this size; a damaged UnpackedSize must
// not make the decoder ask for gigabytes before the stream proves them.
inline constexpr std::uint32_t kReserveLimit = 1u << 24;

// The values pass through C varargs, so each type must match its specifier: callers widen narrow
// header fields with unsigned{...} and cast to unsigned long long for %llu. Text beyond 255
// characters is cut.
inline std::string Format(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// Reads the payload most significant bit first; never past its end.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // `count` bits (0 to 32) as a number, or nothing when the payload ends first.
  std::optional<std::uint32_t> Read(unsigned count) {
    // position_ never passes the last bit, so the subtraction can't wrap. A read that doesn't fit
    // takes nothing: with 3 bits left, Read(8) fails and position() still names the first of those
    // 3, which is the offset the truncation message gives.
    if (std::uint64_t{bytes_.size()} * 8 - position_ < count) return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      const std::uint8_t byte = bytes_[static_cast<std::size_t>(position_ >> 3)];
      const unsigned bit = (byte >> (7 - (position_ & 7))) & 1;
      value = (value << 1) | bit;
      ++position_;
    }
    return value;
  }
  [[nodiscard]] std::uint64_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

// Takes the result by value so that the header already stored in it reaches the caller along with
// the message. Only the check for a file shorter than the header fails before one is set.
inline DecodeResult Fail(DecodeResult result, std::string error) {
  result.ok = false;
  result.error = std::move(error);
  result.data.clear();
  return result;
}

}  // namespace reference_detail

// The decoder as it was first written, one bit at a time: the reference the
// word-at-a-time DecodePacked is held to, result and message alike.
inline packer::DecodeResult DecodePackedBitByBit(std::span<const std::uint8_t> file,
                                                 std::uint32_t max_unpacked = UINT32_MAX) {
  using namespace packer;
  using namespace reference_detail;
  DecodeResult result;
  // Must come first: file.first<kHeaderSize>() below has undefined behaviour on a shorter span.
  if (file.size() < kHeaderSize) {
    return Fail(std::move(result),
                Format("packed file truncated: header needs %zu bytes, %zu present", kHeaderSize,
                       file.size()));
  }
  const LzHeader header = ParseHeader(file.first<kHeaderSize>());
  result.header = header;
  // From here the first failing check decides the message, so the order is part of what the fast
  // decoder has to match: a file with a bad magic and a zero width reports the magic.
  if (header.Magic != kMagic) return Fail(std::move(result), "bad magic at offset 0");
  if (header.CountBits == 0) {
    return Fail(std::move(result), Format("count width 0 at offset %zu", kCountBitsOffset));
  }
  if (header.OffsetBits == 0) {
    return Fail(std::move(result), Format("offset width 0 at offset %zu", kOffsetBitsOffset));
  }
  if (unsigned{header.CountBits} + header.OffsetBits > kMaxWidthSum) {
    return Fail(std::move(result),
                Format("widths too large at offset %zu: count %u + offset %u > %u",
                       kCountBitsOffset, unsigned{header.CountBits},
                       unsigned{header.OffsetBits}, kMaxWidthSum));
  }
  if (header.FixedA != kFixedA) {
    return Fail(std::move(result), Format("bad fixed field at offset %zu: %u, expected %u",
                                          kFixedAOffset, unsigned{header.FixedA},
                                          unsigned{kFixedA}));
  }
  if (header.FixedB != kFixedB) {
    return Fail(std::move(result), Format("bad fixed field at offset %zu: %u, expected %u",
                                          kFixedBOffset, unsigned{header.FixedB},
                                          unsigned{kFixedB}));
  }
  if (header.FixedC != kFixedC) {
    return Fail(std::move(result), Format("bad fixed field at offset %zu: %u, expected %u",
                                          kFixedCOffset, unsigned{header.FixedC},
                                          unsigned{kFixedC}));
  }
  if (header.UnpackedSize > max_unpacked) {
    return Fail(std::move(result),
                Format("unpacked size %u at offset %zu is more than the %u bytes expected",
                       unsigned{header.UnpackedSize}, kUnpackedSizeOffset,
                       unsigned{max_unpacked}));
  }
  // Added in 64 bits because PackedSize may be close to 2^32, where a 32-bit sum would wrap to a
  // small size and match a short file.
  const std::uint64_t expected_size = kHeaderSize + std::uint64_t{header.PackedSize};
  if (file.size() < expected_size) {
    return Fail(std::move(result),
                Format("packed file truncated: header says %zu + %u bytes, %zu present",
                       kHeaderSize, unsigned{header.PackedSize}, file.size()));
  }
  if (file.size() > expected_size) {
    return Fail(std::move(result),
                Format("%zu bytes after the end of the packed file at offset %llu",
                       file.size() - static_cast<std::size_t>(expected_size),
                       static_cast<unsigned long long>(expected_size)));
  }
  if (header.PackedSize == 0) {
    return Fail(std::move(result),
                Format("packed size 0 at offset %zu: the payload has at least its final byte",
                       kPackedSizeOffset));
  }

  const unsigned count_bits = header.CountBits;
  const unsigned offset_bits = header.OffsetBits;
  const std::uint64_t window = (std::uint64_t{1} << offset_bits) - 1;
  BitReader in(file.subspan(kHeaderSize));
  // Offset in the file of the byte holding the bit where the current token starts.
  const auto where = [&](std::uint64_t bit) {
    return static_cast<unsigned long long>(kHeaderSize + bit / 8);
  };
  std::vector<std::uint8_t> out;
  out.reserve(std::min(header.UnpackedSize, kReserveLimit));
  // The stream has no end mark; the header's size alone ends the loop. An UnpackedSize of 0 reads
  // no token and goes straight to the checks on the final byte.
  while (out.size() < header.UnpackedSize) {
    const std::uint64_t token_start = in.position();
    const auto truncated = [&] {
      return Format("stream ends inside a token at offset %llu: %zu of %u bytes decoded",
                    where(in.position()), out.size(), unsigned{header.UnpackedSize});
    };
    const auto flag = in.Read(1);
    if (!flag) return Fail(std::move(result), truncated());
    if (*flag == 0) {
      const auto byte = in.Read(8);
      if (!byte) return Fail(std::move(result), truncated());
      out.push_back(static_cast<std::uint8_t>(*byte));
      continue;
    }
    // Length code: a run of up to CountBits ones.
    unsigned n = 0;
    // A zero ends the run, but a run of count_bits ones is complete without it. With 3 count bits
    // the prefixes are 0, 10, 110 and 111, for n = 0 to 3.
    while (n < count_bits) {
      const auto bit = in.Read(1);
      if (!bit) return Fail(std::move(result), truncated());
      if (*bit == 0) break;
      ++n;
    }
    const auto r = in.Read(n);
    if (!r) return Fail(std::move(result), truncated());
    // The n remainder bits are present even after the longest run, where they must all be zero.
    // That code stands for one length only, 2^count_bits - 1 + kMinMatch.
    if (n == count_bits && *r != 0) {
      return Fail(std::move(result), Format("bad length code at offset %llu: longest-match "
                                            "code with a remainder",
                                            where(token_start)));
    }
    // Each n covers the 2^n lengths after those of n - 1: n = 0 gives kMinMatch, n = 1 gives 1 or
    // 2 more, and n = 2 with remainder 1 gives 4 + 1 - 1 = 4 more.
    const std::uint64_t length = (std::uint64_t{1} << n) + *r - 1 + kMinMatch;
    // The shortest match has an offset field of fixed width, whatever OffsetBits says, so the
    // length has to be known before the offset can be read.
    const auto offset = in.Read(length == kMinMatch ? kShortOffsetBits : offset_bits);
    if (!offset) return Fail(std::move(result), truncated());
    // The stream stores the distance less the length, so a stored 0 means the source ends right
    // where the output now ends.
    const std::uint64_t distance = *offset + length;
    if (distance > out.size()) {
      return Fail(std::move(result),
                  Format("match at offset %llu reaches before the start: distance %llu, "
                         "%zu bytes decoded",
                         where(token_start), static_cast<unsigned long long>(distance),
                         out.size()));
    }
    // The stored offset fits its field, yet the length added to it can carry the distance over the
    // window.
    if (distance > window) {
      return Fail(std::move(result),
                  Format("match at offset %llu reaches past the window: distance %llu, "
                         "window %llu",
                         where(token_start), static_cast<unsigned long long>(distance),
                         static_cast<unsigned long long>(window)));
    }
    // The loop condition keeps out.size() below UnpackedSize, so the subtraction can't wrap, and
    // this check makes the loop end on exactly UnpackedSize bytes.
    if (length > header.UnpackedSize - out.size()) {
      return Fail(std::move(result),
                  Format("match at offset %llu runs past the unpacked size: length %llu, "
                         "%zu of %u bytes decoded",
                         where(token_start), static_cast<unsigned long long>(length),
                         out.size(), unsigned{header.UnpackedSize}));
    }
    // The distance is at least the length, so the source lies wholly in what
    // was decoded before this match.
    const std::size_t from = out.size() - static_cast<std::size_t>(distance);
    // Copied by index, since push_back may move the buffer and leave a pointer or iterator into it
    // dangling.
    for (std::uint64_t k = 0; k < length; ++k) out.push_back(out[from + k]);
  }

  // The stream ends in the last payload byte: the completed bytes, then the
  // final one with the last 0 to 7 bits and zero bits after them.
  const std::uint64_t end = in.position();
  // A stream that stops on a byte boundary still has one more byte, all zero: 16 bits need 3
  // bytes, and so do 17.
  const std::uint64_t used_bytes = end / 8 + 1;
  if (used_bytes > header.PackedSize) {
    return Fail(std::move(result),
                Format("final byte missing: the stream fills all %u payload bytes up to "
                       "offset %llu",
                       unsigned{header.PackedSize},
                       static_cast<unsigned long long>(kHeaderSize + header.PackedSize)));
  }
  if (used_bytes != header.PackedSize) {
    return Fail(std::move(result),
                Format("%llu payload bytes after the end of the stream at offset %llu",
                       static_cast<unsigned long long>(header.PackedSize - used_bytes),
                       static_cast<unsigned long long>(kHeaderSize + used_bytes)));
  }
  // After 19 bits, 3 bits of the final byte are used and the mask is 0x1F; after 16, tail_bits is
  // 8 and the mask 0xFF covers the whole byte.
  const unsigned tail_bits = 8 - static_cast<unsigned>(end % 8);
  const std::uint8_t last = file[kHeaderSize + header.PackedSize - 1];
  if ((last & ((1u << tail_bits) - 1)) != 0) {
    return Fail(std::move(result),
                Format("unused bits of the final byte at offset %llu are not zero: 0x%02X",
                       static_cast<unsigned long long>(kHeaderSize + header.PackedSize - 1),
                       unsigned{last}));
  }
  const std::uint16_t crc = Crc16(out);
  if (crc != header.Checksum) {
    return Fail(std::move(result), Format("checksum mismatch: header 0x%04X, data 0x%04X",
                                          unsigned{header.Checksum}, unsigned{crc}));
  }
  result.ok = true;
  result.data = std::move(out);
  return result;
}

}  // namespace packer_test
