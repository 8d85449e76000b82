/*
 * Turns a list of jobs into launched runs and keeps the tally until the last one is accounted for.
 * Start resets the shared state, raises the batch number and launches the jobs in list order; the
 * handlers it hands to the launcher carry that number and an index into entries_. Later calls come
 * back through Progressed and RunEnded, which drop calls from a replaced batch. Refusals, failed
 * starts and ended runs meet in CountOne, which closes the batch when the count reaches the total.
 */
#include "frontend/batch_run.h"

#include "platform/child_run.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace frontend {
namespace {

constexpr char kJobsVariable[] = "PAGINOR_JOBS";

}  // namespace

// The division's remainder goes out one by one from the front: 3 runs on 8 processors get 3, 3 and
// 2. With 8 runs on 4 processors the quotient is 0, and the floor of 1 gives each run one, so the
// sum then exceeds the processors.
QList<int> ShareProcessors(int runs, int processors) {
  QList<int> shares;
  const int total = std::max(processors, 1);
  for (int i = 0; i < runs; ++i) {
    shares << std::max(1, total / std::max(runs, 1) + (i < total % std::max(runs, 1) ? 1 : 0));
  }
  return shares;
}

BatchRun::BatchRun(Launcher* launcher, QObject* parent) : QObject(parent), launcher_(launcher) {}

BatchRun::~BatchRun() = default;

// The pointer leads into entries_, so it must not be kept past the next Start, which clears that
// list.
const BatchEntry* BatchRun::Find(quint64 id) const {
  for (const BatchEntry& e : entries_) {
    if (e.job.id == id) return &e;
  }
  return nullptr;
}

QStringList BatchRun::FailureLines() const {
  QStringList lines;
  for (const BatchEntry& e : entries_) {
    if (e.state != EntryState::kFailed && e.state != EntryState::kStopped) continue;
    // Both values go in through one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    lines << QStringLiteral("%1: %2").arg(QFileInfo(e.job.input).fileName(), e.failure);
  }
  return lines;
}

bool BatchRun::Start(const QList<BatchJob>& jobs, bool show_console, int processors) {
  if (running_ || jobs.isEmpty()) return false;
  entries_.clear();
  for (const BatchJob& job : jobs) entries_.push_back(BatchEntry{job, EntryState::kWaiting, -1, {}});
  jobs_given_.clear();
  finished_ = 0;
  succeeded_ = 0;
  stopping_ = false;
  running_ = true;
  // The handlers below copy this number; raising it is what makes late calls from the previous
  // batch recognisable.
  const int batch = ++batch_;
  // Entries without arguments launch nothing, so they take no share. The index `share` moves on
  // only for the jobs counted here and therefore stays inside `shares`.
  const int startable = static_cast<int>(
      std::count_if(jobs.begin(), jobs.end(), [](const BatchJob& j) { return !j.argv.isEmpty(); }));
  // The user's own PAGINOR_JOBS holds for every run, as on the console.
  const bool user_jobs = qEnvironmentVariableIsSet(kJobsVariable);
  const QList<int> shares = ShareProcessors(
      startable, processors > 0 ? processors : static_cast<int>(platform::UsableProcessors()));
  int share = 0;
  bool start_failure_said = false;
  emit CountChanged(0, Total());
  const QPointer<BatchRun> self(this);
  for (int i = 0; i < Total(); ++i) {
    BatchEntry& entry = entries_[i];
    const quint64 id = entry.job.id;
    if (entry.job.argv.isEmpty()) {
      entry.state = EntryState::kFailed;
      entry.failure = entry.job.refusal;
      // A refused entry still gets a 0, which keeps jobs_given_ aligned with entries_ by index.
      jobs_given_ << 0;
      emit EntryChanged(id);
      CountOne();
      continue;
    }
    RunRequest request;
    request.argv = entry.job.argv;
    request.title = entry.job.title.isEmpty() ? QFileInfo(entry.job.input).fileName() : entry.job.title;
    request.show_console = show_console;
    const int jobs_here = user_jobs ? 0 : shares[share];
    ++share;
    if (jobs_here > 0) request.environment << QStringLiteral("%1=%2").arg(QLatin1String(kJobsVariable)).arg(jobs_here);
    jobs_given_ << jobs_here;
    RunHandlers handlers;
    handlers.progress = [self, batch, i](int percent) {
      if (self) self->Progressed(batch, i, percent);
    };
    handlers.ended = [self, batch, i](const RunOutcome& outcome) {
      if (self) self->RunEnded(batch, i, outcome);
    };
    // Set before the launch, because Progressed ignores an entry that is not running and a call
    // may arrive while Start is still in progress. For the same reason the state is not written
    // again after a successful start.
    entry.state = EntryState::kRunning;
    const StartFailure failure = launcher_->Start(request, std::move(handlers));
    // If this object was deleted during the launch, no member may be touched any more.
    if (!self) return false;
    BatchEntry& same = entries_[i];  // a start may have run the event loop
    if (failure.failed()) {
      same.state = EntryState::kFailed;
      same.failure = QStringLiteral("не удалось запустить %1: %2").arg(failure.program, failure.reason);
      emit EntryChanged(id);
      // Once per batch: a missing formatter fails every entry alike.
      if (!start_failure_said) {
        start_failure_said = true;
        emit StartFailed(failure.program, failure.reason);
      }
      CountOne();
      continue;
    }
    emit EntryChanged(id);
  }
  return true;
}

void BatchRun::Stop() {
  if (!running_) return;
  stopping_ = true;
  launcher_->StopAll();
}

void BatchRun::Progressed(int batch, int index, int percent) {
  if (batch != batch_ || index >= Total()) return;
  BatchEntry& entry = entries_[index];
  // Drops a percentage that arrives after the end, so the -1 set by RunEnded stands.
  if (entry.state != EntryState::kRunning) return;
  entry.percent = percent;
  emit EntryChanged(entry.job.id);
}

void BatchRun::RunEnded(int batch, int index, const RunOutcome& outcome) {
  // A run of a batch that a later one replaced changes nothing.
  if (batch != batch_ || index >= Total()) return;
  BatchEntry& entry = entries_[index];
  entry.percent = -1;
  if (outcome.succeeded) {
    entry.state = EntryState::kDone;
    ++succeeded_;
  } else {
    const RunFailure failure = ClassifyFailure(
        outcome.log, outcome.status,
        RunContext{entry.job.input, entry.job.output, QFileInfo(outcome.program).absolutePath()});
    // A run that ended as "stopped" after Stop was called counts as stopped even if its log was
    // classified as another failure; its sentence is then built afresh without that failure's
    // details.
    entry.state = failure.kind == FailureKind::kStopped || (stopping_ && outcome.status.startsWith("stopped"))
                      ? EntryState::kStopped
                      : EntryState::kFailed;
    entry.failure = entry.state == EntryState::kStopped
                        ? FailureSentence(RunFailure{FailureKind::kStopped, {}, 0, {}})
                        : FailureSentence(failure);
  }
  emit EntryChanged(entry.job.id);
  CountOne();
}

void BatchRun::CountOne() {
  ++finished_;
  emit CountChanged(finished_, Total());
  if (finished_ == Total()) {
    // Cleared before the signal, so that a slot connected to Ended can start the next batch at
    // once.
    running_ = false;
    emit Ended();
  }
}

}  // namespace frontend
