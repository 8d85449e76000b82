// SIGTERM (as at logout), SIGHUP and SIGINT end the window program through
// its event loop: the settings are kept and the runs' private folders go
// with the launcher, while a run that was going on is not stopped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include "frontend/launcher.h"

class QuitTest : public QObject {
  Q_OBJECT

 private slots:
  void SessionEndRemovesTheFolders_data();
  void SessionEndRemovesTheFolders();
};

void QuitTest::SessionEndRemovesTheFolders_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << SIGTERM;
  QTest::newRow("SIGHUP") << SIGHUP;
  QTest::newRow("SIGINT") << SIGINT;
}

void QuitTest::SessionEndRemovesTheFolders() {
  QFETCH(int, signal);
  QTemporaryDir tools;
  QTemporaryDir work;
  // Our own TMPDIR: the test looks for what the launcher leaves in it.
  const QByteArray tmpdir = qgetenv("TMPDIR");
  QVERIFY(qputenv("TMPDIR", QFile::encodeName(work.filePath(QStringLiteral("tmp")))));
  QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("tmp"))));
  const QString hold = work.filePath(QStringLiteral("hold"));
  const QString done = work.filePath(QStringLiteral("done"));
  QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {hold}), 0);
  {
    QFile script(QDir(tools.path()).filePath(QStringLiteral("Paginor")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho started\nread x < '%1'\ntouch '%2'\n").arg(hold, done).toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  auto launcher = std::make_unique<frontend::ProcessLauncher>(tools.path(),
                                                              QStringLiteral(PAGI_BIN_DIR "/Pagidesk"));
  bool saved = false;
  frontend::QuitOnSessionEnd(QCoreApplication::instance(), [&] { saved = true; });
  frontend::RunRequest request;
  request.argv = QStringList{QStringLiteral("Paginor")};
  QVERIFY(!launcher->Start(request, {}).failed());
  const QDir tmp(work.filePath(QStringLiteral("tmp")));
  const QStringList folders = tmp.entryList({QStringLiteral("pagidesk-*")}, QDir::Dirs);
  QCOMPARE(folders.size(), 1);
  const QString log = tmp.filePath(folders[0] + QStringLiteral("/output.log"));
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(log).size() > 0, 10000);

  // The signal reaches the handler; the application's loop, as main() runs
  // it, then quits.
  QTimer::singleShot(0, [signal] { std::raise(signal); });
  QTimer failsafe;  // not a timing check: only keeps a broken quit from hanging
  QObject::connect(&failsafe, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  failsafe.start(60000);
  const int code = QCoreApplication::exec();
  QVERIFY(saved);
  QCOMPARE(code, 0);
  launcher.reset();  // as main() unwinds
  QVERIFY(tmp.entryList({QStringLiteral("pagidesk-*")}, QDir::Dirs).isEmpty());
  // The run goes on without the window program, as on a normal close.
  {
    QFile fifo(hold);
    QVERIFY(fifo.open(QIODevice::WriteOnly));
    fifo.write("go\n");
  }
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(done), 10000);
  qputenv("TMPDIR", tmpdir);
}

QTEST_GUILESS_MAIN(QuitTest)
#include "quit_test.moc"
