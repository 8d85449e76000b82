// Median wall time of programs started as the formatter starts its packers
// (platform::RunChild: standard output collected through a pipe), taking
// turns so that a change of load meets every program alike, and in a
// rotating order.
//   build/bench/spawn_median RUNS [--fresh=PATH] PROGRAM [ARGS...] [-- ...]...
// Prints one line per program: its median in ms, then the command. Ends with
// status 1 when a run of any program fails.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/child_run.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: spawn_median RUNS [--fresh=PATH] PROGRAM [ARGS...] "
                 "[-- [--fresh=PATH] PROGRAM [ARGS...]]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs <= 0) {
    std::fprintf(stderr, "spawn_median: RUNS must be a positive whole number\n");
    return 2;
  }
  std::vector<std::vector<std::string>> commands(1);
  // --fresh=PATH before a program: PATH is removed before each of its runs,
  // untimed, as the formatter removes a packer's output file before it starts
  // the packer (a file renamed over an old one costs the file system more).
  std::vector<std::string> fresh(1);
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      commands.emplace_back();
      fresh.emplace_back();
    } else if (commands.back().empty() && word.starts_with("--fresh=")) {
      fresh.back() = word.substr(8);
    } else {
      commands.back().push_back(word);
    }
  }
  // A name without a slash is looked up in PATH, as a shell would.
  std::vector<std::string> paths;
  for (const auto& command : commands) {
    if (command.empty()) {
      paths.emplace_back();
    } else if (command[0].find('/') != std::string::npos) {
      paths.push_back(command[0]);
    } else {
      paths.push_back(platform::FindProgram(command[0]).value_or(std::string()));
    }
  }
  std::vector<std::vector<double>> times(commands.size());
  for (int run = 0; run < runs; ++run) {
    // Each round starts one later: a program is not always the one that
    // follows the same other (the one after a large one pays for its exit).
    for (std::size_t k = 0; k < commands.size(); ++k) {
      const std::size_t c = (k + static_cast<std::size_t>(run)) % commands.size();
      if (commands[c].empty()) continue;
      if (!fresh[c].empty()) platform::RemoveFile(fresh[c]);
      const auto start = std::chrono::steady_clock::now();
      const platform::ChildRun child = platform::RunChild(paths[c], commands[c]);
      const auto end = std::chrono::steady_clock::now();
      if (child.start_error != 0 || !child.status.exited || child.status.code != 0) {
        std::fprintf(stderr, "spawn_median: %s failed\n", commands[c][0].c_str());
        return 1;
      }
      times[c].push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    if (commands[c].empty()) continue;
    std::vector<double>& t = times[c];
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    std::string line;
    for (const std::string& word : commands[c]) line += (line.empty() ? "" : " ") + word;
    std::printf("%.3f %s\n", t[t.size() / 2], line.c_str());
  }
  return 0;
}
