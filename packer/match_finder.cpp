#include "packer/match_finder.h"

#include <cassert>

namespace packer {

Match FindMatchExhaustive(std::span<const std::uint8_t> data, std::uint32_t pos,
                          std::uint32_t window_length,
                          std::uint32_t max_length) {
  assert(window_length <= pos && "the window ends just before pos");
  assert(pos < data.size() && "pos is a byte of the input");
  const std::uint32_t size = static_cast<std::uint32_t>(data.size());
  const std::uint32_t window_start = pos - window_length;
  std::uint32_t best_length = 0;
  std::uint32_t best_start = window_start;
  for (std::uint32_t k = 0; k < window_length; ++k) {
    const std::uint32_t start = window_start + k;
    const std::uint32_t distance = window_length - k;
    std::uint32_t j = 0;
    // The bounds come first, so that no byte past the input is read.
    while (j < distance && j < max_length && pos + j < size &&
           data[start + j] == data[pos + j]) {
      ++j;
    }
    // On equal length the later, nearer candidate wins.
    if (j >= best_length) {
      best_length = j;
      best_start = start;
    }
  }
  return Match{best_length, pos - best_start};
}

}  // namespace packer

namespace packer {

void MatchFinder::Reset(std::span<const std::uint8_t> data, std::uint32_t window,
                        std::uint32_t max_length) {
  data_ = data;
  window_ = window;
  max_length_ = max_length;
}

Match MatchFinder::Find(std::uint32_t pos) {
  const std::uint32_t window_length = pos < window_ ? pos : window_;
  return FindMatchExhaustive(data_, pos, window_length, max_length_);
}

}  // namespace packer
