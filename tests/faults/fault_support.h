// The fault table's scene: a fresh folder per case with the run's current
// folder (work/), its private TMPDIR (tmp/), a folder for stand-in packers
// (bin/) and a snapshot of everything in it, and a way to run the built
// programs there as an ordinary user would: no permission override, an
// optional file size limit (a disk that fills up), a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <linux/capability.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace faults {

namespace fs = std::filesystem;
using pagi_test::Bytes;

using pagi_test::ReadBytes;
using pagi_test::WriteBytes;
using pagi_test::WriteScript;
using pagi_test::WriteText;

// What a folder holds: every entry below it with its type and, for files,
// their bytes (big files by size and change time, which any write moves).
inline std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) continue;
    std::string what = "mode " + std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) {
      if (st.st_size <= (1 << 20)) {
        const Bytes b = ReadBytes(p);
        what += " " + std::string(b.begin(), b.end());
      } else {
        what += " size " + std::to_string(st.st_size) + " mtime " +
                std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
      }
    }
    // Lexically: fs::relative would follow a link and file it under its target.
    entries[p.lexically_relative(root).string()] = what;
  }
  return entries;
}

struct RunResult {
  int exit_code = -1;  // 128 + signal when killed
  std::string output;  // standard output and error, interleaved
};

struct RunOptions {
  fs::path cwd;
  fs::path tmpdir;
  rlim_t file_size_limit = RLIM_INFINITY;
  // Sent SIGTERM once this file exists (the stand-in packer makes it).
  fs::path stop_when_exists = {};
  std::chrono::seconds limit = std::chrono::seconds(60);
  // Called with the program's pid once it runs, to signal it at points that
  // the stand-in packers show (they block on FIFOs the test controls).
  std::function<void(pid_t)> while_running = {};
  bool ignore_sigint = false;  // started as by nohup or a script's background job
  std::vector<std::pair<std::string, std::string>> environment = {};
  rlim_t memory_limit = RLIM_INFINITY;  // RLIMIT_AS, as "ulimit -v" sets it
};

// Runs argv[0] (a path) with argv. The child loses the capabilities that let
// root read and write past file permissions, so that it meets them like any
// user; a file size limit acts as under "ulimit -f" in a shell (SIGXFSZ keeps
// its default action, which the programs must set aside themselves, so that
// a write past it fails with EFBIG, as on a disk that is full). PATH is cut down to the system folders,
// so that no other cmdSquozen is found.
inline RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::dup2(pipe_fds[1], 2);
    if (::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::setenv("TMPDIR", options.tmpdir.c_str(), 1);
    ::setenv("PATH", "/usr/bin:/bin", 1);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    if (options.ignore_sigint) ::signal(SIGINT, SIG_IGN);
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (options.file_size_limit != RLIM_INFINITY) {
      const rlimit limit{options.file_size_limit, options.file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.memory_limit != RLIM_INFINITY) {
      const rlimit limit{options.memory_limit, options.memory_limit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (options.while_running) options.while_running(pid);
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  bool stop_sent = false;
  while (true) {
    if (!stop_sent && !options.stop_when_exists.empty() && fs::exists(options.stop_when_exists)) {
      ::kill(pid, SIGTERM);
      stop_sent = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      result.output += "\n[killed: over the time limit]";
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char buffer[65536];
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Whether runs meet file permissions (not so for root that cannot drop its
// override): a child tries to read a file of mode 000.
inline bool PermissionsApply(const fs::path& scratch) {
  const fs::path probe = scratch / "probe";
  WriteText(probe, "x");
  fs::permissions(probe, fs::perms::none);
  const RunResult r = RunProgram({"/bin/cat", probe.string()}, {scratch, scratch, RLIM_INFINITY, {}, std::chrono::seconds(10)});
  fs::remove(probe);
  return r.exit_code != 0;
}

}  // namespace faults
