// A stop signal during a /t run, one thread or many: the run ends with the
// report packing gives for a stop, and leaves no container, no temporary
// folder and no packer behind. The signal is raised by the console itself
// when the pass shows its first percentage, a point the test controls.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "container_util.h"
#include "formatter/run.h"
#include "platform/console.h"

namespace container_test {
namespace {

// Collects what the run prints and raises SIGINT at its first percentage.
class StoppingConsole final : public platform::Console {
 public:
  void Write(std::string_view bytes) override {
    text.append(bytes);
    if (!raised && bytes.find('%') != std::string_view::npos) {
      raised = true;
      std::raise(SIGINT);
    }
  }
  void Flush() override {}
  std::string text;
  bool raised = false;
};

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
    const std::string report =
        "Exception EAbort in module Paginor at 00401000.\nStopped by signal 2 (Interrupt).\r\n";
    ASSERT_GE(console.text.size(), report.size());
    EXPECT_EQ(console.text.substr(console.text.size() - report.size()), report);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"book.txt"});
    EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace container_test
