// The fault table: the built programs run against missing, odd and broken
// files and folders, a disk that fills up, stand-in packers that fail in
// every way, a 300 MB input and awkward file names. Each case checks the exact
// end of what the run printed and its exit code, that nothing in the scene
// changed but the run's own output (no temporary file is left in the current
// folder, beside the output or in the run's TMPDIR), and, when an output was
// written, that it is good: Pagiview check for a container, the decoder for a
// packed file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fault_support.h"
#include "packer/lz_decoder.h"
#include "packer/lz_packer.h"

namespace faults {
namespace {

const std::string kBin = PAGI_BIN_DIR;

// What every failed formatter run ends with.
std::string Report(const std::string& kind, const std::string& message) {
  return "Exception " + kind + " in module Paginor at 00401000.\n" + message + ".\r\n";
}

// Text with words, paragraphs and Cyrillic in code page 1251, `size` bytes.
Bytes Prose(std::size_t size, std::uint32_t seed = 1) {
  static const char* const kWords[] = {"\xEC\xE8\xF0", "\xE2\xEE\xE9\xED\xE0", "and", "the",
                                       "\xEA\xED\xE8\xE3\xE0", "phone", "reader"};
  Bytes text;
  std::uint32_t state = seed;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* w = kWords[(state >> 16) % 7];
    text.insert(text.end(), w, w + std::char_traits<char>::length(w));
    if ((state >> 8) % 13 == 0) {
      text.insert(text.end(), {'\r', '\n', ' ', ' '});
    } else {
      text.push_back(' ');
    }
  }
  text.resize(size);
  return text;
}

// Bytes that pack badly, so that packed files are about as big as their chunks.
Bytes Noise(std::size_t size) {
  Bytes b(size);
  std::uint32_t state = 7;
  for (auto& x : b) {
    state = state * 1664525u + 1013904223u;
    x = static_cast<std::uint8_t>(state >> 24);
  }
  return b;
}

// The packed file the real packer makes of `text` at the formatter's widths.
Bytes Packed(const Bytes& text) {
  packer::LzPacker coder;
  coder.LoadBytes(text);
  coder.Configure(8, 13);
  (void)coder.Compress();
  return coder.PackedFile();
}

enum class Program { kFormatter, kPacker, kViewer };

class Scene;
struct FaultCase {
  const char* name;
  Program program;
  std::vector<std::string> args;  // after the program; paths relative to work/
  std::function<void(Scene&)> setup;
  int exit_code;
  std::string tail;    // what the output ends with
  std::string output;  // the output the run may write (relative to work/)
  bool writes_output;  // a good run: the output is there and checks out
  bool needs_permissions = false;
  rlim_t file_size_limit = RLIM_INFINITY;
  std::function<std::string(Scene&)> tail_of = {};  // the tail, when it depends on the scene
  rlim_t memory_limit = RLIM_INFINITY;               // address space, in bytes
  std::function<void(Scene&)> verify = {};           // more checks of a good output
};

// A failing case is named, not dumped byte by byte.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Scene {
 public:
  explicit Scene(const fs::path& root) : root_(root) {
    fs::create_directories(work());
    fs::create_directories(tmp());
    fs::create_directories(bin());
    fs::create_directories(work() / "out");
  }
  fs::path work() const { return root_ / "work"; }
  fs::path tmp() const { return root_ / "tmp"; }
  fs::path bin() const { return root_ / "bin"; }
  fs::path root() const { return root_; }

  void Write(const std::string& name, const Bytes& bytes) {
    fs::create_directories((work() / name).parent_path());
    WriteBytes(work() / name, bytes);
  }
  // The formatter runs from bin/, beside a stand-in packer with this body
  // (a null body: no packer at all).
  void StandIn(const char* body, bool executable = true) {
    fs::copy_file(kBin + "/Paginor", bin() / "Paginor");
    formatter_ = (bin() / "Paginor").string();
    if (body == nullptr) return;
    WriteScript(bin() / "cmdSquozen", body);
    if (!executable) fs::permissions(bin() / "cmdSquozen", fs::perms::owner_read);
  }
  // A stand-in that leaves `bytes` as its packed file.
  void StandInWriting(const Bytes& bytes) {
    WriteBytes(bin() / "prepared.lz", bytes);
    stand_in_body_ = "cp '" + (bin() / "prepared.lz").string() + "' \"$4\"";
    StandIn(stand_in_body_.c_str());
  }
  std::string formatter() const { return formatter_; }
  fs::path stop_marker;

 private:
  fs::path root_;
  std::string formatter_ = kBin + "/Paginor";
  std::string stand_in_body_;
};

class FaultTable : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] == '/' ? base : "/tmp") + "/faults.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // Give back every right taken away, so that all can be removed.
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_symlink()) ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    }
    fs::remove_all(root_);
  }
  fs::path root_;
};

TEST_P(FaultTable, ReportsAndLosesNothing) {
  const FaultCase& c = GetParam();
  if (c.needs_permissions && !PermissionsApply(root_)) {
    GTEST_SKIP() << "runs here are not held by file permissions";
  }
  Scene scene(root_);
  if (c.setup) c.setup(scene);
  if (IsSkipped()) return;
  const auto before = Snapshot(root_);

  std::vector<std::string> argv = {c.program == Program::kFormatter ? scene.formatter()
                                   : c.program == Program::kPacker  ? kBin + "/cmdSquozen"
                                                                    : kBin + "/Pagiview"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  RunOptions options{scene.work(), scene.tmp(), c.file_size_limit, scene.stop_marker, std::chrono::seconds(60)};
  options.memory_limit = c.memory_limit;
  const RunResult run = RunProgram(argv, options);

  // Long runs print much progress; the end tells the story.
  const std::string shown = run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 800));
  EXPECT_EQ(run.exit_code, c.exit_code) << shown;
  const std::string tail = c.tail_of ? c.tail_of(scene) : c.tail;
  EXPECT_TRUE(run.output.ends_with(tail)) << "output ends:\n" << shown << "\nexpected end:\n" << tail;

  if (!scene.stop_marker.empty()) fs::remove(scene.stop_marker);  // the test's own
  auto after = Snapshot(root_);
  const std::string output_key = "work/" + c.output;
  if (c.writes_output) {
    const fs::path output = scene.work() / c.output;
    ASSERT_TRUE(fs::is_regular_file(output));
    if (c.program == Program::kFormatter) {
      const RunResult check = RunProgram({kBin + "/Pagiview", "check", output.string()},
                                          {scene.work(), scene.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
      EXPECT_EQ(check.exit_code, 0) << check.output;
    } else {
      const Bytes source = ReadBytes(scene.work() / c.args[1]);
      const packer::DecodeResult decoded = packer::DecodePacked(ReadBytes(output));
      EXPECT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(decoded.data, source);
    }
    if (c.verify) c.verify(scene);
    after.erase(output_key);
    auto expected = before;
    expected.erase(output_key);
    EXPECT_EQ(after, expected);
  } else {
    EXPECT_EQ(after, before);
  }
}

const std::vector<std::string> kFormat = {"/p", "0", "/r", "2", "/l", "25"};

std::vector<std::string> Args(std::vector<std::string> paths, const std::vector<std::string>& more) {
  paths.insert(paths.end(), more.begin(), more.end());
  return paths;
}

void Book(Scene& s) { s.Write("book.txt", Prose(100000)); }

// Things at an output path that are no regular file, and must stay as they are.
void MakeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
void MakeSocket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::copy_n(path.c_str(), path.string().size(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}
// A device node of its own, like /dev/null (1, 3); only where the system lets
// us make one.
void MakeDevice(const fs::path& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device nodes can be made here";
  }
}
void LinkToDevNull(const fs::path& path) { fs::create_symlink("/dev/null", path); }
void OldOutput(Scene& s) { s.Write("out/book.sqz", {'o', 'l', 'd'}); }
void BookAndOld(Scene& s) {
  Book(s);
  OldOutput(s);
}

const std::string kPackerFailedLoad = "ERROR: Failed to load file\n";

// A name of `total` bytes for out/`base`, long through "./" steps and so one
// the system takes (each part short, the whole within PATH_MAX).
std::string LongName(const std::string& base, std::size_t total) {
  std::string name = "out/";
  std::size_t rest = total - name.size() - base.size();
  if (rest % 2 == 1) {
    name += "../out/";
    rest -= 7;
  }
  for (; rest > 0; rest -= 2) name += "./";
  return name + base;
}

// Checks that the container at out/book.sqz holds `text` (ASCII, shown as it is).
std::function<void(Scene&)> HoldsText(std::string text) {
  return [text](Scene& s) {
    const RunResult shown = RunProgram({kBin + "/Pagiview", "text", "out/book.sqz"},
                                       {s.work(), s.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.output, text);
  };
}

void Write(Scene& s, const std::string& name, std::string_view text) {
  s.Write(name, Bytes(text.begin(), text.end()));
}

std::vector<FaultCase> FormatterCases() {
  const auto out = std::string("out/book.sqz");
  return {
      // The input.
      {"missing_input", Program::kFormatter, Args({"missing.txt", out}, kFormat), OldOutput, 1,
       Report("EFOpenError", "Cannot open file missing.txt"), out, false},
      {"input_is_a_folder", Program::kFormatter, Args({"shelf", out}, kFormat),
       [](Scene& s) { OldOutput(s); fs::create_directory(s.work() / "shelf"); }, 1,
       Report("EFOpenError", "Cannot open file shelf"), out, false},
      {"input_is_a_fifo", Program::kFormatter, Args({"pipe", out}, kFormat),
       [](Scene& s) { OldOutput(s); ASSERT_EQ(::mkfifo((s.work() / "pipe").c_str(), 0600), 0); }, 1,
       Report("EFOpenError", "Cannot open file pipe"), out, false},
      {"input_unreadable", Program::kFormatter, Args({"locked.txt", out}, kFormat),
       [](Scene& s) {
         OldOutput(s);
         s.Write("locked.txt", Prose(100));
         fs::permissions(s.work() / "locked.txt", fs::perms::none);
       },
       1, Report("EFOpenError", "Cannot open file locked.txt"), out, false, true},
      // The output.
      {"output_folder_missing", Program::kFormatter, Args({"book.txt", "nowhere/book.sqz"}, kFormat),
       Book, 1, Report("EFCreateError", "Cannot create file nowhere/book.sqz"), "nowhere/book.sqz",
       false},
      {"output_folder_unwritable", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         BookAndOld(s);
         fs::permissions(s.work() / "out", fs::perms::owner_read | fs::perms::owner_exec);
       },
       1, Report("EFCreateError", "Cannot create file out/book.sqz"), out, false, true},
      {"output_names_a_folder", Program::kFormatter, Args({"book.txt", "out"}, kFormat), BookAndOld,
       1, Report("EFCreateError", "Cannot create file out"), "out", false},
      // What is no regular file is never replaced: a device, a link to one,
      // a FIFO, a socket.
      {"output_is_a_device", Program::kFormatter, Args({"book.txt", "out/null"}, kFormat),
       [](Scene& s) { Book(s); MakeDevice(s.work() / "out/null"); }, 1,
       Report("EFCreateError", "Cannot create file out/null"), "out/null", false},
      {"output_links_to_dev_null", Program::kFormatter, Args({"book.txt", "out/null"}, kFormat),
       [](Scene& s) { Book(s); LinkToDevNull(s.work() / "out/null"); }, 1,
       Report("EFCreateError", "Cannot create file out/null"), "out/null", false},
      {"output_is_a_fifo", Program::kFormatter, Args({"book.txt", "out/pipe"}, kFormat),
       [](Scene& s) { Book(s); MakeFifo(s.work() / "out/pipe"); }, 1,
       Report("EFCreateError", "Cannot create file out/pipe"), "out/pipe", false},
      {"output_is_a_socket", Program::kFormatter, Args({"book.txt", "out/sock"}, kFormat),
       [](Scene& s) { Book(s); MakeSocket(s.work() / "out/sock"); }, 1,
       Report("EFCreateError", "Cannot create file out/sock"), "out/sock", false},
      // The output is the input, by its own name, by another, through a hard
      // or a symbolic link: refused before anything is read or written.
      {"output_is_the_input", Program::kFormatter, Args({"book.txt", "book.txt"}, kFormat), Book, 1,
       Report("EFCreateError", "Cannot create file book.txt: it is the input file"), "book.txt",
       false},
      {"output_is_the_input_by_another_name", Program::kFormatter,
       Args({"book.txt", "out/../book.txt"}, kFormat), Book, 1,
       Report("EFCreateError", "Cannot create file out/../book.txt: it is the input file"),
       "book.txt", false},
      {"output_is_a_hard_link_to_the_input", Program::kFormatter,
       Args({"book.txt", "out/book.sqz"}, kFormat),
       [](Scene& s) { Book(s); fs::create_hard_link(s.work() / "book.txt", s.work() / "out/book.sqz"); }, 1,
       Report("EFCreateError", "Cannot create file out/book.sqz: it is the input file"), out,
       false},
      {"output_is_a_symbolic_link_to_the_input", Program::kFormatter,
       Args({"book.txt", "out/book.sqz"}, kFormat),
       [](Scene& s) { Book(s); fs::create_symlink("../book.txt", s.work() / "out/book.sqz"); }, 1,
       Report("EFCreateError", "Cannot create file out/book.sqz: it is the input file"), out,
       false},
      // A disk that fills up: while the container grows (noise packs to about
      // its own size, so the second chunk's append passes 100000 bytes), and
      // while a chunk file is written.
      {"disk_full_while_appending", Program::kFormatter, Args({"noise.bin", out}, {}),
       [](Scene& s) { OldOutput(s); s.Write("noise.bin", Noise(3 * 45000)); }, 1,
       Report("EWriteError", "Stream write error"), out, false, false, 100000},
      {"disk_full_while_writing_a_chunk", Program::kFormatter, Args({"book.txt", out}, kFormat),
       BookAndOld, 1, Report("EWriteError", "Stream write error"), out, false, false, 20000},
      // "ulimit -f 100" in a shell: the limit's signal does not kill the run.
      {"file_size_limit_of_100_blocks", Program::kFormatter, Args({"big.txt", out}, kFormat),
       [](Scene& s) { OldOutput(s); s.Write("big.txt", Prose(600000)); }, 1,
       Report("EWriteError", "Stream write error"), out, false, false, 100 * 1024},
      // The packer.
      {"packer_missing", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { BookAndOld(s); s.StandIn(nullptr); }, 1,
       "2\r\n" + Report("EFOpenError", "Cannot open file $lz$.1"), out, false},
      {"packer_not_executable", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { BookAndOld(s); s.StandIn("exit 0", false); }, 1,
       "2\r\n" + Report("EFOpenError", "Cannot open file $lz$.1"), out, false},
      {"packer_crashes", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { BookAndOld(s); s.StandIn("kill -SEGV $$"); }, 1,
       Report("EFOpenError", "Cannot open file $lz$.1"), out, false},
      {"packer_writes_nothing", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { BookAndOld(s); s.StandIn("exit 0"); }, 1,
       Report("EFOpenError", "Cannot open file $lz$.1"), out, false},
      {"packer_writes_a_truncated_file", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         BookAndOld(s);
         Bytes cut = Packed(Prose(100));
         cut.resize(10);
         s.StandInWriting(cut);
       },
       1,
       Report("EPackError",
              "The packer's file $lz$.1 is damaged (packed file truncated: header needs 22 bytes, "
              "10 present)"),
       out, false},
      {"packer_writes_a_damaged_file", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         BookAndOld(s);
         Bytes bad = Packed(Prose(3000));
         bad[40] ^= 0x10;
         s.StandInWriting(bad);
       },
       1, "", out, false, false, RLIM_INFINITY,
       [](Scene& s) {
         const packer::DecodeResult r = packer::DecodePacked(ReadBytes(s.bin() / "prepared.lz"));
         return Report("EPackError", "The packer's file $lz$.1 is damaged (" + r.error + ")");
       }},
      {"packer_packs_other_text", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { BookAndOld(s); s.StandInWriting(Packed(Prose(300, 9))); }, 1,
       Report("EPackError", "The packer's file $lz$.1 does not hold chunk 1"), out, false},
      {"packer_hangs_and_the_run_is_stopped", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         BookAndOld(s);
         s.stop_marker = s.bin() / "started";
         const std::string body = "touch '" + s.stop_marker.string() + "'; exec sleep 600";
         s.StandIn(body.c_str());
       },
       1, Report("EAbort", "Stopped by signal 15 (Terminated)"), out, false},
      // A 300 MB input, of which joining leaves a few words: the whole run,
      // quickly.
      {"input_of_300_mb", Program::kFormatter, Args({"huge.txt", out}, kFormat),
       [](Scene& s) {
         OldOutput(s);
         std::ofstream f(s.work() / "huge.txt", std::ios::binary);
         f << "First words";
         const std::string spaces(1 << 20, ' ');
         for (int i = 0; i < 300; ++i) f << spaces;
         f << "last words\r\n";
       },
       0, "File saved!\n", out, true},
      // Names.
      {"name_with_spaces", Program::kFormatter, Args({"my book.txt", "out/my book.sqz"}, kFormat),
       [](Scene& s) { s.Write("my book.txt", Prose(50000)); }, 0, "File saved!\n", "out/my book.sqz",
       true},
      {"name_with_quotes", Program::kFormatter,
       Args({"it's \"odd\".txt", "out/it's \"odd\".sqz"}, kFormat),
       [](Scene& s) { s.Write("it's \"odd\".txt", Prose(500)); }, 0, "File saved!\n",
       "out/it's \"odd\".sqz", true},
      {"name_with_leading_dash", Program::kFormatter, Args({"-book.txt", "-book.sqz"}, kFormat),
       [](Scene& s) { s.Write("-book.txt", Prose(500)); }, 0, "File saved!\n", "-book.sqz", true},
      {"name_in_cyrillic", Program::kFormatter,
       Args({"Война и мир.txt", "out/Война и мир.sqz"}, kFormat),
       [](Scene& s) { s.Write("Война и мир.txt", Prose(500)); }, 0, "File saved!\n",
       "out/Война и мир.sqz", true},
      {"output_name_of_4090_bytes", Program::kFormatter,
       Args({"book.txt", LongName("book.sqz", 4090)}, kFormat), BookAndOld, 0, "File saved!\n",
       out, true},
      // Line ends: the last line shows none, and LF and lone CR end lines as
      // CR LF does.
      {"last_line_shows_no_line_end", Program::kFormatter, Args({"two.txt", out}, {"/l", "10"}),
       [](Scene& s) { Write(s, "two.txt", "hello\r\nworld\r\n"); }, 0, "File saved!\n", out, true,
       false, RLIM_INFINITY, {}, RLIM_INFINITY, HoldsText("hello     world     ")},
      {"lf_line_ends_keep_their_lines", Program::kFormatter,
       Args({"lf.txt", out}, {"/p", "2", "/l", "12"}),
       [](Scene& s) { Write(s, "lf.txt", "Rain fell\nall night.\n  It stopped.\n"); }, 0,
       "File saved!\n", out, true, false, RLIM_INFINITY, {}, RLIM_INFINITY,
       HoldsText("Rain    fell" "all night.  " "It stopped. ")},
      {"lf_line_ends_without_joining", Program::kFormatter, Args({"lf.txt", out}, {"/l", "6"}),
       [](Scene& s) { Write(s, "lf.txt", "one\ntwo\rthree\n"); }, 0, "File saved!\n", out, true,
       false, RLIM_INFINITY, {}, RLIM_INFINITY, HoldsText("one   two   three ")},
      // Sizes: a run whose lines or container could pass the 2147483647
      // bytes of the container's offsets is refused before they are made,
      // with the figure; a wide run within them is not.
      {"line_width_of_2147483647", Program::kFormatter,
       Args({"h13.txt", out}, {"/l", "2147483647"}),
       [](Scene& s) { OldOutput(s); Write(s, "h13.txt", "hello world\r\n"); }, 1,
       Report("ERangeError",
              "The formatted text would take up to 4294967294 bytes, more than the 2147483647 a "
              "container can hold"),
       out, false},
      {"line_width_of_2147483647_joined", Program::kFormatter,
       Args({"h13.txt", out}, {"/p", "0", "/l", "2147483647"}),
       [](Scene& s) { OldOutput(s); Write(s, "h13.txt", "hello world\r\n"); }, 1,
       Report("ERangeError",
              "The formatted text would take up to 4294967294 bytes, more than the 2147483647 a "
              "container can hold"),
       out, false},
      {"one_line_of_2147483647_bytes", Program::kFormatter,
       Args({"n13.txt", out}, {"/l", "2147483647"}),
       [](Scene& s) { OldOutput(s); Write(s, "n13.txt", "Hello, world!"); }, 1,
       Report("ERangeError",
              "The container would take up to 2417207600 bytes, more than the 2147483647 it can "
              "hold"),
       out, false},
      {"short_lines_at_width_25000", Program::kFormatter, Args({"short.txt", out}, {"/l", "25000"}),
       [](Scene& s) {
         OldOutput(s);
         std::string text;
         for (int i = 0; i < 100000; ++i) text += "a\r\n";
         Write(s, "short.txt", text);
       },
       1,
       Report("ERangeError",
              "The formatted text would take up to 2500325000 bytes, more than the 2147483647 a "
              "container can hold"),
       out, false},
      {"short_lines_at_width_25000_that_fit", Program::kFormatter,
       Args({"short.txt", out}, {"/l", "25000"}),
       [](Scene& s) {
         std::string text;
         for (int i = 0; i < 400; ++i) text += "ab\n";
         Write(s, "short.txt", text);
       },
       0, "File saved!\n", out, true},
      // A file whose size reads 0 but that holds bytes: read to its end.
      {"input_whose_size_reads_0", Program::kFormatter, Args({"/proc/version", out}, {}),
       [](Scene& s) {
         OldOutput(s);
         struct stat st {};
         if (::stat("/proc/version", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";
       },
       0, "File saved!\n", out, true, false, RLIM_INFINITY, {}, RLIM_INFINITY,
       [](Scene& s) {
         const RunResult text = RunProgram({kBin + "/Pagiview", "text", "out/book.sqz"},
                                           {s.work(), s.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
         const Bytes expected = ReadBytes("/proc/version");
         EXPECT_FALSE(expected.empty());
         EXPECT_EQ(text.output, std::string(expected.begin(), expected.end()));
       }},
      {"name_of_250_bytes", Program::kFormatter,
       Args({std::string(246, 'a') + ".txt", "out/" + std::string(246, 'b') + ".sqz"}, kFormat),
       [](Scene& s) { s.Write(std::string(246, 'a') + ".txt", Prose(500)); }, 0, "File saved!\n",
       "out/" + std::string(246, 'b') + ".sqz", true},
  };
}

std::vector<std::string> PackArgs(const std::string& src, const std::string& dst) {
  return {"-s", src, "-d", dst, "-c", "8", "-o", "13"};
}

void Example(Scene& s) {
  s.Write("ten.txt", {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b'});
  s.Write("out/ten.lz", {'k', 'e', 'e', 'p'});
}

// "abcdabcdab" at 8 and 13 bits: 7 completed bytes.
const std::string kSaveFailed = "Compressed size[7 bytes]\nFailed to save file";

const std::string kSameFile = "ERROR: Failed to save file: the destination is the source file\n";

std::vector<FaultCase> PackerCases() {
  const std::string dst = "out/ten.lz";
  return {
      {"packer_missing_source", Program::kPacker, PackArgs("missing.txt", dst), Example, 255,
       kPackerFailedLoad, dst, false},
      {"packer_source_is_a_folder", Program::kPacker, PackArgs("shelf", dst),
       [](Scene& s) { Example(s); fs::create_directory(s.work() / "shelf"); }, 255,
       kPackerFailedLoad, dst, false},
      {"packer_source_is_a_fifo", Program::kPacker, PackArgs("pipe", dst),
       [](Scene& s) { Example(s); ASSERT_EQ(::mkfifo((s.work() / "pipe").c_str(), 0600), 0); }, 255,
       kPackerFailedLoad, dst, false},
      {"packer_source_unreadable", Program::kPacker, PackArgs("ten.txt", dst),
       [](Scene& s) { Example(s); fs::permissions(s.work() / "ten.txt", fs::perms::none); }, 255,
       kPackerFailedLoad, dst, false, true},
      {"packer_destination_folder_missing", Program::kPacker, PackArgs("ten.txt", "nowhere/ten.lz"),
       Example, 255, kSaveFailed, "nowhere/ten.lz", false},
      {"packer_destination_folder_unwritable", Program::kPacker, PackArgs("ten.txt", dst),
       [](Scene& s) {
         Example(s);
         fs::permissions(s.work() / "out", fs::perms::owner_read | fs::perms::owner_exec);
       },
       255, kSaveFailed, dst, false, true},
      {"packer_destination_is_a_folder", Program::kPacker, PackArgs("ten.txt", "out"), Example, 255,
       kSaveFailed, "out", false},
      {"packer_destination_is_a_device", Program::kPacker, PackArgs("ten.txt", "out/null"),
       [](Scene& s) { Example(s); MakeDevice(s.work() / "out/null"); }, 255, kSaveFailed,
       "out/null", false},
      {"packer_destination_links_to_dev_null", Program::kPacker, PackArgs("ten.txt", "out/null"),
       [](Scene& s) { Example(s); LinkToDevNull(s.work() / "out/null"); }, 255, kSaveFailed,
       "out/null", false},
      {"packer_destination_is_a_fifo", Program::kPacker, PackArgs("ten.txt", "out/pipe"),
       [](Scene& s) { Example(s); MakeFifo(s.work() / "out/pipe"); }, 255, kSaveFailed, "out/pipe",
       false},
      {"packer_destination_is_a_socket", Program::kPacker, PackArgs("ten.txt", "out/sock"),
       [](Scene& s) { Example(s); MakeSocket(s.work() / "out/sock"); }, 255, kSaveFailed,
       "out/sock", false},
      {"packer_destination_is_the_source", Program::kPacker, PackArgs("ten.txt", "ten.txt"),
       Example, 255, kSameFile, "ten.txt", false},
      {"packer_destination_is_the_source_by_another_name", Program::kPacker,
       PackArgs("ten.txt", "./out/../ten.txt"), Example, 255, kSameFile, "ten.txt", false},
      {"packer_destination_is_a_hard_link_to_the_source", Program::kPacker,
       PackArgs("ten.txt", "out/hard.lz"),
       [](Scene& s) { Example(s); fs::create_hard_link(s.work() / "ten.txt", s.work() / "out/hard.lz"); },
       255, kSameFile, "out/hard.lz", false},
      {"packer_destination_is_a_symbolic_link_to_the_source", Program::kPacker,
       PackArgs("ten.txt", "out/soft.lz"),
       [](Scene& s) { Example(s); fs::create_symlink("../ten.txt", s.work() / "out/soft.lz"); },
       255, kSameFile, "out/soft.lz", false},
      {"packer_disk_full", Program::kPacker, PackArgs("ten.txt", dst), Example, 255, kSaveFailed, dst,
       false, false, 25},
      {"packer_file_size_limit_of_100_blocks", Program::kPacker, PackArgs("noise.bin", dst),
       [](Scene& s) { Example(s); s.Write("noise.bin", Noise(150000)); }, 255,
       "Failed to save file", dst, false, false, 100 * 1024},
      {"packer_destination_name_of_4090_bytes", Program::kPacker,
       PackArgs("ten.txt", LongName("ten.lz", 4090)), Example, 0,
       "Compressed size[7 bytes]\nFile saved!\n", dst, true},
      {"packer_source_whose_size_reads_0", Program::kPacker, PackArgs("/proc/version", dst),
       [](Scene& s) {
         Example(s);
         struct stat st {};
         if (::stat("/proc/version", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";
       },
       0, "File saved!\n", dst, true},
      {"packer_replaces_its_destination", Program::kPacker, PackArgs("ten.txt", dst), Example, 0,
       "Compressed size[7 bytes]\nFile saved!\n", dst, true},
      {"packer_names_with_spaces_and_cyrillic", Program::kPacker,
       PackArgs("-книга 1.txt", "out/\"книга\" 1.lz"),
       [](Scene& s) { s.Write("-книга 1.txt", Prose(2000)); }, 0, "File saved!\n",
       "out/\"книга\" 1.lz", true},
  };
}

// A memory limit cannot hold a program built with the address sanitizer,
// which reserves terabytes of address space at its start.
void SkipUnderSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no memory limit under the address sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "no memory limit under the address sanitizer";
#endif
#endif
}

// A container file of 600 MB (sparse, so it costs no disk) that cannot be
// read whole under a limit of 256 MB, and a good one beside it.
void BigAndGoodContainers(Scene& s) {
  SkipUnderSanitizers();
  if (testing::Test::IsSkipped()) return;
  s.Write("book.txt", {'h', 'e', 'l', 'l', 'o'});
  const RunResult made = RunProgram({kBin + "/Paginor", "book.txt", "good.sqz"},
                                    {s.work(), s.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  s.Write("huge.sqz", {});
  fs::resize_file(s.work() / "huge.sqz", std::uintmax_t{600} << 20);
}

constexpr rlim_t kViewerMemory = rlim_t{256} << 20;

std::vector<FaultCase> ViewerCases() {
  return {
      {"check_runs_out_of_memory_on_one_file", Program::kViewer, {"check", "huge.sqz", "good.sqz"},
       BigAndGoodContainers, 1,
       "huge.sqz: out of memory\ngood.sqz: OK, 1 chunks, 5 bytes of text\n", "", false, false,
       RLIM_INFINITY, {}, kViewerMemory},
      {"text_runs_out_of_memory", Program::kViewer, {"text", "huge.sqz"}, BigAndGoodContainers, 1,
       "Pagiview: huge.sqz: out of memory\n", "", false, false, RLIM_INFINITY, {}, kViewerMemory},
  };
}

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> all = FormatterCases();
  for (FaultCase& c : PackerCases()) all.push_back(std::move(c));
  for (FaultCase& c : ViewerCases()) all.push_back(std::move(c));
  return all;
}

INSTANTIATE_TEST_SUITE_P(All, FaultTable, testing::ValuesIn(AllCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
