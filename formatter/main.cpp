// Paginor: formats one text file for the phone's fixed-width reader.
#include <string>
#include <vector>

#include "formatter/run.h"
#include "platform/console.h"
#include "platform/page_memory.h"
#include "platform/stop_signal.h"

int main(int argc, char** argv) {
  // A console that goes away (a closed pipe) must not cost the run its output.
  platform::IgnoreBrokenPipe();
  // Nor must a file size limit: a short write is reported and cleaned up.
  platform::IgnoreFileSizeSignal();
  // The typeset pass's threads share one heap (its memory stays a few
  // times the text's).
  platform::UseOneHeap();
  const std::vector<std::string> args(argv, argv + argc);
  platform::StdoutConsole console;
  return formatter::RunFormatter(args, console);
}
