#include "platform/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/result.h"
#include "platform/stop_signal.h"

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t kReadBlock = 4096;

// Reads what the pipe holds now; false once it has ended (or failed).
bool Drain(int fd, std::string& into) {
  char buffer[kReadBlock];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// posix_spawn's settings for a packer: stdout to the pipe, the stop signals
// at their default (a handler of ours cannot survive exec anyway; one that
// was ignored stays ignored), an empty signal mask (a worker thread blocks
// the stop signals; its children must not inherit that).
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  explicit SpawnSettings(int out_fd) {
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // A group of its own, so that killing it kills whatever it started too.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// A child just started: its pid (which leads its own process group) and our
// end of its output pipe, non-blocking.
struct Spawned {
  pid_t pid = -1;
  UniqueFd output;
};

// The first step of RunChild: the pipe and the child. Fails with the system's
// error number (of pipe2 or of posix_spawn: ENOENT, EACCES, EAGAIN, ...), and
// then nothing is left open or running.
Result<Spawned> SpawnChild(const std::string& path, std::span<const std::string> argv) {
  if (path.empty()) return Fail(SystemError{ENOENT});
  int pipe_fds[2];
  // Close-on-exec, so that no other child started meanwhile (another thread)
  // holds this pipe open; the child's own copy is made by dup2.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Fail(SystemError{errno});
  UniqueFd out_read(pipe_fds[0]);
  UniqueFd out_write(pipe_fds[1]);
  // Only our end is non-blocking: the child's end stays as a console would be.
  ::fcntl(out_read.get(), F_SETFL, ::fcntl(out_read.get(), F_GETFL) | O_NONBLOCK);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc;
  {
    const SpawnSettings settings(out_write.get());
    rc = ::posix_spawn(&pid, path.c_str(), &settings.actions, &settings.attr, args.data(), environ);
  }
  // The child has its copy; ours would keep the pipe from ever ending.
  out_write = UniqueFd();
  if (rc != 0) return Fail(SystemError{rc});
  return Spawned{pid, std::move(out_read)};
}

// The second step: collects the child's output until it has ended (its pidfd
// turns readable) or, without a pidfd, until the pipe ends. A stop signal or
// the canceller kills the child's group, once; the wait then goes on to the
// end. Returns whether the pipe may still hold output.
bool WatchChild(pid_t pid, int output, const Canceller* canceller, ChildRun& run) {
  const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  bool pipe_open = true;
  bool kill_sent = false;
  while (true) {
    std::vector<pollfd> watch;
    if (pipe_open) watch.push_back({output, POLLIN, 0});
    const std::size_t child_at = watch.size();
    if (pidfd.valid()) watch.push_back({pidfd.get(), POLLIN, 0});
    const std::size_t stop_at = watch.size();
    if (!kill_sent) {
      if (const int wake = StopWakeFd(); wake >= 0) watch.push_back({wake, POLLIN, 0});
      if (canceller != nullptr && canceller->fd() >= 0) {
        watch.push_back({canceller->fd(), POLLIN, 0});
      }
    }
    if (watch.empty()) break;  // no pidfd and the pipe has ended: the reap waits
    if (::poll(watch.data(), watch.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (pipe_open && watch[0].revents != 0) pipe_open = Drain(output, run.output);
    if (pidfd.valid() && watch[child_at].revents != 0) {
      // Ended: what it wrote before is in the pipe now; nothing more waits.
      if (pipe_open) (void)Drain(output, run.output);
      break;
    }
    for (std::size_t i = stop_at; i < watch.size(); ++i) {
      if (watch[i].revents != 0 && !kill_sent) {
        ::kill(-pid, SIGKILL);
        kill_sent = true;
        run.killed_by_us = true;
      }
    }
    if (!pidfd.valid() && !pipe_open) break;
  }
  return pipe_open;
}

// The last step: waits for the end without reaping, so that the pid cannot
// pass to another process while a stop signal may still kill it; takes the
// child off the stop signal's list (`slot`), and only then reaps it.
ExitStatus ReapChild(pid_t pid, int slot) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  RemoveStoppableChild(slot);
  int raw = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid, &raw, 0);
  } while (reaped < 0 && errno == EINTR);
  ExitStatus status;
  if (reaped == pid) {
    if (WIFEXITED(raw)) {
      status.exited = true;
      status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
      status.signal = WTERMSIG(raw);
    }
  }
  return status;
}

}  // namespace

Canceller::Canceller() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_ = UniqueFd(fds[0]);
    write_ = UniqueFd(fds[1]);
  }
}

Canceller::~Canceller() = default;

void Canceller::Cancel() {
  const char byte = 1;
  if (write_.valid()) (void)!::write(write_.get(), &byte, 1);
}

ChildRun RunChild(const std::string& path, std::span<const std::string> argv,
                  const Canceller* canceller) {
  ChildRun run;
  Result<Spawned> child = SpawnChild(path, argv);
  if (!child) {
    run.start_error = child.error().number;
    return run;
  }
  const int slot = AddStoppableChild(-child->pid);
  const bool pipe_open = WatchChild(child->pid, child->output.get(), canceller, run);
  run.status = ReapChild(child->pid, slot);
  if (pipe_open) (void)Drain(child->output.get(), run.output);
  if (StopGuard::Received() != 0) run.killed_by_us = true;
  return run;
}

int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

}  // namespace platform
