// Helpers shared by the packer's tests: inputs of many shapes and bit strings.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace packer_test {

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Words from a small vocabulary with spaces and CR LF: text-like repeats.
inline std::vector<std::uint8_t> TextBytes(std::size_t n, std::uint32_t seed) {
  static constexpr std::string_view kWords[] = {
      "the", "reader", "shows", "lines", "of", "text", "on", "a", "small", "screen",
      "and", "every", "chunk", "is", "packed", "before", "it", "goes", "to", "phone"};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < n) {
    out += kWords[rng() % std::size(kWords)];
    out += (rng() % 9 == 0) ? ".\r\n" : " ";
  }
  out.resize(n);
  return Bytes(out);
}

// The bytes as a string of '0' and '1', most significant bit first.
inline std::string BitString(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) {
    for (int i = 7; i >= 0; --i) out += ((b >> i) & 1) ? '1' : '0';
  }
  return out;
}

// '0'/'1' characters (others skipped) packed into bytes, zero bits at the end.
inline std::vector<std::uint8_t> PackBits(std::string_view bits) {
  std::vector<std::uint8_t> out;
  int filled = 0;
  for (const char c : bits) {
    if (c != '0' && c != '1') continue;
    if (filled % 8 == 0) out.push_back(0);
    if (c == '1') out.back() = static_cast<std::uint8_t>(out.back() | (0x80 >> (filled % 8)));
    ++filled;
  }
  return out;
}

}  // namespace packer_test
