#include "formatter/join_lines.h"
#include "formatter/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference_passes.h"
#include "test_text.h"

namespace formatter {
namespace {

using formatter_test::Bytes;
using formatter_test::ReferenceJoin;
using formatter_test::Percents;
using formatter_test::Text;

struct JoinCase {
  const char* name;
  std::string in;
  int indent;
  std::string out;
  std::vector<int> percents;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class JoinLinesCases : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinLinesCases, GivesTextAndPercentages) {
  const JoinCase& c = GetParam();
  const Messages messages = ConsoleMessages();
  platform::StringConsole console;
  const auto out = JoinLinesStep(Bytes(c.in), c.indent, messages, console);
  EXPECT_EQ(Text(out), c.out);
  EXPECT_EQ(console.text(),
            messages.join_title + "\r\n" + Percents(c.percents) + messages.done + "\r\n");
}

const std::string kThree = "One  two\r\nthree.\r\n  Four five\r\n";

INSTANTIATE_TEST_SUITE_P(
    All, JoinLinesCases,
    testing::Values(
        JoinCase{"empty", "", 2, "", {}},
        JoinCase{"indent_2", kThree, 2, "One two three. \r\nFour five ", {63}},
        JoinCase{"indent_1", kThree, 1, "One two three. \r\nFour five ", {63}},
        JoinCase{"indent_0", kThree, 0, "One two\r\n three.\r\n  Four five\r\n ", {26, 53, 96}},
        JoinCase{"trailing_spaces_count", "word  \r\nnext", 2, "word \r\n next", {54}},
        JoinCase{"one_trailing_space_indent_1", "x \r\ny", 1, "x \r\n y", {50}},
        JoinCase{"one_trailing_space_indent_2", "x \r\ny", 2, "x  y", {}},
        JoinCase{"lf_only_is_one_paragraph", "line1\nline2\n  Next\n", 2, "line1 line2  Next ", {}},
        JoinCase{"cr_only_indent_2", "line1\rline2\r  Next\r", 2, "line1line2\r\nNext", {72}},
        JoinCase{"cr_only_indent_0", "line1\rline2\r  Next\r", 0, "line1\r\nline2\r\nNext\r\n",
                 {27, 72, 100}},
        JoinCase{"tab_ends_a_space_run", "a\tb  \tc", 2, "a\tb \tc", {}},
        JoinCase{"leading_indent", "  lead", 2, "lead", {20}},
        JoinCase{"empty_line_joins", "x\r\n\r\ny", 2, "x  y", {}},
        JoinCase{"empty_line_then_indent", "x\r\n\r\n  y", 2, "x  \r\ny", {85}},
        JoinCase{"empty_line_indent_0", "x\r\n\r\ny", 0, "x\r\n \r\n y", {20, 60}},
        JoinCase{"leading_lf_indent_0", "\nab", 0, " \r\nab", {0}},
        JoinCase{"zero_and_high_bytes_are_ordinary", std::string("a\0\xff  b", 6), 2,
                 std::string("a\0\xff b", 5), {}},
        JoinCase{"negative_indent_breaks_at_every_cr", "a\r\nb", -5, "a\r\n b", {33}},
        // One byte at which a paragraph breaks: nothing to divide by, so 100.
        JoinCase{"one_byte_ordinary", "a", 0, "a", {}},
        JoinCase{"one_byte_cr", "\r", 0, "", {100}},
        JoinCase{"one_byte_lf", "\n", 0, " \r\n", {100}},
        JoinCase{"one_byte_space", " ", 1, "", {100}},
        // The open part moves to the front part once longer than 1000 bytes;
        // a break right after that adds no CR LF.
        JoinCase{"cr_only_after_1001_bytes", std::string(999, 'a') + "\r\rb", 0,
                 std::string(999, 'a') + "\r\nb", {99, 99}},
        JoinCase{"cr_only_after_1000_bytes", std::string(998, 'a') + "\r\rb", 0,
                 std::string(998, 'a') + "\r\n\r\nb", {99, 99}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace formatter
