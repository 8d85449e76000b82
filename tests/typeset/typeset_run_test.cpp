// Typeset mode in a whole run: the switch, the pass it replaces, and the
// runs it leaves byte for byte as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/run.h"
#include "formatter/settings.h"
#include "formatter/typeset.h"
#include "typeset_text.h"
#include "whole_run.h"

namespace formatter {
namespace {

// Each case goes through ReadCommandLine and only the typeset flag is compared. The switch counts
// in either letter case and between other options, but only as a whole word and only after the two
// paths.
TEST(TypesetSwitch, IsReadFromTheThirdParameterOn) {
  const struct {
    std::vector<std::string> params;
    bool typeset;
  } cases[] = {
      {{"in", "out", "/t"}, true},
      {{"in", "out", "/T"}, true},
      {{"in", "out", "/l", "25", "/t", "/r", "2"}, true},
      {{"in", "out"}, false},
      {{"in", "/t"}, false},           // the output path
      {{"in", "out", "/typeset"}, false},
      {{"in", "out", "t"}, false},
  };
  for (const auto& c : cases) {
    // The program name takes args[0], so the two paths are args[1] and args[2] and the first
    // option is args[3].
    std::vector<std::string> args = {"Paginor"};
    args.insert(args.end(), c.params.begin(), c.params.end());
    SCOPED_TRACE(args.back());
    const std::optional<Settings> s = ReadCommandLine(args);
    // ASSERT, not EXPECT: the next line dereferences the optional.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->typeset, c.typeset);
  }
  // "/l /t": the value of /l is the switch, no number.
  const std::vector<std::string> bad = {"Paginor", "in", "out", "/l", "/t"};
  EXPECT_THROW((void)ReadCommandLine(bad), Error);
}

class TypesetRun : public testing::Test {
 protected:
  void SetUp() override {
    // The directory bears the test's name, so tests of this fixture that run at the same time
    // don't overwrite each other's in.txt.
    dir_ = std::filesystem::temp_directory_path() /
           ("typeset_run_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    // Binary mode keeps each CR LF as it stands; text mode on Windows would write CR CR LF. The
    // temporary stream closes at the end of the statement, so the file is complete before a run
    // reads it.
    std::ofstream((dir_ / "in.txt").string(), std::ios::binary) << text_;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  using Outcome = typeset_test::RunOutcome;
  Outcome RunWith(const std::vector<std::string>& options) {
    return typeset_test::RunToPacking(dir_ / "in.txt", options);
  }

  std::filesystem::path dir_;
  std::string text_ = typeset_test::Cp1251(
      "  Рубашка по-прежнему висела на стуле у окна, а он всё не приходил.\r\n"
      "  - Где же он? - спросила она в пустоту.\r\n");
};

TEST_F(TypesetRun, WithoutLineWidthChangesNothing) {
  for (const auto& options : std::vector<std::vector<std::string>>{
           {"/p", "2"}, {"/p", "2", "/r", "2"}, {"/p", "0", "/l", "0"}, {"/p", "2", "/l", "-5"}}) {
    const Outcome plain = RunWith(options);
    std::vector<std::string> with = options;
    // Added last, so "/t" can't be taken for the value of "/l" or "/r".
    with.push_back("/t");
    const Outcome typeset = RunWith(with);
    EXPECT_EQ(typeset.code, plain.code);
    EXPECT_EQ(typeset.console, plain.console);
    EXPECT_EQ(typeset.packed, plain.packed);
  }
}

TEST_F(TypesetRun, ReplacesLineBreakingWithTheSameMessages) {
  const Outcome plain = RunWith({"/p", "2", "/l", "25"});
  const Outcome typeset = RunWith({"/p", "2", "/l", "25", "/t"});
  ASSERT_EQ(typeset.code, 0);
  EXPECT_NE(typeset.packed, plain.packed);
  // The packed text has no line ends, so whole lines mean a multiple of the width.
  EXPECT_EQ(typeset.packed.size() % 25, 0u);
  // Both runs show the banner, the joining pass, the title, percentages and
  // the done text in the same places.
  const std::string title = "Разбивка на строки и форматирование\r\n";
  // Without the title, find gives npos and substr below would compare the whole console text.
  ASSERT_NE(typeset.console.find(title), std::string::npos);
  EXPECT_EQ(typeset.console.substr(0, typeset.console.find(title)),
            plain.console.substr(0, plain.console.find(title)));
  EXPECT_NE(typeset.console.find("100%\rГотово."), std::string::npos) << typeset.console;
  // The same lines as the pass gives on the joined text.
  const std::string joined = "Рубашка по-прежнему висела на стуле у окна, а он всё не приходил.";
  // Skips the two spaces of the indent and stops before the CR LF. The length is taken in 1251,
  // one byte a letter; the UTF-8 size of `joined` would run on into the second paragraph.
  const std::vector<std::uint8_t> first(text_.begin() + 2, text_.begin() + 2 +
                                        static_cast<std::ptrdiff_t>(typeset_test::Cp1251(joined).size()));
  NoProgress quiet;
  const std::vector<std::uint8_t> lines =
      TypesetLines(first, 25, TypesetCodePage::k1251, Hyphenator::BuiltIn(), quiet);
  // Only the start is compared, since the lines of the second paragraph follow.
  EXPECT_EQ(typeset.packed.substr(0, lines.size()), std::string(lines.begin(), lines.end()));
}

TEST_F(TypesetRun, SetsTheTextIn866AfterWin2Dos) {
  const Outcome typeset = RunWith({"/p", "2", "/r", "2", "/l", "25", "/t"});
  ASSERT_EQ(typeset.code, 0);
  // The 1251 layout, each byte in 866: the same lines.
  const Outcome in1251 = RunWith({"/p", "2", "/l", "25", "/t"});
  // The sample has only letters and ASCII signs, which both code pages hold, so going through
  // UTF-8 loses nothing.
  EXPECT_EQ(typeset.packed, typeset_test::Cp866(typeset_test::Utf8From1251(in1251.packed)));
}

}  // namespace
}  // namespace formatter
