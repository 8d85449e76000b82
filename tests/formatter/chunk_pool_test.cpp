// ChunkPool with stand-in steps that the test holds and releases: outcomes in
// chunk order whatever order the steps end in, a failing chunk, a stop that
// ends steps still waiting, one job at a time, steps refused for want of
// processes, and chunks begun before the whole text is there.
#include "formatter/chunk_pool.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/container_layout.h"
#include "support/prose.h"

namespace formatter {
namespace {

constexpr std::size_t kChunk = format::kContainerChunkSize;

// What the stand-in steps share with the test: which chunks began, how many
// ran at once at most, and gates the test opens.
class Steps {
 public:
  Steps() = default;
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;
  ~Steps() {
    for (auto& [n, gate] : gates_) {
      ::close(gate[0]);
      ::close(gate[1]);
    }
  }

  // Blocks the step of chunk n until Open(n): a pipe that Open writes to.
  void Hold(std::size_t n) {
    std::lock_guard lock(mutex_);
    ASSERT_EQ(::pipe(gates_[n].data()), 0);
  }
  void Open(std::size_t n) {
    std::lock_guard lock(mutex_);
    const char byte = 1;
    ASSERT_EQ(::write(gates_[n][1], &byte, 1), 1);
  }
  // Waits until chunk n's step has begun `times` times.
  void AwaitBegun(std::size_t n, int times = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return begun_[n] >= times; });
  }
  int Begun(std::size_t n) {
    std::lock_guard lock(mutex_);
    return begun_[n];
  }
  int most_at_once() const { return most_at_once_; }

  // Chunk n's steps refused for want of processes, the first `times` of them.
  void Refuse(std::size_t n, int times) {
    std::lock_guard lock(mutex_);
    refusals_[n] = times;
  }
  void Fail(std::size_t n) {
    std::lock_guard lock(mutex_);
    failing_[n] = true;
  }

  // The step: packs by copying, after its gate opens; a held step also ends,
  // without an outcome of use, when the pool's canceller fires.
  ChunkOutcome Run(std::size_t n, std::span<const std::uint8_t> chunk,
                   const platform::Canceller* cancel) {
    ChunkOutcome outcome;
    const int now = ++running_;
    int seen = most_at_once_;
    while (now > seen && !most_at_once_.compare_exchange_weak(seen, now)) {
    }
    std::unique_lock lock(mutex_);
    ++begun_[n];
    changed_.notify_all();
    if (refusals_[n] > 0) {
      --refusals_[n];
      outcome.no_process = true;
      outcome.console = "11\r\n";
      outcome.failure = std::make_exception_ptr(std::runtime_error("no process for " +
                                                                   std::to_string(n)));
      --running_;
      return outcome;
    }
    if (const auto gate = gates_.find(n); gate != gates_.end()) {
      const int gate_fd = gate->second[0];
      lock.unlock();
      // Either the gate opens or the pool cancels.
      pollfd watch[2] = {{gate_fd, POLLIN, 0}, {cancel->fd(), POLLIN, 0}};
      while (::poll(watch, 2, -1) < 0) {
      }
      lock.lock();
      if (watch[0].revents == 0) {
        outcome.failure = std::make_exception_ptr(std::runtime_error("cancelled"));
        --running_;
        return outcome;
      }
    }
    if (failing_[n]) {
      outcome.failure = std::make_exception_ptr(std::runtime_error("chunk " + std::to_string(n)));
    } else {
      outcome.console = "packed " + std::to_string(n) + "\r\n";
      outcome.packed.assign(chunk.begin(), chunk.end());
    }
    --running_;
    return outcome;
  }

  ChunkStep Step() {
    return [this](std::size_t n, std::span<const std::uint8_t> chunk,
                  const platform::Canceller* cancel) { return Run(n, chunk, cancel); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::size_t, std::array<int, 2>> gates_;
  std::map<std::size_t, int> begun_;
  std::map<std::size_t, int> refusals_;
  std::map<std::size_t, bool> failing_;
  std::atomic<int> running_{0};
  std::atomic<int> most_at_once_{0};
};

std::string FailureOf(const ChunkOutcome& outcome) {
  if (!outcome.failure) return "";
  try {
    std::rethrow_exception(outcome.failure);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// Takes every outcome from chunk `from` on in turn and checks it holds its
// chunk.
void ExpectAllInOrder(ChunkPool& pool, const pagi_test::Bytes& text, std::size_t from = 1) {
  const std::size_t count = format::ChunkCountFor(text.size());
  for (std::size_t n = from; n <= count; ++n) {
    SCOPED_TRACE("chunk " + std::to_string(n));
    const ChunkOutcome outcome = pool.Take(n);
    EXPECT_EQ(FailureOf(outcome), "");
    EXPECT_EQ(outcome.console, "packed " + std::to_string(n) + "\r\n");
    const std::span<const std::uint8_t> chunk = ChunkOf(text, n);
    EXPECT_TRUE(std::ranges::equal(outcome.packed, chunk));
  }
}

TEST(ChunkPool, GivesOutcomesInChunkOrderWhateverOrderTheStepsEndIn) {
  const pagi_test::Bytes text = pagi_test::MakeText(3 * kChunk + 100);
  Steps steps;
  steps.Hold(1);
  steps.Hold(2);
  ChunkPool pool(4, steps.Step(), 0);
  pool.Finish(text);
  // Chunks 3 and 4 end first; 1 and 2 only then.
  steps.AwaitBegun(4);
  steps.Open(2);
  steps.Open(1);
  ExpectAllInOrder(pool, text);
}

TEST(ChunkPool, OneJobRunsOneStepAtATime) {
  const pagi_test::Bytes text = pagi_test::MakeText(5 * kChunk);
  Steps steps;
  ChunkPool pool(1, steps.Step(), 0);
  pool.Finish(text);
  ExpectAllInOrder(pool, text);
  EXPECT_EQ(steps.most_at_once(), 1);
}

TEST(ChunkPool, AFailingChunkIsTakenInItsTurnAndStopEndsTheStepsStillHeld) {
  const pagi_test::Bytes text = pagi_test::MakeText(6 * kChunk);
  Steps steps;
  steps.Fail(2);
  for (std::size_t n = 3; n <= 6; ++n) steps.Hold(n);
  ChunkPool pool(3, steps.Step(), 0);
  pool.Finish(text);
  EXPECT_EQ(FailureOf(pool.Take(1)), "");
  EXPECT_EQ(FailureOf(pool.Take(2)), "chunk 2");
  steps.AwaitBegun(3);
  steps.AwaitBegun(4);
  pool.Stop();  // ends the held steps through the canceller
  // The window allowed chunks up to 2 + 2 * 3 beyond the last taken, but only
  // three jobs ran: those of 3, 4 and 5 at most.
  EXPECT_LE(pool.highest_started(), 5u);
  EXPECT_GE(pool.highest_started(), 4u);
  pool.Stop();  // twice does no harm
}

TEST(ChunkPool, BeginsNoMoreThanItsWindowAheadOfTheChunkTaken) {
  const pagi_test::Bytes text = pagi_test::MakeText(20 * kChunk);
  Steps steps;
  steps.Hold(1);
  ChunkPool pool(2, steps.Step(), 0);
  pool.Finish(text);
  // With chunk 1 held, one job works through chunks 2 ... 4 (the window of
  // 2 * 2 chunks beyond the none taken) and then waits.
  steps.AwaitBegun(4);
  EXPECT_EQ(steps.Begun(5), 0);
  steps.Open(1);
  ExpectAllInOrder(pool, text);
}

TEST(ChunkPool, ARefusedStepRunsAgainOnceAnotherEndsWithFewerAtOnce) {
  const pagi_test::Bytes text = pagi_test::MakeText(8 * kChunk);
  Steps steps;
  steps.Hold(1);
  steps.Hold(2);
  steps.Refuse(3, 1);
  ChunkPool pool(3, steps.Step(), 0);
  pool.Finish(text);
  // Chunk 3 is refused while 1 and 2 run; it waits for one of them to end.
  steps.AwaitBegun(3);
  EXPECT_EQ(steps.Begun(4), 0);
  steps.Open(1);
  steps.Open(2);
  ExpectAllInOrder(pool, text);
  EXPECT_EQ(steps.Begun(3), 2);
}

TEST(ChunkPool, ARefusalWithNoOtherStepRunningIsTheChunksFailure) {
  const pagi_test::Bytes text = pagi_test::MakeText(3 * kChunk);
  for (const std::size_t jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Steps steps;
    steps.Refuse(1, 1000);
    ChunkPool pool(jobs, steps.Step(), 0);
    pool.Finish(text);
    const ChunkOutcome first = pool.Take(1);
    EXPECT_TRUE(first.no_process);
    EXPECT_EQ(first.console, "11\r\n");
    EXPECT_EQ(FailureOf(first), "no process for 1");
  }
}

TEST(ChunkPool, BeginsPublishedChunksBeforeTheWholeTextWithItsEarlyJobs) {
  const pagi_test::Bytes text = pagi_test::MakeText(6 * kChunk + 10);
  Steps steps;
  steps.Hold(1);
  steps.Hold(2);
  ChunkPool pool(4, steps.Step(), /*early=*/3, /*early_jobs=*/2);
  // Three whole chunks made; two steps at once before Finish, so chunk 3 is
  // copied only when a step is about to take it.
  pool.Publish(std::span(text).first(3 * kChunk + 5));
  steps.AwaitBegun(1);
  steps.AwaitBegun(2);
  EXPECT_EQ(pool.published(), 2u);
  EXPECT_EQ(steps.Begun(3), 0);
  // Chunk 1 done, the pass makes no more: a later Publish hands chunk 3.
  steps.Open(1);
  EXPECT_EQ(FailureOf(pool.Take(1)), "");
  pool.Publish(std::span(text).first(3 * kChunk + 5));
  steps.AwaitBegun(3);
  EXPECT_EQ(pool.published(), 3u);
  steps.Open(2);
  pool.Finish(text);
  ExpectAllInOrder(pool, text, 2);
}

}  // namespace
}  // namespace formatter
