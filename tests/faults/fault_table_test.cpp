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
#include <utility>

#include "fault_support.h"
#include "packer/lz_decoder.h"
#include "packer/lz_packer.h"
#include "support/scratch.h"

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

// Whether process `pid` is gone or is only waiting to be reaped.
bool HasEnded(int pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
         line[close + 2] == 'X';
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
  std::string jobs = {};  // PAGINOR_JOBS, if set
  // Signals the run at points the stand-ins show; see Scene::AwaitPackers.
  std::function<void(Scene&, pid_t)> while_running = {};
  bool ignore_sigint = false;
  // Names in work/ that the run may make or replace ("/dbg" chunk files),
  // by prefix; `check_after` looks at them.
  std::vector<std::string> may_write = {};
  std::function<void(Scene&)> check_after = {};
  rlim_t memory_limit = RLIM_INFINITY;      // address space, in bytes ("ulimit -v")
  std::function<void(Scene&)> verify = {};  // more checks of a good output
};
// Shown by its name in test listings, not as a dump of its bytes.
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

  // The stand-ins that block: each writes its pid to bin/ready and then waits
  // on bin/never (which no one opens) or, for chunk 1 when `chunk_1_only`,
  // on bin/go, after which it runs the real packer.
  void BlockingStandIns(bool chunk_1_only) {
    for (const char* name : {"ready", "never", "go"}) {
      ASSERT_EQ(::mkfifo((bin() / name).c_str(), 0600), 0);
    }
    const std::string ready = "'" + (bin() / "ready").string() + "'";
    const std::string real = "'" + kBin + "/cmdSquozen'";
    stand_in_body_ =
        chunk_1_only
            ? "if [ \"${2##*.}\" = 1 ]; then echo $$ > " + ready + "; read x < '" +
                  (bin() / "go").string() + "'; fi\nexec " + real + " \"$@\""
            : "echo $$ > " + ready + "; read x < '" + (bin() / "never").string() + "'";
    StandIn(stand_in_body_.c_str());
  }
  // Waits until `count` stand-ins have said that they run, noting their pids.
  void AwaitPackers(std::size_t count) {
    if (ready_fd_ < 0) ready_fd_ = ::open((bin() / "ready").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(ready_fd_, 0);
    std::string line;
    while (packer_pids.size() < count) {
      pollfd p{ready_fd_, POLLIN, 0};
      // Only a guard against a run that never gets there.
      ASSERT_GT(::poll(&p, 1, 60000), 0) << "no packer came";
      char c;
      ASSERT_EQ(::read(ready_fd_, &c, 1), 1);
      if (c != '\n') {
        line += c;
        continue;
      }
      packer_pids.push_back(std::stoi(line));
      line.clear();
    }
  }
  // Lets the stand-in of chunk 1 go on.
  void ReleaseFirstPacker() {
    const int go = ::open((bin() / "go").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(go, 0);
    ASSERT_EQ(::write(go, "\n", 1), 1);
    ::close(go);
  }
  ~Scene() {
    if (ready_fd_ >= 0) ::close(ready_fd_);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  std::vector<int> packer_pids;

 private:
  fs::path root_;
  std::string formatter_ = kBin + "/Paginor";
  std::string stand_in_body_;
  int ready_fd_ = -1;
};

class FaultTable : public testing::TestWithParam<FaultCase> {
 protected:
  // Gives back every right taken away when it goes, so that all is removed.
  pagi_test::ScratchFolder scratch_{"faults"};
  fs::path root_ = scratch_.path();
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
  if (c.while_running) options.while_running = [&](pid_t pid) { c.while_running(scene, pid); };
  options.ignore_sigint = c.ignore_sigint;
  options.memory_limit = c.memory_limit;
  if (!c.jobs.empty()) options.environment.emplace_back("PAGINOR_JOBS", c.jobs);
  const RunResult run = RunProgram(argv, options);
  // Every packer the run started has ended with it (a run that a signal
  // ended leaves its dead children to init, which may not have reaped them yet).
  for (const int pid : scene.packer_pids) {
    EXPECT_TRUE(HasEnded(pid)) << "packer " << pid << " still runs";
  }

  // Long runs print much progress; the end tells the story.
  const std::string shown = run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 800));
  EXPECT_EQ(run.exit_code, c.exit_code) << shown;
  const std::string tail = c.tail_of ? c.tail_of(scene) : c.tail;
  EXPECT_TRUE(run.output.ends_with(tail)) << "output ends:\n" << shown << "\nexpected end:\n" << tail;

  if (!scene.stop_marker.empty()) fs::remove(scene.stop_marker);  // the test's own
  auto after = Snapshot(root_);
  auto before_kept = before;
  for (const std::string& prefix : c.may_write) {
    std::erase_if(after, [&](const auto& e) { return e.first.starts_with("work/" + prefix); });
    std::erase_if(before_kept, [&](const auto& e) { return e.first.starts_with("work/" + prefix); });
  }
  if (c.check_after) c.check_after(scene);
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
    auto expected = before_kept;
    expected.erase(output_key);
    EXPECT_EQ(after, expected);
  } else {
    EXPECT_EQ(after, before_kept);
  }
}

const std::vector<std::string> kFormat = {"/p", "0", "/r", "2", "/l", "25"};

std::vector<std::string> Args(std::vector<std::string> paths, const std::vector<std::string>& more) {
  paths.insert(paths.end(), more.begin(), more.end());
  return paths;
}

void Book(Scene& s) { s.Write("book.txt", Prose(100000)); }
void OldOutput(Scene& s) { s.Write("out/book.sqz", {'o', 'l', 'd'}); }
void BookAndOld(Scene& s) {
  Book(s);
  OldOutput(s);
}

const std::string kPackerFailedLoad = "ERROR: Failed to load file\n";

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

void Write(Scene& s, const std::string& name, std::string_view text) {
  s.Write(name, Bytes(text.begin(), text.end()));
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

void SkipWithoutProc(Scene&) {
  struct stat st {};
  if (::stat("/proc/version", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";
}

std::vector<FaultCase> FormatterCases() {
  const auto out = std::string("out/book.sqz");
  return {
      // The input.
      {.name = "missing_input",
       .program = Program::kFormatter,
       .args = Args({"missing.txt", out}, kFormat),
       .setup = OldOutput,
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file missing.txt"),
       .output = out,
       .writes_output = false},
      {.name = "input_is_a_folder",
       .program = Program::kFormatter,
       .args = Args({"shelf", out}, kFormat),
       .setup = [](Scene& s) { OldOutput(s); fs::create_directory(s.work() / "shelf"); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file shelf"),
       .output = out,
       .writes_output = false},
      {.name = "input_is_a_fifo",
       .program = Program::kFormatter,
       .args = Args({"pipe", out}, kFormat),
       .setup = [](Scene& s) { OldOutput(s); ASSERT_EQ(::mkfifo((s.work() / "pipe").c_str(), 0600), 0); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file pipe"),
       .output = out,
       .writes_output = false},
      {.name = "input_unreadable",
       .program = Program::kFormatter,
       .args = Args({"locked.txt", out}, kFormat),
       .setup = [](Scene& s) {
         OldOutput(s);
         s.Write("locked.txt", Prose(100));
         fs::permissions(s.work() / "locked.txt", fs::perms::none);
       },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file locked.txt"),
       .output = out,
       .writes_output = false,
       .needs_permissions = true},
      // The output.
      {.name = "output_folder_missing",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "nowhere/book.sqz"}, kFormat),
       .setup = Book,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file nowhere/book.sqz"),
       .output = "nowhere/book.sqz",
       .writes_output = false},
      {.name = "output_folder_unwritable",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         BookAndOld(s);
         fs::permissions(s.work() / "out", fs::perms::owner_read | fs::perms::owner_exec);
       },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/book.sqz"),
       .output = out,
       .writes_output = false,
       .needs_permissions = true},
      {.name = "output_names_a_folder",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out"}, kFormat),
       .setup = BookAndOld,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out"),
       .output = "out",
       .writes_output = false},
      // A disk that fills up: while the container grows (noise packs to about
      // its own size, so the second chunk's append passes 100000 bytes), and
      // while a chunk file is written.
      {.name = "disk_full_while_appending",
       .program = Program::kFormatter,
       .args = Args({"noise.bin", out}, {}),
       .setup = [](Scene& s) { OldOutput(s); s.Write("noise.bin", Noise(3 * 45000)); },
       .exit_code = 1,
       .tail = Report("EWriteError", "Stream write error"),
       .output = out,
       .writes_output = false,
       .file_size_limit = 100000},
      {.name = "disk_full_while_writing_a_chunk",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = BookAndOld,
       .exit_code = 1,
       .tail = Report("EWriteError", "Stream write error"),
       .output = out,
       .writes_output = false,
       .file_size_limit = 20000},
      // The packer.
      {.name = "packer_missing",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn(nullptr); },
       .exit_code = 1,
       .tail = "2\r\n" + Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_not_executable",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn("exit 0", false); },
       .exit_code = 1,
       .tail = "2\r\n" + Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_crashes",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn("kill -SEGV $$"); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_writes_nothing",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandIn("exit 0"); },
       .exit_code = 1,
       .tail = Report("EFOpenError", "Cannot open file $lz$.1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_writes_a_truncated_file",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         BookAndOld(s);
         Bytes cut = Packed(Prose(100));
         cut.resize(10);
         s.StandInWriting(cut);
       },
       .exit_code = 1,
       .tail = Report("EPackError",
              "The packer's file $lz$.1 is damaged (packed file truncated: header needs 22 bytes, "
              "10 present)"),
       .output = out,
       .writes_output = false},
      {.name = "packer_writes_a_damaged_file",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         BookAndOld(s);
         Bytes bad = Packed(Prose(3000));
         bad[40] ^= 0x10;
         s.StandInWriting(bad);
       },
       .exit_code = 1,
       .tail = "",
       .output = out,
       .writes_output = false,
       .tail_of = [](Scene& s) {
         const packer::DecodeResult r = packer::DecodePacked(ReadBytes(s.bin() / "prepared.lz"));
         return Report("EPackError", "The packer's file $lz$.1 is damaged (" + r.error + ")");
       }},
      {.name = "packer_packs_other_text",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) { BookAndOld(s); s.StandInWriting(Packed(Prose(300, 9))); },
       .exit_code = 1,
       .tail = Report("EPackError", "The packer's file $lz$.1 does not hold chunk 1"),
       .output = out,
       .writes_output = false},
      {.name = "packer_hangs_and_the_run_is_stopped",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup = [](Scene& s) {
         BookAndOld(s);
         s.stop_marker = s.bin() / "started";
         const std::string body = "touch '" + s.stop_marker.string() + "'; exec sleep 600";
         s.StandIn(body.c_str());
       },
       .exit_code = 1,
       .tail = Report("EAbort", "Stopped by signal 15 (Terminated)"),
       .output = out,
       .writes_output = false},
      // A 300 MB input, of which joining leaves a few words: the whole run,
      // quickly.
      {.name = "input_of_300_mb",
       .program = Program::kFormatter,
       .args = Args({"huge.txt", out}, kFormat),
       .setup = [](Scene& s) {
         OldOutput(s);
         std::ofstream f(s.work() / "huge.txt", std::ios::binary);
         f << "First words";
         const std::string spaces(1 << 20, ' ');
         for (int i = 0; i < 300; ++i) f << spaces;
         f << "last words\r\n";
       },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true},
      // Names.
      {.name = "name_with_spaces",
       .program = Program::kFormatter,
       .args = Args({"my book.txt", "out/my book.sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("my book.txt", Prose(50000)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/my book.sqz",
       .writes_output = true},
      {.name = "name_with_quotes",
       .program = Program::kFormatter,
       .args = Args({"it's \"odd\".txt", "out/it's \"odd\".sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("it's \"odd\".txt", Prose(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/it's \"odd\".sqz",
       .writes_output = true},
      {.name = "name_with_leading_dash",
       .program = Program::kFormatter,
       .args = Args({"-book.txt", "-book.sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("-book.txt", Prose(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "-book.sqz",
       .writes_output = true},
      {.name = "name_in_cyrillic",
       .program = Program::kFormatter,
       .args = Args({"Война и мир.txt", "out/Война и мир.sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write("Война и мир.txt", Prose(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/Война и мир.sqz",
       .writes_output = true},
      {.name = "name_of_250_bytes",
       .program = Program::kFormatter,
       .args = Args({std::string(246, 'a') + ".txt", "out/" + std::string(246, 'b') + ".sqz"}, kFormat),
       .setup = [](Scene& s) { s.Write(std::string(246, 'a') + ".txt", Prose(500)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/" + std::string(246, 'b') + ".sqz",
       .writes_output = true},
  };
}

// A book of five chunks after the window's passes, so that three packers run
// at once with PAGINOR_JOBS=3 and more wait.
void LongBook(Scene& s) {
  s.Write("book.txt", Prose(200000, 3));
  OldOutput(s);
}

std::string RealPackerThen(const std::string& what) {
  return "'" + kBin + "/cmdSquozen' \"$@\"; " + what;
}

// Faults of the packer's surroundings and of stopping: a packer that fails
// after writing a good file, packed files that are not regular files, "/dbg"
// chunk names that are links, and stop signals while packers run in parallel.
std::vector<FaultCase> PackerSurroundingCases() {
  const auto out = std::string("out/book.sqz");
  const std::string not_regular = Report("EPackError", "The packer's file $lz$.1 is damaged (not a regular file)");
  return {
      {"packer_writes_a_good_file_and_exits_1", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.StandIn(RealPackerThen("exit 1").c_str()); }, 1,
       Report("EFOpenError", "Cannot open file $lz$.1"), out, false, false, RLIM_INFINITY, {}, "4"},
      {"packer_writes_a_good_file_and_dies_of_sigsegv", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.StandIn(RealPackerThen("kill -SEGV $$").c_str()); }, 1,
       Report("EFOpenError", "Cannot open file $lz$.1"), out, false, false, RLIM_INFINITY, {}, "4"},
      {"packer_fails_in_the_middle_chunk_with_4_jobs", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         LongBook(s);
         s.StandIn(("[ \"${2##*.}\" = 3 ] && exit 1\n" + RealPackerThen("")).c_str());
       },
       1, Report("EFOpenError", "Cannot open file $lz$.3"), out, false, false, RLIM_INFINITY, {}, "4"},
      {"packer_leaves_a_fifo", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { BookAndOld(s); s.StandIn("mkfifo \"$4\""); }, 1, not_regular, out, false},
      {"packer_leaves_a_link", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) {
         BookAndOld(s);
         s.StandIn(RealPackerThen("mv \"$4\" \"$4.real\"; ln -s \"$4.real\" \"$4\"").c_str());
       },
       1, not_regular, out, false},
      {"dbg_chunk_names_that_are_links", Program::kFormatter,
       Args({"book.txt", out}, {"/p", "0", "/r", "2", "/l", "25", "/dbg"}),
       [](Scene& s) {
         BookAndOld(s);
         s.Write("victim.txt", {'v', 'i', 'c', 't', 'i', 'm'});
         fs::create_symlink("victim.txt", s.work() / "$txt$.1");
         fs::create_symlink("victim.txt", s.work() / "$lz$.2");
       },
       0, "File saved!\n", out, true, false, RLIM_INFINITY, {}, "3", {}, false, {"$txt$.", "$lz$."},
       [](Scene& s) {
         for (const char* name : {"$txt$.1", "$lz$.2", "$txt$.3", "$lz$.3"}) {
           EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.work() / name))) << name;
         }
       }},
      // Stop signals while three packers run at once, each blocked on a FIFO.
      {"stop_while_packers_run_in_parallel", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.BlockingStandIns(false); }, 1,
       Report("EAbort", "Stopped by signal 2 (Interrupt)"), out, false, false, RLIM_INFINITY, {}, "3",
       [](Scene& s, pid_t pid) {
         s.AwaitPackers(3);
         ::kill(pid, SIGINT);
       }},
      // A second stop signal before the first one's cleanup: the run is held
      // stopped while a SIGTERM and a SIGINT are sent, so that both are there
      // when it goes on. It ends at once, by the second signal, and still
      // leaves nothing behind.
      {"second_stop_signal_ends_the_run_at_once", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.BlockingStandIns(false); }, 128 + SIGINT, "", out, false, false,
       RLIM_INFINITY, {}, "3",
       [](Scene& s, pid_t pid) {
         s.AwaitPackers(3);
         ::kill(pid, SIGSTOP);
         siginfo_t info{};
         ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT), 0);
         ::kill(pid, SIGTERM);
         ::kill(pid, SIGINT);
         ::kill(pid, SIGCONT);
       }},
      {"ignored_sigint_stays_ignored", Program::kFormatter, Args({"book.txt", out}, kFormat),
       [](Scene& s) { LongBook(s); s.BlockingStandIns(true); }, 0, "File saved!\n", out, true, false,
       RLIM_INFINITY, {}, "3",
       [](Scene& s, pid_t pid) {
         s.AwaitPackers(1);
         ::kill(pid, SIGINT);  // dropped at once: ignored
         s.ReleaseFirstPacker();
       },
       true},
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

std::vector<FaultCase> PackerCases() {
  const std::string dst = "out/ten.lz";
  return {
      {.name = "packer_missing_source",
       .program = Program::kPacker,
       .args = PackArgs("missing.txt", dst),
       .setup = Example,
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false},
      {.name = "packer_source_is_a_folder",
       .program = Program::kPacker,
       .args = PackArgs("shelf", dst),
       .setup = [](Scene& s) { Example(s); fs::create_directory(s.work() / "shelf"); },
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false},
      {.name = "packer_source_is_a_fifo",
       .program = Program::kPacker,
       .args = PackArgs("pipe", dst),
       .setup = [](Scene& s) { Example(s); ASSERT_EQ(::mkfifo((s.work() / "pipe").c_str(), 0600), 0); },
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false},
      {.name = "packer_source_unreadable",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = [](Scene& s) { Example(s); fs::permissions(s.work() / "ten.txt", fs::perms::none); },
       .exit_code = 255,
       .tail = kPackerFailedLoad,
       .output = dst,
       .writes_output = false,
       .needs_permissions = true},
      {.name = "packer_destination_folder_missing",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", "nowhere/ten.lz"),
       .setup = Example,
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = "nowhere/ten.lz",
       .writes_output = false},
      {.name = "packer_destination_folder_unwritable",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = [](Scene& s) {
         Example(s);
         fs::permissions(s.work() / "out", fs::perms::owner_read | fs::perms::owner_exec);
       },
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = dst,
       .writes_output = false,
       .needs_permissions = true},
      {.name = "packer_destination_is_a_folder",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", "out"),
       .setup = Example,
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = "out",
       .writes_output = false},
      {.name = "packer_disk_full",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = Example,
       .exit_code = 255,
       .tail = kSaveFailed,
       .output = dst,
       .writes_output = false,
       .file_size_limit = 25},
      {.name = "packer_replaces_its_destination",
       .program = Program::kPacker,
       .args = PackArgs("ten.txt", dst),
       .setup = Example,
       .exit_code = 0,
       .tail = "Compressed size[7 bytes]\nFile saved!\n",
       .output = dst,
       .writes_output = true},
      {.name = "packer_names_with_spaces_and_cyrillic",
       .program = Program::kPacker,
       .args = PackArgs("-книга 1.txt", "out/\"книга\" 1.lz"),
       .setup = [](Scene& s) { s.Write("-книга 1.txt", Prose(2000)); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = "out/\"книга\" 1.lz",
       .writes_output = true},
  };
}

// Hostile outputs, names, limits, line ends and sizes.
std::vector<FaultCase> HostileFormatterCases() {
  const auto out = std::string("out/book.sqz");
  const auto text_too_big = Report(
      "ERangeError",
      "The formatted text would take up to 4294967294 bytes, more than the 2147483647 a "
      "container can hold");
  return {
      // What is no regular file is never replaced: a device, a link to one,
      // a FIFO, a socket.
      {.name = "output_is_a_device",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/null"}, kFormat),
       .setup = [](Scene& s) { Book(s); MakeDevice(s.work() / "out/null"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/null"),
       .output = "out/null",
       .writes_output = false},
      {.name = "output_links_to_dev_null",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/null"}, kFormat),
       .setup = [](Scene& s) { Book(s); LinkToDevNull(s.work() / "out/null"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/null"),
       .output = "out/null",
       .writes_output = false},
      {.name = "output_is_a_fifo",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/pipe"}, kFormat),
       .setup = [](Scene& s) { Book(s); MakeFifo(s.work() / "out/pipe"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/pipe"),
       .output = "out/pipe",
       .writes_output = false},
      {.name = "output_is_a_socket",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/sock"}, kFormat),
       .setup = [](Scene& s) { Book(s); MakeSocket(s.work() / "out/sock"); },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/sock"),
       .output = "out/sock",
       .writes_output = false},
      // The output is the input, by its own name, by another, through a hard
      // or a symbolic link: refused before anything is read or written.
      {.name = "output_is_the_input",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "book.txt"}, kFormat),
       .setup = Book,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file book.txt: it is the input file"),
       .output = "book.txt",
       .writes_output = false},
      {.name = "output_is_the_input_by_another_name",
       .program = Program::kFormatter,
       .args = Args({"book.txt", "out/../book.txt"}, kFormat),
       .setup = Book,
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/../book.txt: it is the input file"),
       .output = "book.txt",
       .writes_output = false},
      {.name = "output_is_a_hard_link_to_the_input",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup =
           [](Scene& s) {
             Book(s);
             fs::create_hard_link(s.work() / "book.txt", s.work() / "out/book.sqz");
           },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/book.sqz: it is the input file"),
       .output = out,
       .writes_output = false},
      {.name = "output_is_a_symbolic_link_to_the_input",
       .program = Program::kFormatter,
       .args = Args({"book.txt", out}, kFormat),
       .setup =
           [](Scene& s) {
             Book(s);
             fs::create_symlink("../book.txt", s.work() / "out/book.sqz");
           },
       .exit_code = 1,
       .tail = Report("EFCreateError", "Cannot create file out/book.sqz: it is the input file"),
       .output = out,
       .writes_output = false},
      // "ulimit -f 100" in a shell: the limit's signal does not kill the run.
      {.name = "file_size_limit_of_100_blocks",
       .program = Program::kFormatter,
       .args = Args({"big.txt", out}, kFormat),
       .setup = [](Scene& s) { OldOutput(s); s.Write("big.txt", Prose(600000)); },
       .exit_code = 1,
       .tail = Report("EWriteError", "Stream write error"),
       .output = out,
       .writes_output = false,
       .file_size_limit = 100 * 1024},
      {.name = "output_name_of_4090_bytes",
       .program = Program::kFormatter,
       .args = Args({"book.txt", LongName("book.sqz", 4090)}, kFormat),
       .setup = BookAndOld,
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true},
      // Line ends: the last line shows none, and LF and lone CR end lines as
      // CR LF does.
      {.name = "last_line_shows_no_line_end",
       .program = Program::kFormatter,
       .args = Args({"two.txt", out}, {"/l", "10"}),
       .setup = [](Scene& s) { Write(s, "two.txt", "hello\r\nworld\r\n"); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify = HoldsText("hello     world     ")},
      {.name = "lf_line_ends_keep_their_lines",
       .program = Program::kFormatter,
       .args = Args({"lf.txt", out}, {"/p", "2", "/l", "12"}),
       .setup = [](Scene& s) { Write(s, "lf.txt", "Rain fell\nall night.\n  It stopped.\n"); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify = HoldsText("Rain    fell" "all night.  " "It stopped. ")},
      {.name = "lf_line_ends_without_joining",
       .program = Program::kFormatter,
       .args = Args({"lf.txt", out}, {"/l", "6"}),
       .setup = [](Scene& s) { Write(s, "lf.txt", "one\ntwo\rthree\n"); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify = HoldsText("one   two   three ")},
      // Sizes: a run whose lines or container could pass the 2147483647
      // bytes of the container's offsets is refused before they are made,
      // with the figure; a wide run within them is not.
      {.name = "line_width_of_2147483647",
       .program = Program::kFormatter,
       .args = Args({"h13.txt", out}, {"/l", "2147483647"}),
       .setup = [](Scene& s) { OldOutput(s); Write(s, "h13.txt", "hello world\r\n"); },
       .exit_code = 1,
       .tail = text_too_big,
       .output = out,
       .writes_output = false},
      {.name = "line_width_of_2147483647_joined",
       .program = Program::kFormatter,
       .args = Args({"h13.txt", out}, {"/p", "0", "/l", "2147483647"}),
       .setup = [](Scene& s) { OldOutput(s); Write(s, "h13.txt", "hello world\r\n"); },
       .exit_code = 1,
       .tail = text_too_big,
       .output = out,
       .writes_output = false},
      {.name = "one_line_of_2147483647_bytes",
       .program = Program::kFormatter,
       .args = Args({"n13.txt", out}, {"/l", "2147483647"}),
       .setup = [](Scene& s) { OldOutput(s); Write(s, "n13.txt", "Hello, world!"); },
       .exit_code = 1,
       .tail = Report("ERangeError",
                      "The container would take up to 2417207600 bytes, more than the 2147483647 "
                      "it can hold"),
       .output = out,
       .writes_output = false},
      {.name = "short_lines_at_width_25000",
       .program = Program::kFormatter,
       .args = Args({"short.txt", out}, {"/l", "25000"}),
       .setup =
           [](Scene& s) {
             OldOutput(s);
             std::string text;
             for (int i = 0; i < 100000; ++i) text += "a\r\n";
             Write(s, "short.txt", text);
           },
       .exit_code = 1,
       .tail = Report("ERangeError",
                      "The formatted text would take up to 2500325000 bytes, more than the "
                      "2147483647 a container can hold"),
       .output = out,
       .writes_output = false},
      {.name = "short_lines_at_width_25000_that_fit",
       .program = Program::kFormatter,
       .args = Args({"short.txt", out}, {"/l", "25000"}),
       .setup =
           [](Scene& s) {
             std::string text;
             for (int i = 0; i < 400; ++i) text += "ab\n";
             Write(s, "short.txt", text);
           },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true},
      // A file whose size reads 0 but that holds bytes: read to its end.
      {.name = "input_whose_size_reads_0",
       .program = Program::kFormatter,
       .args = Args({"/proc/version", out}, {}),
       .setup = [](Scene& s) { OldOutput(s); SkipWithoutProc(s); },
       .exit_code = 0,
       .tail = "File saved!\n",
       .output = out,
       .writes_output = true,
       .verify =
           [](Scene& s) {
             const Bytes expected = ReadBytes("/proc/version");
             EXPECT_FALSE(expected.empty());
             HoldsText(std::string(expected.begin(), expected.end()))(s);
           }},
  };
}

const std::string kSameFile = "ERROR: Failed to save file: the destination is the source file\n";

std::vector<FaultCase> HostilePackerCases() {
  const std::string dst = "out/ten.lz";
  const auto row = [](const char* name, std::vector<std::string> args,
                      std::function<void(Scene&)> setup, int exit_code, std::string tail,
                      std::string output, bool writes_output) {
    return FaultCase{.name = name,
                     .program = Program::kPacker,
                     .args = std::move(args),
                     .setup = std::move(setup),
                     .exit_code = exit_code,
                     .tail = std::move(tail),
                     .output = std::move(output),
                     .writes_output = writes_output};
  };
  std::vector<FaultCase> cases = {
      row("packer_destination_is_a_device", PackArgs("ten.txt", "out/null"),
          [](Scene& s) { Example(s); MakeDevice(s.work() / "out/null"); }, 255, kSaveFailed,
          "out/null", false),
      row("packer_destination_links_to_dev_null", PackArgs("ten.txt", "out/null"),
          [](Scene& s) { Example(s); LinkToDevNull(s.work() / "out/null"); }, 255, kSaveFailed,
          "out/null", false),
      row("packer_destination_is_a_fifo", PackArgs("ten.txt", "out/pipe"),
          [](Scene& s) { Example(s); MakeFifo(s.work() / "out/pipe"); }, 255, kSaveFailed,
          "out/pipe", false),
      row("packer_destination_is_a_socket", PackArgs("ten.txt", "out/sock"),
          [](Scene& s) { Example(s); MakeSocket(s.work() / "out/sock"); }, 255, kSaveFailed,
          "out/sock", false),
      row("packer_destination_is_the_source", PackArgs("ten.txt", "ten.txt"), Example, 255,
          kSameFile, "ten.txt", false),
      row("packer_destination_is_the_source_by_another_name",
          PackArgs("ten.txt", "./out/../ten.txt"), Example, 255, kSameFile, "ten.txt", false),
      row("packer_destination_is_a_hard_link_to_the_source", PackArgs("ten.txt", "out/hard.lz"),
          [](Scene& s) {
            Example(s);
            fs::create_hard_link(s.work() / "ten.txt", s.work() / "out/hard.lz");
          },
          255, kSameFile, "out/hard.lz", false),
      row("packer_destination_is_a_symbolic_link_to_the_source",
          PackArgs("ten.txt", "out/soft.lz"),
          [](Scene& s) {
            Example(s);
            fs::create_symlink("../ten.txt", s.work() / "out/soft.lz");
          },
          255, kSameFile, "out/soft.lz", false),
      row("packer_destination_name_of_4090_bytes", PackArgs("ten.txt", LongName("ten.lz", 4090)),
          Example, 0, "Compressed size[7 bytes]\nFile saved!\n", dst, true),
      row("packer_source_whose_size_reads_0", PackArgs("/proc/version", dst),
          [](Scene& s) { Example(s); SkipWithoutProc(s); }, 0, "File saved!\n", dst, true),
  };
  FaultCase limit = row("packer_file_size_limit_of_100_blocks", PackArgs("noise.bin", dst),
                        [](Scene& s) { Example(s); s.Write("noise.bin", Noise(150000)); }, 255,
                        "Failed to save file", dst, false);
  limit.file_size_limit = 100 * 1024;
  cases.push_back(std::move(limit));
  return cases;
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

// A container file of 600 MB (sparse, so it costs no disk) whose chunk count
// (2^27) asks for an offset table of 512 MB: it cannot be read under a limit
// of 256 MB, whole or table first. And a good one beside it.
void BigAndGoodContainers(Scene& s) {
  SkipUnderSanitizers();
  if (testing::Test::IsSkipped()) return;
  Write(s, "book.txt", "hello");
  const RunResult made = RunProgram({kBin + "/Paginor", "book.txt", "good.sqz"},
                                    {s.work(), s.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
  ASSERT_EQ(made.exit_code, 0) << made.output;
  s.Write("huge.sqz", {0, 0, 0, 8});  // 2^27, little-endian
  fs::resize_file(s.work() / "huge.sqz", std::uintmax_t{600} << 20);
}

constexpr rlim_t kViewerMemory = rlim_t{256} << 20;
// What the viewer says of huge.sqz: 2^27 chunks cannot fit in 600 MiB.
constexpr const char* kForgedCount =
    "chunk count 134217728 needs at least 3489660932 bytes (an offset and a 22-byte packed-file "
    "header for each chunk), but the file is 629145600 bytes long";

std::vector<FaultCase> ViewerCases() {
  return {
      // A forged count is refused before anything is allocated for it: in
      // a quarter of a gigabyte, the file beside it is still checked.
      {.name = "check_refuses_a_forged_count_in_little_memory",
       .program = Program::kViewer,
       .args = {"check", "huge.sqz", "good.sqz"},
       .setup = BigAndGoodContainers,
       .exit_code = 1,
       .tail = "huge.sqz: " + std::string(kForgedCount) + "\ngood.sqz: OK, 1 chunks, 5 bytes of text\n",
       .output = "",
       .writes_output = false,
       .memory_limit = kViewerMemory},
      {.name = "text_refuses_a_forged_count_in_little_memory",
       .program = Program::kViewer,
       .args = {"text", "huge.sqz"},
       .setup = BigAndGoodContainers,
       .exit_code = 1,
       .tail = "Pagiview: huge.sqz: " + std::string(kForgedCount) + "\n",
       .output = "",
       .writes_output = false,
       .memory_limit = kViewerMemory},
  };
}

std::vector<FaultCase> AllCases() {
  std::vector<FaultCase> all = FormatterCases();
  for (FaultCase& c : PackerCases()) all.push_back(std::move(c));
  for (FaultCase& c : PackerSurroundingCases()) all.push_back(std::move(c));
  for (FaultCase& c : HostileFormatterCases()) all.push_back(std::move(c));
  for (FaultCase& c : HostilePackerCases()) all.push_back(std::move(c));
  for (FaultCase& c : ViewerCases()) all.push_back(std::move(c));
  return all;
}

INSTANTIATE_TEST_SUITE_P(All, FaultTable, testing::ValuesIn(AllCases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
