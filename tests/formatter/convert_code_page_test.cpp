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
    EXPECT_EQ(console.text(), messages.recode_title + "\r\n" + messages.done + "\r\n");
  }
}

TEST(ConvertCodePage, Win2DosUndoesDos2WinForAllCyrillicLetters) {
  std::vector<std::uint8_t> letters;
  for (int b = 0xC0; b <= 0xFF; ++b) letters.push_back(static_cast<std::uint8_t>(b));
  letters.push_back(0xA8);  // Ё
  letters.push_back(0xB8);  // ё
  auto text = letters;
  ConvertCodePage(text, kWin2Dos);
  ConvertCodePage(text, kDos2Win);
  EXPECT_EQ(text, letters);
}

}  // namespace
}  // namespace formatter
