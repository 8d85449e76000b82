// The fault table's cases and the one test they all run through: the built
// programs run against missing, odd and broken files and folders, a disk that
// fills up, stand-in packers that fail in every way, a 300 MB input and
// awkward file names. Each case checks the exact end of what the run printed
// and its exit code, that nothing in the scene changed but the run's own
// output (no temporary file is left in the current folder, beside the output
// or in the run's TMPDIR), and, when an output was written, that it is good:
// Pagiview check for a container, the decoder for a packed file.
//
// Each program's cases live in a file of their own (formatter_faults_test.cpp,
// formatter_packers_faults_test.cpp, packer_faults_test.cpp,
// viewer_faults_test.cpp) and are instantiated there on FaultTable; the test
// itself is in fault_table.cpp. What is here is shared by them.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fault_support.h"
#include "support/container.h"
#include "support/prose.h"
#include "support/scratch.h"

namespace faults {

using pagi_test::MakeText;
using pagi_test::PackText;

inline const std::string kBin = PAGI_BIN_DIR;

// What every failed formatter run ends with.
inline std::string Report(const std::string& kind, const std::string& message) {
  return "Exception " + kind + " in module Paginor at 00401000.\n" + message + ".\r\n";
}

// Bytes that pack badly, so that packed files are about as big as their chunks.
inline Bytes Noise(std::size_t size) {
  Bytes b(size);
  std::uint32_t state = 7;
  for (auto& x : b) {
    state = state * 1664525u + 1013904223u;
    x = static_cast<std::uint8_t>(state >> 24);
  }
  return b;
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
inline void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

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
  // Notes when work/`name` is opened, so that a case can signal the run
  // once it has opened its input (AwaitOpening).
  void WatchOpening(const std::string& name) {
    watch_fd_ = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch_fd_, 0);
    ASSERT_GE(::inotify_add_watch(watch_fd_, (work() / name).c_str(), IN_OPEN), 0);
  }
  void AwaitOpening() {
    pollfd p{watch_fd_, POLLIN, 0};
    // Only a guard against a run that never gets there.
    ASSERT_GT(::poll(&p, 1, 60000), 0) << "the file was not opened";
    alignas(inotify_event) char event[sizeof(inotify_event) + NAME_MAX + 1];
    ASSERT_GT(::read(watch_fd_, event, sizeof event), 0);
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
    if (watch_fd_ >= 0) ::close(watch_fd_);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  std::vector<int> packer_pids;

 private:
  fs::path root_;
  std::string formatter_ = kBin + "/Paginor";
  std::string stand_in_body_;
  int ready_fd_ = -1;
  int watch_fd_ = -1;
};

class FaultTable : public testing::TestWithParam<FaultCase> {
 protected:
  // Gives back every right taken away when it goes, so that all is removed.
  pagi_test::ScratchFolder scratch_{"faults"};
  fs::path root_ = scratch_.path();
};

inline const std::vector<std::string> kFormat = {"/p", "0", "/r", "2", "/l", "25"};

inline std::vector<std::string> Args(std::vector<std::string> paths, const std::vector<std::string>& more) {
  paths.insert(paths.end(), more.begin(), more.end());
  return paths;
}

inline void Book(Scene& s) { s.Write("book.txt", MakeText(100000)); }
inline void OldOutput(Scene& s) { s.Write("out/book.sqz", {'o', 'l', 'd'}); }
inline void BookAndOld(Scene& s) {
  Book(s);
  OldOutput(s);
}

// Things at an output path that are no regular file, and must stay as they are.
inline void MakeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }
inline void MakeSocket(const fs::path& path) {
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
inline void MakeDevice(const fs::path& path) {
  if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device nodes can be made here";
  }
}
inline void LinkToDevNull(const fs::path& path) { fs::create_symlink("/dev/null", path); }

// A name of `total` bytes for out/`base`, long through "./" steps and so one
// the system takes (each part short, the whole within PATH_MAX).
inline std::string LongName(const std::string& base, std::size_t total) {
  std::string name = "out/";
  std::size_t rest = total - name.size() - base.size();
  if (rest % 2 == 1) {
    name += "../out/";
    rest -= 7;
  }
  for (; rest > 0; rest -= 2) name += "./";
  return name + base;
}

inline void Write(Scene& s, const std::string& name, std::string_view text) {
  s.Write(name, Bytes(text.begin(), text.end()));
}

// Checks that the container at out/book.sqz holds `text`, in UTF-8 as
// Pagiview text shows a container in 866 (ASCII as it is).
inline std::function<void(Scene&)> HoldsText(std::string text) {
  return [text](Scene& s) {
    const RunResult shown = RunProgram({kBin + "/Pagiview", "text", "out/book.sqz"},
                                       {s.work(), s.tmp(), RLIM_INFINITY, {}, std::chrono::seconds(60)});
    EXPECT_EQ(shown.exit_code, 0);
    EXPECT_EQ(shown.output, text);
  };
}

inline void SkipWithoutProc(Scene&) {
  struct stat st {};
  if (::stat("/proc/version", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc here";
}

}  // namespace faults
