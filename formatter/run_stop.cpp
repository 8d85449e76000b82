/*
 * Turns a stop signal's number into the run's abort error; a zero from Received means no signal,
 * and nothing is thrown.
 */
#include "formatter/run_stop.h"

#include <string>

#include "platform/stop_signal.h"

namespace formatter {

Error StopError(int signal) {
  return Error(ErrorKind::kAbort, "Stopped by signal " + std::to_string(signal) + " (" +
                             platform::SignalName(signal) + ")");
}

void ThrowIfStopped() {
  if (const int signal = platform::StopGuard::Received()) throw StopError(signal);
}

}  // namespace formatter
