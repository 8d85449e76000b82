// Compares MatchFinder's two searches with the exhaustive scan on fuzzed inputs and widths.
// Input: byte 0 picks OffsetBits, byte 1 CountBits (folded so that both are at
// least 1 and their sum at most 31), byte 2 the mode (even: driven like the
// greedy coder, odd: every position); the rest is the data.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "packer/match_finder.h"

namespace {

constexpr std::size_t kHeaderSize = 3;
// Keeps the exhaustive scan, which costs window times input, quick per run.
constexpr std::size_t kMaxData = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* raw, std::size_t raw_size) {
  if (raw_size < kHeaderSize) return 0;
  const std::uint32_t offset_bits = 1 + raw[0] % 30;
  const std::uint32_t count_bits = 1 + raw[1] % (31 - offset_bits);
  const bool every_position = (raw[2] & 1) != 0;
  const std::span<const std::uint8_t> data(raw + kHeaderSize,
                                           std::min(raw_size - kHeaderSize, kMaxData));
  const std::uint32_t window = (std::uint32_t{1} << offset_bits) - 1;
  const std::uint32_t max_length = 2 + (std::uint32_t{1} << count_bits) - 1;

  // Find against the reference, then FindCoded against what the coder makes of it.
  for (const bool coded : {false, true}) {
    packer::MatchFinder finder;
    finder.Reset(data, window, max_length);
    for (std::uint32_t pos = 0; pos < data.size();) {
      const packer::Match reference =
          packer::FindMatchExhaustive(data, pos, std::min(pos, window), max_length);
      std::uint32_t step = reference.length;
      if (step == 2 && reference.distance - 2 > 255) step = 1;  // the coder's literal rule
      const packer::Match expected =
          !coded ? reference : step >= 2 ? reference : packer::Match{0, 0};
      const packer::Match got = coded ? finder.FindCoded(pos) : finder.Find(pos);
      if (got != expected) {
        std::fprintf(stderr,
                     "%s: offset %u count %u at %u of %zu: got (%u, %u), expected (%u, %u)\n",
                     coded ? "FindCoded" : "Find", offset_bits, count_bits, pos, data.size(),
                     got.length, got.distance, expected.length, expected.distance);
        std::abort();
      }
      pos += every_position ? 1 : std::max<std::uint32_t>(step, 1);
    }
  }
  return 0;
}
