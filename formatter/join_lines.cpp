#include "formatter/join_lines.h"

#include <algorithm>
#include <array>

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
  Progress progress(console);

  const std::size_t n = input.size();
  // Every byte gives at most one byte, and each paragraph break adds CR LF.
  // A break needs a CR since the last one (or the start of the text), so
  // there are at most (CRs + 1) of them.
  const std::size_t crs = static_cast<std::size_t>(std::count(input.begin(), input.end(), kCr));
  std::vector<std::uint8_t> out(n + 2 * (crs + 1));
  std::uint8_t* const begin = out.data();
  std::uint8_t* w = begin;
  const std::uint8_t* const in = input.data();

  bool line_break_seen = true;
  std::int64_t space_run = 0;
  std::uint8_t* open_part = begin;  // start of the part not yet moved to the front part

  std::size_t i = 0;
  while (i < n) {
    std::uint8_t c = in[i];
    if (kOrdinary[c]) {
      line_break_seen = false;
      space_run = 0;
      do {
        *w++ = c;
        if (++i == n) break;
        c = in[i];
      } while (kOrdinary[c]);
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
      progress.Show(n == 1 ? 100 : Percent(i, n - 1));
      if (static_cast<std::size_t>(w - open_part) > kOpenPartLimit) open_part = w;
      line_break_seen = false;
      space_run = 0;
    } else if (c == kSpace && space_run == 1 && !line_break_seen) {
      *w++ = kSpace;
    }
    ++i;
  }
  out.resize(static_cast<std::size_t>(w - begin));
  // Only a text of many CRs leaves much room unused.
  if (out.capacity() - out.size() > out.size() / 8) out.shrink_to_fit();

  WriteLine(console, messages.done);
  return out;
}

}  // namespace formatter
