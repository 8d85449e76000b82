// How a run ends when a stop signal (SIGINT, SIGTERM, SIGHUP) has come while
// a platform::StopGuard lives: one failure, "Stopped by signal N (name)",
// whichever step notices it, so that packing and the lay-out passes report
// a stop alike.
#pragma once

#include <atomic>

#include "formatter/error.h"
#include "formatter/stop_check.h"

namespace formatter {

// The failure of a run stopped by `signal`.
[[nodiscard]] Error StopError(int signal);

// Throws StopError when a stop signal has come; the owners of what the run
// made remove it as the failure unwinds.
void ThrowIfStopped();

// The run's StopCheck for a pass: ends it when a stop signal has come, and,
// for a pass that works beside others (one range of many), when `others_failed`
// is set (the failure then thrown is never reported: the first one is).
class RunStopCheck final : public StopCheck {
 public:
  explicit RunStopCheck(const std::atomic<bool>* others_failed = nullptr)
      : others_failed_(others_failed) {}
  void StopIfWanted() override;

 private:
  const std::atomic<bool>* others_failed_;
};

}  // namespace formatter
