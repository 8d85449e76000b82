#include "platform/stop_signal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>

#include "platform/unique_fd.h"

namespace platform {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Process-wide by nature: a signal handler can reach nothing else. Every
// variable the handler reads is a lock-free atomic or a buffer that is only
// read while `g_cleanup_armed` says it is complete. The wake-up pipe's ends
// are therefore raw descriptors in atomics, not UniqueFd owners: the handler
// writes to one, and an owner object is no lock-free atomic. The first guard
// opens them; the last takes them out of the atomics into UniqueFd owners,
// which close them, so the handler never sees a closed descriptor.
std::atomic<int> g_received{0};
std::atomic<int> g_single_child{-1};
std::array<std::atomic<int>, kMaxStoppableChildren> g_children{};
std::atomic<int> g_wake_read{-1};
std::atomic<int> g_wake_write{-1};
std::atomic<bool> g_cleanup_armed{false};
char g_cleanup_file[PATH_MAX];
char g_cleanup_folder[PATH_MAX];
std::array<struct sigaction, kStopSignals.size()> g_previous{};
std::array<bool, kStopSignals.size()> g_caught{};
int g_guards = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

// A negative number is a process group, led by the child of that pid.
void KillChild(int pid) {
  if (pid != 0 && pid != -1) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void KillChildren() {
  KillChild(g_single_child.load());
  for (const std::atomic<int>& slot : g_children) KillChild(slot.load());
}

// Waits until every stoppable child has ended, without reaping it (its owner
// does that). A child reaped meanwhile gives ECHILD, which is as good.
void WaitForChildren() {
  const auto wait_for = [](int pid) {
    if (pid < -1) pid = -pid;
    if (pid <= 0) return;
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  };
  wait_for(g_single_child.load());
  for (const std::atomic<int>& slot : g_children) wait_for(slot.load());
}

// Removes every entry of `folder` (files, and folders that are empty) and
// then the folder, with async-signal-safe calls only: the entries are read
// with getdents64 into a buffer on the stack. The folder's descriptor is a
// raw int closed by hand: this runs inside the signal handler, where only
// the plain system calls are sure to be safe.
void RemoveFlatFolder(const char* folder) {
  const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dir >= 0) {
    alignas(8) char buffer[4096];
    for (int pass = 0; pass < 2; ++pass) {
      ::lseek(dir, 0, SEEK_SET);
      while (true) {
        const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
          struct Entry {
            ino64_t ino;
            off64_t off;
            unsigned short reclen;
            unsigned char type;
            char name[1];
          };
          const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
          const char* name = entry->name;
          const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
          if (!dots && ::unlinkat(dir, name, 0) != 0 && errno == EISDIR) {
            ::unlinkat(dir, name, AT_REMOVEDIR);
          }
          at += entry->reclen;
        }
      }
    }
    ::close(dir);
  }
  ::rmdir(folder);
}

void RunCleanup() {
  if (!g_cleanup_armed.load()) return;
  if (g_cleanup_file[0] != '\0') ::unlink(g_cleanup_file);
  if (g_cleanup_folder[0] != '\0') RemoveFlatFolder(g_cleanup_folder);
}

void OnStop(int signal) {
  const int saved_errno = errno;  // the interrupted code may be about to read it
  int expected = 0;
  if (!g_received.compare_exchange_strong(expected, signal)) {
    // Asked twice: end now, but leave nothing behind. The children go first,
    // so that none of them writes into the folder while it is removed.
    KillChildren();
    WaitForChildren();
    RunCleanup();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // pending until the handler returns; then the default ends us
    errno = saved_errno;
    return;
  }
  KillChildren();
  const int wake = g_wake_write.load();
  if (wake >= 0) {
    const char byte = 1;
    (void)!::write(wake, &byte, 1);
  }
  errno = saved_errno;
}

bool CopyPath(const std::string& path, char (&into)[PATH_MAX]) {
  if (path.size() >= sizeof into) return false;
  ::memcpy(into, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

StopGuard::StopGuard() {
  if (g_guards++ > 0) return;
  g_received = 0;
  int wake[2] = {-1, -1};
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_wake_read = wake[0];
    g_wake_write = wake[1];
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  // Only the signal being handled is held back meanwhile: a second one runs
  // its handler at once, inside the first, and ends the process.
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &g_previous[i]);
    g_caught[i] = g_previous[i].sa_handler != SIG_IGN;
    if (g_caught[i]) ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopGuard::~StopGuard() {
  if (--g_guards > 0) return;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    if (g_caught[i]) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
  }
  ClearStopCleanup();
  const UniqueFd read_end(g_wake_read.exchange(-1));
  const UniqueFd write_end(g_wake_write.exchange(-1));
}

int StopGuard::Received() { return g_received.load(); }

void SetStoppableChild(int pid) {
  g_single_child = pid;
  if (pid > 0 && g_received.load() != 0) KillChild(pid);
}

int AddStoppableChild(int pid) {
  if (pid == 0 || pid == -1) return -1;
  for (std::size_t i = 0; i < g_children.size(); ++i) {
    int expected = 0;
    if (g_children[i].compare_exchange_strong(expected, pid)) {
      // The handler sets g_received before it looks at the slots: either it
      // sees this child, or this sees the signal.
      if (g_received.load() != 0) KillChild(pid);
      return static_cast<int>(i);
    }
  }
  if (g_received.load() != 0) KillChild(pid);
  return -1;
}

void RemoveStoppableChild(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < g_children.size()) g_children[slot] = 0;
}

int StopWakeFd() { return g_wake_read.load(); }

bool SetStopCleanup(const std::string& file, const std::string& folder) {
  g_cleanup_armed = false;
  if (!CopyPath(file, g_cleanup_file) || !CopyPath(folder, g_cleanup_folder)) {
    g_cleanup_file[0] = '\0';
    g_cleanup_folder[0] = '\0';
    return false;
  }
  g_cleanup_armed = true;
  return true;
}

void ClearStopCleanup() { g_cleanup_armed = false; }

void BlockStopSignalsInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kStopSignals) sigaddset(&set, s);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string SignalName(int signal) { return ::strsignal(signal); }

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
