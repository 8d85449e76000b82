#include "frontend/run_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>

#include <cstring>

namespace frontend {
namespace {

void WriteStatus(const QString& folder, const QByteArray& status) {
  QSaveFile file(QDir(folder).filePath(QStringLiteral("status")));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(status + '\n');
  file.commit();  // a failure leaves the console without an end line, nothing worse
}

}  // namespace

bool IsReaderCall(int argc, char** argv) {
  return argc >= 2 && std::strcmp(argv[1], kReaderSwitch) == 0;
}

int RunReader(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() < 4) return 2;
  const QString folder = args[2];
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QDir(folder).filePath(QStringLiteral("output.log")));
  process.start(args[3], args.mid(4));
  if (!process.waitForStarted(-1) && !QDir(folder).exists()) {
    // The console window was closed before the log could be opened: the
    // run must go on all the same, only its output is no longer wanted.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(args[3], args.mid(4));
  }
  if (process.state() == QProcess::NotRunning && !process.waitForStarted(-1)) {
    WriteStatus(folder, "error " + process.errorString().toUtf8());
    return 0;
  }
  process.waitForFinished(-1);
  if (process.exitStatus() == QProcess::CrashExit) {
    WriteStatus(folder, "crash");
  } else {
    WriteStatus(folder, "exit " + QByteArray::number(process.exitCode()));
  }
  return 0;
}

}  // namespace frontend
