// The formatter's six console messages and its progress display.
//
// The messages are kept in code page 1251, as the formatter has always stored
// them, and turned into the console's UTF-8 once when a run starts.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/console.h"

namespace formatter {

inline constexpr std::string_view kLineEnd = "\r\n";

struct Messages {
  std::string banner;        // BannerText
  std::string usage;         // UsageText
  std::string join_title;    // JoinTitle
  std::string recode_title;  // RecodeTitle
  std::string break_title;   // BreakTitle
  std::string done;          // DoneText
  // "/e auto": the encoding it chose follows, and the count of broken UTF-8
  // sequences that became '?'.
  std::string auto_encoding;
  std::string invalid_utf8_replaced;
};

// The stored form, in code page 1251 (for tests).
struct StoredMessages {
  std::span<const std::uint8_t> banner, usage, join_title, recode_title, break_title, done;
};
[[nodiscard]] StoredMessages Messages1251();

// The messages as the console shows them.
[[nodiscard]] Messages ConsoleMessages();

// Writes text, then CR LF.
void WriteLine(platform::Console& console, std::string_view text);

// Percentages as "NN%" and a bare CR, at least two digits, each pushed out at
// once. A value equal to the one pushed out last is written but not flushed
// again: the bytes stay the same, the system calls do not pile up.
class Progress {
 public:
  explicit Progress(platform::Console& console) : console_(console) {}
  void Show(std::uint64_t percent);

 private:
  platform::Console& console_;
  std::uint64_t last_flushed_ = ~std::uint64_t{0};
};

// floor(100 * part / whole); whole > 0.
[[nodiscard]] constexpr std::uint64_t Percent(std::uint64_t part, std::uint64_t whole) {
  return part * 100 / whole;
}

// Percent(part, whole) for parts that never decrease, with one division per
// percent instead of one per call.
class PercentCounter {
 public:
  explicit constexpr PercentCounter(std::uint64_t whole) : whole_(whole) { Advance(); }
  constexpr std::uint64_t At(std::uint64_t part) {
    if (part >= next_) {
      percent_ = Percent(part, whole_);
      Advance();
    }
    return percent_;
  }

 private:
  // The least part that shows percent_ + 1: ceil((percent_ + 1) * whole / 100).
  constexpr void Advance() { next_ = ((percent_ + 1) * whole_ + 99) / 100; }
  std::uint64_t whole_;
  std::uint64_t percent_ = 0;
  std::uint64_t next_ = 0;
};

}  // namespace formatter
