// Stopping a run that has work to undo.
//
// While a StopGuard lives, SIGINT, SIGTERM and SIGHUP do not end the process
// at once: the first one is noted, every child registered as stoppable is
// killed (so that a packer that hangs cannot hold the run), a wake-up file
// descriptor turns readable (so that every wait of the run can end), and the
// caller sees Received() and unwinds, removing its temporary files on the way.
//
// A second stop signal, of any of the three kinds, ends the process at once
// with that signal, but not before the handler itself has killed and waited
// for the stoppable children and removed the paths set by SetStopCleanup:
// whatever the number of signals, nothing temporary stays. Outside a guard
// the signals keep their usual effect; a signal that whoever started us
// ignored (nohup, a background job of a script) stays ignored.
#pragma once

#include <string>

namespace platform {

class StopGuard {
 public:
  StopGuard();
  ~StopGuard();  // the previous dispositions come back
  StopGuard(const StopGuard&) = delete;
  StopGuard& operator=(const StopGuard&) = delete;

  // The first stop signal received while a guard lived, 0 if none.
  [[nodiscard]] static int Received();
};

// Writes to a console that has gone away (a closed pipe) fail instead of
// ending the process, so that a run is not lost with its output. Children
// started afterwards inherit it.
void IgnoreBrokenPipe();

// A write past the file size limit (ulimit -f) fails with EFBIG instead of
// killing the process, so that the run reports it and removes what it wrote,
// as on a full disk. Children started afterwards inherit it.
void IgnoreFileSizeSignal();

// The system's name of a signal ("Terminated", "Interrupt", ...).
[[nodiscard]] std::string SignalName(int signal);

// The child that a stop signal must kill with it, or -1 for none; a child set
// after a stop signal came is killed at once. Used by ChildProcess::Wait.
void SetStoppableChild(int pid);

// Children that a stop signal must kill, any number of them at once (up to
// kMaxStoppableChildren), from any thread. AddStoppableChild returns a slot
// for RemoveStoppableChild, or -1 when all are taken; a child added after a
// stop signal came is killed at once. A negative number -pid names the
// process group that the child pid leads (all of it is killed). A child must
// be removed before it is reaped, so that its pid cannot pass to another
// process meanwhile.
inline constexpr int kMaxStoppableChildren = 512;
[[nodiscard]] int AddStoppableChild(int pid);
void RemoveStoppableChild(int slot);

// A file descriptor that turns readable (and stays so) when a stop signal
// arrives while a guard lives; -1 without a guard. Never read it.
[[nodiscard]] int StopWakeFd();

// What a second stop signal removes before it ends the process: a file and a
// folder with the files in it (one level), either may be empty. Cleared by
// ClearStopCleanup and by the guard's end. Paths longer than the system's
// path limit are not taken (false).
[[nodiscard]] bool SetStopCleanup(const std::string& file, const std::string& folder);
void ClearStopCleanup();

// Keeps the stop signals from the calling thread (a worker thread), so that
// the thread that set the guard handles them.
void BlockStopSignalsInThisThread();

}  // namespace platform
