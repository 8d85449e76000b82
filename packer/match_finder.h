// Match search of the LZ coder.
//
// A match for the byte at `pos` is a run of bytes that starts `distance`
// bytes back and agrees with the input from `pos` on. The coder wants the
// longest one within the window; among equally long ones the nearest. A match
// never reaches the byte being coded (length <= distance), never runs past the
// end of the input, and is never longer than `max_length`.
//
// FindMatchExhaustive is the reference: it tries every window position, oldest
// first, and keeps a later candidate on equal length. MatchFinder, which the
// coder uses, must return exactly what it returns, for every input and position.
#pragma once

#include <cstdint>
#include <span>

namespace packer {

struct Match {
  std::uint32_t length = 0;
  std::uint32_t distance = 0;
  friend bool operator==(const Match&, const Match&) = default;
};

// `window_length` bytes before `pos` are searched (the coder keeps it at
// min(pos, OffsetMask)). With no candidate the length is 0.
[[nodiscard]] Match FindMatchExhaustive(std::span<const std::uint8_t> data,
                                        std::uint32_t pos,
                                        std::uint32_t window_length,
                                        std::uint32_t max_length);

class MatchFinder {
 public:
  // Prepares a search over `data` (which must outlive the searches) with a
  // window of `window` bytes (OffsetMask) and matches of at most `max_length`
  // bytes (MinMatch + CountMask). May allocate.
  void Reset(std::span<const std::uint8_t> data, std::uint32_t window,
             std::uint32_t max_length);
  // The best match for the byte at `pos`, with a window of min(pos, window)
  // bytes. After a Reset, calls come with increasing `pos`. Never allocates.
  [[nodiscard]] Match Find(std::uint32_t pos);

 private:
  std::span<const std::uint8_t> data_;
  std::uint32_t window_ = 0;
  std::uint32_t max_length_ = 0;
};

}  // namespace packer
