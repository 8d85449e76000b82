// The batch without a window: BatchRun with the real launcher and a stand-in
// formatter (a shell script in place of Paginor) that prints, fails, waits
// on a FIFO the test holds, or takes the stop signal as Paginor does; the
// sentences for the formatter's reports; how the processors are shared.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <utility>

#include "fakes.h"
#include "frontend/batch_command.h"
#include "frontend/batch_run.h"
#include "frontend/launcher.h"
#include "frontend/run_failure.h"
#include "platform/desk_signals.h"

using frontend::BatchJob;
using frontend::BatchRun;
using frontend::EntryState;
using frontend::FailureKind;

class BatchRunTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void OutcomesAndCounts();
  void PercentagesFromTheOutput();
  void StopEndsEveryRun();
  void SecondStartRefused();
  void JobsShareTheProcessors();
  void UserJobsKept();
  void ShareProcessors_data();
  void ShareProcessors();
  void Sentences_data();
  void Sentences();
  void ReasonsFromEnglish_data();
  void ReasonsFromEnglish();
  void PhoneNumbers();

 private:
  void WriteStandIn(const QString& body);
  QString Fifo(const QString& name);
  QList<BatchJob> Jobs(const QStringList& books);

  std::unique_ptr<QTemporaryDir> tools_;  // the stand-in Paginor
  std::unique_ptr<QTemporaryDir> work_;   // books, outputs, FIFOs
  std::unique_ptr<frontend::ProcessLauncher> launcher_;
  // Holds a plain pointer to launcher_, so it is declared after it and destroyed before it.
  std::unique_ptr<BatchRun> batch_;
};

// QTest calls this before each test function and each data row, so no script, book or FIFO carries
// over. The launcher is only told the tools folder here; the script may be written later, as long
// as it is there before Start.
void BatchRunTest::init() {
  tools_ = std::make_unique<QTemporaryDir>();
  work_ = std::make_unique<QTemporaryDir>();
  launcher_ = std::make_unique<frontend::ProcessLauncher>(tools_->path(),
                                                          QStringLiteral(PAGI_BIN_DIR "/Pagidesk"));
  batch_ = std::make_unique<BatchRun>(launcher_.get());
}

// The batch goes first because it still points to the launcher. The folders stay until the next
// init() replaces them or the test object is destroyed.
void BatchRunTest::cleanup() {
  batch_.reset();
  launcher_.reset();
}

// Writes the script under the name that Jobs() puts first in argv, in the folder given to the
// launcher. A later call replaces the earlier script. A QVERIFY that fails here leaves only this
// helper; the calling test goes on.
void BatchRunTest::WriteStandIn(const QString& body) {
  QFile script(QDir(tools_->path()).filePath(QStringLiteral("Paginor")));
  QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
  // Closing flushes the script to disk and gives up the write handle. Linux refuses to execute a
  // file that is still open for writing.
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QString BatchRunTest::Fifo(const QString& name) {
  const QString path = QDir(work_->path()).filePath(name);
  // QCOMPARE leaves the function with a bare return when it fails, which a function returning a
  // QString can't have; the lambda gives it a void one to leave.
  [&] { QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0); }();
  return path;
}

// One job per book: "Paginor BOOK OUTPUT".
QList<BatchJob> BatchRunTest::Jobs(const QStringList& books) {
  QList<BatchJob> jobs;
  // The ids run 101, 102 and so on, so none equals a position in the list. Every call starts again
  // at 101, so two batches made here share ids.
  quint64 id = 100;
  for (const QString& book : books) {
    BatchJob job;
    job.id = ++id;
    job.input = QDir(work_->path()).filePath(book);
    job.output = job.input + QStringLiteral(".sqz");
    job.argv = QStringList{QStringLiteral("Paginor"), job.input, job.output};
    jobs << job;
  }
  return jobs;
}

// A stand-in that acts as Paginor on a good book and on a missing one.
const QString kFormatterLike = QStringLiteral(
    "case \"$1\" in *bad*) printf 'Exception EFOpenError in module Paginor at 00401000.\\r\\n"
    "Cannot open file %s.\\r\\n' \"$1\"; exit 1;; esac\n"
    ": > \"$2\" || exit 1");

void BatchRunTest::OutcomesAndCounts() {
  WriteStandIn(kFormatterLike);
  QList<BatchJob> jobs = Jobs({"one.txt", "bad.txt", "quote.txt", "four.txt"});
  jobs[2].argv.clear();  // refused before the start
  jobs[2].refusal = QStringLiteral("двойная кавычка в имени или пути");
  // Both spies are attached before Start, or the first CountChanged, the one with 0, would be
  // missed.
  QSignalSpy counts(batch_.get(), &BatchRun::CountChanged);
  QSignalSpy ended(batch_.get(), &BatchRun::Ended);
  QVERIFY(batch_->Start(jobs, false));
  QVERIFY(batch_->Running());
  // The macro keeps the event loop turning while it waits, which the process and batch signals
  // need to arrive.
  QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
  QVERIFY(!batch_->Running());
  QCOMPARE(batch_->Total(), 4);
  QCOMPARE(batch_->Finished(), 4);
  QCOMPARE(batch_->Succeeded(), 2);
  QCOMPARE(batch_->Failed(), 2);
  const QList<EntryState> states = {EntryState::kDone, EntryState::kFailed, EntryState::kFailed,
                                    EntryState::kDone};
  for (int i = 0; i < 4; ++i) QCOMPARE(batch_->Find(jobs[i].id)->state, states[i]);
  // The report for bad.txt gives no reason, yet the line has one: no such file was created, hence
  // ENOENT. The refusal text is used as it stands, after the book's name.
  QCOMPARE(batch_->FailureLines(),
           (QStringList{QStringLiteral("bad.txt: Не удалось открыть книгу «%1»: %2.")
                            .arg(jobs[1].input, frontend::RussianReason(ENOENT)),
                        QStringLiteral("quote.txt: двойная кавычка в имени или пути")}));
  // The bar's counts: 0 at the start, then one step per finished run.
  QCOMPARE(counts.first().at(0).toInt(), 0);
  QCOMPARE(counts.last().at(0).toInt(), 4);
  // The values are 0, 1, 2, 3, 4: the refused book takes a step of its own, though nothing ran for
  // it.
  QCOMPARE(counts.size(), 5);
  QVERIFY(QFileInfo::exists(jobs[0].output));
}

void BatchRunTest::PercentagesFromTheOutput() {
  // The stand-in prints progress as Paginor does, then waits for the test.
  const QString go = Fifo(QStringLiteral("go"));
  // The doubled percent signs are for the shell's printf, which prints one; arg() replaces only
  // %1. The script then blocks on the FIFO after 47%, so that value stands until the test lets it
  // go on.
  WriteStandIn(QStringLiteral("printf 'Title\\r\\n05%%\\r'; printf '47%%\\r'\nread x < '%1'\n"
                              "printf '100%%\\r\\r\\n'").arg(go));
  const QList<BatchJob> jobs = Jobs({"a.txt"});
  QVERIFY(batch_->Start(jobs, false));
  QTRY_COMPARE_WITH_TIMEOUT(batch_->Find(jobs[0].id)->percent, 47, 10000);
  QCOMPARE(batch_->Find(jobs[0].id)->state, EntryState::kRunning);
  {
    // Opening for writing waits until the script has opened the FIFO for reading. The block
    // matters too: QFile buffers the write, and its destructor sends "go" before the wait below
    // begins.
    QFile fifo(go);
    QVERIFY(fifo.open(QIODevice::WriteOnly));
    fifo.write("go\n");
  }
  QTRY_VERIFY_WITH_TIMEOUT(!batch_->Running(), 10000);
  QCOMPARE(batch_->Find(jobs[0].id)->state, EntryState::kDone);
  QCOMPARE(batch_->Find(jobs[0].id)->percent, -1);  // shown only while it runs
}

void BatchRunTest::StopEndsEveryRun() {
  // Like Paginor on a stop signal: remove what it had begun, say so, exit 1.
  // It waits on a FIFO that no one opens for writing: only a stop ends it.
  const QString hold = Fifo(QStringLiteral("hold"));
  const QString started = QDir(work_->path()).filePath(QStringLiteral("started"));
  // The cat runs in the background and the shell sits in wait, because a trap runs at once during
  // wait but only after a foreground command has ended. The line in the "started" file is written
  // last, when the trap is set and the .part file exists.
  WriteStandIn(QStringLiteral(
      "trap 'kill $w 2>/dev/null; rm -f \"$2.part\"; printf \"Exception EAbort in module Paginor at "
      "00401000.\\r\\nStopped by signal 15 (Terminated).\\r\\n\"; exit 1' TERM\n"
      ": > \"$2.part\"\n"
      "cat '%1' > /dev/null & w=$!\n"
      "echo >> '%2'\n"
      "wait $w").arg(hold, started));
  const QList<BatchJob> jobs = Jobs({"a.txt", "b.txt"});
  QVERIFY(batch_->Start(jobs, false));
  // Counts the runs that are ready to be stopped, one line each. The file doesn't exist until the
  // first run writes to it, which counts as 0. A stop sent before the trap is set would end the
  // shell without its report or its cleaning up.
  const auto lines = [&] {
    QFile f(started);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
  };
  QTRY_COMPARE_WITH_TIMEOUT(lines(), 2, 10000);  // both are waiting
  QCOMPARE(launcher_->RunsInProgress(), 2);
  batch_->Stop();
  // Stop() only begins the ending: Stopping() is true at once, while Running() turns false later,
  // when the processes have exited and the event loop has seen it.
  QVERIFY(batch_->Stopping());
  QTRY_VERIFY_WITH_TIMEOUT(!batch_->Running(), 10000);
  for (const BatchJob& job : jobs) {
    QCOMPARE(batch_->Find(job.id)->state, EntryState::kStopped);
    QVERIFY(batch_->Find(job.id)->failure.startsWith(QStringLiteral("Остановлено")));
    // The .part file is removed by the script's own trap, so its absence shows that the run was
    // given the signal and the time to clean up, not killed outright.
    QVERIFY2(!QFileInfo::exists(job.output + QStringLiteral(".part")), qPrintable(job.output));
  }
  // Stopped runs have a state of their own but are counted among the failed ones.
  QCOMPARE(batch_->Failed(), 2);
  QCOMPARE(launcher_->RunsInProgress(), 0);
}

void BatchRunTest::SecondStartRefused() {
  const QString go = Fifo(QStringLiteral("go"));
  WriteStandIn(QStringLiteral("read x < '%1'").arg(go));
  // Wraps the real launcher, so the script does run while each start is recorded. A refused Start
  // must leave the record at 1.
  frontend_test::RecordingLauncher counting(launcher_.get());
  BatchRun batch(&counting);
  QVERIFY(!batch.Start({}, false));  // nothing to start
  QVERIFY(batch.Start(Jobs({"a.txt"}), false));
  QVERIFY(!batch.Start(Jobs({"a.txt"}), false));
  QCOMPARE(counting.started.size(), 1);
  {
    QFile fifo(go);
    QVERIFY(fifo.open(QIODevice::WriteOnly));
    fifo.write("go\n");
  }
  QTRY_VERIFY_WITH_TIMEOUT(!batch.Running(), 10000);
  QVERIFY(batch.Start(Jobs({"a.txt"}), false));  // after the end, a new batch
  QCOMPARE(counting.started.size(), 2);
  // Nobody writes to the FIFO a second time, so this run would wait for good; Stop is what ends
  // it.
  batch.Stop();
  QTRY_VERIFY_WITH_TIMEOUT(!batch.Running(), 10000);
}

void BatchRunTest::JobsShareTheProcessors() {
  // A value inherited from the environment would switch the sharing off, as UserJobsKept shows.
  qunsetenv("PAGINOR_JOBS");
  frontend_test::RecordingLauncher recording;
  BatchRun batch(&recording);
  QVERIFY(batch.Start(Jobs({"a", "b", "c", "d"}), false, 10));
  // 10 processors over 4 runs give 2 each with 2 left over, and the first two runs take one more:
  // 3 + 3 + 2 + 2 = 10.
  QCOMPARE(batch.JobsGiven(), (QList<int>{3, 3, 2, 2}));
  QCOMPARE(recording.started.size(), 4);
  QCOMPARE(recording.started[0].environment, QStringList{QStringLiteral("PAGINOR_JOBS=3")});
  QCOMPARE(recording.started[3].environment, QStringList{QStringLiteral("PAGINOR_JOBS=2")});
}

void BatchRunTest::UserJobsKept() {
  // The user's own setting reaches every run unchanged.
  QVERIFY(qputenv("PAGINOR_JOBS", "7"));
  const QString record = QDir(work_->path()).filePath(QStringLiteral("jobs"));
  WriteStandIn(QStringLiteral("echo \"$PAGINOR_JOBS\" >> '%1'").arg(record));
  QVERIFY(batch_->Start(Jobs({"a", "b"}), false, 16));
  // 0 means the batch set no number for the run, so the process inherits the 7 from the
  // environment.
  QCOMPARE(batch_->JobsGiven(), (QList<int>{0, 0}));
  QTRY_VERIFY_WITH_TIMEOUT(!batch_->Running(), 10000);
  qunsetenv("PAGINOR_JOBS");
  QFile f(record);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("7\n7\n"));
  f.close();
  // Without it, each run gets its share.
  QVERIFY(QFile::remove(record));
  // The record was removed first because the script appends; the old lines would otherwise stand
  // before the new ones. Now 16 processors over 2 runs give 8 each.
  QVERIFY(batch_->Start(Jobs({"a", "b"}), false, 16));
  QTRY_VERIFY_WITH_TIMEOUT(!batch_->Running(), 10000);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("8\n8\n"));
}

// The shares add up to the processors as long as there is one for each run: 15 over 4 is 3 each
// with 3 left, so 4, 4, 4, 3. With fewer processors than runs, or a count of 0, each run still
// gets 1, and no runs give an empty list.
void BatchRunTest::ShareProcessors_data() {
  QTest::addColumn<int>("runs");
  QTest::addColumn<int>("processors");
  QTest::addColumn<QList<int>>("shares");
  QTest::newRow("one_each") << 15 << 15 << QList<int>(15, 1);
  QTest::newRow("more_runs") << 20 << 15 << QList<int>(20, 1);
  QTest::newRow("rest_first") << 4 << 15 << QList<int>{4, 4, 4, 3};
  QTest::newRow("one_run") << 1 << 15 << QList<int>{15};
  QTest::newRow("no_count") << 3 << 0 << QList<int>{1, 1, 1};
  QTest::newRow("none") << 0 << 8 << QList<int>{};
}

void BatchRunTest::ShareProcessors() {
  QFETCH(int, runs);
  QFETCH(int, processors);
  QFETCH(QList<int>, shares);
  QCOMPARE(frontend::ShareProcessors(runs, processors), shares);
}

// The report is "kind|message", and a name in braces such as {ENOENT} stands for the Russian
// reason; Sentences() fills in both, and "@" too.
void BatchRunTest::Sentences_data() {
  QTest::addColumn<QByteArray>("report");  // kind and message; empty: none
  QTest::addColumn<QByteArray>("status");
  QTest::addColumn<QString>("input");      // "@" is the scratch folder
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("sentence");
  const QByteArray fail = "exit 1";
  QTest::newRow("missing_book") << QByteArray("EFOpenError|Cannot open file @/gone.txt.") << fail
      << "@/gone.txt" << int(FailureKind::kCannotOpen)
      << "Не удалось открыть книгу «@/gone.txt»: {ENOENT}.";
  // The message has the same form as for a missing book. What lies at the path makes the
  // difference: "@" is a folder that exists, and /dev/null in the next row is a device.
  QTest::newRow("folder") << QByteArray("EFOpenError|Cannot open file @.") << fail << "@"
      << int(FailureKind::kFolder) << "«@» — это папка, а не книга.";
  QTest::newRow("device") << QByteArray("EFOpenError|Cannot open file /dev/null.") << fail
      << "/dev/null" << int(FailureKind::kNotRegular)
      << "«/dev/null» — не обычный файл (устройство, канал или сокет); Paginor читает только "
         "обычные файлы.";
  // No big.txt exists on disk, so a look at the path would give ENOENT; the reason has to come
  // from the message.
  QTest::newRow("too_large") << QByteArray("EFOpenError|Cannot open file @/big.txt: it holds 9 bytes, more than the 8 a text may have.")
      << fail << "@/big.txt" << int(FailureKind::kCannotOpen)
      << "Не удалось открыть книгу «@/big.txt»: {EFBIG}.";
  QTest::newRow("read_error") << QByteArray("EReadError|Cannot read file @/a.txt: Input/output error.")
      << fail << "@/a.txt" << int(FailureKind::kCannotOpen)
      << "Не удалось открыть книгу «@/a.txt»: {EIO}.";
  QTest::newRow("is_input") << QByteArray("EFCreateError|Cannot create file @/a.txt: it is the input file.")
      << fail << "@/a.txt" << int(FailureKind::kIsInput)
      << "Результат записался бы поверх самой книги «@/a.txt»; выберите другую папку результата.";
  QTest::newRow("no_folder") << QByteArray("EFCreateError|Cannot create file @/no/a.txt.sqz.") << fail
      << "@/no/a.txt" << int(FailureKind::kCannotCreate)
      << "Не удалось создать файл «@/no/a.txt.sqz»: {ENOENT}.";
  // The message names neither file nor reason. The output path comes from the run's context and
  // the reason from the kind of report.
  QTest::newRow("disk_full") << QByteArray("EWriteError|Stream write error.") << fail << "@/a.txt"
      << int(FailureKind::kDiskFull)
      << "Не удалось записать результат «@/a.txt.sqz»: {ENOSPC}; ничего не записано.";
  // The file that can't be opened is the packer's and not the book, so the sentence speaks of
  // cmdSquozen and the folder where it was expected. The same kind of report with a start failure
  // in its text, two rows on, gives kPackerFailed.
  QTest::newRow("packer_missing") << QByteArray("EFOpenError|Cannot open file $lz$.1.") << fail
      << "@/a.txt" << int(FailureKind::kPackerMissing)
      << "Не найден упаковщик cmdSquozen (@/cmdSquozen); он должен лежать в одной папке с Paginor.";
  QTest::newRow("packer_failed") << QByteArray("EPackError|The packer's file $lz$.2 is damaged.") << fail
      << "@/a.txt" << int(FailureKind::kPackerFailed)
      << "Упаковщик cmdSquozen не справился с частью текста; результат не записан.";
  QTest::newRow("no_process_for_the_packer")
      << QByteArray("EFOpenError|Cannot open file $lz$.3: the packer cmdSquozen could not be started "
                    "(Resource temporarily unavailable: no more processes may be started, as with a low "
                    "ulimit -u).")
      << fail << "@/a.txt" << int(FailureKind::kPackerFailed)
      << "Не удалось запустить упаковщик cmdSquozen: {EAGAIN}; результат не записан.";
  QTest::newRow("stopped") << QByteArray("EAbort|Stopped by signal 2 (Interrupt).") << fail << "@/a.txt"
      << int(FailureKind::kStopped) << "Остановлено: конвертация прервана, результат не записан.";
  // With no report to read, the status decides: "stopped crash" is a stop, while "crash" alone, in
  // the last row, is kNotStarted.
  QTest::newRow("stopped_by_reader") << QByteArray() << QByteArray("stopped crash") << "@/a.txt"
      << int(FailureKind::kStopped) << "Остановлено: конвертация прервана, результат не записан.";
  QTest::newRow("out_of_memory") << QByteArray("EOutOfMemory|Out of memory.") << fail << "@/a.txt"
      << int(FailureKind::kOutOfMemory) << "Не хватило памяти для этой книги; результат не записан.";
  QTest::newRow("damaged_book") << QByteArray("EBookError|Book @/a.fb2 is damaged at byte 12.") << fail
      << "@/a.fb2" << int(FailureKind::kDamagedBook)
      << "Книга «@/a.fb2» повреждена или записана не в той кодировке, которую указали.";
  QTest::newRow("bad_encoding") << QByteArray("EEncodingError|File @/a.txt is not valid UTF-8.") << fail
      << "@/a.txt" << int(FailureKind::kDamagedBook)
      << "Книга «@/a.txt» повреждена или записана не в той кодировке, которую указали.";
  // Empty quotes get a sentence about a box left empty; other text, as in the next row, is quoted
  // back to the user.
  QTest::newRow("emptied_box") << QByteArray("EConvertError|'' is not a valid integer value.") << fail
      << "@/a.txt" << int(FailureKind::kBadNumber)
      << "Не задано число: заполните ширину строки и отступ абзаца.";
  QTest::newRow("not_a_number") << QByteArray("EConvertError|'-' is not a valid integer value.") << fail
      << "@/a.txt" << int(FailureKind::kBadNumber)
      << "«-» — не число: проверьте ширину строки и отступ абзаца.";
  QTest::newRow("narrow") << QByteArray("ERangeError|Line width 2 is too small: the least line width is 3.")
      << fail << "@/a.txt" << int(FailureKind::kWidthTooSmall)
      << "Ширина строки 2 слишком мала: наименьшая — 3.";
  QTest::newRow("too_large_result") << QByteArray("ERangeError|The container would take up to 5000000000 bytes, more than the 2147483647 it can hold.")
      << fail << "@/a.txt" << int(FailureKind::kTooLarge)
      << "Книга «@/a.txt» слишком велика для одного файла телефона; разделите её на части.";
  // A kind with no sentence of its own still passes on a reason found at the end of the message.
  // The next row has none, and its sentence leaves that part out.
  QTest::newRow("processes") << QByteArray("Exception|Cannot start: Resource temporarily unavailable.")
      << fail << "@/a.txt" << int(FailureKind::kOther)
      << "Paginor не смог конвертировать книгу: {EAGAIN}; "
         "подробности в окне консоли.";
  QTest::newRow("unknown") << QByteArray("ESomethingNew|What happened.") << fail << "@/a.txt"
      << int(FailureKind::kOther) << "Paginor не смог конвертировать книгу; подробности в окне консоли.";
  QTest::newRow("crash_without_report") << QByteArray() << QByteArray("crash") << "@/a.txt"
      << int(FailureKind::kNotStarted) << "Paginor не запустился или был прерван системой.";
}

void BatchRunTest::Sentences() {
  QFETCH(QByteArray, report);
  QFETCH(QByteArray, status);
  QFETCH(QString, input);
  QFETCH(int, kind);
  QFETCH(QString, sentence);
  // The report holds bytes, so the folder goes into it in the encoding used for file names, while
  // input and sentence take the QString.
  const QByteArray at = QFile::encodeName(work_->path());
  report.replace('@', at);
  input.replace(QLatin1Char('@'), work_->path());
  sentence.replace(QLatin1Char('@'), work_->path());
  // The reason in Russian: the system's text where ru_RU is installed.
  for (const auto& [name, error] : {std::pair{"{ENOENT}", ENOENT}, std::pair{"{EFBIG}", EFBIG},
                                    std::pair{"{EIO}", EIO}, std::pair{"{ENOSPC}", ENOSPC},
                                    std::pair{"{EAGAIN}", EAGAIN}}) {
    sentence.replace(QLatin1String(name), frontend::RussianReason(error));
  }
  // The output as Paginor writes it: banner, progress, the two-line report.
  QByteArray log = "\r\nPaginor\r\n\r\n10%\r55%\r";
  // Without a report the log ends after the progress, as from a process that died without a word.
  if (!report.isEmpty()) {
    const QList<QByteArray> parts = report.split('|');
    log += "\r\nException " + parts[0] + " in module Paginor at 00401000.\r\n" + parts[1] + "\r\n";
  }
  const frontend::RunContext context{input, input + QStringLiteral(".sqz"), work_->path()};
  const frontend::RunFailure failure = frontend::ClassifyFailure(log, status, context);
  QCOMPARE(int(failure.kind), kind);
  QCOMPARE(frontend::FailureSentence(failure), sentence);
}

void BatchRunTest::ReasonsFromEnglish_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("error");
  QTest::addColumn<QString>("russian");
  QTest::newRow("enoent") << "Cannot read file x: No such file or directory" << ENOENT
                          << "нет такого файла или папки";
  QTest::newRow("eacces") << "x: Permission denied" << EACCES << "нет прав доступа";
  QTest::newRow("enospc") << "x: No space left on device" << ENOSPC << "на диске не осталось места";
  QTest::newRow("eisdir") << "x: Is a directory" << EISDIR << "это папка";
  QTest::newRow("erofs") << "x: Read-only file system" << EROFS << "файловая система доступна только для чтения";
  QTest::newRow("emfile") << "x: Too many open files" << EMFILE << "открыто слишком много файлов";
  QTest::newRow("eagain") << "x: Resource temporarily unavailable" << EAGAIN
                          << "ресурс временно недоступен (слишком много процессов)";
  QTest::newRow("no_reason") << "Cannot open file x" << 0 << QString();
  // The system's words count only at the end of a message; at its start they may be part of
  // something else, so the answer is 0, as for no reason at all.
  QTest::newRow("reason_inside") << "No such file or directory: x" << 0 << QString();
}

void BatchRunTest::ReasonsFromEnglish() {
  QFETCH(QString, message);
  QFETCH(int, error);
  QFETCH(QString, russian);
  QCOMPARE(frontend::ErrorFromEnglishText(message), error);
  // 0 means that no reason was found, so there is no Russian text to compare.
  if (error == 0) return;
  const QString system = QString::fromStdString(platform::ErrorTextIn(error, "ru_RU.UTF-8"));
  // Where the Russian locale isn't installed, the text comes back empty or the same as in the C
  // locale, and the table's wording is expected. Otherwise it is the system's text with its first
  // letter lowered, since it follows a colon inside a sentence.
  if (system.isEmpty() || system == QString::fromStdString(platform::ErrorTextIn(error, "C"))) {
    QCOMPARE(frontend::RussianReason(error), russian);  // our own table
  } else {
    QCOMPARE(frontend::RussianReason(error), system.left(1).toLower() + system.mid(1));
  }
}

void BatchRunTest::PhoneNumbers() {
  const QDir folder(work_->path());
  QCOMPARE(frontend::NextPhoneNumber(folder.path()), 1);
  QCOMPARE(frontend::NextPhoneNumber(folder.filePath(QStringLiteral("not there"))), 1);
  // Only the phone's own names count.
  for (const char* name : {"Scrollet_text3_dat.sqz", "Scrollet_text10_dat.sqz",
                           "war.txt_Scrollet_text50_dat.sqz", "Scrollet_text70_dat.sqz.part",
                           "Scrollet_textx_dat.sqz"}) {
    // Empty files will do, since the next number is worked out from the names.
    QFile f(folder.filePath(QString::fromLatin1(name)));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // One more than the highest number, 10, compared as a number and not as text; the gap after 3
  // isn't filled. The names with 50, 70 and "x" are passed over: one has a prefix, one ends in
  // .part and one has no number.
  QCOMPARE(frontend::NextPhoneNumber(folder.path()), 11);

  frontend::BatchSettings s;
  s.folder = QStringLiteral("/out");
  s.first_number = 11;
  QCOMPARE(frontend::OutputPath(s, QStringLiteral("/b/war.txt"), 2),
           QStringLiteral("/out/war.txt_Scrollet_text2_dat.sqz"));  // unchecked: as always
  s.phone_names = true;
  QCOMPARE(frontend::OutputPath(s, QStringLiteral("/b/war.txt"), 1),
           QStringLiteral("/out/Scrollet_text11_dat.sqz"));
  // The number is first_number plus the position less one: 11 + 3 - 1 = 13. The book's own name no
  // longer appears in the output name.
  QCOMPARE(frontend::OutputPath(s, QStringLiteral("/b/peace.txt"), 3),
           QStringLiteral("/out/Scrollet_text13_dat.sqz"));
  // Both paths are quoted, and the blank after /l belongs to the expected text.
  QCOMPARE(frontend::BuildCommandLine(s, QStringLiteral("/b/war.txt"), 1).value(),
           QStringLiteral("Paginor \"/b/war.txt\" \"/out/Scrollet_text11_dat.sqz\" /r 2 /p 0 /l "));
}

// Processes, timers and signals need an event loop but no window, so a QCoreApplication is enough
// and the test runs without a display.
QTEST_GUILESS_MAIN(BatchRunTest)
#include "batch_run_test.moc"
