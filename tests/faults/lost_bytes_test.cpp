// Faults the fuzzers found, kept as tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/progress.h"

namespace faults {
namespace {

std::string Break(std::string_view text, int width) {
  formatter::NoProgress quiet;
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  const std::vector<std::uint8_t> lines = formatter::BreakLines(bytes, width, quiet);
  return std::string(lines.begin(), lines.end());
}

// A text that was not joined (no "/p") may hold a CR without its LF, as in
// files with old Mac line ends. Line breaking stepped over two bytes there
// and lost the letter after the CR.
TEST(LineBreaking, KeepsTheByteAfterACrWithoutLf) {
  EXPECT_EQ(Break("abcd\rrest of it", 4), "abcd" "rest" "of  " "it  ");
  EXPECT_EQ(Break("abcd\r\nrest of it", 4), "abcd" "rest" "of  " "it  ");
}

}  // namespace
}  // namespace faults
