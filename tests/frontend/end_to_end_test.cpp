// The window program with the real Paginor and cmdSquozen: two books with
// spaces in their paths, formatted from the window into a folder with a
// space; the main window is closed at once and the formatters finish anyway.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <memory>
#include <span>

#include "format/packed_file.h"
#include "fakes.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"
#include "frontend/preview_window.h"
#include "frontend/run_failure.h"

namespace {

using frontend_test::FakeDialogs;

// The build makes this test depend on the three programs: one missing is a failure.
bool ProgramsBuilt() {
  for (const char* program : {"Paginor", "cmdSquozen", "Pagidesk"}) {
    if (!QFileInfo(QDir(QStringLiteral(PAGI_BIN_DIR)).filePath(QString::fromLatin1(program)))
             .isExecutable()) {
      return false;
    }
  }
  return true;
}

// The length every chunk but the last must unpack to; the last may be shorter but not empty. A
// text of 50000 bytes would make chunks of 45000 and 5000.
constexpr qsizetype kChunkSize = 45000;
constexpr qsizetype kHeaderSize = format::kHeaderSize;

// Checks a container: count, offsets back to back, and each packed chunk's
// header (magic, widths 8 and 13, sizes, fixed fields). Returns the sum of
// the chunks' unpacked sizes, or -1 after a failed check.
qint64 CheckContainer(const QByteArray& c, int expected_chunks) {
  // Reads the file's little-endian numbers at any byte offset. It checks no bounds, so each use
  // must follow a size check that covers its four bytes.
  const auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(c.constData() + at); };
  if (c.size() < 4) return -1;
  const qsizetype n = u32(0);
  // On failure QCOMPARE leaves the enclosing function with a bare return, which cannot compile in
  // one that returns qint64. The lambda takes that return, so the function itself runs on and must
  // test the condition again.
  [&] { QCOMPARE(int(n), expected_chunks); }();
  // The whole offset table must be present before the loop reads from it: two chunks need at least
  // 4 + 8 = 12 bytes.
  if (n != expected_chunks || c.size() < 4 + 4 * n) return -1;
  qint64 unpacked = 0;
  // The first chunk starts right behind the table: at 8 for one chunk, at 12 for two.
  qsizetype expected_offset = 4 + 4 * n;
  for (qsizetype k = 0; k < n; ++k) {
    const qsizetype at = u32(4 + 4 * k);
    // Set only at the end of the lambda, so a check that returns early leaves it false and stops
    // the walk.
    bool ok = false;
    [&] {
      QCOMPARE(at, expected_offset);
      // The header must lie wholly inside the file before a fixed-size span is laid over it.
      QVERIFY(at + kHeaderSize <= c.size());
      const format::LzHeader h = format::ParseHeader(std::span<const std::uint8_t, format::kHeaderSize>(
          reinterpret_cast<const std::uint8_t*>(c.constData() + at), format::kHeaderSize));
      QVERIFY(h.Magic == format::kMagic);
      QCOMPARE(int(h.CountBits), 8);
      QCOMPARE(int(h.OffsetBits), 13);
      const qint64 size = h.UnpackedSize;
      if (k + 1 < n) QCOMPARE(size, kChunkSize);
      QVERIFY(size > 0 && size <= kChunkSize);
      unpacked += size;
      QCOMPARE(int(h.FixedA), 4);
      QCOMPARE(h.FixedB, 0u);
      QCOMPARE(int(h.FixedC), 1);
      // PackedSize leaves out the header, so both are added. A size that runs past the end of the
      // file is caught by the next chunk's header check or, for the last chunk, by the comparison
      // after the loop.
      expected_offset = at + kHeaderSize + h.PackedSize;
      ok = true;
    }();
    if (!ok) return -1;
  }
  [&] { QCOMPARE(expected_offset, c.size()); }();  // the last chunk ends the file
  return expected_offset == c.size() ? unpacked : -1;
}

}  // namespace

// Each private slot is a separate test. They all share one process, and with it the working
// directory and HOME, so a test that changes either puts back a usable value for the next.
class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void FormatsTwoBooksAndOutlivesTheWindow();
  void GuessesUtf8AndPreviewsTheResult();
  void BatchOfThreeWithOneFailureInAFreshHome();
};

void EndToEndTest::BatchOfThreeWithOneFailureInAFreshHome() {
  if (!ProgramsBuilt()) QFAIL("Paginor, cmdSquozen and Pagidesk must be built to run this test");
  const QString bin = QStringLiteral(PAGI_BIN_DIR);
  QTemporaryDir root;
  // A new user's home: the default output folder does not exist yet.
  const QByteArray home = qgetenv("HOME");
  // Runs on each way out, including the early return of a failed check. Being declared before the
  // launcher and the window, it acts after both are destroyed.
  const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
  // Set before the window is built, so that the default folder expected below, under
  // QDir::homePath(), lies in the temporary directory.
  QVERIFY(qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home")))));
  QVERIFY(QDir().mkpath(QDir::homePath()));
  const QByteArray paragraph = "    \xcf\xf0\xe8\xec\xe5\xf0 \xf2\xe5\xea\xf1\xf2\xe0, the quick brown fox.\r\n";
  const QString one = root.filePath(QStringLiteral("one.txt"));
  const QString gone = root.filePath(QStringLiteral("gone.txt"));  // never written
  const QString three = root.filePath(QStringLiteral("three.txt"));
  // Each file is flushed and closed when f goes out of scope, before a formatter is started on it.
  for (const QString& path : {one, three}) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(paragraph.repeated(50)) == paragraph.size() * 50);
  }
  QVERIFY(QDir::setCurrent(root.path()));
  FakeDialogs dialogs;
  // One inner list answers one opening of the file dialog. Its order gives the books the numbers 1
  // to 3 used in the output names.
  dialogs.picks = {{one, gone, three}};
  frontend::ProcessLauncher launcher(bin, QDir(bin).filePath(QStringLiteral("Pagidesk")));
  frontend::TfmMain window(&dialogs, &launcher);
  window.show();
  window.BitBtn3->click();
  window.CheckBox1->setChecked(false);
  window.BitBtn1->click();
  QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.Texts().join(QLatin1Char('\n'))));
  // The bar counts finished entries, failed ones included, so it reaches 3 though only two books
  // succeed. The macro keeps handling events while it waits, which lets the window learn of each
  // exit.
  QTRY_COMPARE_WITH_TIMEOUT(window.ProgressBar1->value(), 3, 60000);
  const QString folder = QDir::homePath() + QStringLiteral("/SE_T310/texts");
  QCOMPARE(window.StateOf(0), frontend::EntryState::kDone);
  QCOMPARE(window.StateOf(1), frontend::EntryState::kFailed);
  QCOMPARE(window.StateOf(2), frontend::EntryState::kDone);
  // The two-argument arg() fills both places in one pass, so a percent sign in the path would not
  // be taken for a place marker. The tooltip and the report must both carry this sentence.
  const QString sentence = QStringLiteral("Не удалось открыть книгу «%1»: %2.")
                               .arg(gone, frontend::RussianReason(ENOENT));
  QCOMPARE(window.ListBox1->item(1)->toolTip(), QStringLiteral("Ошибка: ") + sentence);
  QCOMPARE(dialogs.batch_reports.size(), 1);
  QCOMPARE(dialogs.batch_reports[0].text,
           QStringLiteral("Готово: 2 из 3, не удалось: 1.\n\ngone.txt: ") + sentence);
  QCOMPARE(dialogs.report_folder, folder);
  QCOMPARE(window.ProgressBar1->text(), QStringLiteral("2 из 3 готово, не удалось: 1"));
  // The number follows the place in the list, not the count of successes: the failed book still
  // uses up 2, so the third writes text3.
  QVERIFY(QFileInfo::exists(folder + QStringLiteral("/one.txt_Scrollet_text1_dat.sqz")));
  QVERIFY(QFileInfo::exists(folder + QStringLiteral("/three.txt_Scrollet_text3_dat.sqz")));
  QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/gone.txt_Scrollet_text2_dat.sqz")));
  // Leaves the temporary directory before the destructor of root removes it.
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

void EndToEndTest::FormatsTwoBooksAndOutlivesTheWindow() {
  const QString bin = QStringLiteral(PAGI_BIN_DIR);
  // Checked one by one, unlike in ProgramsBuilt(), so that the failure names the program that is
  // absent.
  for (const char* program : {"Paginor", "cmdSquozen", "Pagidesk"}) {
    if (!QFileInfo(QDir(bin).filePath(QString::fromLatin1(program))).isExecutable()) {
      QFAIL(qPrintable(QStringLiteral("%1 is not built yet in %2; build it to run this test")
                           .arg(QString::fromLatin1(program), bin)));
    }
  }
  QTemporaryDir root;
  QVERIFY(QDir(root.path()).mkpath(QStringLiteral("my books")));
  QVERIFY(QDir(root.path()).mkpath(QStringLiteral("phone texts")));
  // A working directory that holds neither the books nor the output, so the run depends on the
  // full paths it is given.
  QVERIFY(QDir(root.path()).mkpath(QStringLiteral("current")));
  const QString books = root.filePath(QStringLiteral("my books"));
  const QString out = root.filePath(QStringLiteral("phone texts"));

  // A short book (one chunk) and a long one (several), in code page 1251.
  const QByteArray paragraph =
      "    \xcf\xf0\xe8\xec\xe5\xf0 \xf2\xe5\xea\xf1\xf2\xe0 \xe4\xeb\xff "
      "\xf2\xe5\xeb\xe5\xf4\xee\xed\xe0, the quick brown fox jumps over the lazy dog.\r\n";
  const QString small = QDir(books).filePath(QStringLiteral("short story.txt"));
  const QString large = QDir(books).filePath(QStringLiteral("long novel.txt"));
  // A paragraph is 78 bytes: three copies make 234, and 1500 make 117000, well over one chunk of
  // 45000.
  for (const auto& [path, copies] : {std::pair{small, 3}, std::pair{large, 1500}}) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(paragraph.repeated(copies)) == paragraph.size() * copies);
  }

  QVERIFY(QDir::setCurrent(root.filePath(QStringLiteral("current"))));
  FakeDialogs dialogs;
  dialogs.picks = {{small, large}};
  // Launcher and window live on the heap so that the test can destroy them halfway through.
  auto launcher = std::make_unique<frontend::ProcessLauncher>(bin, QDir(bin).filePath(QStringLiteral("Pagidesk")));
  auto window = std::make_unique<frontend::TfmMain>(&dialogs, launcher.get());
  window->show();
  window->BitBtn3->click();
  window->JvDirectoryEdit1->setText(out);
  window->BitBtn1->click();
  QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.Texts().join(QLatin1Char('\n'))));
  QCOMPARE(launcher->Consoles().size(), 2);

  const QString small_out = QDir(out).filePath(QStringLiteral("short story.txt_Scrollet_text1_dat.sqz"));
  const QString large_out = QDir(out).filePath(QStringLiteral("long novel.txt_Scrollet_text2_dat.sqz"));
  // The containers appear only when complete, so the formatters are still
  // at work when the windows go.
  QVERIFY(!QFileInfo::exists(large_out));
  window->close();
  // The window goes first because it was given a plain pointer to the launcher.
  window.reset();
  launcher.reset();

  // With window and launcher gone, nothing in this process reports the end of a run; the files
  // themselves are the only sign.
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(small_out) && QFileInfo::exists(large_out), 60000);
  for (const auto& [path, min_chunks] : {std::pair{small_out, 1}, std::pair{large_out, 2}}) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray c = f.readAll();
    const qsizetype n = c.size() >= 4 ? qFromLittleEndian<quint32>(c.constData()) : 0;
    QVERIFY2(n >= min_chunks, qPrintable(path));
    // The count passed is the file's own, so this call tests layout and sizes, while the minimum
    // above tests the number of chunks.
    const qint64 unpacked = CheckContainer(c, int(n));
    QVERIFY(unpacked > 0);
    // 25-column lines: the formatted text is a whole number of lines.
    QCOMPARE(unpacked % 25, 0);
  }
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

void EndToEndTest::GuessesUtf8AndPreviewsTheResult() {
  if (!ProgramsBuilt()) QFAIL("Paginor, cmdSquozen and Pagidesk must be built to run this test");
  const QString bin = QStringLiteral(PAGI_BIN_DIR);
  QTemporaryDir root;
  const QString book = root.filePath(QStringLiteral("книга utf8.txt"));
  {
    QFile f(book);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray paragraph =
        QStringLiteral("Привет, мир! Это проба текста для телефона.\r\n").toUtf8();
    QVERIFY(f.write(paragraph.repeated(4)) == paragraph.size() * 4);
  }
  QVERIFY(QDir::setCurrent(root.path()));
  FakeDialogs dialogs;
  dialogs.picks = {{book}};
  frontend::ProcessLauncher launcher(bin, QDir(bin).filePath(QStringLiteral("Pagidesk")));
  frontend::TfmMain window(&dialogs, &launcher);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  window.BitBtn3->click();
  window.JvDirectoryEdit1->setText(root.path());
  window.CheckBox1->setChecked(false);
  window.CheckBox2->setChecked(true);  // "/e auto"; Win2Dos as at start
  window.BitBtn1->click();
  QVERIFY2(dialogs.messages.isEmpty(), qPrintable(dialogs.Texts().join(QLatin1Char('\n'))));
  const QString out = root.filePath(QStringLiteral("книга utf8.txt_Scrollet_text1_dat.sqz"));
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 60000);

  // visualItemRect() gives viewport coordinates, so the mouse events go to the viewport and not to
  // the list itself.
  const QPoint at = window.ListBox1->visualItemRect(window.ListBox1->item(0)).center();
  QTest::mouseClick(window.ListBox1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(window.ListBox1->viewport(), Qt::LeftButton, {}, at);
  frontend::TfmPreview* preview = window.Preview();
  QVERIFY(preview != nullptr);
  // Opening only starts the read. Loaded() tells success from failure once loading is over, and
  // after a failure Shown() holds the message.
  QTRY_VERIFY_WITH_TIMEOUT(!preview->Loading(), 10000);
  QVERIFY2(preview->Loaded(), qPrintable(preview->Shown()));
  QCOMPARE(preview->ContainerPath(), out);
  // The UTF-8 book reached the container as 866 text, which the preview
  // reads as the run's options say: the words come back whole.
  const QString shown = preview->Shown();
  QVERIFY2(shown.startsWith(QStringLiteral("Экран 1 · строки 1–8\n│")), qPrintable(shown));
  // Single words are looked up because the 43-character sentence cannot fit in a 25-column line.
  for (const QString& word : {QStringLiteral("Привет,"), QStringLiteral("телефона.")}) {
    QVERIFY2(shown.contains(word), qPrintable(shown));
  }
  QVERIFY(!shown.contains(QChar(0xFFFD)));
  preview->show();
  QVERIFY(QTest::qWaitForWindowExposed(preview));
  // The macro must be a string literal, since it is joined to the file name at compile time.
  // save() creates no folders, so the directory must already exist.
  QVERIFY(preview->grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_real_preview.png")));
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

// Supplies main() with an application object and runs the slots in the order they are declared.
// The .moc include is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
