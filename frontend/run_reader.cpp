#include "frontend/run_reader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStringList>
#include <QTimer>

#include <cstring>

namespace frontend {
namespace {

// How often the reader looks for a stop request: a user's click, no more.
constexpr int kStopPollMs = 100;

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
  bool stop_sent = false;
  const QString stop_file = QDir(folder).filePath(QString::fromLatin1(kReaderStopFile));
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (stop_sent || !QFileInfo::exists(stop_file)) return;
    stop_sent = true;
    process.terminate();  // SIGTERM to this child only, while it is still ours
  });
  QObject::connect(&process, &QProcess::finished, &app, &QCoreApplication::quit);
  poll.start(kStopPollMs);
  if (process.state() != QProcess::NotRunning) app.exec();
  poll.stop();
  const bool crashed = process.exitStatus() == QProcess::CrashExit;
  QByteArray status = crashed ? QByteArray("crash") : "exit " + QByteArray::number(process.exitCode());
  if (stop_sent && status != "exit 0") status = "stopped " + status;
  WriteStatus(folder, status);
  return 0;
}

}  // namespace frontend
