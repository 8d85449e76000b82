// Pieces of the text passes shared between them and open to tests: byte
// counting, justification of one line, and the gathering of repeated
// percentages (line breaking and paragraph joining show one per cycle or
// break, most of them equal to the last one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formatter/messages.h"
#include "platform/console.h"

namespace formatter::internal {

// How often `byte` occurs in [p, p + n).
[[nodiscard]] std::size_t CountByte(const std::uint8_t* p, std::size_t n, std::uint8_t byte);

// Writes the `len` bytes of src into dst, which holds len + missing spaces,
// with `missing` spaces added before the line's first spaces: up to the i-th
// of its n spaces min(R(2^(i-1) * missing / n), missing) have been added, R
// rounding halfway cases to even. A line without spaces is copied as it is
// (the spaces after it fill it). dst must already hold spaces: only the
// line's own bytes are written.
void Justify(const std::uint8_t* src, std::size_t len, std::int64_t missing, std::uint8_t* dst);

// Shows percentages through Progress, but holds back each value equal to the
// one shown last and writes all such repeats in one piece just before the
// next new value, or on Finish. The console receives the same bytes and the
// same flushes as with one Progress::Show per value (a repeat is never
// flushed on its own), in far fewer writes.
class RepeatingProgress {
 public:
  explicit RepeatingProgress(platform::Console& console) : console_(console), progress_(console) {}
  RepeatingProgress(const RepeatingProgress&) = delete;
  RepeatingProgress& operator=(const RepeatingProgress&) = delete;
  // Writes what is held back; the caller flushes when it ends its output.
  ~RepeatingProgress() { Finish(); }

  void Show(std::uint64_t percent) {
    if (percent == shown_) {
      ++repeats_;
      return;
    }
    Finish();
    progress_.Show(percent);
    shown_ = percent;
  }

  // Writes the repeats held back, unflushed.
  void Finish();

 private:
  platform::Console& console_;
  Progress progress_;
  std::uint64_t shown_ = ~std::uint64_t{0};
  std::uint64_t repeats_ = 0;
  std::string text_;  // the repeats, built by doubling
};

}  // namespace formatter::internal
