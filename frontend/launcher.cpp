#include "frontend/launcher.h"

#include "frontend/batch_command.h"
#include "frontend/console_window.h"
#include "frontend/run_reader.h"
#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QProcess>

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
  const QByteArray name = QFile::encodeName(argv.front());
  const QByteArray own = QFile::encodeName(own_folder_);
  const QByteArray path_variable = qgetenv("PATH");
  const platform::ProgramLookup lookup = platform::FindProgram(
      std::string_view(name.constData(), static_cast<std::size_t>(name.size())),
      std::string_view(own.constData(), static_cast<std::size_t>(own.size())),
      std::string_view(path_variable.constData(), static_cast<std::size_t>(path_variable.size())));
  if (!lookup.found()) return {argv.front(), QString::fromLocal8Bit(lookup.reason)};
  const QString program = QFile::decodeName(QByteArray::fromStdString(lookup.path));

  QProcess process;
  process.setWorkingDirectory(QDir::currentPath());
  process.setStandardInputFile(QProcess::nullDevice());
  if (!show_console) {
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProgram(program);
    process.setArguments(argv.mid(1));
    if (!process.startDetached()) return {program, process.errorString()};
    return {};
  }

  auto* console = new ConsoleWindow(title);
  if (!console->ok()) {
    const QString reason = QStringLiteral("не удалось создать временную папку в %1")
                               .arg(QDir::tempPath());
    delete console;
    return {program, reason};
  }
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.setProgram(reader_program_);
  process.setArguments(QStringList{QString::fromLatin1(kReaderSwitch), console->FolderPath(),
                                   program} +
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
