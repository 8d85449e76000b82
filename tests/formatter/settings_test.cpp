/*
 * Checks how the command line becomes settings, first for single numbers and then for whole
 * parameter lists. ParseNumber answers with an empty optional for text that is no number, and
 * ReadCommandLine turns that into a convert error that quotes the text. Too few parameters are no
 * error: they give an empty optional. The tests are tables of cases, and each case is traced by
 * its text, name or message so that a failure can be told apart.
 */
#include "formatter/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formatter/error.h"

namespace formatter {
namespace {

struct NumberCase {
  const char* text;
  // Empty where the text must be refused, so a refusal cannot be mixed up with a value of 0.
  std::optional<std::int32_t> value;
};

TEST(ParseNumber, ReadsSigned32BitDecimalAndHexadecimal) {
  // Decimal values must fit the signed range, but hexadecimal ones fill the 32 bits as a pattern:
  // 2147483648 is refused while 0x80000000 gives the least value, and $FFFFFFFF gives -1. Blanks
  // may lead but not follow. The least value is written as -2147483647 - 1 because 2147483648 does
  // not fit an int.
  const NumberCase cases[] = {
      {"0", 0},
      {"25", 25},
      {"+25", 25},
      {"-25", -25},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {" 25", 25},          // leading blanks skipped
      {"\t\n 25", 25},
      {"25 ", std::nullopt},  // nothing may follow the digits
      {"25a", std::nullopt},
      {"12.5", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"$1E", 30},
      {"x1E", 30},
      {"X1e", 30},
      {"0x1E", 30},
      {"0X1e", 30},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"x", std::nullopt},
      {"0xG", std::nullopt},
      {"$FFFFFFFF", -1},
      {"0x80000000", -2147483647 - 1},
      {"0x7FFFFFFF", 2147483647},
      {"0x00000000FF", 255},       // leading zeros do not widen the value
      {"0x100000000", std::nullopt},  // wider than 32 bits
      {"-0x10", std::nullopt},     // no sign before a hexadecimal prefix
      {"+$10", std::nullopt},
      {"0x1E ", std::nullopt},
      {"00x1E", std::nullopt},
      {"/dbg", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "'");
    EXPECT_EQ(ParseNumber(c.text), c.value);
  }
}

// Puts the program name at index 0, so the tests' first two entries become parameters 1 and 2, the
// paths.
std::vector<std::string> Args(std::vector<std::string> params) {
  params.insert(params.begin(), "Paginor");
  return params;
}

// The last case lacks even the program name, so the count must be checked before any entry is
// read.
TEST(ReadCommandLine, NeedsTwoParameters) {
  EXPECT_FALSE(ReadCommandLine(Args({})));
  EXPECT_FALSE(ReadCommandLine(Args({"in.txt"})));
  EXPECT_FALSE(ReadCommandLine(std::vector<std::string>{}));
}

struct OptionCase {
  const char* name;
  std::vector<std::string> params;
  // Holds every field, including those the case leaves alone, so an option that changes a setting
  // it should not is noticed too.
  Settings expected;
};

TEST(ReadCommandLine, SetsTheSettings) {
  // Starts from default settings with the two usual paths, so each case states only what its
  // options change.
  const auto with = [](auto change) {
    Settings s;
    s.input_path = "in";
    s.output_path = "out";
    change(s);
    return s;
  };
  // Joining has its own flag because 0 and -1 are indents a user may give. Negative values are
  // stored as they come. A repeated option keeps the last value, so /l 10 /l 20 gives 20. In the
  // last case "/p" is taken as the output path, and the "5" behind it is then a stray parameter
  // that is ignored.
  const OptionCase cases[] = {
      {"two_parameters_only", {"in", "out"}, with([](Settings&) {})},
      {"what_the_window_passes", {"in", "out", "/r", "2", "/p", "0", "/l", "25"},
       with([](Settings& s) {
         s.recode_mode = 2;
         s.join_paragraphs = true;
         s.paragraph_indent = 0;
         s.line_width = 25;
       })},
      {"upper_case_forms", {"in", "out", "/R", "1", "/P", "3", "/L", "30"},
       with([](Settings& s) {
         s.recode_mode = 1;
         s.join_paragraphs = true;
         s.paragraph_indent = 3;
         s.line_width = 30;
       })},
      {"later_overrides", {"in", "out", "/l", "10", "/l", "20"},
       with([](Settings& s) { s.line_width = 20; })},
      {"hexadecimal_width", {"in", "out", "/l", "0x1E"}, with([](Settings& s) { s.line_width = 30; })},
      {"negative_values", {"in", "out", "/p", "-1", "/r", "-2", "/l", "-3"},
       with([](Settings& s) {
         s.join_paragraphs = true;
         s.paragraph_indent = -1;
         s.recode_mode = -2;
         s.line_width = -3;
       })},
      {"dbg", {"in", "out", "/dbg"}, with([](Settings& s) { s.keep_temp_files = true; })},
      {"dbg_is_case_sensitive", {"in", "out", "/DBG", "/Dbg"}, with([](Settings&) {})},
      {"other_parameters_ignored", {"in", "out", "7", "-l", "/x", "p"}, with([](Settings&) {})},
      // Parameters 1 and 2 are paths whatever they hold.
      {"option_as_output_path", {"in", "/p", "5"},
       [] {
         Settings s;
         s.input_path = "in";
         s.output_path = "/p";
         return s;
       }()},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Settings> s = ReadCommandLine(Args(c.params));
    // Ends the test here if there are no settings, because the lines below read through the
    // optional.
    ASSERT_TRUE(s);
    // Compared field by field, so that a failure names the setting that differs.
    EXPECT_EQ(s->input_path, c.expected.input_path);
    EXPECT_EQ(s->output_path, c.expected.output_path);
    EXPECT_EQ(s->join_paragraphs, c.expected.join_paragraphs);
    EXPECT_EQ(s->paragraph_indent, c.expected.paragraph_indent);
    EXPECT_EQ(s->recode_mode, c.expected.recode_mode);
    EXPECT_EQ(s->line_width, c.expected.line_width);
    EXPECT_EQ(s->keep_temp_files, c.expected.keep_temp_files);
  }
}

TEST(ReadCommandLine, RefusesValuesThatAreNoNumbers) {
  struct Bad {
    std::vector<std::string> params;
    const char* message;
  };
  // An option takes the next parameter as its value whatever it looks like, so "/l" before "/dbg"
  // fails on '/dbg', and at the end of the list it reads an empty value. A good earlier value does
  // not help: the second /l fails on the blank after its digit, and the message quotes the text
  // with its blanks.
  const Bad cases[] = {
      {{"in", "out", "/l"}, "'' is not a valid integer value"},
      {{"in", "out", "/l", "/dbg"}, "'/dbg' is not a valid integer value"},
      {{"in", "out", "/p"}, "'' is not a valid integer value"},
      {{"in", "out", "/r", "2x"}, "'2x' is not a valid integer value"},
      {{"in", "out", "/l", "25", "/l", " 1 "}, "' 1 ' is not a valid integer value"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      (void)ReadCommandLine(Args(c.params));
      // Reached only when nothing was thrown; without it, a value wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, platform::ErrorKind::kConvertError);
      // Compares the characters, not the pointers. The message has no full stop yet; ReportFailure
      // adds it when the failure is shown.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace formatter
