/*
 * Drives whole formatter runs from a parameter list and compares what they print and hand on, byte
 * for byte. The fixture collects the console text and passes RunFormatter a packing callback that
 * only keeps a copy of the text and options, so no container is written. In a run the options are
 * checked first, then the input is loaded, then joining, recoding and breaking follow in that
 * order, and packing comes last. A failure ends the run with 1 and a report after the banner.
 * Separate tests check the container size bound, the failure report and the stored messages.
 */
#include "formatter/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/container_layout.h"
#include "formatter/messages.h"
#include "packer/lz_packer.h"
#include "support/scratch.h"
#include "test_text.h"

namespace formatter {
namespace {

using formatter_test::Percents;

// Spelled out here, so a change to the stored messages shows up as a failed comparison. It ends in
// two CR LF, one more than the stored banner holds.
const std::string kBanner =
    "\r\nPaginor\r\nУтилита форматирования текстовых документов\r\n\r\n";

const std::string kUsage =
    "Строка запуска:\r\n"
    "Paginor <InputFile> <OutputFile> [доп. параметры]\r\n"
    "Дополнительные параметры:\r\n"
    "/r <X> - сменить кодировку текста, где X:\r\n"
    "         0 - не перекодировать\r\n"
    "         1 - Dos2Win\r\n"
    "         2 - Win2Dos\r\n"
    "/p <X> - Убрать разрывы строк в пределах абзаца,\r\n"
    "         где X - количество пробелов в начале абзаца\r\n"
    "         0 - просто убрать пробелы.\r\n"
    "/l <X> - Разбить текст на строки длиной X\r\n"
    "\r\n";

// The titles and the done text carry no line end of their own. The tests add CR LF where a pass
// prints one, because breaking leaves its final done text without one.
const std::string kJoinTitle = "Удаление разрывов строк и лишних пробелов.";
const std::string kRecodeTitle = "Смена кодировки текста.";
const std::string kBreakTitle = "Разбивка на строки и форматирование";
const std::string kDone = "Готово.";

// The message must come with its full stop already in place: nothing is added here, so a report
// that lacks or doubles the stop fails the comparison.
std::string Report(const std::string& kind, const std::string& message) {
  return "Exception " + kind + " in module Paginor at 00401000.\n" + message + "\r\n";
}

// A run in a private folder, with a packing step that records what reaches it.
class Run : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // The stream is a temporary, so the file is flushed and closed at the end of that statement,
  // before a caller can use the path. Binary mode keeps CR LF and zero bytes as given.
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  // Takes the parameters without the program name and puts one in front, since RunFormatter counts
  // the paths from index 1. Returns the exit code; the results stay in the fixture's members.
  int RunWith(std::vector<std::string> params) {
    params.insert(params.begin(), "/some/folder/Paginor");
    return RunFormatter(params, console_,
                        [this](std::span<const std::uint8_t> text, const PackOptions& options,
                               platform::Console&) {
                          packed_ = std::string(text.begin(), text.end());
                          options_ = options;
                        });
  }

  // Must stay declared before dir_, which is initialised from it; members are built in the order
  // of declaration.
  pagi_test::ScratchFolder scratch_{"paginor_run"};
  std::filesystem::path dir_ = scratch_.path();
  // Text piles up over several runs in one test, so a test that runs more than once replaces the
  // console in between.
  platform::StringConsole console_;
  // Empty means the packing step was not reached, which differs from an empty string: that is an
  // empty text which was packed.
  std::optional<std::string> packed_;
  PackOptions options_;
};

TEST_F(Run, ShowsTheUsageTextForFewerThanTwoParameters) {
  // The single path names a file that does not exist: the usage text comes without opening it, and
  // the exit code is still 0.
  for (const std::vector<std::string>& params :
       {std::vector<std::string>{}, std::vector<std::string>{Path("missing.txt")}}) {
    platform::StringConsole console;
    std::vector<std::string> args = params;
    args.insert(args.begin(), "Paginor");
    bool packed = false;
    EXPECT_EQ(RunFormatter(args, console, [&](auto, auto&, auto&) { packed = true; }), 0);
    EXPECT_EQ(console.text(), kBanner + kUsage);
    EXPECT_FALSE(packed);
  }
}

TEST_F(Run, PrintsEveryPassInItsOrder) {
  // Two paragraphs in page 1251: "Мир" and "Дом" with an indented second line.
  const std::string input = WriteFile("in.txt", "\xcc\xe8\xf0 abc\r\n  \xc4\xee\xec\r\n");
  // The options in another order than the passes run.
  EXPECT_EQ(RunWith({input, Path("out.sqz"), "/l", "5", "/r", "2", "/p", "2", "/dbg"}), 0);
  // Joined: "Мир abc " CR LF "Дом " (14 bytes); in page 866; then 5 wide,
  // the CR LF stepped over.
  ASSERT_TRUE(packed_);
  // At width 5 the first piece is "Мир a", which would split "abc". Its fourth byte is a space, so
  // the cut falls two bytes early and "Мир" is filled with two spaces. "abc " and "Дом " each lose
  // their end space and are filled to 5 in turn. No line ends remain between the lines, which
  // gives 15 bytes.
  EXPECT_EQ(*packed_, "\x8c\xa8\xe0  abc  \x84\xae\xac  ");
  EXPECT_EQ(options_.output_path, Path("out.sqz"));
  EXPECT_TRUE(options_.keep_temp_files);
  EXPECT_EQ(options_.packer_program, "");
  // Joining meets its paragraph break at offset 10 of 16 bytes: 100 * 10 / 15 = 66. Breaking
  // reports its position in the 14 bytes after each step, at 4, 9, 11 and 14: 400 / 14 = 28, 900 /
  // 14 = 64, 1100 / 14 = 78, then 100. Position 11 is the stepped-over CR LF, which adds a
  // percentage but no line.
  EXPECT_EQ(console_.text(), kBanner + kJoinTitle + "\r\n" + Percents({66}) + kDone + "\r\n" +
                                 kRecodeTitle + "\r\n" + kDone + "\r\n" + kBreakTitle + "\r\n" +
                                 Percents({28, 64, 78, 100}) + kDone);
}

TEST_F(Run, WithoutJoiningWorksOnTheLoadedBytes) {
  // The length is given because the text holds a zero byte; without it the string would end after
  // "line".
  const std::string bytes("line one\r\nline\0two\r\n", 20);
  const std::string input = WriteFile("in.txt", bytes);
  EXPECT_EQ(RunWith({input, Path("out.sqz")}), 0);
  ASSERT_TRUE(packed_);
  EXPECT_EQ(*packed_, bytes);
  EXPECT_EQ(console_.text(), kBanner);
  EXPECT_FALSE(options_.keep_temp_files);
}

TEST_F(Run, SkipsPassesForValuesOfZeroOrLess) {
  const std::string input = WriteFile("in.txt", "a  b");
  // Only recoding and breaking are switched off by such values. Joining runs whenever /p is given,
  // even with a negative indent, so the two spaces still become one.
  EXPECT_EQ(RunWith({input, Path("out.sqz"), "/r", "-1", "/l", "0", "/p", "-4"}), 0);
  ASSERT_TRUE(packed_);
  EXPECT_EQ(*packed_, "a b");
  // No percentage appears: joining prints one per paragraph break, and this text has none.
  EXPECT_EQ(console_.text(), kBanner + kJoinTitle + "\r\n" + kDone + "\r\n");
}

TEST_F(Run, BreaksAnEmptyTextIntoNothing) {
  const std::string input = WriteFile("empty.txt", "");
  // The empty text still goes through all three passes, which print their titles and done texts
  // but no percentages. Breaking must not divide by the text's size here.
  EXPECT_EQ(RunWith({input, Path("out.sqz"), "/p", "0", "/r", "3", "/l", "25"}), 0);
  ASSERT_TRUE(packed_);
  EXPECT_EQ(*packed_, "");
  EXPECT_EQ(console_.text(), kBanner + kJoinTitle + "\r\n" + kDone + "\r\n" + kRecodeTitle +
                                 "\r\n" + kDone + "\r\n" + kBreakTitle + "\r\n" + kDone);
}

// Each case must fail before packing, with the report as the only text after the banner. Cases
// with several faults fix the order of the checks: a bad option wins over an input that cannot be
// opened.
TEST_F(Run, ReportsFailuresWithoutTouchingAnyFile) {
  const std::string input = WriteFile("in.txt", "text\r\n");
  const std::string folder = Path("folder");
  std::filesystem::create_directory(folder);
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. A run that
  // did not refuse it would hang the test.
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string output = Path("out.sqz");
  struct Failure {
    std::vector<std::string> params;
    std::string kind;
    std::string message;
  };
  const Failure cases[] = {
      {{input, output, "/l"}, "EConvertError", "'' is not a valid integer value."},
      {{input, output, "/l", "/dbg"}, "EConvertError", "'/dbg' is not a valid integer value."},
      {{input, output, "/p"}, "EConvertError", "'' is not a valid integer value."},
      {{input, output, "/l", "25x"}, "EConvertError", "'25x' is not a valid integer value."},
      // A bad option is found before the input is looked at.
      {{Path("missing.txt"), output, "/r", "two"}, "EConvertError",
       "'two' is not a valid integer value."},
      {{input, output, "/l", "1"}, "ERangeError",
       "Line width 1 is too small: the least line width is 3."},
      {{Path("missing.txt"), output, "/l", "2"}, "ERangeError",
       "Line width 2 is too small: the least line width is 3."},
      // /e has made the text 1251; Dos2Win would read it as 866 again.
      {{Path("missing.txt"), output, "/e", "utf8", "/r", "1"}, "EArgumentException",
       "/e makes the text 1251 already, and /r 1 would read it as 866 again: give /r 0 to "
       "keep 1251, or leave out /e."},
      {{fifo, output, "/r", "1", "/E", "auto"}, "EArgumentException",
       "/e makes the text 1251 already, and /r 1 would read it as 866 again: give /r 0 to "
       "keep 1251, or leave out /e."},
      {{Path("missing.txt"), output, "/p", "2"}, "EFOpenError",
       "Cannot open file " + Path("missing.txt") + "."},
      {{folder, output}, "EFOpenError", "Cannot open file " + folder + "."},
      {{fifo, output}, "EFOpenError", "Cannot open file " + fifo + "."},
      {{"", output}, "EFOpenError", "Cannot open file ."},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.message);
    // Fresh console and packed text for each case, or the output of the case before would count as
    // this one's.
    console_ = platform::StringConsole();
    packed_.reset();
    EXPECT_EQ(RunWith(c.params), 1);
    EXPECT_EQ(console_.text(), kBanner + Report(c.kind, c.message));
    EXPECT_FALSE(packed_);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

// A bad number of packers is told before the input is read, not after the
// passes have run.
TEST_F(Run, RefusesABadJobCountBeforeReadingTheInput) {
  const std::string output = Path("out.sqz");
  {
    const pagi_test::ScopedEnv jobs("PAGINOR_JOBS", "all");
    // The input is missing as well, so a run that opened it first would report EFOpenError
    // instead.
    EXPECT_EQ(RunWith({Path("missing.txt"), output, "/p", "0", "/l", "25"}), 1);
  }
  EXPECT_EQ(console_.text(),
            kBanner + Report("EConvertError",
                             "PAGINOR_JOBS is 'all', not a number of packers to run at once (1 or "
                             "more)."));
  EXPECT_FALSE(packed_);
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(Run, RefusesInputsBeyondThe32BitSizes) {
  // The file is one byte over the limit, the smallest size that must be refused. It has to exist
  // before resize_file can stretch it.
  const std::string big = Path("big.txt");
  {
    std::ofstream(big, std::ios::binary).put('x');
  }
  // Sparse: no disk space is used.
  std::filesystem::resize_file(big, kMaxInputSize + 1);
  EXPECT_EQ(RunWith({big, Path("out.sqz"), "/p", "0"}), 1);
  EXPECT_EQ(console_.text(),
            kBanner + Report("EFOpenError", "Cannot open file " + big +
                                                ": it holds 2147483648 bytes, more than the "
                                                "2147483647 a text may have."));
  EXPECT_FALSE(packed_);
}

// Whatever the packing step throws must become a report and exit code 1: an Error keeps its own
// kind and message, while std::bad_alloc gets a fixed one.
TEST_F(Run, ReportsFailuresOfThePackingStep) {
  const std::string input = WriteFile("in.txt", "text");
  std::vector<std::string> args = {"Paginor", input, Path("out.sqz")};
  EXPECT_EQ(RunFormatter(args, console_,
                         [](auto, auto&, auto&) { throw Error(ErrorKind::kWriteError, "Disk full."); }),
            1);
  EXPECT_EQ(console_.text(), kBanner + Report("EWriteError", "Disk full."));
  console_ = platform::StringConsole();
  EXPECT_EQ(RunFormatter(args, console_, [](auto, auto&, auto&) { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(console_.text(), kBanner + Report("EOutOfMemory", "Out of memory."));
}

// The container bound holds for text that packs worst (noise), chunk by
// chunk, as PackChunks packs it.
TEST(MaxContainerSize, IsNeverBelowARealContainer) {
  // A fixed start value gives the same noise on every run, so a failure can be repeated.
  std::uint32_t state = 3;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{45000},
                                 std::size_t{45001}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> text(size);
    for (auto& b : text) {
      state = state * 1664525u + 1013904223u;
      // Takes the top byte, because the low bits of such a generator repeat after short cycles and
      // would pack too well.
      b = static_cast<std::uint8_t>(state >> 24);
    }
    const std::size_t chunks = format::ChunkCountFor(size);
    // Starts at the end of the table and adds each packed chunk, which gives the size of the
    // container without writing one.
    std::uint64_t container = format::TableEnd(chunks);
    for (std::size_t n = 0; n < chunks; ++n) {
      // Both ends are held to the text's size, so the last chunk may be short, and a chunk of an
      // empty text is an empty range.
      const std::size_t begin = std::min(size, n * format::kContainerChunkSize);
      const std::size_t end = std::min(size, begin + format::kContainerChunkSize);
      packer::LzPacker coder;
      coder.LoadBytes(std::span(text).subspan(begin, end - begin));
      // The same bit counts as the real packing must be used, since the bound is only compared
      // with containers packed that way.
      coder.Configure(kPackerCountBits, kPackerOffsetBits);
      (void)coder.Compress();
      container += coder.PackedFile().size();
    }
    EXPECT_GE(MaxContainerSize(size), container);
    // The bound must also stay close: at most an eighth plus 64 bytes above the real size, so 8000
    // real bytes allow at most 9064.
    EXPECT_LE(MaxContainerSize(size), container + container / 8 + 64);
  }
}

TEST(ReportFailure, AddsAFullStopOnlyWhereMissing) {
  // An empty message stays empty: there is no last character to look at, and no lone stop is
  // added.
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {{"No stop", "No stop."}, {"Has stop.", "Has stop."}, {"", ""}};
  for (const auto& c : cases) {
    platform::StringConsole console;
    EXPECT_EQ(ReportFailure(Error(ErrorKind::kPackError, c.message), console), 1);
    EXPECT_EQ(console.text(), Report("EPackError", c.shown));
  }
}

TEST(Messages, AreStoredInCodePage1251) {
  const StoredMessages stored = Messages1251();
  // "Готово." in page 1251.
  EXPECT_EQ(std::string(stored.done.begin(), stored.done.end()), "\xc3\xee\xf2\xee\xe2\xee.");
  // Counts bytes, one per letter in page 1251: CR LF, the 7 of the name, CR LF, the 43 of the
  // description line and one closing CR LF.
  EXPECT_EQ(stored.banner.size(), 2 + 7 + 2 + 43 + 2u);
  EXPECT_EQ(ConsoleMessages().usage + "\r\n", kUsage);
}

}  // namespace
}  // namespace formatter
