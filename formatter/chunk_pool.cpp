#include "formatter/chunk_pool.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "format/container_layout.h"
#include "formatter/run_stop.h"
#include "platform/stop_signal.h"

namespace formatter {
namespace {

constexpr std::size_t kChunkSize = format::kContainerChunkSize;

}  // namespace

std::span<const std::uint8_t> ChunkOf(std::span<const std::uint8_t> text, std::size_t n) {
  const std::size_t begin = std::min(text.size(), (n - 1) * kChunkSize);
  const std::size_t end = std::min(text.size(), n * kChunkSize);
  return text.subspan(begin, end - begin);
}

ChunkPool::ChunkPool(std::size_t jobs, ChunkStep step, std::size_t early, std::size_t early_jobs)
    : step_(std::move(step)),
      window_(jobs * kLookAhead),
      early_(early),
      early_jobs_(early_jobs),
      copies_(early + 1),
      slots_(early + 1),
      limit_(jobs) {
  threads_.reserve(jobs);
  try {
    for (std::size_t i = 0; i < jobs; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // The system gives no more threads (a process limit): fewer steps
        // at once, unless not even one can run.
        if (threads_.empty()) throw;
        break;
      }
    }
  } catch (...) {
    Stop();
    throw;
  }
  std::lock_guard lock(mutex_);
  limit_ = threads_.size();
}

void ChunkPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  canceller_.Cancel();
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void ChunkPool::Publish(std::span<const std::uint8_t> made) {
  const std::size_t whole = std::min(early_, made.size() / kChunkSize);
  const std::size_t before = published_;
  std::size_t target;
  {
    std::lock_guard lock(mutex_);
    target = std::min(whole, next_ - 1 + std::min(early_jobs_, limit_));
  }
  if (target <= before) return;
  for (std::size_t n = before + 1; n <= target; ++n) {
    const std::span<const std::uint8_t> chunk = ChunkOf(made, n);
    copies_[n].assign(chunk.begin(), chunk.end());
  }
  {
    std::lock_guard lock(mutex_);
    published_ = target;
  }
  for (std::size_t k = 0; k < target - before; ++k) work_.notify_one();
}

void ChunkPool::Finish(std::span<const std::uint8_t> text) {
  {
    std::lock_guard lock(mutex_);
    text_ = text;
    count_ = format::ChunkCountFor(text.size());
    if (slots_.size() < count_ + 1) slots_.resize(count_ + 1);
    finished_ = true;
  }
  work_.notify_all();
}

ChunkOutcome ChunkPool::Take(std::size_t n) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return n < slots_.size() && slots_[n].has_value(); });
  ChunkOutcome outcome = std::move(*slots_[n]);
  slots_[n].reset();
  taken_ = n;
  work_.notify_one();  // the window has moved
  return outcome;
}

std::size_t ChunkPool::NextToBegin() const { return again_.empty() ? next_ : *again_.begin(); }

bool ChunkPool::AllBegun() const { return finished_ && next_ > count_ && again_.empty(); }

bool ChunkPool::CanBegin(std::size_t n) const {
  if (!finished_) return n <= published_ && running_ < std::min(early_jobs_, limit_);
  if (running_ >= limit_) return false;
  return n <= published_ || (n <= count_ && n <= taken_ + window_);
}

void ChunkPool::Work() {
  // The thread that set the stop guard takes the signals; the steps learn
  // of them through the wake-up descriptor.
  platform::BlockStopSignalsInThisThread();
  while (true) {
    std::size_t n;
    std::span<const std::uint8_t> chunk;
    std::size_t ended_before;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stopping_ || AllBegun() || CanBegin(NextToBegin()); });
      if (stopping_ || AllBegun()) return;
      n = NextToBegin();
      if (!again_.empty() && *again_.begin() == n) {
        again_.erase(again_.begin());
      } else {
        ++next_;
      }
      ++running_;
      ended_before = ended_;
      chunk = n <= published_ ? std::span<const std::uint8_t>(copies_[n]) : ChunkOf(text_, n);
    }
    ChunkOutcome outcome;
    if (const int signal = platform::StopGuard::Received()) {
      outcome.failure = std::make_exception_ptr(StopError(signal));
    } else {
      outcome = step_(n, chunk, &canceller_);
    }
    std::lock_guard lock(mutex_);
    --running_;
    // Refused alone, with none other running or ended since: not even one
    // can start, and that is the chunk's failure.
    const bool alone = running_ == 0 && ended_ == ended_before && limit_ == 1;
    if (outcome.no_process && !stopping_ && !alone) {
      // The system gives no more processes now: this chunk again once one of
      // the steps still running has ended (its end wakes a thread), or at
      // once if none runs, and no more at once than run now (one at least).
      limit_ = std::max<std::size_t>(1, std::min(limit_, running_));
      again_.insert(n);
      if (running_ == 0) work_.notify_one();
      continue;
    }
    ++ended_;
    // Only this thread holds the copy now.
    if (n <= early_) std::vector<std::uint8_t>().swap(copies_[n]);
    slots_[n] = std::move(outcome);
    done_.notify_one();
    work_.notify_one();  // one step fewer at work
  }
}

ChunkFeed::ChunkFeed(std::function<ChunkPool*()> start) : start_(std::move(start)) {
  Want(kChunkSize);
}

void ChunkFeed::Made(std::span<const std::uint8_t> result) {
  if (pool_ == nullptr) {
    pool_ = start_();
    if (pool_ == nullptr) {
      Want(std::numeric_limits<std::size_t>::max());
      return;
    }
  }
  pool_->Publish(result);
  ThrowIfStopped();
  // Again at the next chunk's end, unless no more may begin early.
  const std::size_t whole = result.size() / kChunkSize;
  Want(pool_->published() < pool_->early() && whole < pool_->early()
           ? (whole + 1) * kChunkSize
           : std::numeric_limits<std::size_t>::max());
}

}  // namespace formatter
