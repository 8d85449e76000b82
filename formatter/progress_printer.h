// The run's one way of printing a pass's percentages: "NN%" and a bare CR,
// at least two digits, each new value pushed out at once.
//
// Passes repeat a value many times (one per line or paragraph, most equal to
// the last). A value equal to the one shown last is held back, and all such
// repeats are written in one piece just before the next new value, or on
// Finish. The console receives the bytes of one "NN%\r" per value, flushed
// after each value that differs from the one before and never after a
// repeat alone, in far fewer writes.
#pragma once

#include <cstdint>
#include <string>

#include "formatter/progress.h"
#include "platform/console.h"

namespace formatter {

class ProgressPrinter final : public ProgressSink {
 public:
  explicit ProgressPrinter(platform::Console& console) : console_(console) {}
  ProgressPrinter(const ProgressPrinter&) = delete;
  ProgressPrinter& operator=(const ProgressPrinter&) = delete;
  // Writes what is held back; the caller flushes when it ends its output.
  ~ProgressPrinter() override { Finish(); }

  void Show(std::uint64_t percent) override {
    if (percent == shown_) {
      ++repeats_;
      return;
    }
    Finish();
    Print(percent);
    shown_ = percent;
  }

  // Writes the repeats held back, unflushed.
  void Finish();

 private:
  // One new value, flushed.
  void Print(std::uint64_t percent);

  platform::Console& console_;
  std::uint64_t shown_ = ~std::uint64_t{0};
  std::uint64_t repeats_ = 0;
  std::string text_;  // the repeats, built by doubling
};

}  // namespace formatter
