// Worker threads that run one step per chunk of a text, up to `jobs` chunks
// at once, while the caller takes the outcomes strictly in chunk order; and
// the feed through which a lay-out pass hands such a pool its first chunks
// while it still works on the rest.
//
// The step is the caller's (pack_chunks.cpp runs a packer in it; a test a
// stand-in): it gets the chunk's number and bytes and a Canceller that the
// pool fires when it stops, which must end the step's waits. Chunks begin in
// order, at most kLookAhead * jobs beyond the last one taken, so that the
// outcomes waiting for their turn stay few. A step that could not start its
// work for want of processes (ChunkOutcome::no_process) is tried again once
// another step has ended (at once when none runs), and from then on fewer
// run at once; refused when it ran alone, its outcome (its failure) is the
// chunk's.
//
// Before Finish hands the whole text, Publish may hand the first `early`
// chunks as a lay-out pass makes them whole: each is copied when a step is
// about to take it (one waiting for each step), and at most `early_jobs`
// steps run before Finish, so that the pass keeps processors of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "formatter/output_feed.h"
#include "platform/child_run.h"

namespace formatter {

// One chunk's step, ready to be taken in its turn.
struct ChunkOutcome {
  std::string console;         // what goes to the console before it is appended
  std::exception_ptr failure;  // the step's failure, reported in its turn
  std::vector<std::uint8_t> packed;
  // Nothing was done, for want of processes (EAGAIN at the start): the pool
  // tries the chunk again while other steps run; `failure` says why.
  bool no_process = false;
};

// Chunk n of the text, from 1, n = 1 ... ChunkCountFor(text.size()).
using ChunkStep = std::function<ChunkOutcome(std::size_t n, std::span<const std::uint8_t> chunk,
                                             const platform::Canceller* cancel)>;

// Chunk n of `text`, from 1, of format::kContainerChunkSize bytes (the last
// one the rest).
[[nodiscard]] std::span<const std::uint8_t> ChunkOf(std::span<const std::uint8_t> text,
                                                    std::size_t n);

class ChunkPool {
 public:
  // Chunks a pool may have done or in work beyond the one being taken, as a
  // multiple of its jobs: enough that a slow chunk does not idle the others.
  static constexpr std::size_t kLookAhead = 2;

  // Starts up to `jobs` threads (fewer when the system gives no more; throws
  // std::system_error when it gives none). The step must not throw: its
  // failures go into its outcome.
  ChunkPool(std::size_t jobs, ChunkStep step, std::size_t early, std::size_t early_jobs = 0);
  ~ChunkPool() { Stop(); }
  ChunkPool(const ChunkPool&) = delete;
  ChunkPool& operator=(const ChunkPool&) = delete;

  // Fires the canceller, waits for the threads; the pool then begins
  // nothing more. Stopping twice does no harm.
  void Stop();

  // The first bytes of the text, final: copies those of its whole chunks, up
  // to `early`, that the steps can take now or next. Before Finish only, from
  // one thread.
  void Publish(std::span<const std::uint8_t> made);
  // The chunks handed in by Publish so far; from Publish's thread.
  [[nodiscard]] std::size_t published() const { return published_; }
  [[nodiscard]] std::size_t early() const { return early_; }

  // The whole text, which must stay while the pool works.
  void Finish(std::span<const std::uint8_t> text);

  // Chunk n's outcome, for n = 1, 2, ... in order; waits for it.
  ChunkOutcome Take(std::size_t n);

  // The highest chunk whose step began (0 for none); valid after Stop.
  [[nodiscard]] std::size_t highest_started() const { return next_ - 1; }
  // The threads it runs.
  [[nodiscard]] std::size_t threads() const { return threads_.size(); }

 private:
  // All under the lock.
  [[nodiscard]] std::size_t NextToBegin() const;
  [[nodiscard]] bool AllBegun() const;
  [[nodiscard]] bool CanBegin(std::size_t n) const;
  void Work();

  const ChunkStep step_;
  const std::size_t window_;
  const std::size_t early_;
  const std::size_t early_jobs_;  // steps at once before Finish
  platform::Canceller canceller_;
  std::mutex mutex_;
  std::condition_variable work_;  // for the threads: a chunk may begin, or stop
  std::condition_variable done_;  // for Take: an outcome is in
  std::vector<std::vector<std::uint8_t>> copies_;   // chunks 1 ... early, as handed in
  std::vector<std::optional<ChunkOutcome>> slots_;  // by chunk number
  std::set<std::size_t> again_;  // chunks to begin again, for want of processes
  std::span<const std::uint8_t> text_;  // the whole text, once finished_
  std::size_t count_ = 0;               // its chunks, once finished_
  std::size_t published_ = 0;           // chunks handed in
  std::size_t next_ = 1;                // the next chunk to begin for the first time
  std::size_t taken_ = 0;               // the last chunk taken
  std::size_t running_ = 0;             // steps begun and not yet done
  std::size_t limit_ = 0;               // steps at once; lowered for want of processes
  std::size_t ended_ = 0;               // steps that ended, but for those refused
  bool finished_ = false;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The feed (output_feed.h) of a lay-out pass whose first chunks a pool
// begins on: `start` makes the pool at the first whole chunk (null: nothing
// begins early, and the feed wants no more); then each Made publishes the
// chunks that became whole, up to the pool's early(). Made throws the run's
// stop failure (run_stop.h) once a stop signal has come.
class ChunkFeed final : public OutputFeed {
 public:
  explicit ChunkFeed(std::function<ChunkPool*()> start);
  void Made(std::span<const std::uint8_t> result) override;

 private:
  std::function<ChunkPool*()> start_;
  ChunkPool* pool_ = nullptr;
};

}  // namespace formatter
