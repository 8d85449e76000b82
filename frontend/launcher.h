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
  // The line that tells why it failed: the last line of its output (its
  // error report ends with the reason), or the end line when it wrote none.
  QString failure_line;
  QString end_line;  // "[Paginor завершился, код выхода N]" and the like
};

// The outcome of a run from its log and the reader's status file.
[[nodiscard]] RunOutcome OutcomeOf(const QByteArray& log, const QByteArray& status);

using RunEnded = std::function<void(const RunOutcome&)>;

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `argv` (argv[0] the program's name); `title` names the console.
  // `on_end` is called once, on the GUI thread, when a started run ends (not
  // for a failed start, and not after the launcher is gone).
  virtual StartFailure Start(const QStringList& argv, const QString& title, bool show_console,
                             RunEnded on_end) = 0;
  // Runs started whose end has not been seen yet.
  [[nodiscard]] virtual int RunsInProgress() const = 0;
};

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

  StartFailure Start(const QStringList& argv, const QString& title, bool show_console,
                     RunEnded on_end) override;
  [[nodiscard]] int RunsInProgress() const override;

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
