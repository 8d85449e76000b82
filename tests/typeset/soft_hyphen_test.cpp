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

// The lines of a run's working text as it goes to packing, in UTF-8.
std::vector<std::string> RunLines(const SoftHyphenCase& c) {
  pagi_test::ScratchFolder dir("soft_hyphen");
  pagi_test::WriteText(dir / "in.txt", c.input);
  std::vector<std::string> args = {"Paginor", (dir / "in.txt").string(), (dir / "out.sqz").string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  platform::StringConsole console;
  std::string packed;
  const int code = RunFormatter(args, console,
                                [&](std::span<const std::uint8_t> t, const PackOptions&, platform::Console&) {
                                  packed.assign(t.begin(), t.end());
                                });
  EXPECT_EQ(code, 0) << console.text();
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
        // Without "/t" the conversion shows each soft hyphen as "-", as ever.
        SoftHyphenCase{"win2dos_line_breaking", Cp1251(kText), {"/r", "2", "/l", "25"}, 25, Page::k866,
                       {"при-мер  сло-во  высо-ко-", "качественный             "}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace formatter
