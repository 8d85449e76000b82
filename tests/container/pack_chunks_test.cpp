// PackChunks in-process, with stand-in packers written as shell scripts: the
// chunking and the container layout, the packer's arguments, the temporary
// files with and without "/dbg", and every failure with what it leaves behind.
#include "formatter/pack_chunks.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <optional>
#include <string>

#include "container_util.h"
#include "formatter/error.h"
#include "support/scratch.h"

namespace container_test {
namespace {

constexpr std::size_t kChunk = 45000;

// A packer that stores its input unchanged: the container then holds the
// chunks themselves, so chunking can be checked byte for byte.
// Arguments: -s SRC -d DST -c 8 -o 13.
constexpr const char* kCopyPacker = R"(cp "$2" "$4")";

class PackChunksTest : public ScratchTest {
 protected:
  // Runs PackChunks with a stand-in packer; returns the error kind and
  // message, or "" for success.
  std::string Pack(const Bytes& text, const std::string& packer_body, bool keep = false,
                   fs::path output = {}) {
    const fs::path packer = root_ / "packer.sh";
    WriteScript(packer, packer_body);
    if (output.empty()) output = Output();
    try {
      formatter::PackChunks(text, {output.string(), keep, packer.string(), false, jobs_, start_},
                            console_);
    } catch (const formatter::Error& e) {
      return std::string(e.KindName()) + ": " + e.what();
    }
    return "";
  }
  fs::path Output() const { return root_ / "out" / "book.sqz"; }
  void SetUp() override {
    ScratchTest::SetUp();
    fs::create_directories(root_ / "out");
  }
  // After any run: nothing left in TMPDIR or beside the output but what
  // should be there.
  void ExpectNoLeftovers(const std::vector<std::string>& output_folder) {
    EXPECT_EQ(ListFolder(tmpdir_), std::vector<std::string>{});
    EXPECT_EQ(ListFolder(root_ / "out"), output_folder);
  }

  platform::StringConsole console_;
  int jobs_ = 0;  // 0: as many as there are processors
  formatter::PackerStart start_;  // empty: platform::RunChild
};

struct SizeCase {
  const char* name;
  std::size_t length;
  std::vector<std::size_t> chunk_sizes;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class Chunking : public PackChunksTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(Chunking, CutsAt45000AndTablesTheOffsets) {
  const SizeCase& c = GetParam();
  const Bytes text = MakeText(c.length);
  ASSERT_EQ(Pack(text, kCopyPacker), "");
  const ContainerParts box = SplitContainer(ReadBytes(Output()));
  ASSERT_EQ(box.error, "");
  ASSERT_EQ(box.count, c.chunk_sizes.size());
  std::uint32_t expected_offset = 4 + 4 * box.count;
  for (std::size_t k = 0; k < box.count; ++k) {
    SCOPED_TRACE("chunk " + std::to_string(k + 1));
    EXPECT_EQ(box.offsets[k], expected_offset);
    EXPECT_EQ(box.chunks[k].size(), c.chunk_sizes[k]);
    EXPECT_EQ(box.chunks[k], Slice(text, k * kChunk, (k + 1) * kChunk));
    expected_offset += static_cast<std::uint32_t>(c.chunk_sizes[k]);
  }
  EXPECT_EQ(console_.text(), "");
  ExpectNoLeftovers({"book.sqz"});
}

INSTANTIATE_TEST_SUITE_P(
    All, Chunking,
    testing::Values(SizeCase{"empty", 0, {0}}, SizeCase{"small", 100, {100}},
                    SizeCase{"one_full", 45000, {45000}}, SizeCase{"one_over", 45001, {45000, 1}},
                    SizeCase{"two_full", 90000, {45000, 45000}},
                    SizeCase{"three", 100000, {45000, 45000, 10000}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PackChunksTest, HandsThePackerPrivateFileNamesAndFixedWidths) {
  const fs::path record = root_ / "record.txt";
  const pagi_test::ScopedEnv record_env("PAGI_TEST_RECORD", record.string());
  // Records its arguments, the mode of the folder it works in and the size of
  // its source, then packs by copying.
  ASSERT_EQ(Pack(MakeText(100),
                 R"sh(printf '%s\n' "$@" >> "$PAGI_TEST_RECORD"
stat -c %a "$(dirname "$2")" >> "$PAGI_TEST_RECORD"
stat -c %s "$2" >> "$PAGI_TEST_RECORD"
cp "$2" "$4")sh"),
            "");
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 10u);
  const std::string dir = fs::path(lines[1]).parent_path();
  EXPECT_EQ(fs::path(dir).parent_path(), tmpdir_);
  EXPECT_EQ(lines, (std::vector<std::string>{"-s", dir + "/$txt$.1", "-d", dir + "/$lz$.1", "-c",
                                             "8", "-o", "13", "700", "100"}));
  ExpectNoLeftovers({"book.sqz"});
}

TEST_F(PackChunksTest, KeepTempFilesLeavesTheChunkFilesInTheCurrentFolder) {
  const fs::path cwd = EnterFolder("books");
  // A "$lz$.2" left by an earlier run, and a packer that writes the second
  // packed file shorter than its chunk: the container must hold what this
  // run's packer wrote, not the stale file.
  WriteText(cwd / "$lz$.2", std::string(50000, 'S'));
  const Bytes text = MakeText(100000);
  ASSERT_EQ(Pack(text, R"(if [ "$2" = '$txt$.2' ]; then head -c 7 "$2" > "$4"; else cp "$2" "$4"; fi)",
                 /*keep=*/true),
            "");
  EXPECT_EQ(ListFolder(cwd), (std::vector<std::string>{"$lz$.1", "$lz$.2", "$lz$.3", "$txt$.1",
                                                       "$txt$.2", "$txt$.3"}));
  const Bytes file = ReadBytes(Output());
  const ContainerParts box = SplitContainer(file);
  ASSERT_EQ(box.error, "");
  ASSERT_EQ(box.count, 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("chunk " + std::to_string(k + 1));
    const std::string n = std::to_string(k + 1);
    EXPECT_EQ(ReadBytes(cwd / ("$txt$." + n)), Slice(text, k * kChunk, (k + 1) * kChunk));
    EXPECT_EQ(ReadBytes(cwd / ("$lz$." + n)), box.chunks[k]);
  }
  EXPECT_EQ(box.chunks[1], Slice(text, kChunk, kChunk + 7));
  ExpectNoLeftovers({"book.sqz"});
}

TEST_F(PackChunksTest, AnEmptyPackedFileAddsNothingAndSharesTheNextOffset) {
  const Bytes text = MakeText(90000);
  ASSERT_EQ(Pack(text, R"(if [ "${2##*.}" = 1 ]; then : > "$4"; else cp "$2" "$4"; fi)"), "");
  const ContainerParts box = SplitContainer(ReadBytes(Output()));
  ASSERT_EQ(box.error, "");
  EXPECT_EQ(box.offsets, (std::vector<std::uint32_t>{12, 12}));
  EXPECT_EQ(box.chunks[1], Slice(text, kChunk, 2 * kChunk));
}

struct FailureCase {
  const char* name;
  std::size_t length;
  const char* packer;  // script body; "" for a packer that is not there
  std::string error;
  std::string console;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PackFailure : public PackChunksTest, public testing::WithParamInterface<FailureCase> {};

// Every failure: the report, no new container, the old file at the output
// path untouched, no temporary file anywhere.
TEST_P(PackFailure, ReportsAndLeavesNothingBehind) {
  const FailureCase& c = GetParam();
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    jobs_ = jobs;
    console_ = {};
    WriteText(Output(), "old container");
    std::string error;
    if (c.packer[0] == '\0') {
      try {
        formatter::PackChunks(MakeText(c.length),
                              {Output().string(), false, (root_ / "nowhere").string(), false, jobs},
                              console_);
      } catch (const formatter::Error& e) {
        error = std::string(e.KindName()) + ": " + e.what();
      }
    } else {
      error = Pack(MakeText(c.length), c.packer);
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(console_.text(), c.console);
    EXPECT_EQ(ReadBytes(Output()), Bytes({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'}));
    ExpectNoLeftovers({"book.sqz"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, PackFailure,
    testing::Values(
        FailureCase{"packer_missing", 100, "", "EFOpenError: Cannot open file $lz$.1", "2\r\n"},
        FailureCase{"packer_writes_nothing", 100, "exit 0", "EFOpenError: Cannot open file $lz$.1", ""},
        FailureCase{"packer_fails_on_chunk_3", 100000,
                    R"([ "${2##*.}" = 3 ] && exit 1; cp "$2" "$4")",
                    "EFOpenError: Cannot open file $lz$.3", ""},
        FailureCase{"packer_killed", 100, "kill -9 $$", "EFOpenError: Cannot open file $lz$.1", ""},
        FailureCase{"packer_writes_a_good_file_and_exits_1", 100, R"(cp "$2" "$4"; exit 1)",
                    "EFOpenError: Cannot open file $lz$.1", ""},
        FailureCase{"packer_writes_a_good_file_and_is_killed", 100, R"(cp "$2" "$4"; kill -SEGV $$)",
                    "EFOpenError: Cannot open file $lz$.1", ""},
        FailureCase{"packed_file_is_a_folder", 100, R"(mkdir "$4")",
                    "EPackError: The packer's file $lz$.1 is damaged (not a regular file)", ""},
        FailureCase{"packed_file_is_a_fifo", 100, R"(mkfifo "$4")",
                    "EPackError: The packer's file $lz$.1 is damaged (not a regular file)", ""},
        FailureCase{"packed_file_is_a_link", 100, R"(cp "$2" "$2.copy"; ln -s "$2.copy" "$4")",
                    "EPackError: The packer's file $lz$.1 is damaged (not a regular file)", ""},
        FailureCase{"packer_prints_and_fails_on_chunk_2", 100000,
                    R"(echo "packing ${2##*/}"; [ "${2##*.}" = 2 ] && exit 1; cp "$2" "$4")",
                    "EFOpenError: Cannot open file $lz$.2", "packing $txt$.1\npacking $txt$.2\n"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PackChunksTest, APackerProgramThatCannotRunGivesItsErrorNumber) {
  const fs::path not_executable = root_ / "plain.txt";
  WriteText(not_executable, "not a program");
  EXPECT_THROW(formatter::PackChunks(MakeText(10), {Output().string(), false, not_executable.string()},
                                     console_),
               formatter::Error);
  EXPECT_EQ(console_.text(), "13\r\n");  // EACCES
  ExpectNoLeftovers({});
}

TEST_F(PackChunksTest, AnOutputThatCannotBeCreatedFailsBeforeAnyPacking) {
  const fs::path marker = root_ / "packer_ran";
  const std::string body = "touch '" + marker.string() + "'; " + kCopyPacker;
  for (const fs::path& output : {root_ / "missing_folder" / "x.sqz", root_ / "out"}) {
    SCOPED_TRACE(output.string());
    EXPECT_EQ(Pack(MakeText(10), body, false, output), "EFCreateError: Cannot create file " + output.string());
  }
  EXPECT_FALSE(fs::exists(marker));
  ExpectNoLeftovers({});
}

TEST_F(PackChunksTest, AnUnusableTemporaryFolderIsReported) {
  const pagi_test::ScopedEnv tmpdir("TMPDIR", (root_ / "no_such_tmp").string());
  EXPECT_EQ(Pack(MakeText(10), kCopyPacker),
            "EFCreateError: Cannot create file " + (root_ / "no_such_tmp" / "paginor.XXXXXX").string());
  ExpectNoLeftovers({});
}

// Short writes, made real with a file size limit: the kernel then writes up
// to the limit and refuses the rest (SIGXFSZ ignored, so writes fail instead).
struct LimitCase {
  const char* name;
  rlim_t limit;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ShortWrite : public PackChunksTest, public testing::WithParamInterface<LimitCase> {
 protected:
  void SetUp() override {
    PackChunksTest::SetUp();
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  void TearDown() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
    PackChunksTest::TearDown();
  }
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_P(ShortWrite, IsAStreamWriteError) {
  WriteText(Output(), "old");
  rlimit limited = saved_;
  limited.rlim_cur = GetParam().limit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::string error = Pack(MakeText(100000), kCopyPacker);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved_), 0);
  EXPECT_EQ(error, "EWriteError: Stream write error");
  EXPECT_EQ(ReadBytes(Output()), Bytes({'o', 'l', 'd'}));
  ExpectNoLeftovers({"book.sqz"});
}

INSTANTIATE_TEST_SUITE_P(All, ShortWrite,
                         testing::Values(LimitCase{"count_and_table", 10},      // 16-byte head
                                         LimitCase{"chunk_file", 30000},        // 45000-byte chunk
                                         LimitCase{"append", 60000}),           // second append
                         [](const auto& i) { return std::string(i.param.name); });

// Several packers at once. The stand-ins meet through FIFOs in the scratch
// folder, so that a later chunk is made to finish first, or a failing chunk
// to fail while a later packer runs, without any timing.
class ParallelPacking : public PackChunksTest {
 protected:
  void SetUp() override {
    PackChunksTest::SetUp();
    test_dir_env_.emplace("PAGI_TEST_DIR", root_.string());
  }
  void TearDown() override {
    test_dir_env_.reset();
    PackChunksTest::TearDown();
  }
  std::optional<pagi_test::ScopedEnv> test_dir_env_;
  void MakeFifo(const char* name) { ASSERT_EQ(::mkfifo((root_ / name).c_str(), 0600), 0); }
};

TEST_F(ParallelPacking, LaterChunksThatFinishFirstStillComeInChunkOrder) {
  MakeFifo("third_done");
  // Chunk 1 ends only after chunk 3 has ended; each says which it is.
  const char* packer = R"(n=${2##*.}
echo "chunk $n"
if [ "$n" = 1 ]; then read x < "$PAGI_TEST_DIR/third_done"; fi
cp "$2" "$4"
if [ "$n" = 3 ]; then echo done > "$PAGI_TEST_DIR/third_done"; fi)";
  const Bytes text = MakeText(100000);
  jobs_ = 3;
  ASSERT_EQ(Pack(text, packer), "");
  EXPECT_EQ(console_.text(), "chunk 1\nchunk 2\nchunk 3\n");
  const ContainerParts box = SplitContainer(ReadBytes(Output()));
  ASSERT_EQ(box.error, "");
  ASSERT_EQ(box.count, 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(box.chunks[k], Slice(text, k * kChunk, (k + 1) * kChunk));
  ExpectNoLeftovers({"book.sqz"});
}

// Chunk 2 fails once chunk 3's packer runs; chunk 3's packer would block for
// ever. The report is chunk 2's, chunk 3's words are not shown, its packer is
// killed and nothing stays.
TEST_F(ParallelPacking, AFailingMiddleChunkKillsTheLaterPackers) {
  MakeFifo("third_runs");
  MakeFifo("never");
  const char* packer = R"(n=${2##*.}
echo "chunk $n"
case $n in
  1) cp "$2" "$4" ;;
  2) read x < "$PAGI_TEST_DIR/third_runs"; cp "$2" "$4"; exit 1 ;;
  *) echo $$ > "$PAGI_TEST_DIR/pid.$n"; echo running > "$PAGI_TEST_DIR/third_runs"
     read x < "$PAGI_TEST_DIR/never" ;;
esac)";
  WriteText(Output(), "old");
  jobs_ = 3;
  EXPECT_EQ(Pack(MakeText(100000), packer), "EFOpenError: Cannot open file $lz$.2");
  EXPECT_EQ(console_.text(), "chunk 1\nchunk 2\n");
  const Bytes pid_text = ReadBytes(root_ / "pid.3");
  ASSERT_FALSE(pid_text.empty());
  const int pid = std::stoi(std::string(pid_text.begin(), pid_text.end()));
  EXPECT_EQ(::kill(pid, 0), -1) << "the packer of chunk 3 still runs";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(ReadBytes(Output()), Bytes({'o', 'l', 'd'}));
  ExpectNoLeftovers({"book.sqz"});
}

// With "/dbg" a failure leaves what a run one chunk at a time leaves: the
// files up to the failing chunk, none of a later one.
TEST_F(ParallelPacking, AFailureWithKeepTempFilesLeavesNoLaterChunkFiles) {
  MakeFifo("third_done");
  const fs::path cwd = EnterFolder("books");
  const char* packer = R"(n=${2##*.}
case $n in
  1) cp "$2" "$4" ;;
  2) read x < "$PAGI_TEST_DIR/third_done"; exit 1 ;;
  *) cp "$2" "$4"; [ "$n" = 3 ] && echo done > "$PAGI_TEST_DIR/third_done" ;;
esac)";
  jobs_ = 3;
  EXPECT_EQ(Pack(MakeText(200000), packer, /*keep=*/true), "EFOpenError: Cannot open file $lz$.2");
  EXPECT_EQ(ListFolder(cwd), (std::vector<std::string>{"$lz$.1", "$txt$.1", "$txt$.2"}));
  ExpectNoLeftovers({});
}

// Packing that begins while a lay-out pass still makes the text (PackRun
// and its feed). The stand-ins tell through FIFOs that they run, so that a
// test knows a packer began before the whole text was there, without timing.
class EarlyPacking : public ParallelPacking {
 protected:
  formatter::PackRun& Start(const std::string& packer_body, bool keep = false) {
    const fs::path packer = root_ / "packer.sh";
    WriteScript(packer, packer_body);
    run_.emplace(formatter::PackOptions{Output().string(), keep, packer.string(), false, 3});
    return *run_;
  }
  // Hands the first `size` bytes of `text` to the feed as a lay-out pass
  // does, `step` bytes more at a time, each time in a buffer of its own that
  // is gone afterwards: the feed must keep copies, not the bytes handed.
  static void Feed(formatter::PackRun& run, const Bytes& text, std::size_t size,
                   std::size_t step = 10000) {
    formatter::OutputFeed* const feed = run.feed();
    ASSERT_NE(feed, nullptr);
    for (std::size_t made = 0; made < size;) {
      made = std::min(size, made + step);
      const Bytes buffer(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(made));
      formatter::FeedIfWanted(feed, buffer);
    }
  }
  // A FIFO that the stand-ins write to; held open here, so that no writer
  // ever waits for a reader.
  int OpenFifo(const char* name) {
    fs::remove(root_ / name);
    MakeFifo(name);
    const int fd = ::open((root_ / name).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }
  // Waits until a stand-in has written to the FIFO.
  static void AwaitLine(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Only a guard against a run that never gets there.
    ASSERT_GT(::poll(&p, 1, 60000), 0) << "no packer began";
    char buffer[64];
    [[maybe_unused]] const ssize_t got = ::read(fd, buffer, sizeof buffer);
  }
  void TearDown() override {
    run_.reset();
    for (const int fd : fds_) ::close(fd);
    ParallelPacking::TearDown();
  }
  // The pid that the stand-in of chunk n wrote, once it runs.
  int PidOf(int n) {
    const Bytes text = ReadBytes(root_ / ("pid." + std::to_string(n)));
    return text.empty() ? 0 : std::stoi(std::string(text.begin(), text.end()));
  }
  // Waits until the stand-in of chunk n runs; its pid.
  int AwaitPidOf(int ready, int n) {
    while (PidOf(n) == 0 && !testing::Test::HasFatalFailure()) AwaitLine(ready);
    return PidOf(n);
  }
  void ExpectGone(int pid) {
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1) << "packer " << pid << " still runs";
    EXPECT_EQ(errno, ESRCH);
  }

  std::optional<formatter::PackRun> run_;
  std::vector<int> fds_;
};

// A stand-in that notes its pid, says that it runs, and never ends.
constexpr const char* kHangingPacker = R"(echo $$ > "$PAGI_TEST_DIR/pid.${2##*.}"
echo runs > "$PAGI_TEST_DIR/ready"
read x < "$PAGI_TEST_DIR/never")";

TEST_F(EarlyPacking, BeginsOnWholeChunksAndEndsAsPackChunksWouldHaveIt) {
  const int began = OpenFifo("began");
  const char* packer = R"(n=${2##*.}
echo "chunk $n"
[ "$n" = 1 ] && echo began > "$PAGI_TEST_DIR/began"
cp "$2" "$4")";
  const Bytes text = MakeText(4 * kChunk + 777);
  formatter::PackRun& run = Start(packer);
  Feed(run, text, 2 * kChunk);
  AwaitLine(began);  // before the whole text is there
  Feed(run, text, text.size());
  run.Pack(text, console_);
  EXPECT_EQ(console_.text(), "chunk 1\nchunk 2\nchunk 3\nchunk 4\nchunk 5\n");
  const ContainerParts box = SplitContainer(ReadBytes(Output()));
  ASSERT_EQ(box.error, "");
  ASSERT_EQ(box.count, 5u);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(box.chunks[k], Slice(text, k * kChunk, (k + 1) * kChunk));
  run_.reset();
  ExpectNoLeftovers({"book.sqz"});
}

// The pass fails (or is stopped) after packers began: the run going away
// kills them and removes their files, "/dbg" ones too, for a run one chunk
// at a time would not have begun any.
TEST_F(EarlyPacking, APassThatFailsAfterPackersBeganLeavesNothing) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "/dbg" : "temporary folder");
    const fs::path cwd = EnterFolder(keep ? "dbg" : "plain");
    const int ready = OpenFifo("ready");
    fs::remove(root_ / "never");
    MakeFifo("never");
    fs::remove(root_ / "pid.1");
    formatter::PackRun& run = Start(kHangingPacker, keep);
    const Bytes text = MakeText(3 * kChunk);
    Feed(run, text, text.size());
    const int pid = AwaitPidOf(ready, 1);
    run_.reset();
    ExpectGone(pid);
    EXPECT_EQ(ListFolder(cwd), std::vector<std::string>{});
    ExpectNoLeftovers({});
  }
}

TEST_F(EarlyPacking, AStopSignalWhileTheLinesAreMadeEndsThePass) {
  const int ready = OpenFifo("ready");
  MakeFifo("never");
  formatter::PackRun& run = Start(kHangingPacker);
  const Bytes text = MakeText(3 * kChunk);
  Feed(run, text, kChunk);
  const int pid = AwaitPidOf(ready, 1);
  ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
  std::string failure;
  try {
    Feed(run, text, text.size());
  } catch (const formatter::Error& e) {
    failure = std::string(e.KindName()) + ": " + e.what();
  }
  EXPECT_EQ(failure, "EAbort: Stopped by signal 2 (Interrupt)");
  run_.reset();
  ExpectGone(pid);
  ExpectNoLeftovers({});
}

// With one job nothing begins early: no feed, and the run is PackChunks'.
TEST_F(EarlyPacking, OneJobTakesNoFeed) {
  formatter::PackRun run(formatter::PackOptions{Output().string(), false, "", false, 1});
  EXPECT_EQ(run.feed(), nullptr);
}

struct JobsCase {
  const char* value;
  int jobs;         // what is taken
  std::string error;
};

TEST(PackerJobs, ComeFromTheEnvironmentOrAreRefusedClearly) {
  const JobsCase cases[] = {
      {"", 0, ""},
      {"1", 1, ""},
      {"16", 16, ""},
      {"256", 256, ""},
      {"100000", 256, ""},
      {"99999999999999999999", 256, ""},
      {"0", 0, "PAGINOR_JOBS is '0', not a number of packers to run at once (1 or more)"},
      {"-2", 0, "PAGINOR_JOBS is '-2', not a number of packers to run at once (1 or more)"},
      {"+2", 0, "PAGINOR_JOBS is '+2', not a number of packers to run at once (1 or more)"},
      {"4x", 0, "PAGINOR_JOBS is '4x', not a number of packers to run at once (1 or more)"},
      {" 4", 0, "PAGINOR_JOBS is ' 4', not a number of packers to run at once (1 or more)"},
      {"all", 0, "PAGINOR_JOBS is 'all', not a number of packers to run at once (1 or more)"},
  };
  const pagi_test::ScopedEnv jobs_env("PAGINOR_JOBS");
  for (const JobsCase& c : cases) {
    SCOPED_TRACE(std::string("PAGINOR_JOBS=") + c.value);
    jobs_env.Set(c.value);
    try {
      EXPECT_EQ(formatter::JobsFromEnvironment(), c.jobs);
      EXPECT_EQ(c.error, "");
    } catch (const formatter::Error& e) {
      EXPECT_EQ(e.kind, platform::ErrorKind::kConvertError);
      EXPECT_EQ(e.what(), c.error);
    }
  }
  jobs_env.Unset();
  EXPECT_EQ(formatter::JobsFromEnvironment(), 0);
}

}  // namespace
}  // namespace container_test

namespace container_test {
namespace {

// A process limit, as ulimit -u gives one to a user who is not root: a
// packer's start fails with EAGAIN while `limit` of them run.
class ProcessLimit {
 public:
  explicit ProcessLimit(int limit) : limit_(limit) {}
  formatter::PackerStart Start() {
    return [this](const std::string& path, std::span<const std::string> argv,
                  const platform::Canceller* cancel) {
      if (running_.fetch_add(1) >= limit_) {
        running_.fetch_sub(1);
        ++refusals_;
        platform::ChildRun refused;
        refused.start_error = EAGAIN;
        return refused;
      }
      platform::ChildRun run = platform::RunChild(path, argv, cancel);
      running_.fetch_sub(1);
      return run;
    };
  }
  int refusals() const { return refusals_; }

 private:
  const int limit_;
  std::atomic<int> running_{0};
  std::atomic<int> refusals_{0};
};

struct ProcessCase {
  const char* name;
  int jobs;
  int limit;  // packers that may run at once
};
void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

class ProcessLimitRun : public PackChunksTest, public testing::WithParamInterface<ProcessCase> {};

// Starts refused for want of processes are tried again once a packer has
// ended: the container and the console are those of a run without a limit.
TEST_P(ProcessLimitRun, WritesTheSameContainer) {
  const ProcessCase& c = GetParam();
  const Bytes text = MakeText(9 * kChunk + 123);
  jobs_ = c.jobs;
  ASSERT_EQ(Pack(text, kCopyPacker), "");
  const Bytes unlimited = ReadBytes(Output());
  ProcessLimit limit(c.limit);
  start_ = limit.Start();
  console_ = {};
  ASSERT_EQ(Pack(text, kCopyPacker), "");
  EXPECT_TRUE(ReadBytes(Output()) == unlimited);
  EXPECT_EQ(console_.text(), "");
  ExpectNoLeftovers({"book.sqz"});
}

INSTANTIATE_TEST_SUITE_P(All, ProcessLimitRun,
                         testing::Values(ProcessCase{"two_of_eight", 8, 2},
                                         ProcessCase{"one_of_four", 4, 1},
                                         ProcessCase{"two_of_three", 3, 2},
                                         ProcessCase{"five_of_sixteen", 16, 5}),
                         [](const auto& i) { return std::string(i.param.name); });

// Not even one packer can start: the report names the cause, and nothing
// stays, one job or several.
TEST_F(PackChunksTest, NoPackerAtAllForWantOfProcessesFailsClearly) {
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    jobs_ = jobs;
    console_ = {};
    ProcessLimit limit(0);
    start_ = limit.Start();
    WriteText(Output(), "old");
    EXPECT_EQ(Pack(MakeText(3 * kChunk), kCopyPacker),
              "EFOpenError: Cannot open file $lz$.1: the packer cmdSquozen could not be started "
              "(Resource temporarily unavailable: no more processes may be started, as with a "
              "low ulimit -u)");
    EXPECT_EQ(console_.text(), "11\r\n");
    EXPECT_EQ(ReadBytes(Output()), Bytes({'o', 'l', 'd'}));
    ExpectNoLeftovers({"book.sqz"});
  }
}

}  // namespace
}  // namespace container_test
