/*
 * Turns percentages into console bytes: a new value is written and flushed at once, while its
 * repeats are only counted and later written in large unflushed pieces. Finish has to run before
 * shown_ changes, because it spells the repeats from that value.
 */
#include "formatter/progress_printer.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace formatter {
namespace {

// Repeated percentages are written in pieces of about this size.
constexpr std::size_t kRepeatPiece = 1 << 14;

// "00%\r" to "100%\r", built once.
struct PercentTexts {
  std::array<std::array<char, 5>, 101> text{};
  std::array<std::uint8_t, 101> size{};
  constexpr PercentTexts() {
    for (int p = 0; p <= 100; ++p) {
      std::size_t n = 0;
      if (p == 100) text[p][n++] = '1';
      // The % 10 drops the hundreds digit written above: 100 gives 1, 0, 0, and 7 gives 07.
      text[p][n++] = static_cast<char>('0' + p / 10 % 10);
      text[p][n++] = static_cast<char>('0' + p % 10);
      text[p][n++] = '%';
      text[p][n++] = '\r';
      size[p] = static_cast<std::uint8_t>(n);
    }
  }
};
constexpr PercentTexts kPercentTexts;

std::string PercentText(std::uint64_t percent) {
  if (percent <= 100) return {kPercentTexts.text[percent].data(), kPercentTexts.size[percent]};
  return std::to_string(percent) + "%\r";
}

}  // namespace

void ProgressPrinter::Print(std::uint64_t percent) {
  if (percent <= 100) {
    console_.Write({kPercentTexts.text[percent].data(), kPercentTexts.size[percent]});
  } else {
    console_.Write(PercentText(percent));
  }
  console_.Flush();
}

void ProgressPrinter::Finish() {
  if (repeats_ == 0) return;
  const std::string unit = PercentText(shown_);
  std::uint64_t left = repeats_;
  repeats_ = 0;
  text_ = unit;
  const std::uint64_t piece = std::max<std::uint64_t>(1, kRepeatPiece / unit.size());
  std::uint64_t in_text = 1;
  // Ten held repeats of 42% double the text to 8 copies, as 16 would pass the count; one write
  // leaves 2.
  while (in_text * 2 <= std::min(left, piece)) {
    text_ += text_;
    in_text *= 2;
  }
  while (left >= in_text) {
    console_.Write(text_);
    left -= in_text;
  }
  // Fewer than in_text copies remain, so a prefix of whole units covers them.
  if (left > 0) console_.Write(std::string_view(text_).substr(0, left * unit.size()));
}

}  // namespace formatter
