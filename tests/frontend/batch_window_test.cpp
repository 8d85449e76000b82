// The batch as the window shows it, with a stand-in Paginor (a shell script)
// that finishes, fails, or waits on a FIFO the test holds: the run button
// off during a run, the three ways to stop, "k из N" and percentages, and
// the names for the phone.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

#include "fakes.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"
#include "frontend/run_failure.h"

using frontend::EntryState;

// Drives the real main window by clicks and keys while child processes run a shell script, then
// checks widget texts, entry states, dialog texts and output files. Before each test or data row,
// init builds fresh folders, a FIFO, the script, the launcher chain and the window, and cleanup
// stops a batch still running and takes the window down first. A test feeds paths through the
// faked open dialog, starts the batch, and polls with the QTRY macros, which keep the event loop
// turning so that the children's output and exits are noticed. Books with "slow" in their path
// stay put until Release or a stop.
class BatchWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void RunButtonOffWhileRunning();
  void StopCommands_data();
  void StopCommands();
  void CountsAndPercentages();
  void PhoneNames();
  void PhoneNumberTakenAsks();
  void Screenshot();

 private:
  void WriteStandIn(const QString& body);
  void Release();  // lets every stand-in waiting on hold_ go on
  void AddEntries(const QStringList& entries);

  // The window gets raw pointers to dialogs_ and recording_, and recording_ one to launcher_, so
  // the fields stand in order of dependence and are destroyed in reverse.
  std::unique_ptr<QTemporaryDir> tools_;
  std::unique_ptr<QTemporaryDir> work_;
  QString hold_;
  std::unique_ptr<frontend_test::FakeDialogs> dialogs_;
  std::unique_ptr<frontend::ProcessLauncher> launcher_;
  std::unique_ptr<frontend_test::RecordingLauncher> recording_;
  std::unique_ptr<frontend::TfmMain> main_;
};

// Waits on the FIFO for books named *slow*, fails on *bad*, else writes the
// output; progress first, as Paginor prints it.
const QString kStandIn = QStringLiteral(
    "printf 'Paginor\\r\\n12%%\\r47%%\\r'\n"
    "case \"$1\" in *slow*) read x < '%1';; esac\n"
    "case \"$1\" in *bad*) printf '\\r\\nException EFOpenError in module Paginor at 00401000.\\r\\n"
    "Cannot open file %s.\\r\\n' \"$1\"; exit 1;; esac\n"
    ": > \"$2\" || exit 1");

void BatchWindowTest::init() {
  tools_ = std::make_unique<QTemporaryDir>();
  work_ = std::make_unique<QTemporaryDir>();
  // The current folder belongs to the whole process, so cleanup has to move away again before this
  // work folder is removed.
  QVERIFY(QDir::setCurrent(work_->path()));
  hold_ = work_->filePath(QStringLiteral("hold"));
  // execute() gives a negative number when the tool cannot be started, so comparing with 0 covers
  // that as well as a failed mkfifo.
  QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {hold_}), 0);
  // arg() replaces %1 with the FIFO's path and leaves %% and %s alone, which are meant for the
  // shell's own printf.
  WriteStandIn(kStandIn.arg(hold_));
  dialogs_ = std::make_unique<frontend_test::FakeDialogs>();
  launcher_ = std::make_unique<frontend::ProcessLauncher>(tools_->path(),
                                                          QStringLiteral(PAGI_BIN_DIR "/Pagidesk"));
  recording_ = std::make_unique<frontend_test::RecordingLauncher>(launcher_.get());
  main_ = std::make_unique<frontend::TfmMain>(dialogs_.get(), recording_.get());
  main_->CheckBox1->setChecked(false);
  main_->JvDirectoryEdit1->setText(work_->filePath(QStringLiteral("out")));
  main_->show();
  QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void BatchWindowTest::cleanup() {
  // A test that fails halfway may leave a run waiting on the FIFO, and nobody would write to it
  // any more. Stopping the batch here keeps that run from outliving its window.
  if (main_->Batch().Running()) {
    main_->StopBatch();
    QTRY_VERIFY_WITH_TIMEOUT(!main_->Batch().Running(), 10000);
  }
  // The users go before what they point to: window, then recorder, then launcher. The folders and
  // dialogs stay until the next init replaces them.
  main_.reset();
  recording_.reset();
  launcher_.reset();
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

// May be called again within a test, before a batch starts, to change how the runs behave. Closing
// the file flushes the text, so a shell started later reads a whole script, and the owner's
// execute bit lets it be started by name.
void BatchWindowTest::WriteStandIn(const QString& body) {
  QFile script(QDir(tools_->path()).filePath(QStringLiteral("Paginor")));
  QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Call this with a slow book already started: without a reader the open never returns, and the
// event loop stands still meanwhile. Three lines serve up to three waiting runs, and they are
// flushed when the file closes on return.
void BatchWindowTest::Release() {
  // Opening for writing blocks until a stand-in reads; one line for each.
  QFile fifo(hold_);
  QVERIFY(fifo.open(QIODevice::WriteOnly));
  fifo.write("go\ngo\ngo\n");
}

// The books are not created on disk. That works because picks from the dialog are not probed and
// the script looks at the name in $1 without opening it.
void BatchWindowTest::AddEntries(const QStringList& entries) {
  QStringList paths;
  for (const QString& e : entries) paths << work_->filePath(e);
  dialogs_->picks = {paths};
  main_->BitBtn3->click();
}

void BatchWindowTest::RunButtonOffWhileRunning() {
  frontend::TfmMain& m = *main_;
  QVERIFY(!m.StopButton->isEnabled());
  QVERIFY(!m.StopAction->isEnabled());
  AddEntries({"slow.txt"});
  m.BitBtn1->click();
  // Checked with no wait in between, so the start has to happen inside the click itself.
  QCOMPARE(recording_->started.size(), 1);
  QVERIFY(!m.BitBtn1->isEnabled());
  QVERIFY(m.StopButton->isEnabled());
  QVERIFY(m.StopAction->isEnabled());
  // Enter in the list and a click on the run button start nothing more.
  m.ListBox1->setFocus();
  QTest::keyClick(m.ListBox1, Qt::Key_Return);
  m.BitBtn1->click();
  // click() does nothing on a disabled button, so the handler is also called directly: it must
  // itself refuse a second start, and do so without a message.
  m.BitBtn1Click();
  QCOMPARE(recording_->started.size(), 1);
  QVERIFY(dialogs_->messages.isEmpty());
  QCOMPARE(m.ProgressBar1->text(), QStringLiteral("0 из 1"));
  Release();
  QTRY_VERIFY_WITH_TIMEOUT(m.BitBtn1->isEnabled(), 10000);
  QVERIFY(!m.StopButton->isEnabled());
  QCOMPARE(m.StateOf(0), EntryState::kDone);
}

void BatchWindowTest::StopCommands_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("button") << "button";
  QTest::newRow("escape") << "escape";
  QTest::newRow("menu") << "menu";
}

// The first book finishes by itself and the other two block on the FIFO. Nothing calls Release
// here, so the batch can end only through the stop command.
void BatchWindowTest::StopCommands() {
  QFETCH(QString, how);
  frontend::TfmMain& m = *main_;
  AddEntries({"one.txt", "slow one.txt", "slow two.txt"});
  m.BitBtn1->click();
  QTRY_COMPARE_WITH_TIMEOUT(m.StateOf(0), EntryState::kDone, 10000);
  // Waiting for 47% on the last row proves that both slow books run side by side, since the one
  // before it cannot finish.
  QTRY_VERIFY_WITH_TIMEOUT(m.ListBox1->item(2)->toolTip().endsWith(QStringLiteral("47%")), 10000);
  if (how == QLatin1String("button")) {
    m.StopButton->click();
  } else if (how == QLatin1String("escape")) {
    m.ListBox1->setFocus();
    QTest::keyClick(m.ListBox1, Qt::Key_Escape);
  } else {
    m.StopAction->trigger();
  }
  // Until the runs have gone, the bar says the batch is stopping.
  QVERIFY(m.ProgressBar1->text().endsWith(QStringLiteral(", остановка…")) || !m.Batch().Running());
  QTRY_VERIFY_WITH_TIMEOUT(!m.Batch().Running(), 10000);
  QCOMPARE(m.StateOf(0), EntryState::kDone);
  QCOMPARE(m.StateOf(1), EntryState::kStopped);
  QCOMPARE(m.StateOf(2), EntryState::kStopped);
  QCOMPARE(m.ListBox1->item(1)->toolTip(), QStringLiteral("Остановлено: результат не записан"));
  // Stopped books are counted among the failures: 3 entries less 1 done gives 2.
  QCOMPARE(m.ProgressBar1->text(), QStringLiteral("1 из 3 готово, не удалось: 2"));
  QCOMPARE(dialogs_->batch_reports.size(), 1);
  QVERIFY2(dialogs_->batch_reports[0].text.contains(QStringLiteral("slow two.txt: Остановлено")),
           qPrintable(dialogs_->batch_reports[0].text));
  QVERIFY(m.BitBtn1->isEnabled());
  QVERIFY(!QFileInfo::exists(work_->filePath(QStringLiteral("out/slow one.txt_Scrollet_text2_dat.sqz"))));
}

void BatchWindowTest::CountsAndPercentages() {
  frontend::TfmMain& m = *main_;
  AddEntries({"a.txt", "slow.txt", "bad.txt"});
  m.BitBtn1->click();
  QVERIFY(m.ProgressBar1->isTextVisible());
  // During the run the count takes in failures: a.txt is done and bad.txt has failed, which makes
  // 2 while slow.txt is held.
  QTRY_COMPARE_WITH_TIMEOUT(m.ProgressBar1->text(), QStringLiteral("2 из 3"), 10000);
  QTRY_COMPARE_WITH_TIMEOUT(m.ListBox1->item(1)->toolTip(), QStringLiteral("Идёт конвертация: 47%"), 10000);
  QCOMPARE(m.ListBox1->item(1)->data(Qt::UserRole + 6).toInt(), 47);  // drawn beside the path
  // The percentage lives in its own data role, so the item's text remains the plain path.
  QCOMPARE(m.ListBox1->item(1)->text(), work_->filePath(QStringLiteral("slow.txt")));
  QVERIFY(m.grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_running.png")));
  Release();
  QTRY_VERIFY_WITH_TIMEOUT(!m.Batch().Running(), 10000);
  // This 2 is not the earlier 2: after the run it counts successes, a.txt and slow.txt. The bar's
  // value still reaches 3, as the failed book is finished too.
  QCOMPARE(m.ProgressBar1->text(), QStringLiteral("2 из 3 готово, не удалось: 1"));
  QCOMPARE(m.ProgressBar1->value(), 3);
  QVERIFY(!m.ListBox1->item(1)->data(Qt::UserRole + 6).isValid());
  QCOMPARE(dialogs_->batch_reports.size(), 1);
  // The script prints the exception and the path but no cause. The cause expected is that of
  // ENOENT, which fits, as bad.txt was never created.
  QCOMPARE(dialogs_->batch_reports[0].text,
           QStringLiteral("Готово: 2 из 3, не удалось: 1.\n\nbad.txt: Не удалось открыть книгу «%1»: %2.")
               .arg(work_->filePath(QStringLiteral("bad.txt")), frontend::RussianReason(ENOENT)));
}

void BatchWindowTest::PhoneNames() {
  frontend::TfmMain& m = *main_;
  const QDir out(work_->filePath(QStringLiteral("out")));
  QVERIFY(QDir().mkpath(out.path()));
  // The temporary QFile creates an empty file and closes it at the end of the statement; its name
  // is what occupies number 4.
  QVERIFY(QFile(out.filePath(QStringLiteral("Scrollet_text4_dat.sqz"))).open(QIODevice::WriteOnly));
  QVERIFY(!m.PhoneNamesBox->isChecked());
  QVERIFY(!m.PhoneNumberEdit->isEnabled());
  QTest::mouseClick(m.PhoneNamesBox, Qt::LeftButton);
  QVERIFY(m.PhoneNumberEdit->isEnabled());
  // Numbers 1 to 3 have no file either, yet 5 is expected: the search goes past the book with
  // number 4 and does not fill gaps below it.
  QCOMPARE(m.PhoneNumberEdit->text(), QStringLiteral("5"));  // the first free number
  AddEntries({"war.txt", "peace.txt"});
  // Each row takes the starting number plus its index, so row 1 gets 5 + 1 = 6.
  QCOMPARE(m.ContainerPath(1), out.filePath(QStringLiteral("Scrollet_text6_dat.sqz")));
  m.BitBtn1->click();
  QTRY_VERIFY_WITH_TIMEOUT(!m.Batch().Running(), 10000);
  QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("Scrollet_text5_dat.sqz"))));
  QVERIFY(QFileInfo::exists(out.filePath(QStringLiteral("Scrollet_text6_dat.sqz"))));
  QCOMPARE(m.ListBox1->item(0)->toolTip(),
           QStringLiteral("Готово: ") + out.filePath(QStringLiteral("Scrollet_text5_dat.sqz")));
  QCOMPARE(dialogs_->Texts(),
           QStringList{QStringLiteral("Готово: 2 из 2.\n\nИмена для телефона:\n"
                                      "Scrollet_text5_dat.sqz — war.txt\n"
                                      "Scrollet_text6_dat.sqz — peace.txt")});
  QCOMPARE(m.PhoneNumberEdit->text(), QStringLiteral("7"));  // ready for the next batch
  // Remembered between starts; the number is found anew.
  const QString file = work_->filePath(QStringLiteral("Pagidesk.ini"));
  {
    QSettings store(file, QSettings::IniFormat);
    m.SetSettingsStore(&store);
    // Setting a store also loads from it, as the second window below relies on, and this file is
    // still empty. The box is therefore ticked again before saving.
    m.PhoneNamesBox->setChecked(true);
    m.SaveSettings();
  }
  frontend::TfmMain again(dialogs_.get(), recording_.get());
  QSettings store(file, QSettings::IniFormat);
  again.SetSettingsStore(&store);
  QVERIFY(again.PhoneNamesBox->isChecked());
  QCOMPARE(again.PhoneNumberEdit->text(), QStringLiteral("7"));
}

void BatchWindowTest::PhoneNumberTakenAsks() {
  // A number typed by hand that reaches a book there is not used unasked.
  frontend::TfmMain& m = *main_;
  const QDir out(work_->filePath(QStringLiteral("out")));
  QVERIFY(QDir().mkpath(out.path()));
  QVERIFY(QFile(out.filePath(QStringLiteral("Scrollet_text2_dat.sqz"))).open(QIODevice::WriteOnly));
  m.PhoneNamesBox->setChecked(true);
  // This has to follow the tick, which fills in a free number itself. From 1, two books need 1 and
  // 2, so the clash comes from the second book.
  m.PhoneNumberEdit->lineEdit()->setText(QStringLiteral("1"));
  AddEntries({"a.txt", "b.txt"});
  dialogs_->answer = false;
  m.BitBtn1->click();
  QCOMPARE(dialogs_->questions.size(), 1);
  QVERIFY2(dialogs_->questions[0].contains(QStringLiteral("Scrollet_text2_dat.sqz")),
           qPrintable(dialogs_->questions[0]));
  QVERIFY(dialogs_->questions[0].contains(QStringLiteral("Первый свободный номер: 3")));
  // Answering no starts nothing at all, not even a.txt, whose number 1 is free.
  QVERIFY(recording_->started.isEmpty());
  dialogs_->answer = true;
  m.BitBtn1->click();
  QCOMPARE(recording_->started.size(), 2);
  QTRY_VERIFY_WITH_TIMEOUT(!m.Batch().Running(), 10000);
}

void BatchWindowTest::Screenshot() {
  // A batch of three in which one book failed, the failure's tooltip shown
  // by its sentence; the paths as a user's home would give them.
  WriteStandIn(QStringLiteral(
      "case \"$1\" in *copy*) printf 'Exception EFOpenError in module Paginor at 00401000.\\r\\n"
      "Cannot open file %s.\\r\\n' \"$1\"; exit 1;; esac\n: > \"$2\""));
  frontend::TfmMain& m = *main_;
  // These paths need not exist. Just the second contains "copy", so this script fails that one and
  // writes an empty output for the others.
  dialogs_->picks = {{QStringLiteral("/home/user/books/Война и мир.txt"),
                      QStringLiteral("/home/user/books/bad copy.txt"),
                      QStringLiteral("/home/user/books/Анна Каренина.txt")}};
  m.BitBtn3->click();
  m.BitBtn1->click();
  QTRY_VERIFY_WITH_TIMEOUT(!m.Batch().Running(), 10000);
  QCOMPARE(m.StateOf(1), EntryState::kFailed);
  m.ListBox1->setCurrentRow(1);
  // Changed after the batch has ended, so the runs wrote into the work folder and the picture
  // alone shows this path.
  m.JvDirectoryEdit1->setText(QStringLiteral("/home/user/SE_T310/texts"));
  QVERIFY(m.grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_batch.png")));
}

QTEST_MAIN(BatchWindowTest)
#include "batch_window_test.moc"
