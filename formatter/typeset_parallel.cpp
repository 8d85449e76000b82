#include "formatter/typeset_parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "formatter/byte_scan.h"
#include "formatter/error.h"
#include "platform/stop_signal.h"

namespace formatter {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

// Ranges per thread, so that a range of slow paragraphs does not hold the
// others idle at the end; few, for each range begins with a cold
// hyphenation cache (on the book at 25 columns with 15 threads, 8 ranges a
// thread cost 0.41 s of processor time against 0.35 s with 3, and 0.35 s on
// one thread). Each range is at least kMinRange bytes (its look-ahead is set
// twice, see LookAhead) and at most kMaxRange (so that the first lines reach
// the packers soon).
constexpr std::size_t kRangesPerThread = 3;
constexpr std::size_t kMinRange = 16 * 1024;
constexpr std::size_t kMaxRange = 1024 * 1024;

// Bytes of the text after a range that are set with it. TypesetLines reads
// up to a line and 64 bytes of the text after a paragraph (how the next one
// opens); twice a line and more leaves room should that grow.
std::size_t LookAhead(std::size_t width) { return 2 * width + 256; }

// The first paragraph end at or after `at` (1 <= at <= size): the position
// just after a CR LF, a lone CR or an LF, or the text's size.
std::size_t ParagraphEndFrom(std::span<const std::uint8_t> text, std::size_t at) {
  const std::size_t q = FindLineEndByte(text, at - 1);
  if (q == text.size()) return q;
  if (text[q] == kCr && q + 1 < text.size() && text[q + 1] == kLf) return q + 2;
  return q + 1;
}

// Shows the percentages that TypesetLines shows on the whole text for its
// paragraph ends up to a given one, in order: each time floor(100 * end /
// size) rises.
class RangeProgress {
 public:
  RangeProgress(std::span<const std::uint8_t> text, ProgressSink& sink)
      : text_(text), sink_(sink) {}

  // The paragraph ends in (done, end], `end` being one of them.
  void ShowThrough(std::size_t end) {
    const std::uint64_t size = text_.size();
    while (next_ <= end * 100 / size) {
      // The least position that shows next_, and the first paragraph end
      // there.
      const std::uint64_t least = (next_ * size + 99) / 100;
      const std::size_t at = ParagraphEndFrom(text_, std::max<std::uint64_t>(least, done_ + 1));
      const std::uint64_t percent = at * 100 / size;
      sink_.Show(percent);
      next_ = percent + 1;
      done_ = at;
    }
    done_ = std::max<std::uint64_t>(done_, end);
  }

 private:
  std::span<const std::uint8_t> text_;
  ProgressSink& sink_;
  std::uint64_t next_ = 0;  // the least percentage not yet shown
  std::uint64_t done_ = 0;  // the paragraph ends up to here are accounted for
};

// What a range's worker hands back.
struct RangeResult {
  std::vector<std::uint8_t> lines;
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
        results_(ends_.size()) {}

  ~RangeSetter() { Stop(); }
  RangeSetter(const RangeSetter&) = delete;
  RangeSetter& operator=(const RangeSetter&) = delete;

  // False when the system gives no thread at all.
  bool Start(std::size_t threads) {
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
    RangeProgress shown(text_, progress);
    std::vector<std::uint8_t> out;
    // Most texts take about their own size and a little more.
    out.reserve(text_.size() + text_.size() / 8);
    for (std::size_t r = 0; r < ends_.size(); ++r) {
      RangeResult result;
      {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return results_[r].has_value(); });
        result = std::move(*results_[r]);
        results_[r].reset();
      }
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
      shown.ShowThrough(ends_[r]);
      if (stop_ != nullptr) stop_->StopIfWanted();
    }
    return out;
  }

 private:
  void Stop() {
    failed_ = true;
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
    while (true) {
      const std::size_t r = next_.fetch_add(1);
      if (r >= ends_.size()) return;
      RangeResult result;
      try {
        stop.StopIfWanted();
        result.lines = SetRange(r, stop);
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

  // Range r's lines: those of the range with the look-ahead after it, less
  // the lines of the look-ahead set alone.
  std::vector<std::uint8_t> SetRange(std::size_t r, StopCheck& stop) {
    NoProgress quiet;
    const std::size_t begin = r == 0 ? 0 : ends_[r - 1];
    const std::size_t end = ends_[r];
    const std::size_t ahead = std::min(text_.size() - end, LookAhead(static_cast<std::size_t>(width_)));
    std::vector<std::uint8_t> lines =
        TypesetLines(text_.subspan(begin, end - begin + ahead), width_, code_page_, hyphenator_,
                     quiet, penalties_, nullptr, &stop);
    if (ahead == 0) return lines;
    const std::vector<std::uint8_t> tail = TypesetLines(
        text_.subspan(end, ahead), width_, code_page_, hyphenator_, quiet, penalties_, nullptr, &stop);
    if (tail.size() > lines.size() ||
        std::memcmp(lines.data() + lines.size() - tail.size(), tail.data(), tail.size()) != 0) {
      // The layout of the look-ahead depended on what came before it.
      throw std::logic_error("typeset ranges do not join: the lines after position " +
                             std::to_string(end) + " depend on the text before them");
    }
    lines.resize(lines.size() - tail.size());
    return lines;
  }

  const std::span<const std::uint8_t> text_;
  const std::int32_t width_;
  const TypesetCodePage code_page_;
  const Hyphenator& hyphenator_;
  const TypesetPenalties& penalties_;
  const std::vector<std::size_t> ends_;
  StopCheck* const stop_;
  std::atomic<std::size_t> next_{0};  // the next range to set
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::optional<RangeResult>> results_;  // by range, until joined
  std::vector<std::thread> threads_;
};

}  // namespace

std::vector<std::size_t> TypesetRangeEnds(std::span<const std::uint8_t> text,
                                          std::size_t threads) {
  const std::size_t size = text.size();
  const std::size_t target =
      std::clamp(size / (std::max<std::size_t>(threads, 1) * kRangesPerThread), kMinRange, kMaxRange);
  std::vector<std::size_t> ends;
  std::size_t at = 0;
  while (at < size) {
    at = size - at <= target ? size : ParagraphEndFrom(text, at + target);
    ends.push_back(at);
  }
  return ends;
}

std::vector<std::uint8_t> TypesetInRanges(std::span<const std::uint8_t> text,
                                          std::int32_t line_width, TypesetCodePage code_page,
                                          const Hyphenator& hyphenator, ProgressSink& progress,
                                          std::size_t threads, const TypesetPenalties& penalties,
                                          OutputFeed* feed, StopCheck* stop) {
  std::vector<std::size_t> ends = threads > 1 ? TypesetRangeEnds(text, threads) : std::vector<std::size_t>{};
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
