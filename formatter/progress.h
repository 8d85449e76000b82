// How a pass tells how far it has come, without knowing who listens: it
// hands whole percentages to a ProgressSink, as often as its own rule says
// (joining at every paragraph break, line breaking after every line), the
// same value as many times as it comes up. What is shown, and how, is the
// sink's affair (progress_printer.h prints them as a run does).
#pragma once

#include <cstdint>

namespace formatter {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Show(std::uint64_t percent) = 0;
};

// For callers that want the result only.
class NoProgress final : public ProgressSink {
 public:
  void Show(std::uint64_t) override {}
};

// floor(100 * part / whole); whole > 0.
[[nodiscard]] constexpr std::uint64_t Percent(std::uint64_t part, std::uint64_t whole) {
  return part * 100 / whole;
}

// Percent(part, whole) for parts that never decrease, with one division per
// percent instead of one per call.
class PercentCounter {
 public:
  explicit constexpr PercentCounter(std::uint64_t whole) : whole_(whole) { Advance(); }
  constexpr std::uint64_t At(std::uint64_t part) {
    if (part >= next_) {
      percent_ = Percent(part, whole_);
      Advance();
    }
    return percent_;
  }

 private:
  // The least part that shows percent_ + 1: ceil((percent_ + 1) * whole / 100).
  constexpr void Advance() { next_ = ((percent_ + 1) * whole_ + 99) / 100; }
  std::uint64_t whole_;
  std::uint64_t percent_ = 0;
  std::uint64_t next_ = 0;
};

}  // namespace formatter
