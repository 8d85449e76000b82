#include "packer/lz_decoder.h"

#include <algorithm>
#include <cstdio>
#include <bit>
#include <cstring>

#include "format/crc16.h"

namespace packer {

using format::Crc16;
using format::kCountBitsOffset;
using format::kFixedA;
using format::kFixedAOffset;
using format::kFixedB;
using format::kFixedBOffset;
using format::kFixedC;
using format::kFixedCOffset;
using format::kHeaderSize;
using format::kMagic;
using format::kMaxWidthSum;
using format::kMinMatch;
using format::kOffsetBitsOffset;
using format::kPackedSizeOffset;
using format::kShortOffsetBits;
using format::kUnpackedSizeOffset;
using format::LzHeader;
using format::ParseHeader;

namespace {

// The output starts at this size and doubles as the stream proves more, so a
// damaged UnpackedSize cannot make the decoder ask for gigabytes up front.
constexpr std::uint32_t kFirstOutput = 1u << 16;

std::string Format(const char* format, auto... values) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

// Reads the payload most significant bit first, a 64-bit word at a time;
// never past its end (the bytes after it read as zeros).
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes)
      : bytes_(bytes), bits_(std::uint64_t{bytes.size()} * 8) {}
  // The next 57 bits, left-aligned, zeros past the end; the position stays.
  [[nodiscard]] std::uint64_t Peek() const {
    const std::size_t byte = static_cast<std::size_t>(position_ >> 3);
    std::uint64_t word = 0;
    if (byte + 8 <= bytes_.size()) {
      std::memcpy(&word, bytes_.data() + byte, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    } else {
      for (std::size_t k = byte; k < bytes_.size(); ++k) {
        word |= std::uint64_t{bytes_[k]} << (56 - 8 * (k - byte));
      }
    }
    return word << (position_ & 7);
  }
  [[nodiscard]] std::uint64_t Left() const { return bits_ - position_; }
  void Skip(unsigned count) { position_ += count; }
  // `count` bits (0 to 32) as a number, or nothing when the payload ends first.
  bool Read(unsigned count, std::uint32_t& value) {
    if (Left() < count) return false;
    value = count == 0 ? 0 : static_cast<std::uint32_t>(Peek() >> (64 - count));
    position_ += count;
    return true;
  }
  [[nodiscard]] std::uint64_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t bits_;
  std::uint64_t position_ = 0;
};

bool Fail(DecodeResult& result, std::string error) {
  result.ok = false;
  result.error = std::move(error);
  result.data.clear();
  return false;
}

// The header's checks; false with the error in `result` when one fails.
bool CheckHeader(std::span<const std::uint8_t> file, std::uint32_t max_unpacked,
                 DecodeResult& result) {
  if (file.size() < kHeaderSize) {
    return Fail(result,
                Format("packed file truncated: header needs %zu bytes, %zu present", kHeaderSize,
                       file.size()));
  }
  const LzHeader header = ParseHeader(file.first<kHeaderSize>());
  result.header = header;
  if (header.Magic != kMagic) return Fail(result, "bad magic at offset 0");
  if (header.CountBits == 0) {
    return Fail(result, Format("count width 0 at offset %zu", kCountBitsOffset));
  }
  if (header.OffsetBits == 0) {
    return Fail(result, Format("offset width 0 at offset %zu", kOffsetBitsOffset));
  }
  if (unsigned{header.CountBits} + header.OffsetBits > kMaxWidthSum) {
    return Fail(result,
                Format("widths too large at offset %zu: count %u + offset %u > %u",
                       kCountBitsOffset, unsigned{header.CountBits},
                       unsigned{header.OffsetBits}, kMaxWidthSum));
  }
  if (header.FixedA != kFixedA) {
    return Fail(result, Format("bad fixed field at offset %zu: %u, expected %u",
                                          kFixedAOffset, unsigned{header.FixedA},
                                          unsigned{kFixedA}));
  }
  if (header.FixedB != kFixedB) {
    return Fail(result, Format("bad fixed field at offset %zu: %u, expected %u",
                                          kFixedBOffset, unsigned{header.FixedB},
                                          unsigned{kFixedB}));
  }
  if (header.FixedC != kFixedC) {
    return Fail(result, Format("bad fixed field at offset %zu: %u, expected %u",
                                          kFixedCOffset, unsigned{header.FixedC},
                                          unsigned{kFixedC}));
  }
  if (header.UnpackedSize > max_unpacked) {
    return Fail(result,
                Format("unpacked size %u at offset %zu is more than the %u bytes expected",
                       unsigned{header.UnpackedSize}, kUnpackedSizeOffset,
                       unsigned{max_unpacked}));
  }
  const std::uint64_t expected_size = kHeaderSize + std::uint64_t{header.PackedSize};
  if (file.size() < expected_size) {
    return Fail(result,
                Format("packed file truncated: header says %zu + %u bytes, %zu present",
                       kHeaderSize, unsigned{header.PackedSize}, file.size()));
  }
  if (file.size() > expected_size) {
    return Fail(result,
                Format("%zu bytes after the end of the packed file at offset %llu",
                       file.size() - static_cast<std::size_t>(expected_size),
                       static_cast<unsigned long long>(expected_size)));
  }
  if (header.PackedSize == 0) {
    return Fail(result,
                Format("packed size 0 at offset %zu: the payload has at least its final byte",
                       kPackedSizeOffset));
  }
  return true;
}

// The token stream after a good header: exactly UnpackedSize bytes, then the
// end of the stream in the last payload byte, then the CRC.
// Longer than a screen because it is the decoder's one hot loop: the fast
// path (a whole token from one word while a word of payload lies ahead) and
// the checked path share the token's state and the output in registers, and
// each error names the bit offset where the token began.
bool DecodeStream(std::span<const std::uint8_t> file, DecodeResult& result) {
  const LzHeader& header = result.header;
  const unsigned count_bits = header.CountBits;
  const unsigned offset_bits = header.OffsetBits;
  const std::uint64_t window = (std::uint64_t{1} << offset_bits) - 1;
  const std::uint32_t unpacked = header.UnpackedSize;
  BitReader in(file.subspan(kHeaderSize, header.PackedSize));
  // Offset in the file of the byte holding the bit where the current token starts.
  const auto where = [&](std::uint64_t bit) {
    return static_cast<unsigned long long>(kHeaderSize + bit / 8);
  };
  std::vector<std::uint8_t> out(std::min(unpacked, kFirstOutput));
  std::size_t size = 0;
  const auto room_for = [&](std::size_t more) {
    if (size + more > out.size()) {
      out.resize(std::min<std::size_t>(unpacked, std::max(2 * out.size(), size + more)));
    }
  };
  const auto truncated = [&] {
    return Format("stream ends inside a token at offset %llu: %zu of %u bytes decoded",
                  where(in.position()), size, unsigned{unpacked});
  };
  // The longest token; while a whole word of payload lies ahead it is read
  // from one Peek (57 bits or more), where no field can run past the end.
  const unsigned longest_token = 1 + 2 * count_bits + std::max(kShortOffsetBits, offset_bits);
  const bool one_peek = longest_token <= 57;
  const std::uint64_t word_bits_end = header.PackedSize >= 8 ? (header.PackedSize - 8) * 8 : 0;
  while (size < unpacked) {
    const std::uint64_t token_start = in.position();
    std::uint64_t length = 0;
    std::uint32_t offset = 0;
    if (one_peek && token_start < word_bits_end) {
      // (The byte of token_start and the seven after it are payload.)
      const std::uint64_t bits = in.Peek();
      if ((bits >> 63) == 0) {
        room_for(1);
        out[size++] = static_cast<std::uint8_t>(bits >> 55);
        in.Skip(9);
        continue;
      }
      const unsigned ones = static_cast<unsigned>(std::countl_one(bits << 1));
      const unsigned n = ones >= count_bits ? count_bits : ones;
      unsigned used = ones >= count_bits ? 1 + n : 2 + n;
      const std::uint32_t r =
          n == 0 ? 0 : static_cast<std::uint32_t>((bits << used) >> (64 - n));
      used += n;
      if (n == count_bits && r != 0) {
        in.Skip(used);
        return Fail(result, Format("bad length code at offset %llu: longest-match "
                                   "code with a remainder",
                                   where(token_start)));
      }
      length = (std::uint64_t{1} << n) + r - 1 + kMinMatch;
      const unsigned width = length == kMinMatch ? kShortOffsetBits : offset_bits;
      offset = static_cast<std::uint32_t>((bits << used) >> (64 - width));
      in.Skip(used + width);
    } else {
      if (in.Left() < 1) return Fail(result, truncated());
      const std::uint64_t bits = in.Peek();
      if ((bits >> 63) == 0) {
        in.Skip(1);
        if (in.Left() < 8) return Fail(result, truncated());
        room_for(1);
        out[size++] = static_cast<std::uint8_t>(bits >> 55);
        in.Skip(8);
        continue;
      }
      in.Skip(1);
      // Length code: a run of up to CountBits ones, ended by a zero below that.
      // Past the end the bits read as zeros, so the run stops there at the latest.
      const unsigned ones = static_cast<unsigned>(std::countl_one(bits << 1));
      unsigned n;
      if (ones >= count_bits) {
        n = count_bits;
        in.Skip(n);
      } else if (ones >= in.Left()) {
        in.Skip(static_cast<unsigned>(in.Left()));
        return Fail(result, truncated());
      } else {
        n = ones;
        in.Skip(n + 1);
      }
      std::uint32_t r = 0;
      if (!in.Read(n, r)) return Fail(result, truncated());
      if (n == count_bits && r != 0) {
        return Fail(result, Format("bad length code at offset %llu: longest-match "
                                   "code with a remainder",
                                   where(token_start)));
      }
      length = (std::uint64_t{1} << n) + r - 1 + kMinMatch;
      if (!in.Read(length == kMinMatch ? kShortOffsetBits : offset_bits, offset)) {
        return Fail(result, truncated());
      }
    }
    const std::uint64_t distance = std::uint64_t{offset} + length;
    if (distance > size) {
      return Fail(result,
                  Format("match at offset %llu reaches before the start: distance %llu, "
                         "%zu bytes decoded",
                         where(token_start), static_cast<unsigned long long>(distance), size));
    }
    if (distance > window) {
      return Fail(result,
                  Format("match at offset %llu reaches past the window: distance %llu, "
                         "window %llu",
                         where(token_start), static_cast<unsigned long long>(distance),
                         static_cast<unsigned long long>(window)));
    }
    if (length > unpacked - size) {
      return Fail(result,
                  Format("match at offset %llu runs past the unpacked size: length %llu, "
                         "%zu of %u bytes decoded",
                         where(token_start), static_cast<unsigned long long>(length), size,
                         unsigned{unpacked}));
    }
    // The distance is at least the length, so the source lies wholly in what
    // was decoded before this match and the two do not overlap.
    room_for(static_cast<std::size_t>(length));
    std::uint8_t* const to = out.data() + size;
    if (length <= 16 && size + 16 <= out.size()) {
      // Sixteen bytes, all loaded before any is stored: the first `length`
      // come from before `to`, and the rest is overwritten later.
      std::uint64_t low;
      std::uint64_t high;
      std::memcpy(&low, to - distance, 8);
      std::memcpy(&high, to - distance + 8, 8);
      std::memcpy(to, &low, 8);
      std::memcpy(to + 8, &high, 8);
    } else {
      std::memcpy(to, to - distance, static_cast<std::size_t>(length));
    }
    size += static_cast<std::size_t>(length);
  }
  out.resize(size);

  // The stream ends in the last payload byte: the completed bytes, then the
  // final one with the last 0 to 7 bits and zero bits after them.
  const std::uint64_t end = in.position();
  const std::uint64_t used_bytes = end / 8 + 1;
  if (used_bytes > header.PackedSize) {
    return Fail(result,
                Format("final byte missing: the stream fills all %u payload bytes up to "
                       "offset %llu",
                       unsigned{header.PackedSize},
                       static_cast<unsigned long long>(kHeaderSize + header.PackedSize)));
  }
  if (used_bytes != header.PackedSize) {
    return Fail(result,
                Format("%llu payload bytes after the end of the stream at offset %llu",
                       static_cast<unsigned long long>(header.PackedSize - used_bytes),
                       static_cast<unsigned long long>(kHeaderSize + used_bytes)));
  }
  const unsigned tail_bits = 8 - static_cast<unsigned>(end % 8);
  const std::uint8_t last = file[kHeaderSize + header.PackedSize - 1];
  if ((last & ((1u << tail_bits) - 1)) != 0) {
    return Fail(result,
                Format("unused bits of the final byte at offset %llu are not zero: 0x%02X",
                       static_cast<unsigned long long>(kHeaderSize + header.PackedSize - 1),
                       unsigned{last}));
  }
  const std::uint16_t crc = Crc16(out);
  if (crc != header.Checksum) {
    return Fail(result, Format("checksum mismatch: header 0x%04X, data 0x%04X",
                               unsigned{header.Checksum}, unsigned{crc}));
  }
  result.ok = true;
  result.data = std::move(out);
  return true;
}

}  // namespace

DecodeResult DecodePacked(std::span<const std::uint8_t> file, std::uint32_t max_unpacked) {
  DecodeResult result;
  if (CheckHeader(file, max_unpacked, result)) DecodeStream(file, result);
  return result;
}

}  // namespace packer
