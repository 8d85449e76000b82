// Pagiview: checks output containers and shows their text. The work is in
// viewer/view_cli.h; this file hands it the arguments and the standard streams.
#include <iostream>
#include <string>
#include <vector>

#include "viewer/view_cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return viewer::RunViewer(args, std::cout, std::cerr);
}
