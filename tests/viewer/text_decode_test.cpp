// Container text to UTF-8, byte by byte, from 866 and from 1251.
#include "viewer/text_decode.h"

#include <gtest/gtest.h>

#include "container_builder.h"

namespace viewer {
namespace {

using viewer_test::AsBytes;
using viewer_test::Bytes;

TEST(DecodeToUtf8, RussianFromBothPages) {
  // "Ёж, щука Яё" in each page, and a dash that only 1251 has.
  const Bytes cp866 = {0xF0, 0xA6, 0x2C, 0x20, 0xE9, 0xE3, 0xAA, 0xA0, 0x20, 0x9F, 0xF1};
  const Bytes cp1251 = {0xA8, 0xE6, 0x2C, 0x20, 0xF9, 0xF3, 0xEA, 0xE0, 0x20, 0xDF, 0xB8, 0x96};
  EXPECT_EQ(DecodeToUtf8(cp866, CodePage::k866), "Ёж, щука Яё");
  EXPECT_EQ(DecodeToUtf8(cp1251, CodePage::k1251), "Ёж, щука Яё–");
}

TEST(DecodeToUtf8, AsciiCrAndLfPassUnchanged) {
  Bytes ascii;
  for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<std::uint8_t>(b));
  const std::string expected(ascii.begin(), ascii.end());
  EXPECT_EQ(DecodeToUtf8(ascii, CodePage::k866), expected);
  EXPECT_EQ(DecodeToUtf8(ascii, CodePage::k1251), expected);
  EXPECT_EQ(DecodeToUtf8(AsBytes("a\r\nb\r"), CodePage::k866), "a\r\nb\r");
}

TEST(DecodeToUtf8, EveryByteIsOneCharacter) {
  // Each of the 256 bytes gives exactly one UTF-8 sequence, so the text keeps
  // its length in characters; 0x98 of 1251 has none and becomes U+FFFD.
  for (const CodePage cp : {CodePage::k866, CodePage::k1251}) {
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(b);
      const std::string utf8 = DecodeToUtf8(Bytes{static_cast<std::uint8_t>(b)}, cp);
      ASSERT_FALSE(utf8.empty());
      const auto lead = static_cast<unsigned char>(utf8[0]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      EXPECT_EQ(utf8.size(), length);
    }
  }
  EXPECT_EQ(DecodeToUtf8(Bytes{0x98}, CodePage::k1251), "\uFFFD");
}

TEST(ParseCodePage, KnowsOnlyTheTwoPages) {
  EXPECT_EQ(ParseCodePage("866"), CodePage::k866);
  EXPECT_EQ(ParseCodePage("1251"), CodePage::k1251);
  for (const char* name : {"", "437", "cp866", "1251 ", "8660"}) {
    EXPECT_EQ(ParseCodePage(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace viewer
