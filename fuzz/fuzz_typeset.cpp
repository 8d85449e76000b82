// Typeset mode ("/t") on arbitrary bytes: control bytes, soft hyphens,
// no-break spaces, runs longer than the line, at widths from 3 up to about
// two million columns.
//
//   byte 0      bit 0: code page (0: 1251, 1: 866); bits 1-7 pick the width's
//               range: below 100 narrow (3..66), below 120 up to 5002,
//               else up to 2,000,002, from bytes 1-3
//   bytes 1-3   the width within its range
// The width is kept at or below kMaxOutput / (paragraphs + 1), so that a text
// of one-word paragraphs, each a whole line, stays within kMaxOutput bytes.
//
// Aborts unless the result is whole lines of the width without a control
// byte, and its words are the text's words in order: every byte that is not
// a blank (a soft hyphen of 1251 is none) kept, a hyphen added only as the
// last byte of a line, a space inside a line only where the text has one,
// and each space of the text either there or at a line end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "formatter/hyphenation.h"
#include "formatter/progress.h"
#include "formatter/typeset.h"

namespace {

constexpr std::size_t kOptionBytes = 4;
constexpr std::size_t kMaxOutput = std::size_t{1} << 25;
constexpr std::uint8_t kSpace = 32;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

void Check(bool ok) {
  if (!ok) std::abort();
}

// A visible byte of the text, and whether a blank stood before it.
struct Visible {
  std::uint8_t byte;
  bool after_blank;
};

std::vector<Visible> TextBytes(std::span<const std::uint8_t> text, bool cp1251) {
  const std::uint8_t nbsp = cp1251 ? 0xA0 : 0xFF;
  std::vector<Visible> out;
  bool blank = false;
  for (const std::uint8_t b : text) {
    if (b <= kSpace || b == nbsp) {
      blank = true;
    } else if (!(cp1251 && b == 0xAD)) {
      out.push_back({b, blank && !out.empty()});
      blank = false;
    }
  }
  return out;
}

// One byte of the result: whether a space stood before it in its line,
// whether it opens a line, whether it is a line's last visible byte.
struct Shown {
  std::uint8_t byte;
  bool after_space;
  bool line_start;
  bool line_end;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kOptionBytes) return 0;
  static const formatter::Hyphenator hyphenator = formatter::Hyphenator::BuiltIn();
  const bool cp1251 = (data[0] & 1) == 0;
  const unsigned range = data[0] >> 1;
  const std::uint32_t raw = data[1] | (std::uint32_t{data[2]} << 8) | (std::uint32_t{data[3]} << 16);
  std::size_t width = range < 100 ? 3 + raw % 64 : range < 120 ? 3 + raw % 5000 : 3 + raw % 2'000'000;
  const std::span<const std::uint8_t> text(data + kOptionBytes, size - kOptionBytes);
  const std::size_t ends = static_cast<std::size_t>(std::count(text.begin(), text.end(), kCr) +
                                                    std::count(text.begin(), text.end(), kLf));
  width = std::max<std::size_t>(3, std::min(width, kMaxOutput / (ends + 1)));

  formatter::NoProgress quiet;
  const std::vector<std::uint8_t> out = formatter::TypesetLines(
      text, static_cast<std::int32_t>(width),
      cp1251 ? formatter::TypesetCodePage::k1251 : formatter::TypesetCodePage::k866, hyphenator, quiet);
  Check(out.size() % width == 0);

  std::vector<Shown> shown;
  for (std::size_t at = 0; at < out.size(); at += width) {
    bool space = false;
    bool first = true;
    for (std::size_t k = at; k < at + width; ++k) {
      Check(out[k] >= kSpace);
      if (out[k] == kSpace) {
        space = !first;
        continue;
      }
      shown.push_back({out[k], space, first, false});
      space = false;
      first = false;
    }
    if (!first) shown.back().line_end = true;
  }

  // Match the result against the text; a line's last "-" may be one the
  // pass added, so every reading of those is followed (they rarely stay
  // apart for more than a byte).
  const std::vector<Visible> in = TextBytes(text, cp1251);
  std::vector<std::size_t> at = {0};  // the text positions the result so far may have reached
  std::vector<std::size_t> next;
  for (const Shown& s : shown) {
    next.clear();
    for (const std::size_t i : at) {
      if (s.byte == '-' && s.line_end) next.push_back(i);  // an added hyphen
      if (i == in.size() || in[i].byte != s.byte) continue;
      // A space inside a line stands for a blank of the text; bytes that
      // touch in a line touched in the text; a line's start may be either.
      if (!s.line_start && s.after_space != in[i].after_blank) continue;
      next.push_back(i + 1);
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    Check(!next.empty());
    at.swap(next);
  }
  Check(std::find(at.begin(), at.end(), in.size()) != at.end());
  return 0;
}
