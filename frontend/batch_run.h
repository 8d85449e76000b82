// One batch run of the window: its entries, their states and outcomes.
//
// The window hands over one job per listed book, in list order, each with
// its argument vector already built (batch_command.h) or the reason it could
// not be; BatchRun starts every job through the Launcher at once, as the
// window always has, and follows them: an entry is waiting, running (with
// the last percentage its formatter printed), done, failed (with the reason
// as a Russian sentence, run_failure.h) or stopped. A batch that is still
// running refuses a second start; Stop() asks every running formatter to
// stop as Ctrl-C would. The counts (finished, succeeded, failed) and the
// end are signalled once each; runs of an earlier batch that end late
// change nothing of the current one.
//
// All runs of a batch share the processors: unless the user's environment
// sets PAGINOR_JOBS, each run gets PAGINOR_JOBS so that together they start
// about one packer per usable processor, at least one each.
//
// QtCore only: the window shows what this class holds, the tests drive it
// without a window.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "frontend/launcher.h"
#include "frontend/run_failure.h"

namespace frontend {

// The state an entry of the list shows.
enum class EntryState { kWaiting, kRunning, kDone, kFailed, kStopped, kMissing };

// One book of a batch as the window hands it over.
struct BatchJob {
  quint64 id = 0;      // the window's key of the entry, unique per entry
  QString input;       // the book as listed
  QString output;      // the container its run writes
  QString title;       // of its console window; the book's name when empty
  QStringList argv;    // empty when the entry cannot be passed on
  QString refusal;     // why not, when argv is empty
};

struct BatchEntry {
  BatchJob job;
  EntryState state = EntryState::kWaiting;
  int percent = -1;    // the formatter's last percentage while it runs
  QString failure;     // the Russian sentence of a failed or stopped run
};

// PAGINOR_JOBS for each of `runs` runs that share `processors`: one packer
// per processor in all, at least one per run, the first runs taking the rest.
[[nodiscard]] QList<int> ShareProcessors(int runs, int processors);

class BatchRun : public QObject {
  Q_OBJECT

 public:
  explicit BatchRun(Launcher* launcher, QObject* parent = nullptr);
  ~BatchRun() override;

  // Starts `jobs`; false (and nothing started) while a batch runs or when
  // `jobs` is empty. `processors` is the count to share; 0 asks the system.
  bool Start(const QList<BatchJob>& jobs, bool show_console, int processors = 0);
  // Asks every running formatter of this batch to stop.
  void Stop();

  [[nodiscard]] bool Running() const { return running_; }
  [[nodiscard]] bool Stopping() const { return stopping_; }
  [[nodiscard]] int Total() const { return static_cast<int>(entries_.size()); }
  [[nodiscard]] int Finished() const { return finished_; }
  [[nodiscard]] int Succeeded() const { return succeeded_; }
  [[nodiscard]] int Failed() const { return finished_ - succeeded_; }
  [[nodiscard]] const QList<BatchEntry>& Entries() const { return entries_; }
  // The entry of the current batch with the window's key `id`, or nullptr.
  [[nodiscard]] const BatchEntry* Find(quint64 id) const;
  // "book: sentence" for each entry that failed or stopped, in list order.
  [[nodiscard]] QStringList FailureLines() const;
  // The PAGINOR_JOBS given to each started run, in job order (0: none).
  [[nodiscard]] const QList<int>& JobsGiven() const { return jobs_given_; }

 signals:
  void EntryChanged(quint64 id);
  void CountChanged(int finished, int total);
  // A formatter could not be started: said once per batch.
  void StartFailed(const QString& program, const QString& reason);
  void Ended();

 private:
  void RunEnded(int batch, int index, const RunOutcome& outcome);
  void Progressed(int batch, int index, int percent);
  void CountOne();

  Launcher* launcher_;
  QList<BatchEntry> entries_;
  QList<int> jobs_given_;
  int batch_ = 0;  // which batch the callbacks belong to
  int finished_ = 0;
  int succeeded_ = 0;
  bool running_ = false;
  bool stopping_ = false;
};

}  // namespace frontend
