#include "formatter/join_lines.h"

#include <array>
#include <cstring>

#include "formatter/break_lines_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formatter {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kSpace = 32;

// The text moves into the finished front part at a paragraph break once its
// open part is longer than this; the CR LF of a break is only added while the
// open part is not empty, so the threshold shows in the result.
constexpr std::size_t kOpenPartLimit = 1000;

constexpr std::array<bool, 256> MakeOrdinaryTable() {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = b != kCr && b != kLf && b != kSpace;
  return table;
}
constexpr std::array<bool, 256> kOrdinary = MakeOrdinaryTable();

}  // namespace

std::vector<std::uint8_t> JoinLines(std::span<const std::uint8_t> input,
                                    std::int32_t paragraph_indent, const Messages& messages,
                                    platform::Console& console) {
  WriteLine(console, messages.join_title);
  internal::RepeatingProgress progress(console);

  const std::size_t n = input.size();
  // Every byte gives at most one byte, and each paragraph break adds CR LF.
  // A break needs a CR since the last one (or the start of the text), so
  // there are at most (CRs + 1) of them.
  const std::size_t crs = internal::CountByte(input.data(), n, kCr);
  std::vector<std::uint8_t> out(n + 2 * (crs + 1));
  std::uint8_t* const begin = out.data();
  std::uint8_t* w = begin;
  const std::uint8_t* const in = input.data();

  bool line_break_seen = true;
  std::int64_t space_run = 0;
  std::uint8_t* open_part = begin;  // start of the part not yet moved to the front part

  PercentCounter percent(n > 1 ? n - 1 : 1);
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen bytes at a time inside a line: up to the first CR or LF, or
    // the first space that follows a space, they are copied as they stand.
    // The whole block is stored; only its plain front part counts. There is
    // room for it: the first m bytes give at most m + crs + 2.
    if (!line_break_seen && i + 16 <= n) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const unsigned breaks = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(kCr)),
                                         _mm_cmpeq_epi8(block, _mm_set1_epi8(kLf)))));
      const auto spaces =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(kSpace))));
      const unsigned repeated = spaces & ((spaces << 1) | (space_run > 0 ? 1u : 0u));
      const unsigned stops = breaks | repeated;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), block);
      if (stops == 0) {
        w += 16;
        i += 16;
        space_run = (spaces & 0x8000u) != 0 ? 1 : 0;
        continue;
      }
      const auto plain = static_cast<unsigned>(__builtin_ctz(stops));
      if (plain > 0) {
        w += plain;
        i += plain;
        space_run = (spaces >> (plain - 1)) & 1u;
      }
      // The byte at i is a CR, an LF or a repeated space: one at a time below.
    }
#endif
    const std::uint8_t c = in[i];
    if (!line_break_seen && c != kCr && c != kLf) {
      // Inside a line: an ordinary byte is copied and ends a run of spaces;
      // of a run of spaces only the first is copied. Without a CR since the
      // last ordinary byte no paragraph can end here.
      const bool space = c == kSpace;
      space_run = space ? space_run + 1 : 0;
      *w = c;
      w += !space || space_run == 1;
      ++i;
      continue;
    }
    if (kOrdinary[c]) {
      line_break_seen = false;
      space_run = 0;
      *w++ = c;
      ++i;
      continue;
    }
    if (c == kCr) line_break_seen = true;
    if (c == kSpace) ++space_run;
    if (c == kLf) *w++ = kSpace;
    if (!line_break_seen && space_run > 1) {
      ++i;
      continue;
    }
    const std::uint8_t next = i + 1 < n ? in[i + 1] : 0;
    if (line_break_seen && space_run >= paragraph_indent && next != kSpace) {
      if (w != open_part) {
        *w++ = kCr;
        *w++ = kLf;
      }
      // A one-byte input has no divisor: it is wholly done.
      progress.Show(n == 1 ? 100 : percent.At(i));
      if (static_cast<std::size_t>(w - open_part) > kOpenPartLimit) open_part = w;
      line_break_seen = false;
      space_run = 0;
    } else if (c == kSpace && space_run == 1 && !line_break_seen) {
      *w++ = kSpace;
    }
    ++i;
  }
  progress.Finish();
  out.resize(static_cast<std::size_t>(w - begin));
  // Only a text of many CRs leaves much room unused.
  if (out.capacity() - out.size() > out.size() / 8) out.shrink_to_fit();

  WriteLine(console, messages.done);
  return out;
}

}  // namespace formatter
