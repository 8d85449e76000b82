// Starting the formatter: one detached process per listed file, without a
// shell, in the window program's current folder, and learning how each run
// ended.
//
// The argument vector's first piece names the program; it is looked up with
// platform::FindProgram (the window program's own folder, then PATH). A
// detached reader (run_reader.h) starts it, its output goes to a log file in
// a private folder, and the reader records how it ended in a status file
// there. A watch polls the status file, and once it is there reads the log
// and hands the outcome to the caller; with the console option a console
// window shows the log live as well. The runs never depend on the window
// program: closing it, or a console, stops none of them.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace frontend {

class ConsoleWindow;

// Why a start failed; empty `program` and `reason` mean it did not fail.
struct StartFailure {
  QString program;
  QString reason;
  [[nodiscard]] bool failed() const { return !reason.isEmpty(); }
};

// How a run ended.
struct RunOutcome {
  bool succeeded = false;  // the formatter exited with code 0
  QByteArray log;          // its whole output
  QByteArray status;       // the reader's end line
  QString program;         // the formatter that ran, as found
  // The line that tells why it failed: the last line of its output (its
  // error report ends with the reason), or the end line when it wrote none.
  QString failure_line;
  QString end_line;  // "[Paginor завершился, код выхода N]" and the like
};

// The outcome of a run from its log and the reader's status file.
[[nodiscard]] RunOutcome OutcomeOf(const QByteArray& log, const QByteArray& status);

// The last progress value in `output` ("NN%" followed by CR), or -1.
[[nodiscard]] int LastPercent(QByteArrayView output);

using RunEnded = std::function<void(const RunOutcome&)>;

// What to start: `argv` (argv[0] the program's name), `title` naming its
// console window, and `environment` ("NAME=value") added to the run's.
struct RunRequest {
  QStringList argv;
  QString title;
  bool show_console = false;
  QStringList environment;
};

struct RunHandlers {
  std::function<void(int percent)> progress;  // a new progress value
  RunEnded ended;
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the run. The handlers are called on the GUI thread: `ended` once
  // when a started run ends (not for a failed start, and not after the
  // launcher is gone).
  virtual StartFailure Start(const RunRequest& request, RunHandlers handlers) = 0;
  // Runs started whose end has not been seen yet.
  [[nodiscard]] virtual int RunsInProgress() const = 0;
  // Asks every run in progress to stop, as Ctrl-C would.
  virtual void StopAll() = 0;
};

// Makes SIGTERM (as at logout), SIGHUP and SIGINT quit `app` through its event loop,
// after `before_quit`, so that every owner unwinds as on a normal close and
// the launchers' private folders go with them.
void QuitOnSessionEnd(QObject* app, std::function<void()> before_quit);

class RunWatch;

class ProcessLauncher final : public QObject, public Launcher {
  Q_OBJECT

 public:
  // `own_folder` is searched before PATH; `reader_program` is the window
  // program's own file, which serves as the detached reader.
  ProcessLauncher(QString own_folder, QString reader_program);
  // Forgets the runs (they go on) and closes the console windows.
  ~ProcessLauncher() override;
  ProcessLauncher(const ProcessLauncher&) = delete;
  ProcessLauncher& operator=(const ProcessLauncher&) = delete;

  StartFailure Start(const RunRequest& request, RunHandlers handlers) override;
  [[nodiscard]] int RunsInProgress() const override;
  void StopAll() override;

  // The console windows still open, oldest first.
  [[nodiscard]] QList<ConsoleWindow*> Consoles() const;

 signals:
  // The last open console window was closed.
  void ConsolesClosed();

 private:
  void Forget(RunWatch* watch);

  QString own_folder_;
  QString reader_program_;
  QList<QPointer<ConsoleWindow>> consoles_;
  std::vector<std::unique_ptr<RunWatch>> watches_;
  // Forgotten watches, destroyed at the next turn of the event loop or with
  // the launcher, whichever comes first.
  std::vector<std::unique_ptr<RunWatch>> forgotten_;
  bool closing_ = false;
};

}  // namespace frontend
