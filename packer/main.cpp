// cmdSquozen: packs one file into one packed file. See packer/squozen_run.h.
#include "packer/squozen_run.h"
#include "platform/console.h"
#include "platform/stop_signal.h"

int main(int argc, char** argv) {
  // A console that goes away (a closed pipe) must not cost the run its output.
  platform::IgnoreBrokenPipe();
  // Nor must a file size limit: a short write is reported and cleaned up.
  platform::IgnoreFileSizeSignal();
  platform::StdoutConsole console;
  return packer::RunSqueezer(argc, argv, console);
}
