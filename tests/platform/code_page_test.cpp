#include "platform/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace platform {
namespace {

// The character of one byte as the system's iconv sees it.
std::optional<char32_t> IconvCodePoint(const char* page, std::uint8_t byte) {
  const iconv_t cd = iconv_open("UTF-32LE", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* in_ptr = in;
  char* out_ptr = reinterpret_cast<char*>(out);
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || out_left != 4) return std::nullopt;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(CodePoints, AgreeWithIconvForAllBytes) {
  const struct {
    const char* page;
    const CodePointTable* table;
  } pages[] = {{"CP866", &kCp866CodePoints}, {"CP1251", &kCp1251CodePoints},
               {"KOI8-R", &kKoi8rCodePoints}};
  for (const auto& p : pages) {
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << p.page << " byte " << b);
      const std::optional<char32_t> expected = IconvCodePoint(p.page, static_cast<std::uint8_t>(b));
      EXPECT_EQ((*p.table)[b], expected.value_or(kNoCodePoint));
    }
  }
}

// Every byte whose character the other page has maps to that character; the
// others map to a best-fit byte of the target page.
TEST(ConversionTables, KeepTheCharacterOrBestFitIt) {
  const struct {
    const char* name;
    const ByteTable* table;
    const CodePointTable* from;
    const CodePointTable* to;
  } tables[] = {{"866 to 1251", &kCp866To1251, &kCp866CodePoints, &kCp1251CodePoints},
                {"1251 to 866", &kCp1251To866, &kCp1251CodePoints, &kCp866CodePoints}};
  for (const auto& t : tables) {
    int best_fit = 0;
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << t.name << " byte " << b);
      const char32_t c = (*t.from)[b];
      bool mappable = false;
      for (const char32_t target : *t.to) mappable = mappable || (target == c && c != kNoCodePoint);
      if (mappable) {
        EXPECT_EQ((*t.to)[(*t.table)[b]], c);
      } else {
        ++best_fit;
        EXPECT_NE(std::string("-'\"+|?").find(static_cast<char>((*t.table)[b])), std::string::npos);
      }
    }
    EXPECT_GT(best_fit, 0);
  }
}

TEST(ConversionTables, BestFitBytes) {
  const struct {
    const ByteTable* table;
    std::uint8_t from;
    std::uint8_t to;
  } cases[] = {
      {&kCp1251To866, 0x96, '-'},   // en dash
      {&kCp1251To866, 0x97, '-'},   // em dash
      {&kCp1251To866, 0xAD, '-'},   // soft hyphen
      {&kCp1251To866, 0x93, '"'},   // left double quote
      {&kCp1251To866, 0x94, '"'},
      {&kCp1251To866, 0x84, '"'},   // low double quote
      {&kCp1251To866, 0xAB, '"'},   // guillemets
      {&kCp1251To866, 0xBB, '"'},
      {&kCp1251To866, 0x91, '\''},  // single quotes
      {&kCp1251To866, 0x92, '\''},
      {&kCp1251To866, 0x85, '?'},   // ellipsis
      {&kCp1251To866, 0x88, '?'},   // euro sign
      {&kCp1251To866, 0x98, '?'},   // no character at all
      {&kCp1251To866, 0xB2, '?'},   // Ukrainian I
      {&kCp866To1251, 0xC4, '-'},   // single horizontal line
      {&kCp866To1251, 0xCD, '-'},   // double horizontal line
      {&kCp866To1251, 0xB3, '|'},   // single vertical line
      {&kCp866To1251, 0xBA, '|'},   // double vertical line
      {&kCp866To1251, 0xDA, '+'},   // corner
      {&kCp866To1251, 0xC5, '+'},   // cross
      {&kCp866To1251, 0xB0, '?'},   // light shade
      {&kCp866To1251, 0xDB, '?'},   // full block
      {&kCp866To1251, 0xFB, '?'},   // square root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << int{c.from});
    EXPECT_EQ((*c.table)[c.from], c.to);
  }
}

// That 1251's letters come back from 866 is checked, through the tables
// and through the pass, by the formatter's CodePageRoundTrip.
TEST(ConversionTables, KeepAsciiAndPlaceYo) {
  EXPECT_EQ(kCp1251To866[0xA8], 0xF0);  // Ё
  EXPECT_EQ(kCp1251To866[0xB8], 0xF1);  // ё
  for (int b = 0; b < 128; ++b) {
    EXPECT_EQ(kCp866To1251[b], b);
    EXPECT_EQ(kCp1251To866[b], b);
  }
}

TEST(ToUtf8, WritesEachByteAsItsCharacter) {
  const std::uint8_t text[] = {'A', 0xC3, 0xEE, 0xF2, 0xEE, 0xE2, 0xEE, '.', 0xB9, 0x98, 0};
  EXPECT_EQ(ToUtf8(text, kCp1251CodePoints), std::string("AГотово.№\uFFFD") + std::string(1, '\0'));
  std::string s;
  AppendUtf8(0x1F600, s);
  AppendUtf8(0xD800, s);  // a surrogate is no character
  EXPECT_EQ(s, "\U0001F600\uFFFD");
}

}  // namespace
}  // namespace platform
