// Running a child program to its end with its standard output collected, so
// that several can run at once and their messages still reach the console in
// an order of the caller's choosing; and how many may run at once.
//
// The wait for the child ends early, killing it, when a stop signal arrives
// (platform/stop_signal.h) or when the caller's Canceller fires. Blocking
// happens only in poll(), which watches the child (a pidfd), its output
// pipe, the stop signal's wake-up descriptor and the canceller together: a
// child that exits while something it started still holds the pipe open
// does not hold the wait.
#pragma once

#include <span>
#include <string>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace platform {

// Ends the waits of RunChild calls that watch it, from any thread, for good.
class Canceller {
 public:
  Canceller();
  ~Canceller();
  Canceller(const Canceller&) = delete;
  Canceller& operator=(const Canceller&) = delete;
  void Cancel();
  [[nodiscard]] int fd() const { return read_.get(); }

 private:
  UniqueFd read_;
  UniqueFd write_;
};

struct ChildRun {
  int start_error = 0;     // errno of a failed start (2 for a missing file); 0 when it ran
  ExitStatus status;       // how it ended, when it ran
  std::string output;      // everything it wrote to its standard output
  bool killed_by_us = false;  // ended by a stop signal or by the canceller
};

// Starts the program file at `path` with `argv` (argv[0] included; an empty
// `path` fails as a missing file), its standard output a pipe of its own,
// its standard input and error the caller's, the stop signals at their
// default dispositions unless ignored, no signal blocked; and waits for it.
// A start that fails (EAGAIN when the user may run no more processes, ENOENT
// for a missing file) comes back at once with `start_error` set and nothing
// else done. Safe to call from several threads at once.
[[nodiscard]] ChildRun RunChild(const std::string& path, std::span<const std::string> argv,
                                const Canceller* canceller = nullptr);

// The number of processors this process may run on (its affinity mask), at
// least 1.
[[nodiscard]] int UsableProcessors();

}  // namespace platform
