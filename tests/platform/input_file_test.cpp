#include "platform/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  const InputFile f = ReadInputFile(Path("f"), 100);
  EXPECT_EQ(f.status, InputFile::Status::kOk);
  EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()), bytes);
  EXPECT_EQ(f.size, 5u);

  std::ofstream(Path("empty"), std::ios::binary).flush();
  const InputFile e = ReadInputFile(Path("empty"), 100);
  EXPECT_EQ(e.status, InputFile::Status::kOk);
  EXPECT_TRUE(e.bytes.empty());
}

TEST_F(InputFileTest, RefusesWhatIsNoReadableRegularFile) {
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);  // no writer: must not block
  std::ofstream(Path("locked"), std::ios::binary) << "x";
  std::filesystem::permissions(Path("locked"), std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;  // root reads files without permission
  for (const char* name : {"missing", "folder", "fifo", "locked"}) {
    if (root && std::string(name) == "locked") continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadInputFile(Path(name), 100).status, InputFile::Status::kCannotOpen);
  }
}

TEST_F(InputFileTest, RefusesFilesAboveTheLimitBeforeReading) {
  std::ofstream(Path("f"), std::ios::binary) << "12345";
  EXPECT_EQ(ReadInputFile(Path("f"), 5).status, InputFile::Status::kOk);
  const InputFile f = ReadInputFile(Path("f"), 4);
  EXPECT_EQ(f.status, InputFile::Status::kTooLarge);
  EXPECT_EQ(f.size, 5u);
  EXPECT_TRUE(f.bytes.empty());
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
  const InputFile f = ReadInputFile(kShortFile, 1 << 20);
  EXPECT_EQ(f.status, InputFile::Status::kReadError);
  EXPECT_TRUE(f.bytes.empty());
  EXPECT_EQ(ReadErrorReason(f), "the file got shorter while it was read");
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
  const InputFile f = ReadInputFile("/proc/version", 1000000);
  EXPECT_EQ(f.status, InputFile::Status::kOk);
  EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()), expected);
  EXPECT_EQ(f.size, expected.size());
  // The limit holds for what is read, too.
  const InputFile cut = ReadInputFile("/proc/version", expected.size() - 1);
  EXPECT_EQ(cut.status, InputFile::Status::kTooLarge);
  EXPECT_TRUE(cut.bytes.empty());
  EXPECT_EQ(ReadInputFile("/proc/version", expected.size()).status, InputFile::Status::kOk);
}

}  // namespace
}  // namespace platform
