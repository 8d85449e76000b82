// The pure pieces of the window program: the command line of an entry, the
// program lookup, the console rendering, the folder of a dropped path, and
// the preview's width and code page taken from the window's options.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "frontend/batch_command.h"
#include "frontend/console_window.h"
#include "frontend/controls.h"
#include "frontend/preview_window.h"
#include "platform/process.h"

using frontend::BatchSettings;
using frontend::Recode;

// Checks the window program's helper functions and its console window against fixed expected
// values. Qt Test runs the private slots in the order they are declared, and a slot ending in
// "_data" fills the table whose rows are fed one at a time to the slot of the same name. The tests
// share no members; each builds its own settings, folders and files. The console window is
// compared with RenderConsoleOutput, which the literal rows of RendersConsoleOutput pin down, so
// look at those first when both fail. The current folder is process-wide state: FindsTheProgram
// changes it and moves it to the temp folder before it ends.
class CommandTest : public QObject {
  Q_OBJECT

 private slots:
  void BuildsTheLine_data();
  void BuildsTheLine();
  void DetectionOnlyAppends();
  void RefusesQuotes();
  void SplitsQuotedPathsWhole();
  void FindsTheProgram();
  void RendersConsoleOutput_data();
  void RendersConsoleOutput();
  void ConsoleWindowRendersPieces_data();
  void ConsoleWindowRendersPieces();
  void DescribesTheEnd();
  void DroppedPathGivesFolder();
  void PreviewWidth_data();
  void PreviewWidth();
  void PreviewCodePage();
};

namespace {

// The window's lookup: platform's, with the window's own folder and a PATH.
struct Found {
  QString path;
  QString reason;
};
// Fills one field of Found and leaves the other empty: a failed lookup gives an empty path and the
// system's text for the error, a successful one the path and no reason. The tests therefore read
// an empty path as "not found".
Found FindProgram(const QString& name, const QString& own_folder, const QString& path_variable) {
  const platform::Result<std::string> r = platform::FindProgram(
      QFile::encodeName(name).toStdString(), QFile::encodeName(own_folder).toStdString(),
      QFile::encodeName(path_variable).toStdString());
  if (!r) return {QString(), QString::fromStdString(platform::SystemReason(r.error()))};
  return {QString::fromStdString(*r), QString()};
}

// Sets only the folder and the width; the other settings keep the initial values of BatchSettings.
// SplitsQuotedPathsWhole depends on that: it never sets recode, yet expects "/r" to be followed by
// "2".
BatchSettings Defaults() {
  BatchSettings s;
  s.folder = QStringLiteral("/home/u/SE_T310/texts");
  s.width_text = QStringLiteral("25");
  return s;
}

}  // namespace

// Each row must give its values in the order and with the types of the columns added here. The
// expected line is compared as exact text, so even doubled or trailing spaces in it count.
void CommandTest::BuildsTheLine_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<int>("recode");
  QTest::addColumn<bool>("indent_given");
  QTest::addColumn<QString>("indent");
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("entry");
  // The entry's place in the list, which becomes the number in the output name without padding: 1
  // gives "text1", 10 gives "text10".
  QTest::addColumn<int>("position");
  QTest::addColumn<bool>("detect");
  QTest::addColumn<QString>("line");
  const QString f = QStringLiteral("/home/u/SE_T310/texts");
  // The indent "7" is typed but not switched on, so the line must still say "/p 0".
  QTest::newRow("defaults") << f << 2 << false << "7" << "25" << "/b/war.txt" << 1 << false
      << "Paginor \"/b/war.txt\" \"/home/u/SE_T310/texts/war.txt_Scrollet_text1_dat.sqz\" /r 2 /p 0 /l 25";
  QTest::newRow("no_recode_tenth") << f << 0 << false << "" << "25" << "/b/war.txt" << 10 << false
      << "Paginor \"/b/war.txt\" \"/home/u/SE_T310/texts/war.txt_Scrollet_text10_dat.sqz\" /r 0 /p 0 /l 25";
  QTest::newRow("dos2win_indent") << f << 1 << true << "3" << "30" << "/b/a.txt" << 2 << false
      << "Paginor \"/b/a.txt\" \"/home/u/SE_T310/texts/a.txt_Scrollet_text2_dat.sqz\" /r 1 /p 3 /l 30";
  // The folder is joined with a slash whether or not it ends in one, so "/out/" gives
  // "/out//a.txt...".
  QTest::newRow("trailing_slash") << "/out/" << 2 << false << "" << "25" << "/b/a.txt" << 1 << false
      << "Paginor \"/b/a.txt\" \"/out//a.txt_Scrollet_text1_dat.sqz\" /r 2 /p 0 /l 25";
  // An emptied box is passed on as an empty value, not replaced by a default: "/p " is followed by
  // a second space and the line ends in the space after "/l".
  QTest::newRow("emptied_boxes") << "/o" << 2 << true << "" << "" << "/b/a.txt" << 1 << false
      << "Paginor \"/b/a.txt\" \"/o/a.txt_Scrollet_text1_dat.sqz\" /r 2 /p  /l ";
  // Typed numbers reach the line unchanged, with no clamping. The preview treats the same text
  // differently: PreviewLineWidth turns "-5" into 25.
  QTest::newRow("typed_above_bounds") << "/o" << 2 << true << "-5" << "150" << "/b/a.txt" << 1 << false
      << "Paginor \"/b/a.txt\" \"/o/a.txt_Scrollet_text1_dat.sqz\" /r 2 /p -5 /l 150";
  QTest::newRow("spaces") << "/my out" << 2 << false << "" << "25" << "/my books/war and peace.txt" << 1 << false
      << "Paginor \"/my books/war and peace.txt\" \"/my out/war and peace.txt_Scrollet_text1_dat.sqz\" /r 2 /p 0 /l 25";
  // Without a slash in the entry the whole entry serves as the file name in the output path.
  QTest::newRow("no_slash_entry") << "/o" << 2 << false << "" << "25" << "plain.txt" << 1 << false
      << "Paginor \"plain.txt\" \"/o/plain.txt_Scrollet_text1_dat.sqz\" /r 2 /p 0 /l 25";
  // "/e auto" comes last, behind "/l" and its value.
  QTest::newRow("detect_defaults") << f << 2 << false << "" << "25" << "/b/war.txt" << 1 << true
      << "Paginor \"/b/war.txt\" \"/home/u/SE_T310/texts/war.txt_Scrollet_text1_dat.sqz\" /r 2 /p 0 /l 25 /e auto";
  QTest::newRow("detect_indent") << f << 0 << true << "3" << "30" << "/b/a.txt" << 2 << true
      << "Paginor \"/b/a.txt\" \"/home/u/SE_T310/texts/a.txt_Scrollet_text2_dat.sqz\" /r 0 /p 3 /l 30 /e auto";
  QTest::newRow("detect_emptied_width") << "/o" << 2 << false << "" << "" << "/b/a.txt" << 1 << true
      << "Paginor \"/b/a.txt\" \"/o/a.txt_Scrollet_text1_dat.sqz\" /r 2 /p 0 /l  /e auto";
}

void CommandTest::BuildsTheLine() {
  QFETCH(QString, folder);
  QFETCH(int, recode);
  QFETCH(bool, indent_given);
  QFETCH(QString, indent);
  QFETCH(QString, width);
  QFETCH(QString, entry);
  QFETCH(int, position);
  QFETCH(bool, detect);
  QFETCH(QString, line);
  BatchSettings s;
  s.folder = folder;
  // The table holds the enum as an int, and the same number is expected behind "/r": a 2 here must
  // come out as "/r 2".
  s.recode = static_cast<Recode>(recode);
  s.indent_given = indent_given;
  s.indent_text = indent;
  s.width_text = width;
  s.detect_encoding = detect;
  const auto built = frontend::BuildCommandLine(s, entry, position);
  // Guards the dereferences below, since a refused line comes back as an empty optional.
  QVERIFY(built.has_value());
  QCOMPARE(*built, line);
  // The output path inside the line is the one the preview opens.
  QCOMPARE(frontend::SplitArguments(*built).at(2), frontend::OutputPath(s, entry, position));
}

void CommandTest::DetectionOnlyAppends() {
  // With the box unchecked the line is exactly the line without the option;
  // checked, it is that line and " /e auto", for every combination.
  for (const Recode recode : {Recode::kNone, Recode::kDosToWin, Recode::kWinToDos}) {
    for (const bool indent : {false, true}) {
      for (const QString& width : {QStringLiteral("25"), QString(), QStringLiteral("150")}) {
        BatchSettings s = Defaults();
        s.recode = recode;
        s.indent_given = indent;
        s.indent_text = QStringLiteral("2");
        s.width_text = width;
        // Dereferenced without a check, which holds only as long as neither the folder nor the
        // entry contains a double quote; see RefusesQuotes.
        const QString plain = *frontend::BuildCommandLine(s, QStringLiteral("/b/a b.txt"), 4);
        QVERIFY(plain.endsWith(QStringLiteral("/l ") + width));
        // Searches the whole line, paths included, so the folder and entry used here must have no
        // part that starts with a lower-case "e".
        QVERIFY(!plain.contains(QStringLiteral("/e")));
        s.detect_encoding = true;
        QCOMPARE(*frontend::BuildCommandLine(s, QStringLiteral("/b/a b.txt"), 4),
                 plain + QStringLiteral(" /e auto"));
        const QStringList argv = frontend::SplitArguments(plain + QStringLiteral(" /e auto"));
        QCOMPARE(argv.mid(argv.size() - 2), (QStringList{"/e", "auto"}));
        // Typeset mode: " /t" at the very end, behind " /e auto" when both are checked.
        for (const bool detect : {false, true}) {
          // Set afresh in both rounds because the check above left it on. The expected text is
          // always built from plain, taken while both options were off.
          s.detect_encoding = detect;
          s.typeset = false;
          const QString before = plain + (detect ? QStringLiteral(" /e auto") : QString());
          QCOMPARE(*frontend::BuildCommandLine(s, QStringLiteral("/b/a b.txt"), 4), before);
          s.typeset = true;
          const QString with = *frontend::BuildCommandLine(s, QStringLiteral("/b/a b.txt"), 4);
          QCOMPARE(with, before + QStringLiteral(" /t"));
          QCOMPARE(frontend::SplitArguments(with).last(), QStringLiteral("/t"));
        }
      }
    }
  }
}

// The quote is put first in the entry, then in the folder with a clean entry, so each refusal is
// proved on its own. Both paths stand between double quotes in the line, and a quote inside one
// would end it early.
void CommandTest::RefusesQuotes() {
  BatchSettings s = Defaults();
  QVERIFY(!frontend::BuildCommandLine(s, QStringLiteral("/b/say \"hi\".txt"), 1));
  s.folder = QStringLiteral("/out\"dir");
  QVERIFY(!frontend::BuildCommandLine(s, QStringLiteral("/b/a.txt"), 1));
}

void CommandTest::SplitsQuotedPathsWhole() {
  BatchSettings s = Defaults();
  s.folder = QStringLiteral("/my out");
  s.indent_given = true;
  s.indent_text = QString();
  s.width_text = QString();
  const QStringList argv = frontend::SplitArguments(
      *frontend::BuildCommandLine(s, QStringLiteral("/my books/Война и мир.txt"), 3));
  // Spaces inside quotes do not split a path, while the empty indent and width leave no argument
  // at all: "/l" directly follows "/p", giving seven arguments.
  const QStringList expected = {"Paginor", "/my books/Война и мир.txt",
                                "/my out/Война и мир.txt_Scrollet_text3_dat.sqz", "/r", "2", "/p", "/l"};
  QCOMPARE(argv, expected);
}

// The steps build on each other: files made in one stay for the next, so their order matters. Both
// searched folders start out empty, and the permission bits alone then decide which file counts.
void CommandTest::FindsTheProgram() {
  QTemporaryDir own, on_path, current;
  const auto make = [](const QString& dir, QFile::Permissions perms) {
    QFile f(QDir(dir).filePath(QStringLiteral("Paginor")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    QVERIFY(f.setPermissions(perms));
  };
  const QFile::Permissions exec = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner;
  const QString name = QStringLiteral("Paginor");

  // Missing everywhere.
  auto r = FindProgram(name, own.path(), on_path.path());
  QVERIFY(r.path.isEmpty());
  QCOMPARE(r.reason, QStringLiteral("No such file or directory"));

  // The current folder is never searched, not even as "." or an empty entry.
  make(current.path(), exec);
  QVERIFY(QDir::setCurrent(current.path()));
  // The PATH has three entries: ".", an empty one, which by Unix custom means the current folder,
  // and "relative". The own folder is still empty, so a hit could only come from the current
  // folder, where an executable copy is waiting.
  r = FindProgram(name, own.path(), QStringLiteral(".::relative"));
  QVERIFY(r.path.isEmpty());

  // Found on PATH; a non-executable file earlier is passed over.
  make(own.path(), plain);
  make(on_path.path(), exec);
  // The own folder holds a copy that may not be executed; the search has to go on to PATH instead
  // of stopping there.
  r = FindProgram(name, own.path(), on_path.path());
  QCOMPARE(r.path, QDir(on_path.path()).filePath(name));
  // Only a non-executable one: the reason says so.
  r = FindProgram(name, own.path(), QString());
  QVERIFY(r.path.isEmpty());
  QCOMPARE(r.reason, QStringLiteral("Permission denied"));
  // The own folder comes first.
  QVERIFY(QFile::setPermissions(QDir(own.path()).filePath(name), exec));
  r = FindProgram(name, own.path(), on_path.path());
  QCOMPARE(r.path, QDir(own.path()).filePath(name));
  // Leaves the folder before its QTemporaryDir deletes it, so that later tests do not run in a
  // removed current folder.
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

void CommandTest::RendersConsoleOutput_data() {
  QTest::addColumn<QByteArray>("output");
  QTest::addColumn<QString>("shown");
  QTest::newRow("empty") << QByteArray() << QString();
  QTest::newRow("crlf_lines") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\nb\n");
  // CR moves back to the start of the line and the next text overwrites it. The last CR has
  // nothing behind it, so "100%" stays visible.
  QTest::newRow("progress_overwrites") << QByteArray("T\r\n05%\r10%\r100%\r") << QStringLiteral("T\n100%");
  // Overwriting does not clear the line: "OK" replaces the first two characters of "100%" and "0%"
  // remains.
  QTest::newRow("shorter_keeps_tail") << QByteArray("100%\rOK\r\n") << QStringLiteral("OK0%\n");
  // "Готово." in code page 866.
  QTest::newRow("cp866") << QByteArray("\x83\xAE\xE2\xAE\xA2\xAE.\r\n") << QStringLiteral("Готово.\n");
  QTest::newRow("utf8") << QByteArray("Готово.\r\n") << QStringLiteral("Готово.\n");
}

void CommandTest::RendersConsoleOutput() {
  QFETCH(QByteArray, output);
  QFETCH(QString, shown);
  QCOMPARE(frontend::RenderConsoleOutput(output), shown);
}

namespace {

// A progress run as the formatter writes it: "NN%" values, each ended by CR.
QByteArray Progress() {
  QByteArray out;
  // Steps of 7 give 0 to 98 and never reach 100, so the final "100%" is added separately. The
  // values grow from two to four characters, so each covers the one before it.
  for (int p = 0; p <= 100; p += 7) out += QByteArray::number(p) + "%\r";
  return out + "100%\r";
}

}  // namespace

void CommandTest::ConsoleWindowRendersPieces_data() {
  QTest::addColumn<QByteArray>("log");
  // Where the log stops being UTF-8 (the byte that cannot be read so); -1
  // when every byte can, or only the end is cut inside a character.
  QTest::addColumn<int>("first_invalid");
  // Besides progress, this overwrites part of a line with a shorter text and a character of four
  // UTF-8 bytes, two QChars, with a single letter. It ends without a line break.
  const QByteArray utf8 = QByteArray("Книга «Война и мир»\r\n") + Progress() +
                          "\r\nГотово.\r\nещё\rЕ\r\n\xF0\x9F\x98\x80 ok\r\n\xF0\x9F\x98\x80x\rab";
  QTest::newRow("utf8_progress") << utf8 << -1;
  // "Готово." and "Ок" in code page 866, behind a UTF-8 start.
  const QByteArray start = QByteArray("Title\r\n") + Progress() + "\r\n";
  QTest::newRow("switch_to_866")
      << start + "\x83\xAE\xE2\xAE\xA2\xAE.\r\n" + Progress() + "\x8E\xAA\r\n" << int(start.size());
  // The heading is not plain ASCII and has been shown as UTF-8 before the switch, so the window
  // must redraw lines it has already shown. The switch also falls right after a CR, with "20%"
  // still standing on the line to be overwritten.
  const QByteArray mid = QByteArray("Обработка\r\n10%\r20%\r");
  QTest::newRow("switch_inside_progress") << mid + "\x8E\xAA\r\n" + Progress() << int(mid.size());
  QTest::newRow("cp866_from_start")
      << QByteArray("\x8A\xAD\xA8\xA3\xA0\r\n") + Progress() + "\x83\xAE\xE2\xAE\xA2\xAE.\r\n" << 0;
  // Valid UTF-8 until the run stops after the first byte of "ж".
  QTest::newRow("ends_inside_a_character") << QByteArray("Готово\r\n\xD0") << -1;
}

void CommandTest::ConsoleWindowRendersPieces() {
  QFETCH(QByteArray, log);
  QFETCH(int, first_invalid);
  const auto reads_as_utf8 = [](const QByteArray& bytes) {
    // Stateless makes a character cut off at the end count as an error, instead of being kept for
    // a following call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);  // decodes only when it is kept
    return !utf8.hasError();
  };
  // Pieces of 1 byte split every character and every CR LF pair; the
  // uneven cycle puts the splits at every offset of the longer characters.
  const QList<QList<int>> cycles = {{1}, {2}, {3}, {1, 3, 2, 5, 1, 4, 7}, {64}};
  for (const QList<int>& cycle : cycles) {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The window comes first because it names the log and status files. The test then plays the
    // run, writing both files itself.
    const auto console =
        std::make_unique<frontend::ConsoleWindow>(QStringLiteral("book"), folder.path());
    QFile file(console->LogPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    qsizetype written = 0;
    for (int step = 0; written < log.size(); ++step) {
      // The last piece is cut to what is left of the log; the cycle of sizes repeats until then.
      const qsizetype n = std::min<qsizetype>(cycle[step % cycle.size()], log.size() - written);
      QCOMPARE(file.write(log.constData() + written, n), n);
      // QFile buffers its writes; without the flush Poll could find fewer bytes in the file than
      // so_far holds.
      QVERIFY(file.flush());
      written += n;
      // Called directly, so that the view is checked after each piece without waiting for a timer.
      console->Poll();
      const QByteArray so_far = log.first(written);
      // Mid-run the view is the reference whenever the log so far can be
      // read whole: as UTF-8, or as 866 once a byte is not UTF-8.
      if (reads_as_utf8(so_far) || (first_invalid >= 0 && written > first_invalid)) {
        QVERIFY2(console->Shown() == frontend::RenderConsoleOutput(so_far),
                 qPrintable(QStringLiteral("pieces %1, after %2 bytes")
                                .arg(cycle.front()).arg(written)));
      }
    }
    file.close();
    // All of the log is there, but the end of a run is told by the status file, not by the log
    // falling silent.
    QVERIFY(!console->Ended());
    QFile status(console->StatusPath());
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.write("exit 0\n");
    status.close();
    console->Poll();
    QVERIFY(console->Ended());
    // For the row that ends inside a character, this is the only comparison made with the cut byte
    // in the log.
    QCOMPARE(console->Shown(), frontend::RenderConsoleOutput(log) + QLatin1Char('\n') +
                                   frontend::DescribeRunEnd("exit 0\n"));
  }
}

// Covers the three forms of the status text: an exit code, a crash, and an error whose own message
// must be passed on. Only the telling part is looked for, so the rest of the wording may change.
void CommandTest::DescribesTheEnd() {
  QVERIFY(frontend::DescribeRunEnd("exit 1\n").contains(QStringLiteral("код выхода 1")));
  QVERIFY(frontend::DescribeRunEnd("crash\n").contains(QStringLiteral("сигнал")));
  QVERIFY(frontend::DescribeRunEnd("error No such file\n").contains(QStringLiteral("No such file")));
}

void CommandTest::DroppedPathGivesFolder() {
  QTemporaryDir dir;
  QFile f(dir.filePath(QStringLiteral("book one.txt")));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.close();
  // The results differ in their ending: a file gives its folder with a trailing slash, a folder
  // comes back without one, even if it was dropped with one.
  QCOMPARE(frontend::FolderForDroppedPath(f.fileName()), dir.path() + QLatin1Char('/'));
  QCOMPARE(frontend::FolderForDroppedPath(dir.path()), dir.path());
  QCOMPARE(frontend::FolderForDroppedPath(dir.path() + QLatin1Char('/')), dir.path());
}

// Whole numbers from 3 to 1000 are taken as they are; everything else falls back to 25 rather than
// to the nearest bound, so "1001" gives 25, not 1000. "2a" shows that a leading digit is not
// enough.
void CommandTest::PreviewWidth_data() {
  QTest::addColumn<QString>("width_text");
  QTest::addColumn<int>("width");
  QTest::newRow("default") << "25" << 25;
  QTest::newRow("narrowest") << "3" << 3;
  QTest::newRow("too_narrow") << "2" << 25;
  QTest::newRow("zero") << "0" << 25;
  QTest::newRow("negative") << "-5" << 25;
  QTest::newRow("emptied") << "" << 25;
  QTest::newRow("not_a_number") << "2a" << 25;
  QTest::newRow("typed_above_bounds") << "150" << 150;
  QTest::newRow("widest") << "1000" << 1000;
  QTest::newRow("too_wide") << "1001" << 25;
}

void CommandTest::PreviewWidth() {
  QFETCH(QString, width_text);
  QFETCH(int, width);
  QCOMPARE(frontend::PreviewLineWidth(width_text), width);
}

void CommandTest::PreviewCodePage() {
  // Win2Dos writes 866; Dos2Win writes 1251; no recoding is taken as 1251.
  QCOMPARE(frontend::PreviewCodePage(Recode::kWinToDos), viewer::CodePage::k866);
  QCOMPARE(frontend::PreviewCodePage(Recode::kDosToWin), viewer::CodePage::k1251);
  QCOMPARE(frontend::PreviewCodePage(Recode::kNone), viewer::CodePage::k1251);
}

// Creates the application object before the tests run; ConsoleWindow is a widget and cannot be
// built without one.
QTEST_MAIN(CommandTest)
#include "command_test.moc"
