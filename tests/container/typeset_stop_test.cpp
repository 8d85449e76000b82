// A stop signal during a /t run, one thread or many, and during the steps
// before the lines: the run ends with the report packing gives for a stop,
// and leaves no container, no temporary folder and no packer behind. The
// signal is raised by the console itself when the run shows what the test
// waits for (the pass's first percentage, a step's title), a point the test
// controls.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "container_util.h"
#include "formatter/run.h"
#include "platform/console.h"

namespace container_test {
namespace {

// Collects what the run prints and raises SIGINT at the first write that
// holds `marker` (by default the first percentage).
class StoppingConsole final : public platform::Console {
 public:
  explicit StoppingConsole(std::string marker = "%") : marker_(std::move(marker)) {}
  void Write(std::string_view bytes) override {
    text.append(bytes);
    if (!raised && bytes.find(marker_) != std::string_view::npos) {
      raised = true;
      std::raise(SIGINT);
    }
  }
  void Flush() override {}
  std::string text;
  bool raised = false;

 private:
  std::string marker_;
};

const std::string kStopReport =
    "Exception EAbort in module Paginor at 00401000.\nStopped by signal 2 (Interrupt).\r\n";

class TypesetStop : public ScratchTest {};

TEST_F(TypesetStop, EndsTheRunWithTheStopReportAndLeavesNothing) {
  const fs::path folder = root_ / "out";
  fs::create_directories(folder);
  const fs::path input = folder / "book.txt";
  WriteBytes(input, MakeText(400000, 9));
  pagi_test::ScopedEnv jobs("PAGINOR_JOBS");
  for (const char* count : {"1", "4"}) {
    SCOPED_TRACE(std::string("PAGINOR_JOBS=") + count);
    jobs.Set(count);
    StoppingConsole console;
    const std::vector<std::string> args = {"Paginor", input.string(), (folder / "book.sqz").string(),
                                           "/l", "25", "/t"};
    EXPECT_EQ(formatter::RunFormatter(args, console), 1);
    EXPECT_TRUE(console.raised);
    EXPECT_TRUE(console.text.ends_with(kStopReport)) << console.text;
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"book.txt"});
    EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
  }
}

// The steps before the lines (a text's conversion, joining, the code page
// step) see a stop at their ends, and the run reports it before any line is
// made; line breaking with one packer, before packing begins.
TEST_F(TypesetStop, EndsTheStepsBeforeTheLinesAlike) {
  const fs::path folder = root_ / "out";
  fs::create_directories(folder);
  const fs::path input = folder / "book.txt";
  WriteBytes(input, MakeText(400000, 9));
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string marker;  // what the run shows as the step begins or ends
  } cases[] = {
      {"auto encoding", {"/e", "auto", "/p", "0", "/l", "25", "/t"}, "Кодировка текста"},
      {"joining", {"/p", "0", "/l", "25"}, "Удаление разрывов"},
      {"code page", {"/r", "2", "/l", "25", "/t"}, "Смена кодировки"},
      {"one packer", {"/l", "25"}, "Разбивка на строки"},
  };
  pagi_test::ScopedEnv jobs("PAGINOR_JOBS");
  jobs.Set("1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoppingConsole console(c.marker);
    std::vector<std::string> args = {"Paginor", input.string(), (folder / "book.sqz").string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(formatter::RunFormatter(args, console), 1);
    EXPECT_TRUE(console.raised);
    EXPECT_TRUE(console.text.ends_with(kStopReport)) << console.text;
    const std::string lines_title = "Разбивка на строки";
    if (c.marker != lines_title) {
      EXPECT_EQ(console.text.find(lines_title), std::string::npos);
    }
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"book.txt"});
    EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace container_test
