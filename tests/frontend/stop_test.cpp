// The stop command with the real Paginor: its packer is a stand-in that
// waits on a FIFO no one writes, so the run is certainly in progress when
// the stop comes; Paginor must then end as on Ctrl-C, leaving no container
// and no working file, and the entry must show it as stopped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "fakes.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"

class StopTest : public QObject {
  Q_OBJECT

 private slots:
  void StopLeavesNothing();
};

void StopTest::StopLeavesNothing() {
  QTemporaryDir root;
  const QDir dir(root.path());
  for (const char* sub : {"bin", "tmp", "cwd", "out"}) QVERIFY(dir.mkpath(QString::fromLatin1(sub)));
  // Paginor looks for its packer beside itself: a copy of it, and the stand-in.
  const QString bin = dir.filePath(QStringLiteral("bin"));
  QVERIFY(QFile::copy(QStringLiteral(PAGI_BIN_DIR "/Paginor"), bin + QStringLiteral("/Paginor")));
  const QString hold = dir.filePath(QStringLiteral("hold"));
  const QString packing = dir.filePath(QStringLiteral("packing"));
  QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {hold}), 0);
  {
    QFile packer(bin + QStringLiteral("/cmdSquozen"));
    QVERIFY(packer.open(QIODevice::WriteOnly));
    packer.write(QStringLiteral("#!/bin/sh\necho >> '%1'\nread x < '%2'\n").arg(packing, hold).toUtf8());
    packer.close();
    QVERIFY(packer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  const QString book = dir.filePath(QStringLiteral("book.txt"));
  {
    QFile f(book);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("    Some words of a book for the phone.\r\n").repeated(3000));
  }
  const QByteArray tmpdir = qgetenv("TMPDIR");
  QVERIFY(qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("tmp")))));
  QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("cwd"))));

  frontend_test::FakeDialogs dialogs;
  auto launcher = std::make_unique<frontend::ProcessLauncher>(
      bin, QStringLiteral(PAGI_BIN_DIR "/Pagidesk"));
  auto window = std::make_unique<frontend::TfmMain>(&dialogs, launcher.get());
  window->CheckBox1->setChecked(false);
  window->JvDirectoryEdit1->setText(dir.filePath(QStringLiteral("out")));
  dialogs.picks = {{book}};
  window->BitBtn3->click();
  window->BitBtn1->click();
  QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.Texts().join(QLatin1Char('\n'))));
  // A packer has begun: the run is between its passes and its container.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(packing).size() > 0, 20000);
  QTest::keyClick(window->ListBox1, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(!window->Batch().Running(), 20000);
  QCOMPARE(window->StateOf(0), frontend::EntryState::kStopped);
  QCOMPARE(dialogs.batch_reports.size(), 1);
  QVERIFY2(dialogs.batch_reports[0].text.contains(QStringLiteral("book.txt: Остановлено")),
           qPrintable(dialogs.batch_reports[0].text));
  window.reset();
  launcher.reset();
  // Nothing of the run is left: no container, no chunk in the current
  // folder, no temporary folder.
  QVERIFY(QDir(dir.filePath(QStringLiteral("out"))).isEmpty());
  QVERIFY(QDir(dir.filePath(QStringLiteral("cwd"))).isEmpty());
  QVERIFY2(QDir(dir.filePath(QStringLiteral("tmp"))).isEmpty(),
           qPrintable(QDir(dir.filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ')));
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
  qputenv("TMPDIR", tmpdir);
}

QTEST_MAIN(StopTest)
#include "stop_test.moc"
