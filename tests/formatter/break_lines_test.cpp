#include "formatter/break_lines.h"
#include "formatter/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/break_lines_internal.h"
#include "formatter/join_lines.h"
#include "reference_passes.h"
#include "test_text.h"

namespace formatter {
namespace {

using formatter_test::Bytes;
using formatter_test::ReferenceBreak;
using formatter_test::Percents;
using formatter_test::Text;

struct BreakCase {
  const char* name;
  std::string in;
  int width;
  std::vector<std::string> lines;
  std::vector<int> percents;  // empty: not checked
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

class BreakLinesCases : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakLinesCases, GivesLinesAndPercentages) {
  const BreakCase& c = GetParam();
  const Messages messages = ConsoleMessages();
  platform::StringConsole console;
  const auto out = BreakLinesStep(Bytes(c.in), c.width, messages, console);
  EXPECT_EQ(Text(out), Join(c.lines));
  EXPECT_EQ(out.size() % static_cast<std::size_t>(c.width), 0u);
  const std::string& shown = console.text();
  ASSERT_TRUE(shown.starts_with(messages.break_title + "\r\n"));
  ASSERT_TRUE(shown.ends_with(messages.done)) << "DoneText ends the output, no line end";
  if (!c.percents.empty()) {
    EXPECT_EQ(shown, messages.break_title + "\r\n" + Percents(c.percents) + messages.done);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, BreakLinesCases,
    testing::Values(
        BreakCase{"worked_example_w10",
                  "Rain fell on the old stone bridge all night. \r\nIt stopped. ", 10,
                  {"Rain  fell", "on the old", "stone bri-", "dge    all", "night.    ",
                   "It stopped", ".         "},
                  {18, 35, 52, 66, 77, 81, 98, 100}},
        BreakCase{"several_spaces_w16", "We go to a fair on a sunny day in May and play.", 16,
                  {"We go to  a fair", "on  a sunny  day", "in May and play."}, {}},
        // The last bytes end at their line ends like any others: no line
        // shows a CR or an LF, and a line end that ends the text adds nothing.
        BreakCase{"indent_0_text_w10", "Hello world.\r\n Bye.\r\n ", 10,
                  {"Hello wor-", "ld.       ", "Bye.      "}, {45, 59, 68, 90, 100, 100}},
        BreakCase{"short_text_ends_at_its_break", "x \r\nyy", 10, {"x         ", "yy        "},
                  {50, 83, 100}},
        BreakCase{"final_cr_lf_adds_nothing", "hello\r\nworld\r\n", 10,
                  {"hello     ", "world     "}, {}},
        BreakCase{"lf_line_ends", "hello\nworld\n", 10, {"hello     ", "world     "}, {}},
        BreakCase{"lone_cr_line_ends", "hello\rworld\r", 10, {"hello     ", "world     "}, {}},
        BreakCase{"lf_line_ends_inside_the_text", "one two\nthree four five\nsix", 8,
                  {"one two ", "three   ", "four fi-", "ve      ", "six     "}, {}},
        BreakCase{"empty_lines_add_nothing", "a\n\n\r\n\r\rb\n", 5, {"a    ", "b    "}, {}},
        // Exactly width + 1 bytes: two lines, the last byte is kept.
        BreakCase{"width_plus_one_hyphenated", "abcdefghijk", 10,
                  {"abcdefghi-", "jk        "}, {90, 100}},
        BreakCase{"width_plus_one_whole_segment", "abcdefghi k", 10,
                  {"abcdefghi ", "k         "}, {100, 100}},
        BreakCase{"width_plus_two", "abcdefghijkl", 10, {"abcdefghi-", "jkl       "}, {83, 100}},
        BreakCase{"exactly_width", "abcdefghij", 10, {"abcdefghij"}, {100}},
        BreakCase{"long_word_hyphenated_again", "abcdefghijklmnopq rs", 5,
                  {"abcd-", "efgh-", "ijkl-", "mnopq", "rs   "}, {}},
        BreakCase{"digits_cut_without_hyphen", "at 123 pm ok", 5, {"at 12", "3  pm", "ok   "},
                  {}},
        BreakCase{"single_space", " ", 10, {}, {100}},
        BreakCase{"empty", "", 10, {}, {}},
        BreakCase{"zero_hides_a_cr", std::string("ab\0cd\r\nef gh ij kl mn", 21), 8,
                  {std::string("ab\0cd\r  ", 8), "ef gh ij", "kl mn   "}, {}},
        // The at sign: below-64 test fails, above-64 test fails too.
        BreakCase{"at_sign_falls_to_the_third_row", "abcd@efgh", 5, {"abc  ", "d@ef-", "gh   "},
                  {}},
        BreakCase{"narrowest_width", "ab cd ef", 3, {"ab ", "cd ", "ef "}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

// Justification: the spaces added before the 1st, 2nd, ... space of a line.
TEST(Justify, PlacesTheMissingSpacesByDoublingSteps) {
  struct Row {
    int missing;
    std::vector<int> added;  // one entry per space of the line
  };
  const Row rows[] = {
      {1, {1}},          {1, {0, 1}},          {1, {0, 0, 1, 0}},
      {2, {1, 0, 1}},    {2, {0, 1, 1, 0}},    {3, {2, 1}},
      {3, {1, 1, 1, 0}}, {3, {1, 0, 1, 1, 0}}, {5, {2, 1, 2}},
      {6, {2, 1, 3, 0}}, {8, {1, 1, 2, 4, 0, 0, 0, 0}},
      {0, {0, 0}},       {4, {}},  // no space: copied, filled at the end
  };
  for (const Row& row : rows) {
    const std::size_t n = row.added.size();
    SCOPED_TRACE(testing::Message() << "S " << row.missing << " n " << n);
    // Words "w1", "w2", ... separated by single spaces, one more word than spaces.
    std::string line = "w0";
    std::string expected = "w0";
    for (std::size_t i = 0; i < n; ++i) {
      const std::string word = "w" + std::to_string(i + 1);
      line += " " + word;
      expected += std::string(static_cast<std::size_t>(row.added[i]), ' ') + " " + word;
    }
    if (n == 0) expected += std::string(static_cast<std::size_t>(row.missing), ' ');
    std::string out(line.size() + static_cast<std::size_t>(row.missing), ' ');
    internal::Justify(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
                      row.missing, reinterpret_cast<std::uint8_t*>(out.data()));
    EXPECT_EQ(out, expected);
  }
}

// Texts of words and indents with CR LF, lone CR and LF line ends mixed, run
// through joining (or not) and line breaking: every line read back holds no
// CR and no LF, and every byte that is no blank is kept, in order.
TEST(BreakLines, NoLineHoldsALineEndWhateverTheLineEnds) {
  std::mt19937 random(8);
  const char* const pieces[] = {"word", "a", "\xe0\xe1\xe2", "12", ".", "@", " ", "  ", "    "};
  const char* const line_ends[] = {"\r\n", "\r", "\n"};
  for (int round = 0; round < 500; ++round) {
    std::string in;
    const std::size_t count = random() % (round < 400 ? 40 : 400);
    for (std::size_t i = 0; i < count; ++i) {
      in += random() % 4 == 0 ? line_ends[random() % 3] : pieces[random() % std::size(pieces)];
    }
    const bool join = random() % 3 != 0;
    const int indent = static_cast<int>(random() % 5) - 1;
    const int width = round % 9 == 0 ? 1001 + static_cast<int>(random() % 30)
                                     : 3 + static_cast<int>(random() % 25);
    SCOPED_TRACE(testing::Message() << "round " << round << " join " << join << " indent "
                                    << indent << " width " << width);
    NoProgress quiet;
    std::vector<std::uint8_t> text = Bytes(in);
    if (join) text = JoinLines(text, indent, quiet);
    const std::string out = Text(BreakLines(text, width, quiet));
    ASSERT_EQ(out.size() % static_cast<std::size_t>(width), 0u);
    for (std::size_t line = 0; line < out.size(); line += static_cast<std::size_t>(width)) {
      const std::string_view shown = std::string_view(out).substr(line, static_cast<std::size_t>(width));
      EXPECT_EQ(shown.find_first_of("\r\n"), std::string_view::npos)
          << "line " << line / static_cast<std::size_t>(width) << ": " << testing::PrintToString(std::string(shown));
    }
    std::size_t j = 0;
    for (const char b : in) {
      if (b == ' ' || b == '\r' || b == '\n') continue;
      while (j < out.size() && (out[j] == ' ' || out[j] == '-') && out[j] != b) ++j;
      ASSERT_LT(j, out.size()) << "lost " << testing::PrintToString(b);
      ASSERT_EQ(out[j], b);
      ++j;
    }
  }
}

// The bound that lets a run be refused before its lines are made is never
// below what the lines take, whatever the text, and within twice that for
// prose.
TEST(BreakLines, MaxBrokenSizeBoundsTheLines) {
  std::mt19937 random(99);
  const char alphabet[] = {'a', 'b', '@', '1', ' ', ' ', '\r', '\n', '\0', '\xe9'};
  NoProgress quiet;
  for (int round = 0; round < 400; ++round) {
    std::string in;
    const std::size_t length = random() % 300;
    for (std::size_t i = 0; i < length; ++i) in += alphabet[random() % sizeof alphabet];
    const int width = 3 + static_cast<int>(random() % (round % 5 == 0 ? 400 : 20));
    SCOPED_TRACE(testing::Message() << "round " << round << " width " << width);
    const std::size_t made = BreakLines(Bytes(in), width, quiet).size();
    EXPECT_GE(MaxBrokenSize(Bytes(in), width), made);
  }
  // A line end of its own, a line cut from 13 bytes, and the last line.
  EXPECT_EQ(MaxBrokenSize(Bytes("hello world\r\n"), 10), 30u);
  EXPECT_EQ(MaxBrokenSize(Bytes(""), 10), 0u);
  std::string prose;
  for (int i = 0; i < 200; ++i) prose += "Some words of a paragraph that fill a line or two.\r\n";
  const std::size_t made = BreakLines(Bytes(prose), 25, quiet).size();
  EXPECT_LE(MaxBrokenSize(Bytes(prose), 25), 2 * made);
  // Widths near the limit do not overflow.
  EXPECT_EQ(MaxBrokenSize(Bytes("a\nb\rc\r\nd"), 2147483647), std::uint64_t{4} * 2147483647);
}

// Widths beyond 1000 give lines with more than 1000 spaces to justify.
TEST(BreakLines, JustifiesLinesWiderThanAThousand) {
  std::string in;
  for (int i = 0; i < 1500; ++i) in += "ab ";
  in += "end";
  const int width = 2500;
  const Messages messages = ConsoleMessages();
  platform::StringConsole console;
  const std::string out = Text(BreakLinesStep(Bytes(in), width, messages, console));
  ASSERT_EQ(out.size(), 2u * width);
  // The first line is cut inside the text and filled by justification: it
  // ends with a letter, not with filling spaces.
  EXPECT_NE(out[width - 1], ' ');
  std::vector<int> percents;
  EXPECT_EQ(out, ReferenceBreak(in, width, percents));
}

}  // namespace
}  // namespace formatter
