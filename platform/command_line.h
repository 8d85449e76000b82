// Splitting one command-line string into parameters.
//
// Parameters are separated by runs of blanks (the space and every control
// character, codes 1 to 32). A stretch in double quotes belongs to one
// parameter with its blanks; the quotes themselves are dropped. A pair of
// double quotes at the start of a parameter is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The blanks that separate parameters: codes 1 to 32. A zero byte ends the
// line, as it ends a C string.
constexpr bool IsCommandLineBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u != 0 && u <= 32;
}

[[nodiscard]] std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace platform
