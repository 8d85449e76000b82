// The formatter's console messages.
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
  // A book: its kind, title and authors follow on the line; damaged XML
  // is told with the line of the first error; options that a book makes
  // pointless are told once each.
  std::string book_read;
  std::string book_damaged;
  std::string book_line;
  std::string book_ignores_join;
  std::string book_ignores_encoding;
  std::string book_ignores_dos2win;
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

}  // namespace formatter
