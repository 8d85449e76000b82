#include "packer/lz_packer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "format/crc16.h"
#include "platform/input_file.h"
#include "platform/process.h"

namespace packer {

using format::Crc16;
using format::kFixedA;
using format::kFixedB;
using format::kFixedC;
using format::kHeaderSize;
using format::kMagic;
using format::kMaxShortOffset;
using format::kMaxWidthSum;
using format::kMinMatch;
using format::kShortOffsetBits;
using format::LzHeader;
using format::SerializeHeader;

namespace {

// Bits of the length code of m = L - 2 (see the token layout in the header).
std::uint32_t LengthCodeBits(std::uint32_t m, std::uint32_t count_bits) {
  const std::uint32_t v = m + 1;
  const std::uint32_t n = static_cast<std::uint32_t>(std::bit_width(v)) - 1;
  return n < count_bits ? 2 * n + 1 : 2 * count_bits;
}

// Past this length no match costs more bits per byte than a literal: a token
// is at most 1 + (2 log2 L + 1) + 30 bits, which is under 9 L for L >= 6.
constexpr std::uint32_t kCostlyMatchLengthLimit = 16;

constexpr std::uint32_t kLiteralBits = 9;

std::uint32_t LowMask(std::uint32_t bits) {
  return static_cast<std::uint32_t>((std::uint64_t{1} << bits) - 1);
}

}  // namespace

std::uint64_t WorstCasePayloadSize(std::uint64_t source_size, std::uint32_t count_bits,
                                   std::uint32_t offset_bits) {
  assert(count_bits >= 1 && offset_bits >= 1 && count_bits + offset_bits <= kMaxWidthSum &&
         "widths the stream is defined for");
  // The costliest token per input byte, as the fraction worst_bits / worst_length.
  std::uint64_t worst_bits = kLiteralBits;
  std::uint64_t worst_length = 1;
  const std::uint64_t longest = kMinMatch + LowMask(count_bits);
  const std::uint64_t last = std::min<std::uint64_t>(longest, kCostlyMatchLengthLimit);
  for (std::uint64_t length = kMinMatch; length <= last; ++length) {
    const std::uint32_t field = length == kMinMatch ? kShortOffsetBits : offset_bits;
    const std::uint64_t bits =
        1 + LengthCodeBits(static_cast<std::uint32_t>(length - kMinMatch), count_bits) + field;
    if (bits * worst_length > worst_bits * length) {
      worst_bits = bits;
      worst_length = length;
    }
  }
  // The stream holds whole tokens, so it has at most source_size * worst_bits / worst_length bits;
  // the completed bytes are followed by the final byte.
  const std::uint64_t stream_bits = source_size * worst_bits / worst_length;
  return stream_bits / 8 + 1;
}

LzPacker::~LzPacker() { ReleaseBuffers(); }

void LzPacker::Configure(std::uint16_t count_bits, std::uint16_t offset_bits) {
  assert(count_bits >= 1 && offset_bits >= 1 && count_bits + offset_bits <= kMaxWidthSum &&
         "widths the stream is defined for");
  CountBits = count_bits;
  OffsetBits = offset_bits;
  MinMatch = kMinMatch;
  const std::uint64_t capacity =
      WorstCasePayloadSize(SourceSize, CountBits, OffsetBits) + kStoreSlack;
  assert(capacity <= std::numeric_limits<std::uint32_t>::max() && "sources stay below 2^31");
  // The buffer of the last run is kept when it is large enough (the settings
  // search codes one input many times); every byte is written before it is read.
  if (OutputCapacity < capacity) {
    OutputData.reset();
    OutputCapacity = 0;
    // Left unfilled: the pages are touched only as the stream reaches them.
    OutputData = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
    OutputCapacity = static_cast<std::uint32_t>(capacity);
  }
  OutputData[0] = 0;  // the final byte of an empty stream
  OutputLength = 0;
  PendingBits = 0;
  Position = 0;
  WindowStart = 0;
  WindowLength = 0;
  OffsetMask = LowMask(OffsetBits);
  CountMask = LowMask(CountBits);
  finder_.Reset(SourceData, OffsetMask, MinMatch + CountMask);
}

std::uint32_t LzPacker::Compress() {
  assert(MinMatch == kMinMatch && "Configure comes before every Compress");
  if (SourceSize == 0) return 0;
  std::uint32_t i = 0;
  while (i < SourceSize) {
    Position = i;
    // Where the finder sees no match the coder writes (length 0), a literal.
    const Match match = finder_.FindCoded(Position);
    std::uint32_t length = match.length;
    const std::uint32_t distance = match.distance;
    // The nearest two-byte match is too far back, and so is every other one.
    if (length == kMinMatch && distance - kMinMatch > kMaxShortOffset) length = 1;
    if (length < MinMatch) {
      // Flag 0 and the byte: nine bits, written in one call.
      WriteBits(SourceData[Position], 9);
      length = 1;
    } else {
      const bool written = WriteMatch(distance - length, length - kMinMatch);
      assert(written && "the finder returns only matches the stream can carry");
      (void)written;
    }
    WindowLength += length;
    if (WindowLength > OffsetMask) {
      WindowStart += WindowLength - OffsetMask;
      WindowLength = OffsetMask;
    }
    i += length;
  }
  return OutputLength;
}

Match LzPacker::FindMatch() { return finder_.Find(Position); }

bool LzPacker::WriteMatch(std::uint32_t offset_value, std::uint32_t length_value) {
  if (offset_value > OffsetMask || length_value > CountMask ||
      (length_value == 0 && offset_value > kMaxShortOffset)) {
    return false;
  }
  const std::uint32_t v = length_value + 1;
  const auto n = static_cast<unsigned>(std::bit_width(v)) - 1;
  const unsigned offset_bits = length_value == 0 ? kShortOffsetBits : OffsetBits;
  // Flag 1, n ones, then a zero and the remainder in n bits, or, for the
  // longest match, n zeros (no longer run of ones can follow, so no zero ends it).
  const unsigned code_bits = n < CountBits ? 2 * n + 1 : 2 * n;
  const unsigned total = 1 + code_bits + offset_bits;
  if (total <= kMaxGatheredBits) {
    // The whole token gathered in one word and appended at once.
    std::uint64_t token = (std::uint64_t{1} << n) | LowMask(n);
    token = n < CountBits ? (token << (n + 1)) | (v - (std::uint32_t{1} << n)) : token << n;
    token = (token << offset_bits) | offset_value;
    AppendBits(token, total);
    return true;
  }
  // Wide fields, field by field.
  AppendBits(1, 1);
  AppendBits(LowMask(n), n);
  if (n < CountBits) {
    AppendBits(0, 1);
    AppendBits(v - (std::uint32_t{1} << n), n);
  } else {
    AppendBits(0, n);
  }
  AppendBits(offset_value, offset_bits);
  return true;
}

void LzPacker::WriteBits(std::uint32_t value, unsigned count) {
  assert(count <= 32 && "one call takes at most 32 bits");
  AppendBits(value, count);
}

void LzPacker::AppendBits(std::uint64_t value, unsigned count) {
  assert(count <= kMaxGatheredBits && "the pending bits and the new ones fit one word");
  if (count == 0) return;
  const unsigned pending = PendingBits;
  const unsigned total = pending + count;
  // The partial byte is kept left-aligned in the buffer between calls; the
  // new bits go right below it, and the word is stored whole, most
  // significant byte first. What it writes past the new partial byte is zero
  // and lies outside the stream.
  std::uint64_t word = pending > 0 ? std::uint64_t{OutputData[OutputLength]} << 56 : 0;
  word |= (value & ((std::uint64_t{1} << count) - 1)) << (64 - total);
  // The capacity is the worst case of the widths and a word more, so this
  // never grows during Compress; it keeps direct calls inside the buffer too.
  const std::size_t needed = std::size_t{OutputLength} + kStoreSlack;
  if (needed > OutputCapacity) {
    const std::size_t grown = std::max<std::size_t>(2 * std::size_t{OutputCapacity}, needed);
    auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
    // The stream so far, its partial byte included (all that was written).
    if (OutputData) std::copy_n(OutputData.get(), std::size_t{OutputLength} + 1, larger.get());
    OutputData = std::move(larger);
    OutputCapacity = static_cast<std::uint32_t>(grown);
  }
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(OutputData.get() + OutputLength, &word, sizeof word);
  OutputLength += total / 8;
  PendingBits = static_cast<std::uint16_t>(total % 8);
  // A whole word of new bytes: the zero final byte lies past the stored word.
  if (total == 64) OutputData[OutputLength] = 0;
}

bool LzPacker::LoadFile(const std::string& name) {
  try {
    auto file = platform::ReadInputFile(name, kMaxSourceSize);
    if (!file) return false;
    SourceData = std::move(*file);
  } catch (const std::bad_alloc&) {
    return false;
  }
  SourceSize = static_cast<std::uint32_t>(SourceData.size());
  return true;
}

void LzPacker::LoadBytes(std::span<const std::uint8_t> bytes) {
  assert(bytes.size() <= kMaxSourceSize && "sources stay below 2^31");
  SourceData.assign(bytes.begin(), bytes.end());
  SourceSize = static_cast<std::uint32_t>(SourceData.size());
}

namespace {

// The final byte of a run that never stored one (no Configure yet).
constexpr std::array<std::uint8_t, 1> kZeroByte = {0};

}  // namespace

bool LzPacker::SaveFile(const std::string& name) const {
  LzHeader header;
  FillHeader(header);
  const auto head = SerializeHeader(header);
  const std::span<const std::uint8_t> payload =
      OutputCapacity >= PayloadSize()
          ? std::span<const std::uint8_t>(OutputData.get(), PayloadSize())
          : std::span<const std::uint8_t>(kZeroByte);
  // Written beside the destination and renamed over it only when complete.
  // Like other packers it leaves the flush to the disk to the system: the
  // formatter runs it once per chunk and reads the file straight back.
  platform::Result<platform::PendingFile> file = platform::PendingFile::Create(name);
  if (!file) return false;
  return file->file().WriteAll(head) && file->file().WriteAll(payload) &&
         file->Commit(platform::PendingFile::Flush::kNone);
}

std::vector<std::uint8_t> LzPacker::PackedFile() const {
  LzHeader header;
  FillHeader(header);
  const auto head = SerializeHeader(header);
  std::vector<std::uint8_t> file(HeaderSize() + std::size_t{PayloadSize()}, 0);
  std::copy(head.begin(), head.end(), file.begin());
  const std::size_t payload = std::min<std::size_t>(PayloadSize(), OutputCapacity);
  if (payload > 0) std::copy_n(OutputData.get(), payload, file.begin() + HeaderSize());
  return file;
}

void LzPacker::FillHeader(LzHeader& header) const {
  header.Checksum = ComputeChecksum(SourceData.data(), SourceSize);
  header.Magic = kMagic;
  // The header keeps the low 8 bits of each width.
  header.CountBits = static_cast<std::uint8_t>(CountBits);
  header.OffsetBits = static_cast<std::uint8_t>(OffsetBits);
  header.UnpackedSize = SourceSize;
  header.PackedSize = PayloadSize();
  header.FixedA = kFixedA;
  header.FixedB = kFixedB;
  header.FixedC = kFixedC;
}

std::uint16_t LzPacker::ComputeChecksum(const std::uint8_t* bytes, std::size_t count) {
  return Crc16(std::span<const std::uint8_t>(bytes, count));
}

void LzPacker::FindBestSettings(std::uint32_t& count_bits, std::uint32_t& offset_bits) {
  std::uint32_t best_count = 1;
  std::uint32_t best_size = 0;
  for (std::uint32_t c = 1; c <= kSearchCountBitsMax; ++c) {
    Configure(static_cast<std::uint16_t>(c), kSearchOffsetBitsFirst);
    const std::uint32_t size = Compress();
    if (c == 1 || size < best_size) {
      best_count = c;
      best_size = size;
    }
  }
  // The offset width stays above the count width.
  const std::uint32_t first_offset =
      best_count < kSearchOffsetBitsMin ? kSearchOffsetBitsMin : best_count + 1;
  std::uint32_t best_offset = first_offset;
  for (std::uint32_t o = first_offset; o <= kSearchOffsetBitsMax; ++o) {
    Configure(static_cast<std::uint16_t>(best_count), static_cast<std::uint16_t>(o));
    const std::uint32_t size = Compress();
    if (o == first_offset || size < best_size) {
      best_offset = o;
      best_size = size;
    }
  }
  count_bits = best_count;
  offset_bits = best_offset;
}

void LzPacker::ReleaseBuffers() {
  // The finder's view of the input is not read again before the next Configure.
  std::vector<std::uint8_t>().swap(SourceData);
  OutputData.reset();
  SourceSize = 0;
  OutputCapacity = 0;
  OutputLength = 0;
  PendingBits = 0;
}

}  // namespace packer
