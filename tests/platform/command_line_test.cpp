/*
 * Checks SplitCommandLine against a table of lines, each with the exact parameters it must give.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> params;
};

TEST(SplitCommandLine, FollowsTheBlankAndQuoteRules) {
  // Bytes 0x01 and 0x1F separate words, but 0xA0 and 0xE0 belong to them, so a comparison on
  // signed char would split wrongly. An empty pair of quotes alone gives no parameter, while a
  // quoted blank gives one. The zero-byte line passes its length of 7, because without it the
  // string would end at the zero and the bytes after it would go untested.
  const SplitCase cases[] = {
      {"empty", "", {}},
      {"only_blanks", " \t\r\n ", {}},
      {"words", "Paginor in.txt out.sqz", {"Paginor", "in.txt", "out.sqz"}},
      {"runs_of_blanks_and_control_bytes", "  a \t\x01\x1f b\n", {"a", "b"}},
      {"quotes_group_blanks", "Paginor \"C:\\My Books\\war.txt\" x",
       {"Paginor", "C:\\My Books\\war.txt", "x"}},
      {"quotes_inside_a_parameter", "a\"b c\"d", {"ab cd"}},
      {"unclosed_quote_runs_to_the_end", "a \"b c", {"a", "b c"}},
      {"leading_pair_skipped", "\"\"abc", {"abc"}},
      {"leading_pairs_and_blanks_skipped", "\"\" \"\"  x", {"x"}},
      {"lone_pair_gives_nothing", "a \"\"", {"a"}},
      {"pair_inside_is_empty_stretch", "a\"\"b", {"ab"}},
      {"quoted_blank_parameter", "a \" \" b", {"a", " ", "b"}},
      {"zero_byte_ends_the_line", std::string("a b\0c d", 7), {"a", "b"}},
      {"high_bytes_are_not_blanks", "\xe0\xff \xa0", {"\xe0\xff", "\xa0"}},
      {"window_command_line",
       "Paginor \"/books/war.txt\" \"/out/war.txt_Scrollet_text1_dat.sqz\" /r 2 /p 0 /l 25",
       {"Paginor", "/books/war.txt", "/out/war.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p",
        "0", "/l", "25"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(c.line), c.params);
  }
}

}  // namespace
}  // namespace platform
