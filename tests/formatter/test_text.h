// Small helpers shared by the formatter tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/messages.h"

namespace formatter_test {

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

inline std::string Text(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// The percentages as the console shows them, one after another.
inline std::string Percents(const std::vector<int>& values) {
  std::string out;
  for (const int v : values) {
    if (v < 10) out += '0';
    out += std::to_string(v) + "%\r";
  }
  return out;
}

}  // namespace formatter_test
