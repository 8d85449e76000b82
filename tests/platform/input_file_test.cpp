#include "platform/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch.h"

namespace platform {
namespace {

class InputFileTest : public testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  pagi_test::ScratchFolder scratch_{"pagi_input"};
  std::filesystem::path dir_ = scratch_.path();
};

TEST_F(InputFileTest, ReadsTheWholeFile) {
  const std::string bytes("a\0\r\n\xff", 5);
  std::ofstream(Path("f"), std::ios::binary) << bytes;
  const auto f = ReadInputFile(Path("f"), 100);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::string(f->begin(), f->end()), bytes);

  std::ofstream(Path("empty"), std::ios::binary).flush();
  const auto e = ReadInputFile(Path("empty"), 100);
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->empty());
}

TEST_F(InputFileTest, RefusesWhatIsNoReadableRegularFile) {
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);  // no writer: must not block
  std::ofstream(Path("locked"), std::ios::binary) << "x";
  std::filesystem::permissions(Path("locked"), std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;  // root reads files without permission
  const struct {
    const char* name;
    int error;
  } cases[] = {{"missing", ENOENT}, {"folder", EISDIR}, {"fifo", EINVAL}, {"locked", EACCES}};
  for (const auto& c : cases) {
    if (root && std::string(c.name) == "locked") continue;
    SCOPED_TRACE(c.name);
    const auto f = ReadInputFile(Path(c.name), 100);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().cause, InputFailure::Cause::kCannotOpen);
    EXPECT_EQ(f.error().error.number, c.error);
  }
}

TEST_F(InputFileTest, RefusesFilesAboveTheLimitBeforeReading) {
  std::ofstream(Path("f"), std::ios::binary) << "12345";
  EXPECT_TRUE(ReadInputFile(Path("f"), 5));
  const auto f = ReadInputFile(Path("f"), 4);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().cause, InputFailure::Cause::kTooLarge);
  EXPECT_EQ(f.error().size, 5u);
}

// A file that holds less than its size says (it shrank while it was read)
// is a failed read, never a shorter text. Files of the kernel's sysfs say
// 4096 bytes and hold a few: they show the case without a race.
TEST_F(InputFileTest, AFileShorterThanItsSizeIsAFailedRead) {
  const char* const kShortFile = "/sys/devices/system/cpu/online";
  struct stat st {};
  if (::stat(kShortFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 64) {
    GTEST_SKIP() << kShortFile << " is not a sysfs file here";
  }
  const auto f = ReadInputFile(kShortFile, 1 << 20);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().cause, InputFailure::Cause::kReadError);
  EXPECT_EQ(ReadErrorReason(f.error().error), "the file got shorter while it was read");
}

TEST_F(InputFileTest, TellsOneFileUnderTwoNames) {
  std::ofstream(Path("f"), std::ios::binary) << "x";
  std::ofstream(Path("other"), std::ios::binary) << "x";
  std::filesystem::create_hard_link(Path("f"), Path("hard"));
  std::filesystem::create_symlink("f", Path("soft"));
  EXPECT_TRUE(IsSameFile(Path("f"), Path("f")));
  EXPECT_TRUE(IsSameFile(Path("f"), (dir_ / "." / "f").string()));
  EXPECT_TRUE(IsSameFile(Path("f"), Path("hard")));
  EXPECT_TRUE(IsSameFile(Path("soft"), Path("f")));
  EXPECT_FALSE(IsSameFile(Path("f"), Path("other")));  // same bytes, another file
  EXPECT_FALSE(IsSameFile(Path("f"), Path("missing")));
  EXPECT_FALSE(IsSameFile(Path("missing"), Path("missing")));
}

TEST_F(InputFileTest, ReadsAFileWhoseSizeReadsZeroToItsEnd) {
  // The files of /proc are made as they are read and have the size 0.
  struct stat st {};
  if (::stat("/proc/version", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";
  std::ifstream in("/proc/version", std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  const auto f = ReadInputFile("/proc/version", 1000000);
  ASSERT_TRUE(f);
  EXPECT_EQ(std::string(f->begin(), f->end()), expected);
  // The limit holds for what is read, too.
  const auto cut = ReadInputFile("/proc/version", expected.size() - 1);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().cause, InputFailure::Cause::kTooLarge);
  EXPECT_TRUE(ReadInputFile("/proc/version", expected.size()));
}

// The caller is asked before each block whether to stop: a read it stops
// ends there, at the first block as at the last, and gives no bytes; one
// it never stops reads the whole file.
TEST_F(InputFileTest, StopsBetweenBlocksWhenTheCallerSaysSo) {
  const std::string bytes(2 * kInputReadBlock + 1, 'x');  // three blocks
  std::ofstream(Path("f"), std::ios::binary) << bytes;
  int asked = 0;
  const auto whole = ReadInputFile(Path("f"), bytes.size(), [&] {
    ++asked;
    return false;
  });
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), bytes.size());
  EXPECT_EQ(asked, 3);
  for (const int stop_at : {1, 2, 3}) {
    SCOPED_TRACE(stop_at);
    asked = 0;
    const auto stopped = ReadInputFile(Path("f"), bytes.size(), [&] { return ++asked == stop_at; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().cause, InputFailure::Cause::kStopped);
    EXPECT_EQ(asked, stop_at);
  }
  // A file whose size reads 0 is asked about too.
  struct stat st {};
  if (::stat("/proc/version", &st) == 0 && st.st_size == 0) {
    const auto proc = ReadInputFile("/proc/version", 1000000, [] { return true; });
    ASSERT_FALSE(proc);
    EXPECT_EQ(proc.error().cause, InputFailure::Cause::kStopped);
  }
}

}  // namespace
}  // namespace platform
