// Eight formatter runs at once on different books in one folder, as the
// window program starts them: every run must end well with its own book in
// its own container, and leave nothing else behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fault_support.h"
#include "support/scratch.h"
#include "viewer/container.h"

namespace faults {
namespace {

constexpr int kRuns = 8;

TEST(ConcurrentRuns, EightBooksInOneFolderEachGetTheirOwnContainer) {
  const pagi_test::ScratchFolder scratch("faults");
  const fs::path& root = scratch.path();
  const fs::path work = root / "work";
  const fs::path tmp = root / "tmp";
  fs::create_directories(work / "out");
  fs::create_directories(tmp);

  // Three chunks each, every book of its own bytes; without options the
  // container holds the book exactly.
  std::vector<Bytes> books;
  for (int i = 0; i < kRuns; ++i) {
    Bytes book(100000);
    std::uint32_t state = static_cast<std::uint32_t>(i + 1);
    for (auto& b : book) {
      state = state * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>('a' + (state >> 16) % 8 + i);
    }
    WriteBytes(work / ("book" + std::to_string(i) + ".txt"), book);
    books.push_back(std::move(book));
  }

  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string n = std::to_string(i);
      const RunResult r = RunProgram(
          {std::string(PAGI_BIN_DIR) + "/Paginor", "book" + n + ".txt", "out/book" + n + ".sqz"},
          {work, tmp, RLIM_INFINITY, {}, std::chrono::seconds(60)});
      ::_exit(r.exit_code == 0 && r.output.ends_with("File saved!\n") ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (int i = 0; i < kRuns; ++i) {
    int status = 0;
    ::waitpid(pids[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << i;
  }

  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"tmp", "work", "work/out"};
  for (int i = 0; i < kRuns; ++i) {
    expected.push_back("work/book" + std::to_string(i) + ".txt");
    expected.push_back("work/out/book" + std::to_string(i) + ".sqz");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);

  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    const Bytes file = ReadBytes(work / "out" / ("book" + std::to_string(i) + ".sqz"));
    const viewer::Container box = viewer::ParseContainer(file);
    EXPECT_EQ(box.chunks.size(), 3u);
    EXPECT_TRUE(box.text == books[i]);
  }
}

}  // namespace
}  // namespace faults
