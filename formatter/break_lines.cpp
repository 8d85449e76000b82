#include "formatter/break_lines.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "formatter/break_lines_internal.h"
#include "formatter/settings.h"

namespace formatter {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kSpace = 32;
constexpr std::uint8_t kHyphen = '-';
// Bytes from this value up stand for letters in the cut rules (the at sign
// itself is neither a letter nor a non-letter: the tests differ).
constexpr std::uint8_t kLetterEdge = 64;

// Position (from 1) of the first CR of the segment, 0 if none; a zero byte
// ends the search.
std::size_t FindCr(const std::uint8_t* seg, std::size_t len) {
  const void* const cr = std::memchr(seg, kCr, len);
  if (cr == nullptr) return 0;
  const auto before = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - seg);
  if (std::memchr(seg, 0, before) != nullptr) return 0;
  return before + 1;
}

// Round to nearest, halfway to the even neighbour.
double RoundHalfEven(double x) {
  double f = std::floor(x);
  const double frac = x - f;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) f += 1.0;
  return f;
}

}  // namespace

namespace internal {

void Justify(const std::uint8_t* src, std::size_t len, std::int64_t missing, std::uint8_t* dst) {
  std::size_t n = 0;
  for (std::size_t j = 0; j < len; ++j) n += src[j] == kSpace;
  if (n == 0) {
    std::memcpy(dst, src, len);  // filled at its end instead
    return;
  }
  double step = static_cast<double>(missing) / static_cast<double>(n);
  std::int64_t added = 0;
  std::size_t j = 0;
  // Once all spaces are placed the rest is a plain copy; the step has
  // doubled at most about log2(n) + 2 times by then.
  for (; j < len && added < missing; ++j) {
    if (src[j] == kSpace) {
      std::int64_t d = static_cast<std::int64_t>(RoundHalfEven(step)) - added;
      if (d > missing - added) --d;
      if (d > 0) {
        const std::int64_t put = d < missing - added ? d : missing - added;
        dst += put;  // dst already holds spaces
        added += put;
      }
      step *= 2;
    }
    *dst++ = src[j];
  }
  std::memcpy(dst, src + j, len - j);
}

}  // namespace internal

namespace {

using internal::Justify;

// One walk over the text, cycle by cycle. Without kEmit it only counts the
// lines, so that the result can be sized first; with kEmit it writes them
// into out (lines * width bytes of spaces) and shows the percentages.
template <bool kEmit>
std::size_t RunCycles(std::span<const std::uint8_t> text, std::size_t width, std::uint8_t* out,
                      Progress* progress) {
  const std::uint8_t* const t = text.data();
  const std::size_t size = text.size();
  std::size_t lines = 0;
  bool cut_in_paragraph = false;
  std::size_t pos = 0;  // the first byte not yet taken, from 0
  PercentCounter percent(size);
  while (true) {
    if (pos < size && t[pos] == kSpace) ++pos;  // only this one space
    const std::size_t remaining = size - pos;
    const std::uint8_t* const seg = t + pos;
    std::size_t len = 0;  // bytes of the segment in the line
    bool hyphen = false;
    bool has_line = true;
    bool last = false;
    if (remaining > width) {
      // A line inside the text: the segment is full and one byte follows it.
      const std::size_t r = FindCr(seg, width);
      if (r == 0) {
        cut_in_paragraph = true;
        const std::uint8_t after = seg[width];
        const std::uint8_t end = seg[width - 1];
        if (after < kLetterEdge || end < kLetterEdge) {
          len = width;
        } else if (seg[width - 3] > kLetterEdge && seg[width - 2] > kLetterEdge &&
                   end > kLetterEdge) {
          len = width - 1;
          hyphen = true;
        } else {
          len = width - 2;
        }
        pos += len;
      } else if (r == 1) {
        pos += 2;  // over the CR LF of a paragraph break; no line
        has_line = false;
      } else {
        cut_in_paragraph = false;
        len = r - 1;
        pos += len;  // the next cycle begins at the CR
      }
    } else {
      // The last line: all that is left, a paragraph break in it included.
      cut_in_paragraph = false;
      len = remaining;
      pos = size - 1;
      last = true;
    }
    if (has_line) {
      if (!hyphen && len > 0 && seg[len - 1] == kSpace) --len;
      const std::size_t visible = len + (hyphen ? 1 : 0);
      if (visible > 0) {
        if constexpr (kEmit) {
          std::uint8_t* const dst = out + lines * width;
          if (cut_in_paragraph && visible < width) {
            Justify(seg, len, static_cast<std::int64_t>(width - visible), dst);
          } else {
            std::memcpy(dst, seg, len);
            if (hyphen) dst[len] = kHyphen;
          }
        }
        ++lines;
      }
    }
    if constexpr (kEmit) progress->Show(percent.At(pos + 1));
    if (last) break;
  }
  return lines;
}

}  // namespace

std::vector<std::uint8_t> BreakLines(std::span<const std::uint8_t> text, std::int32_t line_width,
                                     const Messages& messages, platform::Console& console) {
  assert(line_width >= kMinLineWidth && "the cut rules shorten a line by up to two bytes");
  WriteLine(console, messages.break_title);
  std::vector<std::uint8_t> out;
  if (!text.empty()) {
    const auto width = static_cast<std::size_t>(line_width);
    const std::size_t lines = RunCycles<false>(text, width, nullptr, nullptr);
    out.assign(lines * width, kSpace);
    Progress progress(console);
    RunCycles<true>(text, width, out.data(), &progress);
  }
  console.Write(messages.done);
  console.Flush();
  return out;
}

}  // namespace formatter
