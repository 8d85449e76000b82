// Blocks as the formatter lays them out: the joined text with a style per
// line, and the lines of typeset mode, shown a line of the width per row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "book/book.h"
#include "formatter/book_layout.h"
#include "formatter/convert_code_page.h"
#include "formatter/hyphenation.h"
#include "formatter/progress.h"
#include "platform/code_page.h"

namespace book_test {
namespace {

using book::Block;
using book::BlockKind;
using book::BlockPlace;
using formatter::BookLineStyle;

book::Book Sample() {
  book::Book b;
  b.blocks = {
      {BlockKind::kHeading, BlockPlace::kText, 1, "Глава первая"},
      {BlockKind::kParagraph, BlockPlace::kEpigraph, 0, "Всё смешалось в доме."},
      {BlockKind::kAuthor, BlockPlace::kEpigraph, 0, "Толстой"},
      {BlockKind::kParagraph, BlockPlace::kText, 0, "Было утро."},
      {BlockKind::kStanzaBreak, BlockPlace::kText, 0, ""},
      {BlockKind::kVerse, BlockPlace::kText, 0, "Мороз и солнце; день чудесный!"},
      {BlockKind::kVerse, BlockPlace::kText, 0, "Ещё ты дремлешь"},
      {BlockKind::kEmptyLine, BlockPlace::kText, 0, ""},
      {BlockKind::kParagraph, BlockPlace::kCitation, 0, "Цитата."},
      {BlockKind::kParagraph, BlockPlace::kNote, 0, "[1] Ударе\u0301ние."},
  };
  return b;
}

std::string Utf8(const std::vector<std::uint8_t>& text) {
  return platform::ToUtf8(text, platform::kCp1251CodePoints);
}

TEST(LayOutBook, GivesALinePerBlockAndItsStyle) {
  const formatter::BookText laid = formatter::LayOutBook(Sample());
  EXPECT_EQ(Utf8(laid.text),
            "Глава первая\r\n\u00A0\r\nВсё смешалось в доме.\r\nТолстой\r\n\u00A0\r\nБыло утро.\r\n"
            "\u00A0\r\nМороз и солнце; день чудесный!\r\nЕщё ты дремлешь\r\n\u00A0\r\n"
            "Цитата.\r\n\u00A0\r\n[1] Ударение.\r\n");
  using S = BookLineStyle;
  EXPECT_EQ(laid.styles, (std::vector<S>{S::kHeading, S::kBlank, S::kEpigraph, S::kAuthor, S::kBlank,
                                         S::kRunning, S::kBlank, S::kVerse, S::kVerse, S::kBlank,
                                         S::kCitation, S::kBlank, S::kRunning}));
}

TEST(TypesetBook, SetsEachStyleAsABook) {
  const formatter::BookText laid = formatter::LayOutBook(Sample());
  const formatter::Hyphenator hyphenator = formatter::Hyphenator::BuiltIn();
  formatter::NoProgress quiet;
  constexpr int kWidth = 20;
  const std::vector<std::uint8_t> lines = formatter::TypesetBook(
      laid.text, laid.styles, kWidth, formatter::TypesetCodePage::k1251, hyphenator, quiet);
  ASSERT_EQ(lines.size() % kWidth, 0u);
  std::string screen;
  for (std::size_t at = 0; at < lines.size(); at += kWidth) {
    screen += "|" + Utf8({lines.begin() + at, lines.begin() + at + kWidth}) + "|\n";
  }
  EXPECT_EQ(screen,
            "|    Глава первая    |\n"   // centred
            "|                    |\n"
            "|     Всё   смешалось|\n"   // the epigraph's column: a quarter in, justified
            "|     в доме.        |\n"
            "|             Толстой|\n"   // its author at the right
            "|                    |\n"
            "|Было утро.          |\n"
            "|                    |\n"
            "|  Мороз и солнце;   |\n"   // verse from the margin, never justified
            "|     день чудесный! |\n"   // and its rest under a hanging indent
            "|  Ещё ты дремлешь   |\n"
            "|                    |\n"   // the empty line also sets the citation apart
            "|  Цитата.           |\n"   // a citation indented
            "|                    |\n"
            "|[1] Ударение.       |\n");
}

TEST(TypesetBook, NarrowLinesKeepEveryWord) {
  // Below kIndentFromWidth nothing is indented, and words longer than the
  // line are cut with a hyphen, not lost.
  book::Book b;
  b.blocks = {{BlockKind::kHeading, BlockPlace::kText, 1, "Длинноеслово"},
              {BlockKind::kVerse, BlockPlace::kEpigraph, 0, "стих"},
              {BlockKind::kAuthor, BlockPlace::kEpigraph, 0, "Он"}};
  const formatter::BookText laid = formatter::LayOutBook(b);
  formatter::NoProgress quiet;
  const std::vector<std::uint8_t> lines =
      formatter::TypesetBook(laid.text, laid.styles, 5, formatter::TypesetCodePage::k1251,
                             formatter::Hyphenator::BuiltIn(), quiet);
  EXPECT_EQ(Utf8(lines), "Длин-" "ноес-" "лово " "     " "стих " "   Он");
}

// Soft hyphens (U+00AD) are what books carry most; no line may show one.
book::Book SoftHyphenBook() {
  book::Book b;
  b.blocks = {
      {BlockKind::kHeading, BlockPlace::kText, 1, "Гла\u00ADва пер\u00ADвая"},
      {BlockKind::kParagraph, BlockPlace::kText, 0,
       "Вы\u00ADсо\u00ADко\u00ADпар\u00ADный до\u00ADкла\u00ADдчик при\u00ADшёл."},
      {BlockKind::kParagraph, BlockPlace::kEpigraph, 0, "Эпи\u00ADграф длин\u00ADный весь."},
      {BlockKind::kAuthor, BlockPlace::kEpigraph, 0, "Ав\u00ADтор"},
      {BlockKind::kVerse, BlockPlace::kText, 0, "Мо\u00ADроз и солн\u00ADце"},
  };
  return b;
}

TEST(LayOutBook, DropsSoftHyphensUnlessAskedToKeepThem) {
  const std::string dropped = Utf8(formatter::LayOutBook(SoftHyphenBook()).text);
  EXPECT_EQ(dropped.find("\u00AD"), std::string::npos);
  EXPECT_NE(dropped.find("Высокопарный докладчик пришёл.\r\n"), std::string::npos) << dropped;
  EXPECT_NE(dropped.find("Мороз и солнце\r\n"), std::string::npos) << dropped;
  const std::string kept =
      Utf8(formatter::LayOutBook(SoftHyphenBook(), formatter::SoftHyphens::kKeep).text);
  EXPECT_NE(kept.find("Мо\u00ADроз и солн\u00ADце\r\n"), std::string::npos) << kept;
}

TEST(TypesetBook, SoftHyphensAreBreakPlacesAndNeverShown) {
  const formatter::BookText laid = formatter::LayOutBook(SoftHyphenBook(), formatter::SoftHyphens::kKeep);
  const formatter::Hyphenator hyphenator = formatter::Hyphenator::BuiltIn();
  formatter::NoProgress quiet;
  for (const int width : {5, 12, 20, 25}) {
    SCOPED_TRACE(width);
    const std::vector<std::uint8_t> in_1251 = formatter::TypesetBook(
        laid.text, laid.styles, width, formatter::TypesetCodePage::k1251, hyphenator, quiet);
    EXPECT_EQ(std::count(in_1251.begin(), in_1251.end(), std::uint8_t{0xAD}), 0);
    // Lines set as 866 from the 1251 text are those lines converted, the
    // finished ones as well as the running text.
    std::vector<std::uint8_t> converted = in_1251;
    formatter::ConvertCodePage(converted, formatter::kWin2Dos);
    EXPECT_EQ(formatter::TypesetBook(laid.text, laid.styles, width,
                                     formatter::TypesetCodePage::k1251To866, hyphenator, quiet),
              converted);
  }
  // The finished lines read without them.
  const std::string lines = Utf8(formatter::TypesetBook(
      laid.text, laid.styles, 20, formatter::TypesetCodePage::k1251, hyphenator, quiet));
  EXPECT_NE(lines.find("Мороз и солнце"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Глава первая"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Автор"), std::string::npos) << lines;
}

}  // namespace
}  // namespace book_test
