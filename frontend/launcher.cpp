#include "frontend/launcher.h"

#include "frontend/batch_command.h"
#include "frontend/console_window.h"
#include "frontend/run_reader.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <utility>

namespace frontend {

ProcessLauncher::ProcessLauncher(QString own_folder, QString reader_program)
    : own_folder_(std::move(own_folder)), reader_program_(std::move(reader_program)) {}

ProcessLauncher::~ProcessLauncher() {
  for (const QPointer<ConsoleWindow>& console : consoles_) delete console.data();
}

QList<ConsoleWindow*> ProcessLauncher::Consoles() const {
  QList<ConsoleWindow*> open;
  for (const QPointer<ConsoleWindow>& console : consoles_) {
    if (console) open << console.data();
  }
  return open;
}

StartFailure ProcessLauncher::Start(const QStringList& argv, const QString& title,
                                    bool show_console) {
  Q_ASSERT(!argv.isEmpty() && "the command line names the program");
  const ProgramLookup found = FindProgram(
      argv.front(), own_folder_,
      QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH")));
  if (found.path.isEmpty()) return {argv.front(), found.reason};

  QProcess process;
  process.setWorkingDirectory(QDir::currentPath());
  process.setStandardInputFile(QProcess::nullDevice());
  if (!show_console) {
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram(found.path);
    process.setArguments(argv.mid(1));
    if (!process.startDetached()) return {found.path, process.errorString()};
    return {};
  }

  auto* console = new ConsoleWindow(title);
  if (!console->ok()) {
    const QString reason = QStringLiteral("не удалось создать временную папку в %1")
                               .arg(QDir::tempPath());
    delete console;
    return {found.path, reason};
  }
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.setProgram(reader_program_);
  process.setArguments(QStringList{QString::fromLatin1(kReaderSwitch), console->FolderPath(),
                                   found.path} +
                       argv.mid(1));
  if (!process.startDetached()) {
    const QString reason = process.errorString();
    delete console;
    return {reader_program_, reason};
  }
  consoles_ << QPointer<ConsoleWindow>(console);
  console->show();
  return {};
}

}  // namespace frontend
