// Pagiview's command line: parsing and the three commands, run on any pair of
// streams so that tests can run it in-process.
//
//   Pagiview check FILE...                  one line per file, exit 0 when all
//                                           are good, 1 when any is bad
//   Pagiview text FILE [--cp 866|1251]      the text in UTF-8
//   Pagiview pages FILE --lines N [--width W] [--cp 866|1251]
//                                           the text as the phone's screens
//
// Exit code 2 for a usage error (usage text on `err`), 0 for --help (usage
// text on `out`).
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace viewer {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBad = 1;
inline constexpr int kExitUsage = 2;

// `args` are the arguments after the program name.
[[nodiscard]] int RunViewer(std::span<const std::string> args, std::ostream& out,
                            std::ostream& err);

}  // namespace viewer
