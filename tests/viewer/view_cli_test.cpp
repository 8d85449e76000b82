// The command line, run in-process: what goes to each stream, and exit codes.
#include "viewer/view_cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "container_builder.h"
#include "viewer/pages.h"
#include "support/scratch.h"

namespace viewer {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using viewer_test::Bytes;

// Drives the viewer's commands through RunViewer with string streams, so that status, output and
// error text can be compared directly. Tests that need a file first write a container into the
// fixture's scratch folder and pass its path as an argument. A container that cannot be used is
// reported on the output stream by check, but on the error stream by text and pages, which then
// print nothing. A wrong command line has a status of its own and brings the usage text.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

// The streams are new for each call, so a test may run several commands and compare each result
// alone.
RunResult RunPagiview(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunViewer(args, out, err);
  return {status, out.str(), err.str()};
}

class ViewCli : public testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned. Binary mode keeps line-end bytes as given.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // Must stay declared before dir_, whose initializer calls scratch_.path(); members are
  // initialized in order of declaration.
  pagi_test::ScratchFolder scratch_{"pagiview"};
  std::filesystem::path dir_ = scratch_.path();
};

TEST_F(ViewCli, CheckPrintsOneLinePerFileAndFailsOnAnyBadOne) {
  // 10 bytes more than a full chunk of 45000, hence the 2 chunks in the report.
  Bytes text(45010, 'a');
  const std::string good = Write("good.sqz", viewer_test::ContainerOfText(text));
  Bytes damaged = viewer_test::ContainerOfText(text);
  // Chunk 2 runs from byte 50660 to 50694, 34 bytes by its header. The added byte makes its room
  // 35, and what is left over is reported as stray data.
  damaged.push_back(0);
  const std::string bad = Write("bad.sqz", damaged);
  const std::string missing = (dir_ / "missing.sqz").string();

  const RunResult ok = RunPagiview({"check", good});
  EXPECT_EQ(ok.status, kExitOk);
  EXPECT_EQ(ok.out, good + ": OK, 2 chunks, 45010 bytes of text\n");
  EXPECT_EQ(ok.err, "");

  // One bad file does not stop the run: each argument gets its line, in the order given, and the
  // status tells that some failed.
  const RunResult mixed = RunPagiview({"check", good, bad, missing, dir_.string()});
  EXPECT_EQ(mixed.status, kExitBad);
  EXPECT_EQ(mixed.out, good + ": OK, 2 chunks, 45010 bytes of text\n" +
                           bad + ": chunk 2 at byte 50660: 1 byte of stray data at byte 50694, "
                                 "after its packed file and before the end of the file\n" +
                           missing + ": cannot open: No such file or directory\n" +
                           dir_.string() + ": cannot open: Is a directory\n");
}

TEST_F(ViewCli, TextWritesUtf8FromEitherPage) {
  // "Привет,\r\nмир" in 866 and in 1251.
  const Bytes cp866 = {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, ',', '\r', '\n', 0xAC, 0xA8, 0xE0};
  const Bytes cp1251 = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ',', '\r', '\n', 0xEC, 0xE8, 0xF0};
  const std::string f866 = Write("866.sqz", viewer_test::ContainerOfText(cp866));
  const std::string f1251 = Write("1251.sqz", viewer_test::ContainerOfText(cp1251));
  // The first case gives no --cp, so it also fixes 866 as the default. The last puts the option
  // before the file, in its = form.
  for (const auto& [args, file] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"text", f866}, f866},
           {{"text", f866, "--cp", "866"}, f866},
           {{"text", "--cp=1251", f1251}, f1251}}) {
    SCOPED_TRACE(file);
    const RunResult r = RunPagiview(args);
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "Привет,\r\nмир");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ViewCli, TextJoinsAllChunks) {
  Bytes text;
  // Fills chunks of 45000, 45000 and 10000 bytes. As 45000 % 26 is 20, chunk 2 begins with 'U' and
  // not 'A', so chunks joined in the wrong order would show.
  for (int i = 0; i < 100000; ++i) text.push_back(static_cast<std::uint8_t>('A' + i % 26));
  const RunResult r = RunPagiview({"text", Write("long.sqz", viewer_test::ContainerOfText(text))});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out, std::string(text.begin(), text.end()));
}

TEST_F(ViewCli, PagesMarksTheChunkBoundaryOfASmallContainer) {
  // 45010 bytes in lines of 26: chunk 2 begins at byte 45000, which is column
  // 21 of line 1731, on screen 433 of 4 lines (lines 1729 to 1732).
  Bytes text;
  for (int i = 0; i < 45010; ++i) text.push_back(i < 45000 ? 'a' : 'b');
  const std::string file = Write("small.sqz", viewer_test::ContainerOfText(text));
  const RunResult r = RunPagiview({"pages", file, "--lines", "4", "--width", "26"});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.err, "");
  const std::string a26(26, 'a');
  EXPECT_THAT(r.out, StartsWith("Screen 1\n|" + a26 + "|\n"));
  EXPECT_THAT(r.out, testing::EndsWith("Screen 433\n|" + a26 + "|\n|" + a26 + "|\n" +
                                       "-- chunk 2 begins in line 1731, column 21 --\n|" +
                                       std::string(20, 'a') + "bbbbbb|\n|bbbb" +
                                       std::string(22, ' ') + "|\n"));
}

// Written a line at a time, the screens are those that LayOutScreens and
// RenderScreens make of the whole text, for screens and lines of any size:
// chunk starts inside a line, at a line's start, several in one line.
TEST_F(ViewCli, PagesAreTheScreensOfTheWholeText) {
  Bytes text(3 * 45000 + 17);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + i % 23);
  const std::string file = Write("three.sqz", viewer_test::ContainerOfText(text));
  // The chunk sizes expected of the container: three full ones and the 17 bytes left.
  const std::vector<std::size_t> sizes = {45000, 45000, 45000, 17};
  const PageLayout layouts[] = {{4, 26}, {1, 1}, {3, 45000}, {2, 100000}, {100000, 7}};
  for (const PageLayout& layout : layouts) {
    SCOPED_TRACE(std::to_string(layout.lines_per_screen) + " x " + std::to_string(layout.line_width));
    const RunResult r = RunPagiview({"pages", file, "--lines", std::to_string(layout.lines_per_screen),
                                     "--width", std::to_string(layout.line_width), "--cp", "1251"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, RenderScreens(LayOutScreens(text, sizes, layout), layout, CodePage::k1251));
  }
}

TEST_F(ViewCli, PagesUsesTheDefaultWidth) {
  // Exactly two lines of the default 25, so no padding appears and no empty third screen may
  // follow.
  const std::string file = Write("w.sqz", viewer_test::ContainerOfText(Bytes(50, 'x')));
  const RunResult r = RunPagiview({"pages", "--lines=1", file});
  EXPECT_EQ(r.status, kExitOk);
  const std::string line = "|" + std::string(25, 'x') + "|\n";
  EXPECT_EQ(r.out, "Screen 1\n" + line + "Screen 2\n" + line);
}

TEST_F(ViewCli, TextAndPagesRefuseABadContainer) {
  // Four bytes are just enough for the chunk count, so the refusal comes from the count being 0
  // and not from the file being too short.
  const std::string file = Write("zero.sqz", Bytes{0, 0, 0, 0});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"text", file}, {"pages", file, "--lines", "3"}}) {
    const RunResult r = RunPagiview(args);
    EXPECT_EQ(r.status, kExitBad);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Pagiview: " + file + ": chunk count at byte 0 is 0; a container holds at least 1 chunk\n");
  }
}

TEST(ViewCliUsage, WrongCommandLinesExitWithTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // No file is written for these cases: the arguments are refused before a missing file could
  // matter. "--cp" at the end has no value, while "--width=" has an empty one, which fails as a
  // number. "3x" shows that the whole value must be a number.
  const Case cases[] = {
      {{}, "no command given"},
      {{"show", "f"}, "unknown command 'show'"},
      {{"check"}, "check needs a FILE"},
      {{"text", "a", "b"}, "text takes one FILE"},
      {{"text", "a", "--cp", "437"}, "--cp takes 866 or 1251, not '437'"},
      {{"text", "a", "--cp"}, "--cp needs a value"},
      {{"text", "a", "-x"}, "unknown option '-x'"},
      {{"pages", "a"}, "pages needs --lines N"},
      {{"pages", "a", "--lines", "0"}, "--lines takes a whole number from 1 to 100000, not '0'"},
      {{"pages", "a", "--lines", "100001"},
       "--lines takes a whole number from 1 to 100000, not '100001'"},
      {{"pages", "a", "--lines", "3x"}, "--lines takes a whole number from 1 to 100000, not '3x'"},
      {{"pages", "a", "--lines", "3", "--width="},
       "--width takes a whole number from 1 to 100000, not ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult r = RunPagiview(c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    // Only the start is compared, so the rest of the usage text may change freely.
    EXPECT_THAT(r.err, StartsWith(std::string("Pagiview: ") + c.message + "\nUsage: Pagiview check"));
  }
}

TEST(ViewCliUsage, HelpGoesToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    const RunResult r = RunPagiview({flag});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_THAT(r.out, StartsWith("Usage: Pagiview check FILE...\n"));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ViewCli, DoubleDashEndsTheOptions) {
  (void)Write("-odd.sqz", viewer_test::ContainerOfText(Bytes(3, 'z')));
  // Lets the file be named without its folder; a full path would not begin with a dash and would
  // prove nothing.
  scratch_.Enter();
  const RunResult dashed = RunPagiview({"text", "--", "-odd.sqz"});
  // Without "--" the same name is taken for an option.
  const RunResult unknown = RunPagiview({"text", "-odd.sqz"});
  EXPECT_EQ(dashed.status, kExitOk);
  EXPECT_EQ(dashed.out, "zzz");
  EXPECT_EQ(unknown.status, kExitUsage);
}

// A stream whose every write fails, as standard output on a full disk does.
class FailingBuffer : public std::streambuf {
 protected:
  // Characters written singly arrive here and blocks in xsputn, so both must refuse. The
  // end-of-file value, or a count shorter than asked, puts the std::ostream into a failed state.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(ViewCli, AFailedWriteIsReported) {
  const std::string file = Write("t.sqz", viewer_test::ContainerOfText(Bytes(100, 'q')));
  FailingBuffer buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  // Called directly because RunPagiview supplies its own streams, which accept what is written.
  // The container is well formed, so the status comes from the failed write.
  EXPECT_EQ(RunViewer(std::vector<std::string>{"text", file}, out, err), kExitBad);
  EXPECT_THAT(err.str(), StartsWith("Pagiview: cannot write to standard output"));
}

}  // namespace
}  // namespace viewer
