// Paginor: formats one text file for the phone's fixed-width reader.
#include <string>
#include <vector>

#include "formatter/run.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  platform::StdoutConsole console;
  return formatter::RunFormatter(args, console);
}
