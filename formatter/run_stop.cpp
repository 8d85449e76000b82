#include "formatter/run_stop.h"

#include <string>

#include "platform/stop_signal.h"

namespace formatter {

Error StopError(int signal) {
  return Error("EAbort", "Stopped by signal " + std::to_string(signal) + " (" +
                             platform::SignalName(signal) + ")");
}

void ThrowIfStopped() {
  if (const int signal = platform::StopGuard::Received()) throw StopError(signal);
}

void RunStopCheck::StopIfWanted() {
  ThrowIfStopped();
  if (others_failed_ != nullptr && others_failed_->load(std::memory_order_relaxed)) {
    throw Error("EAbort", "Cancelled");  // a later range's, never reported
  }
}

}  // namespace formatter
