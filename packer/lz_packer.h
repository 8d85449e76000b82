// The LZ77 bit-stream coder and the packed file it makes.
//
// The input is coded greedily from its first byte: at each position the
// longest match in the window (the nearest among equally long ones) becomes a
// match token, anything shorter than two bytes a literal. Tokens, every field
// most significant bit first:
//   literal   0, the byte (8 bits)
//   match     1, length code of m = L - 2, offset field holding d - L
// The offset field is 8 bits for L = 2 and OffsetBits bits otherwise. The
// length code of m takes v = m + 1 = 2^n + r: n ones, a zero, r in n bits; for
// the longest match (n = CountBits) the zero is left out. A two-byte match more
// than 257 bytes back is coded as a literal instead.
//
// One object holds the input, the output buffer and the window. A run is
// Configure then Compress; SaveFile (or PackedFile) writes what the last run
// left behind the 22-byte header.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/packed_file.h"
#include "packer/match_finder.h"

namespace packer {

// Sources of this size or more are refused: sizes in the header are 32-bit
// and the coder's are kept below 2^31.
inline constexpr std::uint64_t kMaxSourceSize = (std::uint64_t{1} << 31) - 1;

// The widths the search chooses from; see FindBestSettings.
inline constexpr std::uint32_t kSearchOffsetBitsFirst = 9;
inline constexpr std::uint32_t kSearchCountBitsMax = 8;
inline constexpr std::uint32_t kSearchOffsetBitsMin = 5;
inline constexpr std::uint32_t kSearchOffsetBitsMax = 13;

// Bytes the stored stream (completed bytes and the final byte) can take at
// most for `source_size` input bytes with these widths (each 1 or more, sum at
// most 31): the costliest token per input byte, times the input, plus the final byte.
[[nodiscard]] std::uint64_t WorstCasePayloadSize(std::uint64_t source_size,
                                                 std::uint32_t count_bits,
                                                 std::uint32_t offset_bits);

class LzPacker {
 public:
  LzPacker() = default;
  virtual ~LzPacker();
  LzPacker(const LzPacker&) = delete;
  LzPacker& operator=(const LzPacker&) = delete;

  // Prepares one coding run over the loaded input. Widths of 1 or more whose
  // sum is at most 31. Reserves the output for the worst case of these widths
  // (throws std::bad_alloc when that cannot be had).
  void Configure(std::uint16_t count_bits, std::uint16_t offset_bits);
  // Codes all of the input; returns the completed bytes of the stream.
  std::uint32_t Compress();
  // The best match for the byte at Position.
  [[nodiscard]] Match FindMatch();
  // Appends one match token; false, writing nothing, for a token the stream
  // cannot carry (offset above OffsetMask, length value above CountMask, or a
  // two-byte match with an offset value above 255).
  bool WriteMatch(std::uint32_t offset_value, std::uint32_t length_value);
  // Appends the low `count` (0 to 32) bits of `value`, most significant first.
  void WriteBits(std::uint32_t value, unsigned count);

  // The whole source file as input. False when it cannot be read, is no regular
  // file (a folder, a pipe) or holds more than kMaxSourceSize bytes; the old
  // input is then kept.
  [[nodiscard]] bool LoadFile(const std::string& name);
  // The bytes as input, for tests and benchmarks (at most kMaxSourceSize).
  void LoadBytes(std::span<const std::uint8_t> bytes);
  // Writes header and payload of the last run, replacing `name` only when the
  // whole file was written; false, with `name` as it was, otherwise.
  [[nodiscard]] bool SaveFile(const std::string& name) const;
  // Header and payload of the last run, as SaveFile writes them.
  [[nodiscard]] std::vector<std::uint8_t> PackedFile() const;

  void FillHeader(format::LzHeader& header) const;
  [[nodiscard]] static std::uint16_t ComputeChecksum(const std::uint8_t* bytes,
                                                     std::size_t count);
  [[nodiscard]] static constexpr std::uint32_t HeaderSize() { return format::kHeaderSize; }
  [[nodiscard]] std::uint32_t PayloadSize() const { return OutputLength + 1; }

  // Trials over the loaded input: CountBits 1..8 at OffsetBits 9, then
  // OffsetBits from max(5, C + 1) to 13 at the chosen C; only a strictly
  // smaller stream replaces the best, so ties keep the smaller width. Leaves
  // the object in the state of its last trial.
  void FindBestSettings(std::uint32_t& count_bits, std::uint32_t& offset_bits);

  // Frees input and output; harmless when repeated.
  void ReleaseBuffers();

  // The coder's state, read by tests.
  [[nodiscard]] std::span<const std::uint8_t> Source() const { return SourceData; }
  [[nodiscard]] std::uint32_t OutputBytes() const { return OutputLength; }
  [[nodiscard]] std::uint32_t Capacity() const { return OutputCapacity; }
  [[nodiscard]] unsigned Pending() const { return PendingBits; }

 private:
  // Appends the low `count` bits of `value`, most significant first.
  void AppendBits(std::uint64_t value, unsigned count);
  // Seven pending bits and this many new ones fit one 64-bit word.
  static constexpr unsigned kMaxGatheredBits = 57;
  // Room the buffer keeps past the stream's completed bytes: one stored word
  // and the final byte after it.
  static constexpr std::size_t kStoreSlack = 9;

  std::vector<std::uint8_t> SourceData;
  std::uint32_t SourceSize = 0;
  std::uint32_t Position = 0;
  // Written before it is read: the stream's bytes, then what the last word
  // store left past them.
  std::unique_ptr<std::uint8_t[]> OutputData;
  std::uint32_t OutputCapacity = 0;
  std::uint32_t OutputLength = 0;
  std::uint16_t PendingBits = 0;
  std::uint32_t WindowStart = 0;
  std::uint32_t WindowLength = 0;
  std::uint32_t OffsetMask = 0;
  std::uint32_t CountMask = 0;
  std::uint32_t MinMatch = 0;
  std::uint16_t CountBits = 0;
  std::uint16_t OffsetBits = 0;
  MatchFinder finder_;
};

}  // namespace packer
