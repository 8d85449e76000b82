/*
 * Checks the conversion between code pages 866 and 1251 from two sides. One test runs the console
 * step on fixed texts and compares both the bytes and the printed lines; the other sends the
 * Cyrillic letters to 866 and back, where a letter lost in either direction shows as a difference.
 */
#include "formatter/convert_code_page.h"
#include "formatter/run.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"
#include "test_text.h"

namespace formatter {
namespace {

using formatter_test::Bytes;
using formatter_test::Text;

// "Привет, Мир" CR LF, zero, "ёЁ" in both pages.
const std::string kIn866("\x8f\xe0\xa8\xa2\xa5\xe2, \x8c\xa8\xe0\r\n\0\xf1\xf0", 16);
// The explicit 16 keeps the zero byte and the two letters after it; without a length the string
// would end after 13 bytes.
const std::string kIn1251("\xcf\xf0\xe8\xe2\xe5\xf2, \xcc\xe8\xf0\r\n\0\xb8\xa8", 16);

struct ConvertCase {
  const char* name;
  int mode;
  std::string in;
  std::string out;
};

TEST(ConvertCodePage, ConvertsEveryByteOfTheText) {
  const ConvertCase cases[] = {
      {"dos2win", kDos2Win, kIn866, kIn1251},
      {"win2dos", kWin2Dos, kIn1251, kIn866},
      {"mode_3_changes_nothing", 3, kIn1251, kIn1251},
      {"empty", kDos2Win, "", ""},
  };
  const Messages messages = ConsoleMessages();
  for (const ConvertCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = Bytes(c.in);
    platform::StringConsole console;
    ConvertCodePageStep(text, c.mode, messages, console);
    EXPECT_EQ(Text(text), c.out);
    // Title and closing line are expected even for mode 3 and for empty text.
    EXPECT_EQ(console.text(), messages.recode_title + "\r\n" + messages.done + "\r\n");
  }
}

// Code page 1251's Cyrillic letters (А to я, Ё, ё) to 866 and back give
// them again, through the tables themselves and through the pass.
struct RoundTripCase {
  const char* name;
  void (*there_and_back)(std::vector<std::uint8_t>& text);
};

TEST(CodePageRoundTrip, GivesBackEveryCyrillicLetter) {
  const RoundTripCase cases[] = {
      {"tables", [](std::vector<std::uint8_t>& text) {
         // The inner lookup runs first: 0xCF (П) becomes 0x8F, which the outer table turns back
         // into 0xCF.
         for (auto& b : text) b = platform::kCp866To1251[platform::kCp1251To866[b]];
       }},
      {"pass_win2dos_dos2win", [](std::vector<std::uint8_t>& text) {
         ConvertCodePage(text, kWin2Dos);
         ConvertCodePage(text, kDos2Win);
       }},
  };
  std::vector<std::uint8_t> letters;
  // The counter is an int because a byte would wrap from 0xFF to 0 and never end the loop.
  for (int b = 0xC0; b <= 0xFF; ++b) letters.push_back(static_cast<std::uint8_t>(b));
  letters.push_back(0xA8);  // Ё
  letters.push_back(0xB8);  // ё
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = letters;
    c.there_and_back(text);
    EXPECT_EQ(text, letters);
  }
}

}  // namespace
}  // namespace formatter
