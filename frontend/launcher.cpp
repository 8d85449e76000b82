/*
 * Starts each formatter run through a detached reader process and follows it only through files in
 * a private folder. Start finds the program, makes the folder and launches the reader, then leaves
 * a RunWatch polling on the GUI thread. While there is no status the watch reports progress from
 * the log; once the status appears it hands over the outcome. A watch, and with it the folder, is
 * kept until the run has ended and its console window is gone, or until the launcher is destroyed.
 */
#include "frontend/launcher.h"

#include "frontend/console_window.h"
#include "frontend/run_reader.h"
#include "platform/desk_signals.h"
#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace frontend {
namespace {

// An end is noticed up to about this much later than it happens.
constexpr int kWatchPollMs = 100;
// A progress value is two or three digits, "%" and CR: this many bytes of
// an earlier read may hold the start of one that a later read ends.
constexpr qsizetype kPercentCarry = 4;

// A missing file and an empty one look alike to the caller; Poll takes both as a run that has not
// ended.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Scans backwards, so the first valid hit is the newest. In "10%\r42%\r43" the trailing 43 has no
// "%" and CR yet, and the result is 42. A value above 100 is passed over and the search goes on
// towards older output.
int LastPercent(QByteArrayView output) {
  for (qsizetype i = output.size() - 1; i >= 2; --i) {
    if (output[i] != '\r' || output[i - 1] != '%') continue;
    qsizetype start = i - 1;
    while (start > 0 && start > i - 5 && output[start - 1] >= '0' && output[start - 1] <= '9') --start;
    // The walk back takes up to four digits so that a longer number is seen as such: "1234%" is
    // skipped rather than read as 234. A single digit is skipped too.
    const qsizetype digits = i - 1 - start;
    if (digits < 2 || digits > 3) continue;
    const int value = output.sliced(start, digits).toInt();
    if (value <= 100) return value;
  }
  return -1;
}

void QuitOnSessionEnd(QObject* app, std::function<void()> before_quit) {
  const int fd = platform::QuitSignalFd();
  // Without a descriptor nothing is installed, and before_quit will not be called from here.
  if (fd < 0) return;
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
  QObject::connect(notifier, &QSocketNotifier::activated, app,
                   [notifier, fd, before_quit = std::move(before_quit)] {
                     notifier->setEnabled(false);  // one quit is enough
                     QFile pipe;
                     if (pipe.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                                   QFileDevice::DontCloseHandle)) {
                       // Takes the waiting bytes out of the descriptor, which stays open because
                       // this QFile does not own it.
                       pipe.read(64);
                     }
                     // Runs before quit(), while the event loop and the objects around it still
                     // exist.
                     if (before_quit) before_quit();
                     QCoreApplication::quit();
                   });
}

// Success needs the whole trimmed status to be "exit 0", so "exit 01" or an empty status is a
// failure. A success leaves failure_line empty.
RunOutcome OutcomeOf(const QByteArray& log, const QByteArray& status) {
  RunOutcome outcome;
  outcome.log = log;
  outcome.status = status;
  outcome.end_line = DescribeRunEnd(status);
  outcome.succeeded = QString::fromUtf8(status).trimmed() == QLatin1String("exit 0");
  if (outcome.succeeded) return outcome;
  // The formatter's error report ends with the reason; progress lines
  // before it are overwritten values, never the last line.
  const QStringList lines = RenderConsoleOutput(log).split(QLatin1Char('\n'));
  // Walks from the end past blank lines; if the log has nothing else, the end line below serves as
  // the reason.
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    const QString line = it->trimmed();
    if (!line.isEmpty()) {
      outcome.failure_line = line;
      return outcome;
    }
  }
  outcome.failure_line = outcome.end_line;
  return outcome;
}

// One run's private folder and the poll of its status file. The folder
// stays while the run's console window is open, which reads the same files.
class RunWatch {
 public:
  // Creating the QTemporaryDir makes the folder at once, and destroying the watch removes it.
  // Polling waits for Watch.
  RunWatch(RunHandlers handlers, QString program, std::function<void(RunWatch*)> forget)
      : folder_(QDir(QDir::tempPath()).filePath(QStringLiteral("pagidesk-XXXXXX"))),
        on_end_(std::move(handlers.ended)),
        on_progress_(std::move(handlers.progress)),
        program_(std::move(program)),
        forget_(std::move(forget)) {
    // The timer is a member, so this connection cannot outlive the watch that the lambda points
    // to.
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  }

  // False when the folder could not be created; to be checked before path() is used.
  [[nodiscard]] bool ok() const { return folder_.isValid(); }
  [[nodiscard]] QString path() const { return folder_.path(); }
  [[nodiscard]] bool ended() const { return ended_; }
  // A null console is the normal case of a run without a window: Poll then forgets the watch as
  // soon as the run ends.
  void Watch(ConsoleWindow* console) {
    console_ = console;
    timer_.start(kWatchPollMs);
  }
  // The console window went; the folder may go too once the run has ended.
  void ConsoleGone() {
    // If the run is still going, nothing happens here; Poll later finds console_ null and forgets
    // the watch itself.
    if (ended_) forget_(this);
  }
  // The reader looks for this file and stops its formatter.
  void AskToStop() {
    if (ended_) return;
    QFile stop(QDir(folder_.path()).filePath(QString::fromLatin1(kReaderStopFile)));
    // The existence of the file is the whole message, so it stays empty, and asking twice changes
    // nothing.
    if (stop.open(QIODevice::WriteOnly)) stop.close();
  }

 private:
  void ReadProgress() {
    if (!on_progress_) return;
    QFile log(QDir(folder_.path()).filePath(QStringLiteral("output.log")));
    if (!log.open(QIODevice::ReadOnly) || log.size() <= read_) return;
    const qsizetype from = std::max<qsizetype>(0, read_ - kPercentCarry);
    log.seek(from);
    const QByteArray fresh = log.readAll();
    // Counted from the bytes really read, since the log may have grown after size() was asked.
    read_ = from + fresh.size();
    const int percent = LastPercent(fresh);
    // Reports changes only, and -1 means no value was found.
    if (percent >= 0 && percent != percent_) {
      percent_ = percent;
      on_progress_(percent);
    }
  }

  void Poll() {
    const QDir dir(folder_.path());
    const QByteArray status = ReadAll(dir.filePath(QStringLiteral("status")));
    // The status file appears whole (by rename) once the formatter has ended.
    if (status.isEmpty()) {
      // Progress is read only while there is no status. Values written just before the end may
      // therefore reach the caller only within the outcome's log, so a handler cannot count on
      // seeing 100.
      ReadProgress();
      return;
    }
    // Stopped before the callback, which may run an event loop of its own, for instance in a
    // message box; a further tick there would handle the end twice.
    timer_.stop();
    // Set before the callback, so that RunsInProgress no longer counts this run when the handler
    // asks.
    ended_ = true;
    RunOutcome outcome = OutcomeOf(ReadAll(dir.filePath(QStringLiteral("output.log"))), status);
    outcome.program = program_;
    // Called last: the callback may start new runs, or forget this one.
    const bool keep = !console_.isNull();
    // Both functions are moved or copied into locals because the watch may be destroyed while
    // on_end runs. After the call to forget no member may be touched.
    RunEnded on_end = std::move(on_end_);
    auto forget = forget_;
    if (!keep) forget(this);  // destroys this watch
    if (on_end) on_end(outcome);
  }

  QTemporaryDir folder_;
  QTimer timer_;
  QPointer<ConsoleWindow> console_;
  RunEnded on_end_;
  std::function<void(int)> on_progress_;
  QString program_;
  std::function<void(RunWatch*)> forget_;
  qsizetype read_ = 0;  // bytes of the log looked at for progress
  int percent_ = -1;
  bool ended_ = false;
};

ProcessLauncher::ProcessLauncher(QString own_folder, QString reader_program)
    : own_folder_(std::move(own_folder)), reader_program_(std::move(reader_program)) {}

ProcessLauncher::~ProcessLauncher() {
  // Set first: deleting a console emits destroyed, and the handler connected in Start must then
  // return without touching the watches or emitting ConsolesClosed.
  closing_ = true;
  // The windows go before the watches, whose folders they read. Entries already null are harmless
  // to delete.
  for (const QPointer<ConsoleWindow>& console : consoles_) delete console.data();
  watches_.clear();
  forgotten_.clear();
}

// Destroyed windows stay in consoles_ as null pointers and are skipped here.
QList<ConsoleWindow*> ProcessLauncher::Consoles() const {
  QList<ConsoleWindow*> open;
  for (const QPointer<ConsoleWindow>& console : consoles_) {
    if (console) open << console.data();
  }
  return open;
}

// A watch may remain after its run has ended, for a console still open, so the size of watches_
// would count too many.
int ProcessLauncher::RunsInProgress() const {
  return static_cast<int>(std::count_if(watches_.begin(), watches_.end(),
                                        [](const auto& w) { return !w->ended(); }));
}

void ProcessLauncher::Forget(RunWatch* watch) {
  const auto it = std::find_if(watches_.begin(), watches_.end(),
                               [watch](const auto& w) { return w.get() == watch; });
  // A watch that is not in the list is ignored, so a second call for the same one does nothing.
  if (it == watches_.end()) return;
  // Destroyed after the caller's frame: the watch may be the one calling.
  forgotten_.push_back(std::move(*it));
  watches_.erase(it);
  // Only the first watch in an empty list schedules the clearing; others that arrive before it
  // runs are destroyed along with it.
  if (forgotten_.size() == 1) QTimer::singleShot(0, this, [this] { forgotten_.clear(); });
}

void ProcessLauncher::StopAll() {
  for (const auto& watch : watches_) watch->AskToStop();
}

// Each failure returns before the watch is stored, so its unique_ptr removes the folder and drops
// the handlers uncalled. The failure names whichever program could not be found or started.
StartFailure ProcessLauncher::Start(const RunRequest& request, RunHandlers handlers) {
  const QStringList& argv = request.argv;
  const QString& title = request.title;
  const bool show_console = request.show_console;
  Q_ASSERT(!argv.isEmpty() && "the command line names the program");
  // The three byte arrays are named locals because the string views passed to FindProgram only
  // point into them.
  const QByteArray name = QFile::encodeName(argv.front());
  const QByteArray own = QFile::encodeName(own_folder_);
  const QByteArray path_variable = qgetenv("PATH");
  const platform::Result<std::string> lookup = platform::FindProgram(
      std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
      std::string_view(own.constData(), static_cast<std::size_t>(own.size())),
      std::string_view(path_variable.constData(), static_cast<std::size_t>(path_variable.size())));
  if (!lookup) {
    return {argv.front(), QString::fromLocal8Bit(platform::SystemReason(lookup.error()))};
  }
  const QString program = QFile::decodeName(QByteArray::fromStdString(*lookup));

  auto watch = std::make_unique<RunWatch>(std::move(handlers), program,
                                          [this](RunWatch* w) { Forget(w); });
  if (!watch->ok()) {
    return {program, QStringLiteral("не удалось создать временную папку в %1").arg(QDir::tempPath())};
  }
  QProcess process;
  process.setWorkingDirectory(QDir::currentPath());
  // The reader inherits none of the window program's standard streams; the output travels through
  // the files in the folder.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (!request.environment.isEmpty()) {
    // Starts from the full current environment, so the request adds variables or replaces those of
    // the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : request.environment) {
      const qsizetype at = pair.indexOf(QLatin1Char('='));
      // Split at the first "=", so "A=b=c" sets A to "b=c". A pair without "=" or with an empty
      // name is skipped.
      if (at > 0) environment.insert(pair.left(at), pair.mid(at + 1));
    }
    process.setProcessEnvironment(environment);
  }
  // The reader gets its switch, the folder, the program as found and then the arguments: {"fmt",
  // "-a", "x.txt"} becomes switch, folder, full path of fmt, "-a", "x.txt".
  process.setProgram(reader_program_);
  process.setArguments(QStringList{QString::fromLatin1(kReaderSwitch), watch->path(), program} +
                       argv.mid(1));
  // Success means only that the reader started; how the formatter fared comes later through the
  // status file.
  if (!process.startDetached()) return {reader_program_, process.errorString()};

  ConsoleWindow* console = nullptr;
  if (show_console) {
    console = new ConsoleWindow(title, watch->path());
    RunWatch* const raw = watch.get();
    connect(console, &QObject::destroyed, this, [this, raw] {
      if (closing_) return;
      // The run may have been forgotten before its window went, so raw is only compared with the
      // live watches and used once it is found among them.
      const bool known = std::any_of(watches_.begin(), watches_.end(),
                                     [raw](const auto& w) { return w.get() == raw; });
      if (known) raw->ConsoleGone();
      // The window is only a QObject by now: its QPointer still holds it
      // until the destruction ends, so the count waits for the event loop.
      QMetaObject::invokeMethod(
          this, [this] {
            // Asked again when the queued call runs: a console opened in the meantime means that
            // the last one has not closed after all.
            if (!closing_ && Consoles().isEmpty()) emit ConsolesClosed();
          },
          Qt::QueuedConnection);
    });
    consoles_ << QPointer<ConsoleWindow>(console);
    console->show();
  }
  // Polling starts only after the reader has launched. The first tick needs the event loop, so the
  // watch is in watches_ by then and Forget can find it.
  watch->Watch(console);
  watches_.push_back(std::move(watch));
  return {};
}

}  // namespace frontend
