// Soft hyphens through a whole run, in every code page path: break places
// of typeset mode that never show unless a line ends there, whichever
// conversions the run makes before the lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formatter/run.h"
#include "platform/code_page.h"
#include "support/files.h"
#include "support/scratch.h"
#include "typeset_text.h"
#include "whole_run.h"

namespace formatter {
namespace {

using typeset_test::Cp1251;
using typeset_test::Cp866;
using typeset_test::Utf8From1251;

enum class Page { k1251, k866 };

struct SoftHyphenCase {
  const char* name;
  std::string input;                 // the file's bytes
  std::vector<std::string> options;  // after the two paths
  std::size_t width;                 // the value of /l
  Page lines_in;                     // the code page of the result
  std::vector<std::string> lines;    // in UTF-8
};

void PrintTo(const SoftHyphenCase& c, std::ostream* os) { *os << c.name; }

// A run's working text as it goes to packing.
std::string RunText(const std::string& input, const std::vector<std::string>& options) {
  pagi_test::ScratchFolder dir("soft_hyphen");
  pagi_test::WriteText(dir / "in.txt", input);
  const typeset_test::RunOutcome run = typeset_test::RunToPacking(dir / "in.txt", options);
  EXPECT_EQ(run.code, 0) << run.console;
  return run.packed;
}

// The lines of a run's working text, in UTF-8.
std::vector<std::string> RunLines(const SoftHyphenCase& c) {
  std::string packed = RunText(c.input, c.options);
  if (c.lines_in == Page::k866) {
    for (char& b : packed) b = static_cast<char>(platform::kCp866To1251[static_cast<std::uint8_t>(b)]);
  }
  EXPECT_EQ(packed.size() % c.width, 0u);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < packed.size(); i += c.width) lines.push_back(Utf8From1251(packed.substr(i, c.width)));
  return lines;
}

class SoftHyphens : public testing::TestWithParam<SoftHyphenCase> {};

TEST_P(SoftHyphens, AreBreakPlacesOnly) { EXPECT_EQ(RunLines(GetParam()), GetParam().lines); }

// The report's text: три слова, the last one with two soft hyphens.
constexpr const char* kText = "при\u00ADмер сло\u00ADво высо\u00ADко\u00ADкачественный\r\n";
const std::vector<std::string> kLines = {"пример   слово    высоко-", "качественный             "};

INSTANTIATE_TEST_SUITE_P(
    EveryCodePagePath, SoftHyphens,
    testing::Values(
        SoftHyphenCase{"cp1251", Cp1251(kText), {"/l", "25", "/t"}, 25, Page::k1251, kLines},
        SoftHyphenCase{"win2dos", Cp1251(kText), {"/r", "2", "/l", "25", "/t"}, 25, Page::k866, kLines},
        SoftHyphenCase{"utf8", kText, {"/e", "utf8", "/l", "25", "/t"}, 25, Page::k1251, kLines},
        SoftHyphenCase{"utf8_win2dos", kText, {"/e", "utf8", "/r", "2", "/l", "25", "/t"}, 25, Page::k866,
                       kLines},
        SoftHyphenCase{"auto_win2dos", kText, {"/e", "auto", "/r", "2", "/l", "25", "/t"}, 25, Page::k866,
                       kLines},
        // Joined first: the soft hyphens of a paragraph's every line.
        SoftHyphenCase{"joined_win2dos", Cp1251("  при\u00ADмер сло\u00ADво\r\nвысо\u00ADко\u00ADкачественный\r\n"),
                       {"/p", "2", "/r", "2", "/l", "25", "/t"}, 25, Page::k866, kLines},
        // A soft hyphen the line does not break at: the word is whole.
        SoftHyphenCase{"unused_win2dos", Cp1251("высо\u00ADко\u00ADкачественный\r\n"),
                       {"/r", "2", "/l", "25", "/t"}, 25, Page::k866, {"высококачественный       "}},
        // Page 866 has no soft hyphen: its byte AD is the letter н, which
        // "Dos2Win" converts and typesetting keeps.
        SoftHyphenCase{"dos2win_letter_n", Cp866("пример слово высококачественный\r\n"),
                       {"/r", "1", "/l", "25", "/t"}, 25, Page::k1251,
                       {"пример слово  высококаче-", "ственный                 "}},
        // Page 866 taken as it stands: AD is the letter н and A0 the letter а,
        // never a soft hyphen or a no-break space.
        SoftHyphenCase{"cp866_letters_n_and_a", Cp866("Она сказала: мама, он нам не нужен. Няня пела песню.\r\n"),
                       {"/l", "25", "/t"}, 25, Page::k866,
                       {"Она сказала: мама, он нам", "не нужен. Няня пела  пес-", "ню.                      "}},
        // Latin words in 1251, which "auto" alone would take for 866: their
        // soft hyphens still break and never show.
        SoftHyphenCase{"cp1251_latin", Cp1251("A hyphen\u00ADation of long\u00ADer words\r\n"),
                       {"/l", "12", "/t"}, 12, Page::k1251,
                       {"A    hyphen-", "ation     of", "longer words"}},
        // Without "/t" the conversion shows each soft hyphen as "-", as ever.
        SoftHyphenCase{"win2dos_line_breaking", Cp1251(kText), {"/r", "2", "/l", "25"}, 25, Page::k866,
                       {"при-мер  сло-во  высо-ко-", "качественный             "}}),
    [](const auto& i) { return std::string(i.param.name); });

// Whatever the code page of a text taken as it stands, its lines hold every
// byte of it but the spaces, the line ends and the soft hyphens of 1251, in
// order: the lines' bytes without spaces and hyphens are the text's without
// spaces, hyphens, line ends and soft hyphens.
TEST(TypesetLetters, AllReachTheLinesInEveryCodePage) {
  const char* const kPangram =
      "Съешь же ещё этих мягких французских булок, да выпей чаю: она нам не нужна.\r\n"
      "СЪЕШЬ ЖЕ ЕЩЁ ЭТИХ МЯГКИХ ФРАНЦУЗСКИХ БУЛОК, ДА ВЫПЕЙ ЧАЮ!\r\n";
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"cp866", Cp866(kPangram)},
      {"cp1251", Cp1251(kPangram)},
      {"cp1251_soft_hyphens", Cp1251(kText)},
      {"cp1251_latin_soft_hyphens", Cp1251("A hyphen\u00ADation of long\u00ADer words\r\n")},
  };
  const auto letters = [](std::string_view bytes, bool soft_hyphens) {
    std::string kept;
    for (const char b : bytes) {
      if (b == ' ' || b == '-' || b == '\r' || b == '\n' || (soft_hyphens && b == '\xAD')) continue;
      kept += b;
    }
    return kept;
  };
  for (const auto& c : cases) {
    for (const char* width : {"10", "25", "40"}) {
      SCOPED_TRACE(testing::Message() << c.name << " at /l " << width);
      const bool is_866 = std::string_view(c.name).starts_with("cp866");
      EXPECT_EQ(letters(RunText(c.input, {"/l", width, "/t"}), false), letters(c.input, !is_866));
    }
  }
}

}  // namespace
}  // namespace formatter
