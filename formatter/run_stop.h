// How a run ends when a stop signal (SIGINT, SIGTERM, SIGHUP) has come while
// a platform::StopGuard lives: one failure, "Stopped by signal N (name)",
// whichever step notices it, so that packing and the lay-out passes report
// a stop alike.
#pragma once

#include "formatter/error.h"
#include "formatter/stop_check.h"

namespace formatter {

// The failure of a run stopped by `signal`.
[[nodiscard]] Error StopError(int signal);

// Throws StopError when a stop signal has come; the owners of what the run
// made remove it as the failure unwinds.
void ThrowIfStopped();

// The run's StopCheck for a pass: ends it with StopError when a stop signal
// has come. Safe to ask from several threads at once (typeset_parallel.h
// adds, for each range, the end when another range has failed).
class RunStopCheck final : public StopCheck {
 public:
  void StopIfWanted() override { ThrowIfStopped(); }
};

}  // namespace formatter
