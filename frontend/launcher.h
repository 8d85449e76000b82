// Starting the formatter: one detached process per listed file, without a
// shell, in the window program's current folder.
//
// The argument vector's first piece names the program; it is looked up with
// FindProgram (the window program's own folder, then PATH). Without a console
// the formatter is started detached with its output discarded. With a console
// a detached reader (run_reader.h) starts it, its output goes to the console
// window's log file, and the reader records how it ended.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace frontend {

class ConsoleWindow;

// Why a start failed; empty `program` and `reason` mean it did not fail.
struct StartFailure {
  QString program;
  QString reason;
  [[nodiscard]] bool failed() const { return !reason.isEmpty(); }
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts `argv` (argv[0] the program's name); `title` names the console.
  virtual StartFailure Start(const QStringList& argv, const QString& title,
                             bool show_console) = 0;
};

class ProcessLauncher final : public Launcher {
 public:
  // `own_folder` is searched before PATH; `reader_program` is the window
  // program's own file, which serves as the detached reader.
  ProcessLauncher(QString own_folder, QString reader_program);
  ~ProcessLauncher() override;  // closes the console windows; runs go on
  ProcessLauncher(const ProcessLauncher&) = delete;
  ProcessLauncher& operator=(const ProcessLauncher&) = delete;

  StartFailure Start(const QStringList& argv, const QString& title, bool show_console) override;

  // The console windows still open, oldest first.
  [[nodiscard]] QList<ConsoleWindow*> Consoles() const;

 private:
  QString own_folder_;
  QString reader_program_;
  QList<QPointer<ConsoleWindow>> consoles_;
};

}  // namespace frontend
