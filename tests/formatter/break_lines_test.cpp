#include "formatter/break_lines.h"
#include "formatter/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formatter/break_lines_internal.h"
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
        BreakCase{"indent_0_text_w10", "Hello world.\r\n Bye.\r\n ", 10,
                  {"Hello wor-", "ld.       ", "\r\n Bye.\r\n "}, {45, 59, 100}},
        BreakCase{"short_text_keeps_its_break", "x \r\nyy", 10, {"x \r\nyy    "}, {100}},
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
                  {std::string("ab\0cd\r  ", 8), "\nef   gh", "ij kl mn"}, {}},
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
