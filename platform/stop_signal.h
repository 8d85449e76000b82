// Stopping a run that has work to undo.
//
// While a StopGuard lives, SIGINT, SIGTERM and SIGHUP do not end the process
// at once: the first one is noted, the child that ChildProcess::Wait waits for
// is killed (so that a packer that hangs cannot hold the run), and the caller
// sees Received() and unwinds, removing its temporary files on the way. A
// second signal of the same kind ends the process as usual. Outside a guard
// the signals keep their usual effect.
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

}  // namespace platform
