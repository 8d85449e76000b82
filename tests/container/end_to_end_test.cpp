// The built programs together: containers made with the real cmdSquozen (in
// process through PackChunks, and through Paginor), taken apart and every
// chunk decoded with the packer's decoder and compared with what the passes
// make in process. A program that is not built fails the test: the build
// makes this test binary depend on both.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "container_util.h"
#include "formatter/break_lines.h"
#include "formatter/convert_code_page.h"
#include "formatter/error.h"
#include "formatter/join_lines.h"
#include "formatter/pack_chunks.h"
#include "formatter/progress.h"
#include "packer/lz_decoder.h"
#include "platform/console.h"

namespace container_test {
namespace {

constexpr std::size_t kChunk = 45000;

fs::path Program(const char* name) { return fs::path(PAGI_BIN_DIR) / name; }

#define REQUIRE_PROGRAM(name)                                                        \
  do {                                                                               \
    ASSERT_TRUE(fs::exists(Program(name))) << name " is not built";                  \
  } while (0)

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Checks the container against `text`: the layout, each offset one packed
// file after the last, each chunk packed with widths 8 and 13 and decoding
// to its 45000-byte stretch of the text.
void ExpectContainerHolds(const Bytes& file, const Bytes& text) {
  const ContainerParts box = SplitContainer(file);
  ASSERT_EQ(box.error, "");
  const std::size_t expected_count = text.empty() ? 1 : (text.size() + kChunk - 1) / kChunk;
  ASSERT_EQ(box.count, expected_count);
  std::uint32_t offset = 4 + 4 * box.count;
  for (std::size_t k = 0; k < box.count; ++k) {
    SCOPED_TRACE("chunk " + std::to_string(k + 1));
    EXPECT_EQ(box.offsets[k], offset);
    const packer::DecodeResult decoded = packer::DecodePacked(box.chunks[k]);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.header.CountBits, 8);
    EXPECT_EQ(decoded.header.OffsetBits, 13);
    EXPECT_EQ(decoded.data, Slice(text, k * kChunk, (k + 1) * kChunk));
    offset += 22 + decoded.header.PackedSize;
  }
}

// The formatter's passes in process, as a run with "/r 2 /p 0 /l 25" makes them.
Bytes WindowDefaultPasses(const Bytes& input) {
  formatter::NoProgress quiet;
  Bytes text = formatter::JoinLines(input, 0, quiet);
  formatter::ConvertCodePage(text, 2);
  return formatter::BreakLines(text, 25, quiet);
}

struct RunResult {
  int exit_code = -1;
  std::string output;
};

// Runs a shell command line in `cwd` with its output in a file.
RunResult RunIn(const fs::path& cwd, const std::string& command) {
  const fs::path out = cwd.parent_path() / (cwd.filename().string() + ".console");
  const std::string line = "cd " + Quote(cwd.string()) + " && " + command + " > " + Quote(out.string()) + " 2>&1";
  const int status = std::system(line.c_str());
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const Bytes bytes = ReadBytes(out);
  r.output.assign(bytes.begin(), bytes.end());
  fs::remove(out);
  return r;
}

// The error number of a failed start ends its line just before the report.
// (Line breaking ends its last message without a line end, so the number
// follows it on the same console line, as the packer's banner would.)
bool ShowsStartError(const std::string& output, const std::string& number) {
  return output.find(number + "\r\nException EFOpenError") != std::string::npos;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

const std::vector<std::size_t> kBoundaries = {0, 100, 45000, 45001, 90000, 100000};

class EndToEnd : public ScratchTest {};

TEST_F(EndToEnd, PackChunksWithTheRealPackerAtEveryChunkBoundary) {
  REQUIRE_PROGRAM("cmdSquozen");
  for (const std::size_t size : kBoundaries) {
    SCOPED_TRACE("WorkText of " + std::to_string(size) + " bytes");
    const Bytes text = MakeText(size, static_cast<std::uint32_t>(size));
    const fs::path output = root_ / "box.sqz";
    platform::StringConsole console;
    formatter::PackChunks(text, {output.string(), false, Program("cmdSquozen").string()}, console);
    const std::size_t count = size == 0 ? 1 : (size + kChunk - 1) / kChunk;
    EXPECT_EQ(CountOf(console.text(), "File saved!\n"), count) << console.text();
    EXPECT_TRUE(console.text().starts_with("Squozen cmd line")) << console.text();
    ExpectContainerHolds(ReadBytes(output), text);
    EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
  }
}

// Unbroken bytes (no space, CR or LF) pass "/p 5" unchanged, so the working
// text has exactly the size of the input.
TEST_F(EndToEnd, PaginorAtEveryChunkBoundary) {
  REQUIRE_PROGRAM("cmdSquozen");
  REQUIRE_PROGRAM("Paginor");
  const fs::path cwd = EnterFolder("books");
  for (const std::size_t size : kBoundaries) {
    SCOPED_TRACE("input of " + std::to_string(size) + " bytes");
    const Bytes input = MakeUnbrokenText(size, static_cast<std::uint32_t>(size));
    WriteBytes(cwd / "in.txt", input);
    const RunResult run = RunIn(cwd, Quote(Program("Paginor").string()) + " in.txt out.sqz /p 5");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectContainerHolds(ReadBytes(cwd / "out.sqz"), input);
    EXPECT_EQ(ListFolder(cwd), (std::vector<std::string>{"in.txt", "out.sqz"}));
    EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
  }
}

// A console that goes away at once (a pipe whose reader has ended) costs
// neither the formatter nor its packers the run.
TEST_F(EndToEnd, PaginorFinishesWhenItsConsoleIsGone) {
  REQUIRE_PROGRAM("cmdSquozen");
  REQUIRE_PROGRAM("Paginor");
  const fs::path cwd = EnterFolder("books");
  const Bytes input = MakeUnbrokenText(100000, 3);
  WriteBytes(cwd / "in.txt", input);
  const RunResult run = RunIn(
      cwd, "{ " + Quote(Program("Paginor").string()) + " in.txt out.sqz /p 5; echo $? > rc; } | true");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const Bytes rc = ReadBytes(cwd / "rc");
  EXPECT_EQ(std::string(rc.begin(), rc.end()), "0\n");
  ExpectContainerHolds(ReadBytes(cwd / "out.sqz"), input);
}

TEST_F(EndToEnd, PaginorWithTheWindowDefaultsMatchesThePassesInProcess) {
  REQUIRE_PROGRAM("cmdSquozen");
  REQUIRE_PROGRAM("Paginor");
  const fs::path cwd = EnterFolder("books");
  struct Book {
    std::string name;
    Bytes text;
  };
  const std::vector<Book> books = {
      {"sample", ReadBytes(fs::path(PAGI_SOURCE_DIR) / "samples" / "sample_1251.txt")},
      {"long", MakeText(150000, 7)}};
  for (const Book& book : books) {
    SCOPED_TRACE(book.name);
    WriteBytes(cwd / "in.txt", book.text);
    const RunResult run =
        RunIn(cwd, Quote(Program("Paginor").string()) + " in.txt out.sqz /r 2 /p 0 /l 25");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectContainerHolds(ReadBytes(cwd / "out.sqz"), WindowDefaultPasses(book.text));
  }
}

TEST_F(EndToEnd, PaginorDbgKeepsTheChunkFilesInTheCurrentFolder) {
  REQUIRE_PROGRAM("cmdSquozen");
  REQUIRE_PROGRAM("Paginor");
  const fs::path cwd = EnterFolder("books");
  const Bytes input = MakeUnbrokenText(100000, 3);
  WriteBytes(cwd / "in.txt", input);
  const RunResult run = RunIn(cwd, Quote(Program("Paginor").string()) + " in.txt out.sqz /p 5 /dbg");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ListFolder(cwd), (std::vector<std::string>{"$lz$.1", "$lz$.2", "$lz$.3", "$txt$.1", "$txt$.2",
                                                       "$txt$.3", "in.txt", "out.sqz"}));
  const Bytes file = ReadBytes(cwd / "out.sqz");
  ExpectContainerHolds(file, input);
  const ContainerParts box = SplitContainer(file);
  for (std::size_t k = 0; k < box.count; ++k) {
    const std::string n = std::to_string(k + 1);
    EXPECT_EQ(ReadBytes(cwd / ("$lz$." + n)), box.chunks[k]) << n;
    EXPECT_EQ(ReadBytes(cwd / ("$txt$." + n)), Slice(input, k * kChunk, (k + 1) * kChunk)) << n;
  }
}

// The same container and the same console, byte for byte, whatever the
// number of packers at once: in process with the real packer, and through
// Paginor with PAGINOR_JOBS (its console holds the passes' messages and every
// packer's words in chunk order), with line breaking and with typesetting,
// whose packers begin while the lines are being made.
TEST_F(EndToEnd, EveryNumberOfJobsGivesTheSameContainerAndConsole) {
  REQUIRE_PROGRAM("cmdSquozen");
  REQUIRE_PROGRAM("Paginor");
  const Bytes text = MakeText(7 * kChunk + 123, 5);
  const fs::path cwd = EnterFolder("books");
  WriteBytes(cwd / "in.txt", text);
  const std::vector<std::string> option_lines = {"/r 2 /p 0 /l 25", "/r 2 /p 0 /l 25 /t"};
  std::string first_console;
  Bytes first_container;
  std::vector<RunResult> first_runs;
  std::vector<Bytes> first_run_containers;
  for (const int jobs : {1, 2, 3, 16}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    platform::StringConsole console;
    const fs::path output = root_ / "box.sqz";
    formatter::PackChunks(text, {output.string(), false, Program("cmdSquozen").string(), true, jobs},
                          console);
    if (jobs == 1) {
      first_console = console.text();
      first_container = ReadBytes(output);
      EXPECT_EQ(CountOf(first_console, "File saved!\n"), 8u);
      ExpectContainerHolds(first_container, text);
    } else {
      EXPECT_EQ(console.text(), first_console);
      EXPECT_TRUE(ReadBytes(output) == first_container);
    }
    for (std::size_t i = 0; i < option_lines.size(); ++i) {
      SCOPED_TRACE(option_lines[i]);
      const RunResult run = RunIn(cwd, "PAGINOR_JOBS=" + std::to_string(jobs) + " " +
                                           Quote(Program("Paginor").string()) + " in.txt out.sqz " +
                                           option_lines[i]);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      const Bytes container = ReadBytes(cwd / "out.sqz");
      if (jobs == 1) {
        if (i == 0) ExpectContainerHolds(container, WindowDefaultPasses(text));
        first_runs.push_back(run);
        first_run_containers.push_back(container);
      } else {
        EXPECT_EQ(run.output, first_runs[i].output);
        EXPECT_TRUE(container == first_run_containers[i]);
      }
      EXPECT_EQ(ListFolder(cwd), (std::vector<std::string>{"in.txt", "out.sqz"}));
      EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
    }
  }
}

// A Paginor alone in its folder, so that only `packer_body` (or nothing)
// stands beside it; the books folder holds a "cmdSquozen" that must not run.
struct BrokenPackerCase {
  const char* name;
  const char* packer_body;  // nullptr: no packer beside Paginor
  bool shows_errno_2;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const BrokenPackerCase& c, std::ostream* os) { *os << c.name; }

class BrokenPacker : public EndToEnd, public testing::WithParamInterface<BrokenPackerCase> {};

TEST_P(BrokenPacker, EndsWithCannotOpenAndLeavesTheOldFile) {
  REQUIRE_PROGRAM("Paginor");
  const BrokenPackerCase& c = GetParam();
  const fs::path lonely = root_ / "lonely";
  fs::create_directories(lonely);
  fs::copy_file(Program("Paginor"), lonely / "Paginor");
  if (c.packer_body != nullptr) WriteScript(lonely / "cmdSquozen", c.packer_body);
  const fs::path cwd = EnterFolder("books");
  const fs::path marker = root_ / "planted_packer_ran";
  WriteScript(cwd / "cmdSquozen", "touch " + Quote(marker.string()));
  WriteBytes(cwd / "in.txt", MakeText(1000));
  WriteText(cwd / "out.sqz", "old");
  const RunResult run = RunIn(cwd, "PATH=.:/usr/bin:/bin " + Quote((lonely / "Paginor").string()) +
                                       " in.txt out.sqz /r 2 /p 0 /l 25");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(ShowsStartError(run.output, "2"), c.shows_errno_2) << run.output;
  EXPECT_NE(run.output.find("EFOpenError"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Cannot open file $lz$.1"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(ReadBytes(cwd / "out.sqz"), Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(ListFolder(cwd), (std::vector<std::string>{"cmdSquozen", "in.txt", "out.sqz"}));
  EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(All, BrokenPacker,
                         testing::Values(BrokenPackerCase{"missing", nullptr, true},
                                         BrokenPackerCase{"writes_nothing", "exit 0", false},
                                         BrokenPackerCase{"killed", "kill -9 $$", false}),
                         [](const auto& i) { return std::string(i.param.name); });

// Eight runs at once on different books in one current folder, as the window
// program starts them: every run ends well with its own book in its own
// container and leaves nothing else behind. Rows: the window's options with
// the containers beside the books, and no options (the container holds the
// book exactly) with the containers in a folder of their own.
struct ConcurrentCase {
  const char* name;
  std::string options;  // after the two paths
  std::string out_dir;  // where the containers go, from the current folder
  Bytes (*book)(int k);
  Bytes (*expected)(const Bytes& book);
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const ConcurrentCase& c, std::ostream* os) { *os << c.name; }

class ConcurrentRuns : public ScratchTest, public testing::WithParamInterface<ConcurrentCase> {};

TEST_P(ConcurrentRuns, EightRunsAtOnceInOneFolderKeepApart) {
  REQUIRE_PROGRAM("cmdSquozen");
  REQUIRE_PROGRAM("Paginor");
  const ConcurrentCase& c = GetParam();
  const fs::path runs = root_ / "runs";
  fs::create_directories(runs);
  const fs::path cwd = EnterFolder("books");
  const fs::path out = c.out_dir.empty() ? cwd : cwd / c.out_dir;
  fs::create_directories(out);
  const std::string prefix = c.out_dir.empty() ? "" : c.out_dir + "/";
  constexpr int kRuns = 8;
  std::vector<Bytes> books;
  std::string script;
  for (int k = 0; k < kRuns; ++k) {
    books.push_back(c.book(k));
    const std::string n = std::to_string(k);
    WriteBytes(cwd / ("book" + n + ".txt"), books.back());
    script += "( " + Quote(Program("Paginor").string()) + " book" + n + ".txt " + prefix + "book" +
              n + ".sqz" + c.options + " > " + Quote((runs / ("log" + n)).string()) +
              " 2>&1; echo $? > " + Quote((runs / ("rc" + n)).string()) + " ) & ";
  }
  RunIn(cwd, "{ " + script + "wait; }");
  std::vector<std::string> expected_books;
  std::vector<std::string> expected_containers;
  for (int k = 0; k < kRuns; ++k) {
    SCOPED_TRACE("book " + std::to_string(k));
    const std::string n = std::to_string(k);
    const Bytes rc = ReadBytes(runs / ("rc" + n));
    EXPECT_EQ(std::string(rc.begin(), rc.end()), "0\n");
    const Bytes log = ReadBytes(runs / ("log" + n));
    EXPECT_TRUE(std::string(log.begin(), log.end()).ends_with("File saved!\n"));
    ExpectContainerHolds(ReadBytes(out / ("book" + n + ".sqz")), c.expected(books[k]));
    expected_books.push_back("book" + n + ".txt");
    expected_containers.push_back("book" + n + ".sqz");
  }
  if (c.out_dir.empty()) {
    expected_books.insert(expected_books.end(), expected_containers.begin(), expected_containers.end());
  } else {
    expected_books.push_back(c.out_dir);
    EXPECT_EQ(ListFolder(out), expected_containers);
  }
  std::sort(expected_books.begin(), expected_books.end());
  EXPECT_EQ(ListFolder(cwd), expected_books);
  EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
}

// Three chunks each, every book of its own bytes.
Bytes OwnBytes(int k) {
  Bytes book(100000);
  std::uint32_t state = static_cast<std::uint32_t>(k + 1);
  for (auto& b : book) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>('a' + (state >> 16) % 8 + k);
  }
  return book;
}

INSTANTIATE_TEST_SUITE_P(
    All, ConcurrentRuns,
    testing::Values(
        ConcurrentCase{"window_options", " /r 2 /p 0 /l 25", "",
                       [](int k) { return MakeText(30000 + 23000 * static_cast<std::size_t>(k), 100 + k); },
                       WindowDefaultPasses},
        ConcurrentCase{"no_options_into_a_folder", "", "out", OwnBytes,
                       [](const Bytes& book) { return book; }}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace container_test
