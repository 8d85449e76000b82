#include "platform/stop_signal.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/types.h>

#include <array>

namespace platform {
namespace {

constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Process-wide by nature: a signal handler can reach nothing else.
volatile sig_atomic_t g_received = 0;
volatile sig_atomic_t g_child = -1;
std::array<struct sigaction, kStopSignals.size()> g_previous{};
std::array<bool, kStopSignals.size()> g_caught{};
int g_guards = 0;

void OnStop(int signal) {
  const int saved_errno = errno;  // the interrupted code may be about to read it
  if (g_received == signal) {
    // Asked twice: end now, as without a guard.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = saved_errno;
    return;
  }
  if (g_received == 0) g_received = signal;
  if (g_child > 0) ::kill(static_cast<pid_t>(g_child), SIGKILL);
  errno = saved_errno;
}

}  // namespace

StopGuard::StopGuard() {
  if (g_guards++ > 0) return;
  g_received = 0;
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    // A signal that whoever started us chose to ignore (nohup, a background
    // job of a script) stays ignored.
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
}

int StopGuard::Received() { return g_received; }

void SetStoppableChild(int pid) {
  g_child = pid;
  if (pid > 0 && g_received != 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

std::string SignalName(int signal) { return ::strsignal(signal); }

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace platform
