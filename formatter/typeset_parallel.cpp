#include "formatter/typeset_parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "formatter/byte_scan.h"
#include "formatter/error.h"
#include "platform/page_memory.h"
#include "platform/stop_signal.h"

namespace formatter {
namespace {

// Ranges per thread, so that a range of slow paragraphs does not hold the
// others idle at the end. A thread keeps its pass, and the words it met,
// from one range to the next, so more ranges cost little more work (on the
// book at 25 columns with 15 threads, 8 a thread take 0.3% more
// instructions than 3), but the whole run took longer (medians of 9 runs:
// 78 ms with 3, 87 ms with 6, 106 ms with 12). Each range is at least
// kMinRange bytes and at most about kMaxRange (so that the first lines
// reach the packers soon); a paragraph longer than that is cut between its
// pieces (typeset.h), so that its pieces too are set side by side.
constexpr std::size_t kRangesPerThread = 3;
constexpr std::size_t kMinRange = 16 * 1024;
constexpr std::size_t kMaxRange = 1024 * 1024;

// A range with a part (a paragraph or a piece of one) of at least this
// size is heavy: its pass holds some 15 bytes for each byte of that part
// (a piece of prose of 256 KB takes 3.9 MB, at 25 columns as at 10000).
// At most one heavy range for every kHeavyShare pieces of the text is set
// at a time, so that their passes hold some two and a half times the text
// at most when it is a few long paragraphs, and at least two, so that its
// pieces are still set side by side. From kThreeHeavyPieces pieces on
// (3 MB of text in 256 KB pieces) three are: their passes, some 12 MB, are
// then still within four times the text (the 3 MB paragraph at 10000
// columns peaks at about 23.5 MB, against its plain run's 13.1 MB and four
// times its 2.9 MB). A shorter text keeps two, its passes already holding
// more than that.
constexpr std::size_t kHeavyPart = 64 * 1024;
constexpr std::size_t kHeavyShare = 6;
constexpr std::size_t kThreeHeavyPieces = 12;

// Heavy ranges set at a time for a text of `pieces` pieces.
std::size_t HeavyLimit(std::size_t pieces) {
  return std::max<std::size_t>(pieces >= kThreeHeavyPieces ? 3 : 2, pieces / kHeavyShare);
}

// The longest paragraph in text[begin, end), at most `cap` bytes.
std::size_t LongestParagraph(std::span<const std::uint8_t> text, std::size_t begin,
                             std::size_t end, std::size_t cap) {
  std::size_t longest = 0;
  for (std::size_t at = begin; at < end && longest < cap;) {
    const std::size_t line_end = std::min(FindLineEndByte(text, at), end);
    longest = std::max(longest, line_end - at);
    at = line_end + 1;
  }
  return std::min(longest, cap);
}

// The percentages a range's pass shows, to be shown in order when the
// range is joined.
class RecordedProgress final : public ProgressSink {
 public:
  void Show(std::uint64_t percent) override { shown.push_back(percent); }
  std::vector<std::uint64_t> shown;  // at most 101
};

// What a range's worker hands back.
struct RangeResult {
  std::vector<std::uint8_t> lines;
  std::vector<std::uint64_t> shown;  // its percentages, as its pass showed them
  std::exception_ptr failure;
  bool cancelled = false;  // ended because another range failed
};

// Ends a range's pass when the run's stop check does, or when another range
// has failed.
class RangeStop final : public StopCheck {
 public:
  RangeStop(StopCheck* run, const std::atomic<bool>& failed) : run_(run), failed_(failed) {}
  void StopIfWanted() override {
    if (run_ != nullptr) run_->StopIfWanted();
    if (failed_.load(std::memory_order_relaxed)) throw Cancelled();
  }
  struct Cancelled {};

 private:
  StopCheck* run_;
  const std::atomic<bool>& failed_;
};

// Longer than a screen because the workers, the joining in order and the
// failure path share one set of state and are read best together.
class RangeSetter {
 public:
  RangeSetter(std::span<const std::uint8_t> text, std::int32_t width, TypesetCodePage code_page,
              const Hyphenator& hyphenator, const TypesetPenalties& penalties,
              std::vector<std::size_t> ends, StopCheck* stop)
      : text_(text),
        width_(width),
        code_page_(code_page),
        hyphenator_(hyphenator),
        penalties_(penalties),
        ends_(std::move(ends)),
        stop_(stop),
        piece_(TypesetPieceSize(width)),
        heavy_limit_(HeavyLimit((text.size() + piece_ - 1) / piece_)),
        results_(ends_.size()) {}

  ~RangeSetter() { Stop(); }
  RangeSetter(const RangeSetter&) = delete;
  RangeSetter& operator=(const RangeSetter&) = delete;

  // False when the system gives no thread at all.
  bool Start(std::size_t threads) {
    lead_ = 2 * threads;
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads, as many as the system gives
      }
    }
    return !threads_.empty();
  }

  // Joins the ranges in order into one result.
  std::vector<std::uint8_t> Join(ProgressSink& progress, OutputFeed* feed) {
    // A range shows the percentages that differ from the one it showed
    // before; the joined ranges show those that differ from the last shown.
    std::optional<std::uint64_t> shown;
    std::vector<std::uint8_t> out;
    // Room for what TypesetParts makes room for at once: the lines of most
    // texts fit, so that the joined lines are not moved (and held twice)
    // near the end. The pages are the system's until they are written.
    out.reserve(TypesetRoom(text_, width_));
    for (std::size_t r = 0; r < ends_.size(); ++r) {
      RangeResult result;
      {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return results_[r].has_value(); });
        result = std::move(*results_[r]);
        results_[r].reset();
        joined_ = r + 1;
      }
      heavy_free_.notify_all();
      if (result.failure) {
        Stop();
        std::rethrow_exception(result.failure);
      }
      if (result.cancelled) ThrowFirstFailure();
      if (out.capacity() - out.size() < result.lines.size()) {
        out.reserve(std::max(out.size() + result.lines.size(), out.capacity() + out.capacity() / 4));
      }
      out.insert(out.end(), result.lines.begin(), result.lines.end());
      std::vector<std::uint8_t>().swap(result.lines);
      FeedIfWanted(feed, out);
      for (const std::uint64_t percent : result.shown) {
        if (shown != percent) progress.Show(percent);
        shown = percent;
      }
      if (stop_ != nullptr) stop_->StopIfWanted();
    }
    return out;
  }

 private:
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
    }
    heavy_free_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // The failure of the first range that failed of its own, after a range
  // before it was cancelled for it.
  [[noreturn]] void ThrowFirstFailure() {
    Stop();
    for (std::optional<RangeResult>& result : results_) {
      if (result && result->failure) std::rethrow_exception(result->failure);
    }
    throw std::logic_error("a typeset range was cancelled, none failed");
  }

  void Work() {
    // The thread that set the stop guard takes the signals; this one sees
    // them through the stop check.
    platform::BlockStopSignalsInThisThread();
    RangeStop stop(stop_, failed_);
    // One pass for the ranges this thread sets, so that the words met in one
    // are known in the next; but a heavy range's pass goes with it, for its
    // buffers are sized to its longest part, and the heavy ranges' memory is
    // what kHeavyShare bounds.
    std::optional<TypesetPass> pass;
    while (true) {
      const std::size_t r = next_.fetch_add(1);
      if (r >= ends_.size()) return;
      {
        // No further ahead of the joining than that: the lines of the ranges
        // set and not yet joined are held twice.
        std::unique_lock lock(mutex_);
        heavy_free_.wait(lock, [&] { return r < joined_ + lead_ || failed_.load(); });
      }
      RangeResult result;
      try {
        stop.StopIfWanted();
        HeavySlot slot(*this, r);
        stop.StopIfWanted();
        if (!pass) pass.emplace(width_, code_page_, hyphenator_, penalties_, &stop);
        result.lines = SetRange(r, *pass, result.shown);
        if (slot.held()) {
          pass.reset();
          // Its buffers go back to the one heap, where the next heavy
          // range's, of other sizes, fit them ill: the pages go back to the
          // system, so that the heavy ranges' memory stays what
          // kHeavyShare bounds.
          platform::ReturnFreeHeapPages();
        }
      } catch (const RangeStop::Cancelled&) {
        result.cancelled = true;
      } catch (...) {
        result.failure = std::current_exception();
        failed_ = true;
      }
      const bool ended = result.failure || result.cancelled;
      {
        std::lock_guard lock(mutex_);
        results_[r] = std::move(result);
      }
      done_.notify_one();
      if (ended) return;
    }
  }

  // Held while a heavy range is set: waits until fewer than heavy_limit_
  // are, or until the pass has failed. The one condition, heavy_free_, also
  // tells of each range joined.
  class HeavySlot {
   public:
    HeavySlot(RangeSetter& setter, std::size_t r) : setter_(setter) {
      const std::size_t begin = r == 0 ? 0 : setter.ends_[r - 1];
      if (LongestParagraph(setter.text_, begin, setter.ends_[r], kHeavyPart) < kHeavyPart) return;
      std::unique_lock lock(setter.mutex_);
      setter.heavy_free_.wait(lock, [&] {
        return setter.heavy_running_ < setter.heavy_limit_ || setter.failed_.load();
      });
      ++setter.heavy_running_;
      held_ = true;
    }
    ~HeavySlot() {
      if (!held_) return;
      {
        std::lock_guard lock(setter_.mutex_);
        --setter_.heavy_running_;
      }
      // All: the one condition has waiters of two kinds.
      setter_.heavy_free_.notify_all();
    }
    HeavySlot(const HeavySlot&) = delete;
    HeavySlot& operator=(const HeavySlot&) = delete;
    bool held() const { return held_; }

   private:
    RangeSetter& setter_;
    bool held_ = false;
  };

  // Range r's lines, and the percentages its pass showed.
  std::vector<std::uint8_t> SetRange(std::size_t r, TypesetPass& pass, std::vector<std::uint64_t>& shown) {
    RecordedProgress progress;
    const std::size_t begin = r == 0 ? 0 : ends_[r - 1];
    std::vector<std::uint8_t> lines = pass.Parts(text_, begin, ends_[r], progress);
    shown = std::move(progress.shown);
    return lines;
  }

  const std::span<const std::uint8_t> text_;
  const std::int32_t width_;
  const TypesetCodePage code_page_;
  const Hyphenator& hyphenator_;
  const TypesetPenalties& penalties_;
  const std::vector<std::size_t> ends_;
  StopCheck* const stop_;
  const std::size_t piece_;        // TypesetPieceSize
  const std::size_t heavy_limit_;  // heavy ranges set at a time, at most
  std::size_t heavy_running_ = 0;  // under mutex_
  std::size_t joined_ = 0;         // ranges joined, under mutex_
  std::size_t lead_ = 1;           // ranges begun at most beyond the joined ones
  std::condition_variable heavy_free_;
  std::atomic<std::size_t> next_{0};  // the next range to set
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::optional<RangeResult>> results_;  // by range, until joined
  std::vector<std::thread> threads_;
};

}  // namespace

std::vector<std::size_t> TypesetRangeEnds(std::span<const std::uint8_t> text, std::int32_t line_width,
                                          std::size_t threads) {
  const std::size_t target =
      std::clamp(text.size() / (std::max<std::size_t>(threads, 1) * kRangesPerThread), kMinRange, kMaxRange);
  return TypesetPartEnds(text, line_width, target);
}

std::vector<std::uint8_t> TypesetInRanges(std::span<const std::uint8_t> text,
                                          std::int32_t line_width, TypesetCodePage code_page,
                                          const Hyphenator& hyphenator, ProgressSink& progress,
                                          std::size_t threads, const TypesetPenalties& penalties,
                                          OutputFeed* feed, StopCheck* stop) {
  std::vector<std::size_t> ends =
      threads > 1 ? TypesetRangeEnds(text, line_width, threads) : std::vector<std::size_t>{};
  if (ends.size() > 1) {
    const std::size_t workers = std::min(threads, ends.size());
    RangeSetter setter(text, line_width, code_page, hyphenator, penalties, std::move(ends), stop);
    if (setter.Start(workers)) return setter.Join(progress, feed);
  }
  // One thread, one range, or no thread to be had: the pass as it is.
  std::vector<std::uint8_t> lines =
      TypesetLines(text, line_width, code_page, hyphenator, progress, penalties, feed, stop);
  if (stop != nullptr) stop->StopIfWanted();
  return lines;
}

}  // namespace formatter
