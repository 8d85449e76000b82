#include "formatter/join_lines.h"
#include "formatter/run.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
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
        // An LF without a CR is a line end as a CR LF is.
        JoinCase{"lf_only_indent_2", "line1\nline2\n  Next\n", 2, "line1 line2 \r\nNext ", {72}},
        JoinCase{"lf_only_indent_0", "line1\nline2\n  Next\n", 0,
                 "line1\r\n line2\r\n  Next\r\n ", {27, 61, 100}},
        JoinCase{"lf_after_cr_lf", "a\r\n\nb", 2, "a  b", {}},
        JoinCase{"cr_only_indent_2", "line1\rline2\r  Next\r", 2, "line1line2\r\nNext", {72}},
        JoinCase{"cr_only_indent_0", "line1\rline2\r  Next\r", 0, "line1\r\nline2\r\nNext\r\n",
                 {27, 72, 100}},
        JoinCase{"tab_ends_a_space_run", "a\tb  \tc", 2, "a\tb \tc", {}},
        JoinCase{"leading_indent", "  lead", 2, "lead", {20}},
        JoinCase{"empty_line_joins", "x\r\n\r\ny", 2, "x  y", {}},
        JoinCase{"empty_line_then_indent", "x\r\n\r\n  y", 2, "x  \r\ny", {85}},
        JoinCase{"empty_line_indent_0", "x\r\n\r\ny", 0, "x\r\n \r\n y", {20, 60}},
        JoinCase{"leading_lf_indent_0", "\nab", 0, " ab", {0}},
        JoinCase{"zero_and_high_bytes_are_ordinary", std::string("a\0\xff  b", 6), 2,
                 std::string("a\0\xff b", 5), {}},
        JoinCase{"negative_indent_breaks_at_every_cr", "a\r\nb", -5, "a\r\n b", {33}},
        // One byte at which a paragraph breaks: nothing to divide by, so 100.
        JoinCase{"one_byte_ordinary", "a", 0, "a", {}},
        JoinCase{"one_byte_cr", "\r", 0, "", {100}},
        JoinCase{"one_byte_lf", "\n", 0, " ", {100}},
        JoinCase{"one_byte_space", " ", 1, "", {100}},
        // The open part moves to the front part once longer than 1000 bytes;
        // a break right after that adds no CR LF.
        JoinCase{"cr_only_after_1001_bytes", std::string(999, 'a') + "\r\rb", 0,
                 std::string(999, 'a') + "\r\nb", {99, 99}},
        JoinCase{"cr_only_after_1000_bytes", std::string(998, 'a') + "\r\rb", 0,
                 std::string(998, 'a') + "\r\n\r\nb", {99, 99}}),
    [](const auto& i) { return std::string(i.param.name); });

// Whatever the text, LF line ends give the bytes that CR LF ones give.
TEST(JoinLines, JoinsLfLineEndsAsCrLfOnes) {
  std::mt19937 random(4711);
  const char* const pieces[] = {"word", "x", " ", "  ", "   ", "\t", "\xe0\xe1", "\n", "\n", "\r"};
  for (int round = 0; round < 300; ++round) {
    std::string with_lf;
    const std::size_t count = random() % 80;
    for (std::size_t i = 0; i < count; ++i) with_lf += pieces[random() % std::size(pieces)];
    // The same text with every LF that has no CR before it made a CR LF.
    std::string with_cr_lf;
    for (std::size_t i = 0; i < with_lf.size(); ++i) {
      if (with_lf[i] == '\n' && (i == 0 || with_lf[i - 1] != '\r')) with_cr_lf += '\r';
      with_cr_lf += with_lf[i];
    }
    const int indent = static_cast<int>(random() % 5) - 1;
    SCOPED_TRACE(testing::Message() << "round " << round << " indent " << indent);
    NoProgress quiet;
    EXPECT_EQ(Text(JoinLines(Bytes(with_lf), indent, quiet)),
              Text(JoinLines(Bytes(with_cr_lf), indent, quiet)));
  }
}

}  // namespace
}  // namespace formatter
