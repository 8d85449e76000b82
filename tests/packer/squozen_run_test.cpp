/*
 * Runs the packer's command line inside the test process and checks its console text, exit code
 * and the files it leaves. Table-driven cases cover options and errors, and a few tests call the
 * parser, the number reader and the error printer directly. The file tests write an input into a
 * temporary folder, run the command and compare the destination with what LzPacker gives for the
 * same widths, so they test the command around the coder more than the coder itself. Two tests
 * need a separate process: one to limit file size, one to run the built program.
 */
#include "packer/squozen_run.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "packer/lz_decoder.h"
#include "packer/lz_packer.h"
#include "packer_test_util.h"
#include "platform/console.h"
#include "platform/process.h"

namespace packer {
namespace {

namespace fs = std::filesystem;
using packer_test::Bytes;
using packer_test::RandomBytes;

const std::string kBanner =
    "Squozen cmd line version 0.2\n"
    "Packs one file into an LZ77 bit stream for phone text readers.\n"
    "Free to use and to share; it comes with no warranty.\n"
    "\n";
const std::string kHelp =
    "Help:\t-h\tShows this help text\n"
    "\t-c\tNr count bits\t(count + offset must be set under 32)\n"
    "\t-o\tNr offset bits\n"
    "\t-s\tSource file to be compressed\n"
    "\t-d\tDestination file\n"
    "\n\tIf Count and offset is not set squozen will try to find best settings for count and "
    "offset.\n\n";

struct Ran {
  int exit_code;
  std::string text;
};

Ran RunPacker(std::vector<std::string> args) {
  // The program name comes first, as in argv, so the callers list only the options.
  args.insert(args.begin(), "cmdSquozen");
  platform::StringConsole console;
  const int code = RunSqueezer(args, console);
  return {code, console.text()};
}

struct CommandCase {
  // Also the last part of the gtest test name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;
  std::string output;  // after the banner
  int exit_code;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, PrintsAndEnds) {
  const auto& c = GetParam();
  const Ran ran = RunPacker(c.args);
  EXPECT_EQ(ran.text, kBanner + c.output);
  EXPECT_EQ(ran.exit_code, c.exit_code);
}

// The cases fix the order of the checks: help beats every error, then come the sum of the widths,
// count, offset, source and destination. So -5 and 40 fail on their sum of 35, not on the sign.
// The huge values guard against wrapping: cut to 32 bits, 4294967297 and -4294967295 would both
// become 1, a valid width, and 2147483647 twice would add up to -2 and slip under the limit.
INSTANTIATE_TEST_SUITE_P(
    All, CommandLine,
    testing::Values(
        CommandCase{"no_arguments", {}, kHelp, 0},
        CommandCase{"help_after_valid_options", {"-c", "8", "-o", "13", "-s", "a", "-d", "b", "-h"}, kHelp, 0},
        CommandCase{"help_before_errors", {"-c", "40", "-h"}, kHelp, 0},
        CommandCase{"count_without_offset", {"-c", "8"}, "ERROR_OFFSET_ZERO\n", -1},
        CommandCase{"offset_without_count", {"-o", "13"}, "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"sum_32_tested_first", {"-c", "16", "-o", "16"}, "ERROR_COUNT_OFFSET_TOO_LARGE\n", -1},
        CommandCase{"sum_31_passes_to_names", {"-c", "16", "-o", "15"}, "ERROR_NO_SRCNAME\n", -1},
        CommandCase{"both_zero", {"-c", "0", "-o", "0"}, "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"no_digits_read_0", {"-c", "abc", "-o", "5"}, "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"source_last", {"-s"}, "ERROR_NO_SRCNAME\n", -1},
        CommandCase{"no_destination", {"-s", "x"}, "ERROR_NO_DSTNAME\n", -1},
        CommandCase{"destination_last", {"-s", "x", "-d"}, "ERROR_NO_DSTNAME\n", -1},
        CommandCase{"negative_count", {"-c", "-3", "-o", "13", "-s", "a", "-d", "b"}, "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"negative_offset", {"-c", "8", "-o", "-1", "-s", "a", "-d", "b"}, "ERROR_OFFSET_ZERO\n", -1},
        CommandCase{"negative_after_sum", {"-c", "-5", "-o", "40"}, "ERROR_COUNT_OFFSET_TOO_LARGE\n", -1},
        CommandCase{"largest_widths_do_not_wrap", {"-c", "2147483647", "-o", "2147483647"},
                    "ERROR_COUNT_OFFSET_TOO_LARGE\n", -1},
        CommandCase{"beyond_32_bits_is_the_limit", {"-c", "4294967297", "-o", "1"},
                    "ERROR_COUNT_OFFSET_TOO_LARGE\n", -1},
        CommandCase{"below_32_bits_is_the_limit", {"-c", "-4294967295", "-o", "5", "-s", "a", "-d", "b"},
                    "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"lowest_widths_do_not_wrap", {"-c", "-2147483648", "-o", "-2147483648", "-s", "a", "-d", "b"},
                    "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"options_are_case_sensitive", {"-C", "8", "-o", "13"}, "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"option_run_together", {"-c8", "-o", "13"}, "ERROR_COUNT_ZERO\n", -1},
        CommandCase{"last_value_wins", {"-c", "30", "-c", "8", "-o", "13"}, "ERROR_NO_SRCNAME\n", -1},
        CommandCase{"trailing_option_has_no_effect", {"-c", "8", "-o", "13", "-c"}, "ERROR_NO_SRCNAME\n", -1},
        CommandCase{"missing_source", {"-s", "/nonexistent/in.txt", "-d", "out.lz", "-c", "8", "-o", "13"},
                    "ERROR: Failed to load file\n", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The word after an option is taken as its value whatever it looks like, and is then still
// examined as an option itself. Here "-d" becomes the source name and, in its own turn, makes
// "x.lz" the destination.
TEST(ParseCommandLine, ValueIsExaminedInItsOwnTurn) {
  platform::StringConsole console;
  PackerSettings settings;
  const std::vector<std::string> args = {"cmdSquozen", "-s", "-d", "x.lz"};
  EXPECT_EQ(ParseCommandLine(args, settings, console), ERROR_NO_ERROR);
  EXPECT_EQ(settings.SourceName, "-d");
  EXPECT_EQ(settings.DestinationName, "x.lz");
  EXPECT_TRUE(settings.AutoSettings);
  EXPECT_EQ(console.text(), "");
}

// Values outside the range stop at the nearest limit: 2147483648 reads as 2147483647. A sign
// counts only right before a digit, so "- 5" is 0, and leading zeros don't mean octal. The lowest
// value is written as -2147483647 - 1 because 2147483648 doesn't fit an int literal.
TEST(ReadInteger, ReadsLikeAtoiAndStopsAtTheLimits) {
  struct Case { const char* in; std::int32_t out; };
  for (const Case& c : {Case{"8", 8}, Case{" \t\n12x", 12}, Case{"+7", 7}, Case{"-3", -3},
                        Case{"", 0}, Case{"abc", 0}, Case{"- 5", 0}, Case{"0013", 13},
                        Case{"2147483647", 2147483647}, Case{"2147483648", 2147483647},
                        Case{"99999999999999999999999", 2147483647},
                        Case{"-2147483648", -2147483647 - 1}, Case{"-2147483649", -2147483647 - 1}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ReadInteger(c.in), c.out);
  }
}

// Tests both edges of the known codes: -1 and 6 still have texts of their own, while -2 and 7 just
// outside them get the general one.
TEST(PrintError, MapsEveryCode) {
  struct Case { int code; const char* text; };
  for (const Case& c : {Case{-2, "UNKNOWN ERROR\n"}, Case{-1, "ERROR_UNKNOWN\n"},
                        Case{0, "ERROR_NO_ERROR\n"}, Case{4, "ERROR_AUTOSETTINGS_CONFLICT\n"},
                        Case{6, "ERROR_NO_DSTNAME\n"}, Case{7, "UNKNOWN ERROR\n"}}) {
    platform::StringConsole console;
    PrintError(c.code, console);
    EXPECT_EQ(console.text(), c.text) << c.code;
  }
}

// Binary mode keeps CR LF and 0x1A as they are. A file that can't be opened reads as empty.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Packs in memory with the same steps a caller must take: load, set the widths, compress, then
// fetch the file. Compress's return value is dropped because the tests compare the bytes.
std::vector<std::uint8_t> Expected(std::span<const std::uint8_t> input, unsigned c, unsigned o) {
  LzPacker packer;
  packer.LoadBytes(input);
  packer.Configure(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(o));
  (void)packer.Compress();
  return packer.PackedFile();
}

class PackerFiles : public testing::Test {
 protected:
  void SetUp() override {
    auto folder = platform::TempFolder::Create("packer_test");
    // A fatal failure here makes gtest skip the test body, so Dir() isn't reached with folder_
    // empty.
    ASSERT_TRUE(folder);
    folder_.emplace(std::move(*folder));
  }
  fs::path Dir() const { return folder_->path(); }
  // Names in the folder other than the ones given: left-over temporary files.
  std::vector<std::string> Others(std::initializer_list<std::string> known) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(Dir())) {
      const std::string name = e.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
  }
  std::optional<platform::TempFolder> folder_;
};

TEST_F(PackerFiles, FormatterCommandLineWritesThePackedFile) {
  const auto input = Bytes("abcdabcdab");
  WriteAll(Dir() / "$txt$.1", input);
  const Ran ran = RunPacker({"-s", (Dir() / "$txt$.1").string(), "-d", (Dir() / "$lz$.1").string(),
                       "-c", "8", "-o", "13"});
  EXPECT_EQ(ran.text, kBanner + "Compressed size[7 bytes]\nFile saved!\n");
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(ReadAll(Dir() / "$lz$.1"), Expected(input, 8, 13));
  // A new file gets the mode of any new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((Dir() / "$lz$.1").c_str(), &st), 0);
  // With a umask of 022 this expects 0644. A file made by mkstemp and renamed into place would
  // keep 0600 and fail here. The mask can be read only by setting it, hence the two umask calls
  // above.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PackerFiles, SearchRunsWithoutWidths) {
  WriteAll(Dir() / "empty", {});
  const Ran ran = RunPacker({"-s", (Dir() / "empty").string(), "-d", (Dir() / "empty.lz").string()});
  // The size printed isn't that of the saved file: it is 0 here, though a packed file holds at
  // least its header and a final payload byte.
  EXPECT_EQ(ran.text, kBanner +
                          "Getting best settings... please wait\n"
                          "Count[1] Offset[5]\n"
                          "Compressed size[0 bytes]\n"
                          "File saved!\n");
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(ReadAll(Dir() / "empty.lz"), Expected({}, 1, 5));
}

TEST_F(PackerFiles, SearchResultIsTheSavedWidths) {
  const auto input = packer_test::TextBytes(2000, 3);
  WriteAll(Dir() / "in", input);
  LzPacker packer;
  packer.LoadBytes(input);
  std::uint32_t c = 0;
  std::uint32_t o = 0;
  packer.FindBestSettings(c, o);
  const Ran ran = RunPacker({"-s", (Dir() / "in").string(), "-d", (Dir() / "out").string()});
  // Searched for, not compared whole, because the packed size in the text isn't known here. The
  // file comparison below then shows that the printed widths were really used for packing.
  EXPECT_NE(ran.text.find("Count[" + std::to_string(c) + "] Offset[" + std::to_string(o) + "]\n"),
            std::string::npos);
  EXPECT_EQ(ReadAll(Dir() / "out"), Expected(input, c, o));
}

TEST_F(PackerFiles, CrLfReachesTheCoderAsTwoBytes) {
  // A text-mode read on Windows would turn CR LF into LF and stop at 0x1A. The test decodes the
  // result and compares it with the input, so a loss while loading shows up.
  const auto input = Bytes("line\r\nline\r\n\x1A\r\n");
  WriteAll(Dir() / "in", input);
  ASSERT_EQ(RunPacker({"-s", (Dir() / "in").string(), "-d", (Dir() / "out").string(), "-c", "3", "-o", "9"}).exit_code, 0);
  const DecodeResult r = DecodePacked(ReadAll(Dir() / "out"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, input);
}

TEST_F(PackerFiles, LongNamesWork) {
  fs::path deep = Dir();
  // Four folders of 100 characters and a name of over 200 make a path of more than 600, past a
  // fixed 260-character buffer, while each part stays under the usual limit of 255.
  for (int i = 0; i < 4; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const fs::path source = deep / (std::string(200, 's') + ".txt");
  const fs::path dest = deep / (std::string(200, 'd') + ".lz");
  const auto input = Bytes("a long way down, a long way down");
  WriteAll(source, input);
  const Ran ran = RunPacker({"-s", source.string(), "-d", dest.string(), "-c", "8", "-o", "13"});
  EXPECT_EQ(ran.exit_code, 0) << ran.text;
  EXPECT_EQ(ReadAll(dest), Expected(input, 8, 13));
}

TEST_F(PackerFiles, UnloadableSourcesTouchNothing) {
  fs::create_directory(Dir() / "folder");
  // Sparse files of 2 GiB and of 4 GiB + 10 bytes: refused, never coded with a wrapped size.
  std::ofstream(Dir() / "2g").close();
  // 2^31 is one more than a signed 32-bit size can hold.
  fs::resize_file(Dir() / "2g", std::uint64_t{1} << 31);
  std::ofstream(Dir() / "4g").close();
  // Cut to 32 bits, this size would be 10 and look like a tiny file.
  fs::resize_file(Dir() / "4g", (std::uint64_t{1} << 32) + 10);
  for (const char* name : {"missing", "folder", "2g", "4g"}) {
    SCOPED_TRACE(name);
    const Ran ran = RunPacker({"-s", (Dir() / name).string(), "-d", (Dir() / "out").string(), "-c", "8", "-o", "13"});
    EXPECT_EQ(ran.text, kBanner + "ERROR: Failed to load file\n");
    EXPECT_EQ(ran.exit_code, -1);
    EXPECT_FALSE(fs::exists(Dir() / "out"));
  }
}

TEST_F(PackerFiles, FailedSaveEndsWithMinusOneAndLeavesNothing) {
  WriteAll(Dir() / "in", Bytes("abcdabcdab"));
  fs::create_directory(Dir() / "folder");
  // A missing parent folder, an existing folder, and the same folder with a trailing slash.
  // Packing is done before the save, so the size line still appears; the failure text has no
  // newline.
  for (const fs::path& dest : {Dir() / "missing" / "out.lz", Dir() / "folder", Dir() / "folder/"}) {
    SCOPED_TRACE(dest.string());
    const Ran ran = RunPacker({"-s", (Dir() / "in").string(), "-d", dest.string(), "-c", "8", "-o", "13"});
    EXPECT_EQ(ran.text, kBanner + "Compressed size[7 bytes]\nFailed to save file");
    EXPECT_EQ(ran.exit_code, -1);
    EXPECT_TRUE(fs::is_directory(Dir() / "folder"));
    // The folder must not be replaced, nor may a temporary file be left in it or beside it.
    EXPECT_TRUE(fs::is_empty(Dir() / "folder"));
    EXPECT_EQ(Others({"in", "folder"}), std::vector<std::string>{});
  }
}

TEST_F(PackerFiles, ExistingDestinationIsReplacedWhole) {
  const auto input = RandomBytes(3000, 8);
  WriteAll(Dir() / "in", input);
  // Longer than the new file, so writing over it without cutting it would leave old bytes at the
  // end: 3000 literals of 9 bits take 3375 bytes plus the header.
  WriteAll(Dir() / "out", std::vector<std::uint8_t>(20000, 'x'));
  ASSERT_EQ(RunPacker({"-s", (Dir() / "in").string(), "-d", (Dir() / "out").string(), "-c", "8", "-o", "9"}).exit_code, 0);
  EXPECT_EQ(ReadAll(Dir() / "out"), Expected(input, 8, 9));
  EXPECT_EQ(Others({"in", "out"}), std::vector<std::string>{});
}

// A write that fails part-way (here: the file size limit, as a full disk
// would) fails the save; the old destination stays and no temporary remains.
TEST_F(PackerFiles, WriteFailureKeepsTheOldDestination) {
  WriteAll(Dir() / "in", RandomBytes(5000, 9));
  const auto old = Bytes("the old packed file");
  WriteAll(Dir() / "out", old);
  const std::string source = (Dir() / "in").string();
  const std::string dest = (Dir() / "out").string();
  // The size limit is set in a child because it holds for the whole process, and an unprivileged
  // process can't raise a lowered hard limit again.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal kills the process; ignored, it lets the write fail with an error that
    // the save can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Ran ran = RunPacker({"-s", source, "-d", dest, "-c", "8", "-o", "13"});
    const std::string tail = "Failed to save file";
    // Gtest failures recorded in the child wouldn't reach the parent, so the verdict travels as
    // the exit code. _exit stops the child from running on into the parent's part of the test.
    const bool as_expected = ran.exit_code == -1 && ran.text.size() >= tail.size() &&
                             ran.text.compare(ran.text.size() - tail.size(), tail.size(), tail) == 0;
    ::_exit(as_expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(Dir() / "out"), old);
  EXPECT_EQ(Others({"in", "out"}), std::vector<std::string>{});
}

// The built program: bytes on standard output as they stand, and -1 as 255.
TEST_F(PackerFiles, ProgramExitCodes) {
  WriteAll(Dir() / "in", Bytes("abcdabcdab"));
  const std::string program = std::string(PAGI_BIN_DIR) + "/cmdSquozen";
  struct Case { std::string args; int status; std::string output; };
  const std::string in = (Dir() / "in").string();
  const std::string out = (Dir() / "out").string();
  // The last case saves the file that is compared after the loop. An exit status keeps only the
  // low 8 bits, so -1 arrives as 255.
  for (const Case& c : {Case{"-c 8", 255, kBanner + "ERROR_OFFSET_ZERO\n"},
                        Case{"-h", 0, kBanner + kHelp},
                        Case{"-s '" + in + "' -d '" + out + "' -c 8 -o 13", 0,
                             kBanner + "Compressed size[7 bytes]\nFile saved!\n"}}) {
    SCOPED_TRACE(c.args);
    // The command goes through the shell, so the paths are in single quotes.
    FILE* pipe = ::popen(("'" + program + "' " + c.args).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    // Closed only after reading to the end, and it returns a wait status that must be unpacked
    // before comparing.
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(text, c.output);
  }
  EXPECT_EQ(ReadAll(Dir() / "out"), Expected(Bytes("abcdabcdab"), 8, 13));
}

}  // namespace
}  // namespace packer
