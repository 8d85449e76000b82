// How a lay-out pass hands on the part of its result that is already final
// while it still works on the rest, without knowing who takes it (packing
// begins on the chunks that are whole, pack_chunks.h).
//
// The pass calls Made with all of its result so far once that has reached
// wanted() bytes, and again whenever it reaches the new wanted(). Every byte
// it hands is final: the pass never changes it again, though it may still
// move it (a buffer that grows), so a feed copies what it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

namespace formatter {

class OutputFeed {
 public:
  virtual ~OutputFeed() = default;

  // The size of the result at which Made is next wanted; the largest size_t
  // when it is wanted no more. The pass compares it once a line.
  [[nodiscard]] std::size_t wanted() const { return wanted_; }

  // The result so far, at least wanted() bytes, every one of them final.
  virtual void Made(std::span<const std::uint8_t> result) = 0;

 protected:
  void Want(std::size_t size) { wanted_ = size; }

 private:
  std::size_t wanted_ = std::numeric_limits<std::size_t>::max();
};

// Calls Made when the feed wants it; a null feed (a run that packs only the
// whole text) wants nothing.
inline void FeedIfWanted(OutputFeed* feed, std::span<const std::uint8_t> result) {
  if (feed != nullptr && result.size() >= feed->wanted()) feed->Made(result);
}

}  // namespace formatter
