/*
 * Cuts the line at its first zero byte, then walks it once with one index, by turns skipping
 * separators and gathering a parameter.
 */
#include "platform/command_line.h"

namespace platform {
namespace {

bool IsBlank(char c) { return IsCommandLineBlank(c); }

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  if (const auto nul = line.find('\0'); nul != std::string_view::npos) {
    line = line.substr(0, nul);
  }
  std::vector<std::string> params;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (true) {
    // Blanks, and any pair of quotes that opens a parameter, are skipped.
    while (true) {
      while (i < n && IsBlank(line[i])) ++i;
      // A lone "" thus gives no parameter at all, not an empty one.
      if (i + 1 < n && line[i] == '"' && line[i + 1] == '"') {
        i += 2;
      } else {
        break;
      }
    }
    if (i >= n) break;
    std::string param;
    while (i < n && !IsBlank(line[i])) {
      // Quotes may open mid-parameter: a"b c"d gives ab cd. An unclosed quote takes the rest of
      // the line, blanks included.
      if (line[i] == '"') {
        ++i;
        while (i < n && line[i] != '"') param += line[i++];
        if (i < n) ++i;  // the closing quote
      } else {
        param += line[i++];
      }
    }
    params.push_back(std::move(param));
  }
  return params;
}

}  // namespace platform
