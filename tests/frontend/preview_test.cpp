// The preview window on containers built here with the packer: the screens'
// text with chunk boundaries, the boxes that re-lay it, the code page, the
// messages for missing and damaged containers, and the ways the main window
// opens it (double click, button) with the run's own output path.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"
#include "frontend/preview_window.h"
#include "support/container.h"
#include "viewer/container.h"
#include "viewer/viewer_error.h"

namespace {

using frontend_test::FakeDialogs;
using FakeLauncher = frontend_test::RecordingLauncher;

// A container as the formatter writes it, each chunk packed with the
// formatter's widths (the shared builder of tests/support).
QByteArray BuildContainer(const std::vector<QByteArray>& chunks) {
  std::vector<pagi_test::Bytes> bytes;
  for (const QByteArray& chunk : chunks) bytes.emplace_back(chunk.begin(), chunk.end());
  const pagi_test::Bytes file = pagi_test::BuildContainer(bytes);
  return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<qsizetype>(file.size()));
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes), bytes.size());
}

// The viewer's own text for a broken container.
QString ViewerError(const QByteArray& bytes) {
  try {
    (void)viewer::ParseContainer({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())});
  } catch (const viewer::Error& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// "Привет, мир! Это проба." in code page 866, and in 1251.
const QByteArray kHello866("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0! \x9D\xE2\xAE \xAF\xE0\xAE\xA1\xA0.");
const QByteArray kHello1251("\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! \xDD\xF2\xEE \xEF\xF0\xEE\xE1\xE0.");

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void ShowsTheScreens();
  void MarksChunkBoundaries();
  void BoxesReLayTheText();
  void BrokenContainer_data();
  void BrokenContainer();
  void ReloadAfterTheRun();
  void DoubleClickOpensTheEntry();
  void OpensWhatTheRunWrote();
  void ButtonNeedsAnEntry();
  void GlyphsAreInTheFont();
  void BigBookKeepsTheWindowResponsive();
  void EscapeAndCtrlWClose();
  void FindInText_data();
  void FindInText();
  void KeysAndGoToScreen();
  void SearchShowsAndMarksTheWord();
  void ClosingReleasesTheText();
  void Screenshot();

 private:
  QString Path(const QString& name) const { return QDir(dir_->path()).filePath(name); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<FakeLauncher> launcher_;
  std::unique_ptr<frontend::TfmMain> main_;
};

void PreviewTest::initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }

void PreviewTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  dialogs_ = std::make_unique<FakeDialogs>();
  launcher_ = std::make_unique<FakeLauncher>();
  main_ = std::make_unique<frontend::TfmMain>(dialogs_.get(), launcher_.get());
  main_->JvDirectoryEdit1->setText(dir_->path());
  main_->show();
  QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void PreviewTest::cleanup() {
  main_.reset();
  launcher_.reset();
  dialogs_.reset();
  dir_.reset();
}

void PreviewTest::ShowsTheScreens() {
  // 23 bytes in lines of 8, 2 to a screen: two screens, the last line short.
  // A tab and a DEL show as symbols, not as layout-breaking bytes.
  const QString path = Path(QStringLiteral("hello.sqz"));
  WriteFile(path, BuildContainer({kHello866 + QByteArray("\t\x7F")}));
  frontend::TfmPreview preview;
  preview.LinesBox->setValue(2);
  preview.Open(path, 8, viewer::CodePage::k866);
  QTRY_VERIFY(!preview.Loading());
  QVERIFY(preview.Loaded());
  QCOMPARE(preview.Pages->currentWidget(), preview.ScreensView);
  QCOMPARE(preview.Shown(), QStringLiteral("Экран 1 · строки 1–2\n"
                                           "│Привет, │\n"
                                           "│мир! Это│\n"
                                           "\n"
                                           "Экран 2 · строки 3–4\n"
                                           "│ проба.⇥│\n"
                                           "│⌦       │\n"));
  QCOMPARE(preview.WidthBox->value(), 8);
  QCOMPARE(preview.windowTitle(), QStringLiteral("Просмотр — hello.sqz"));
  QVERIFY2(preview.SummaryLabel->text().contains(QStringLiteral("1 часть, 25 байт текста, 2 экрана")),
           qPrintable(preview.SummaryLabel->text()));
  QCOMPARE(preview.ScreensView->font().family(), QStringLiteral("DejaVu Sans Mono"));
  QVERIFY(QFontInfo(preview.ScreensView->font()).fixedPitch());
  QVERIFY(preview.ScreensView->isReadOnly());

  // The same bytes read as 1251 are other letters: the box switches pages.
  preview.CodePageBox->setCurrentIndex(preview.CodePageBox->findData(int(viewer::CodePage::k1251)));
  QVERIFY(!preview.Shown().contains(QStringLiteral("Привет")));
  WriteFile(path, BuildContainer({kHello1251}));
  preview.Open(path, 8, viewer::CodePage::k1251);
  QTRY_VERIFY(!preview.Loading());
  QVERIFY(preview.Shown().contains(QStringLiteral("│Привет, │")));
  QCOMPARE(preview.CodePageBox->currentData().toInt(), int(viewer::CodePage::k1251));
  QCOMPARE(preview.LinesBox->value(), 2);  // kept from before
}

void PreviewTest::MarksChunkBoundaries() {
  // Chunk 2 begins behind 45000 bytes: in line 6429 of 7-byte lines, at
  // column 5 (45000 = 6428 * 7 + 4); with 8 lines to a screen that is the
  // last screen, 804, whose lines are 6425 to 6430.
  QByteArray first(45000, 'a');
  first[44999] = 'z';
  const QByteArray second("BCDEFGHIJK");
  const QString path = Path(QStringLiteral("two.sqz"));
  WriteFile(path, BuildContainer({first, second}));
  frontend::TfmPreview preview;
  preview.Open(path, 7, viewer::CodePage::k866);
  QTRY_VERIFY(!preview.Loading());
  QVERIFY(preview.Loaded());
  QCOMPARE(preview.LinesBox->value(), frontend::kPreviewLinesPerScreen);
  const QString shown = preview.Shown();
  QVERIFY2(preview.SummaryLabel->text().contains(QStringLiteral("2 части, 45010 байт текста, 804 экрана")),
           qPrintable(preview.SummaryLabel->text()));
  const QString screen = QStringLiteral(
      "Экран 804 · строки 6425–6430\n"
      "│aaaaaaa│\n│aaaaaaa│\n│aaaaaaa│\n│aaaaaaa│\n"
      "── часть 2: строка 6429, столбец 5 ──\n"
      "│aaazBCD│\n"
      "│EFGHIJK│\n");
  // The text ends there: the marked line is the last but one.
  QVERIFY2(shown.endsWith(screen), qPrintable(shown.right(screen.size())));
  QCOMPARE(shown.count(QStringLiteral("── часть")), 1);  // the first chunk is not marked

  // The chunk's first character is the one highlighted, and only that one.
  const std::vector<std::uint8_t> text = [&] {
    const QByteArray all = first + second;
    return std::vector<std::uint8_t>(all.begin(), all.end());
  }();
  const std::vector<std::size_t> sizes = {45000, 10};
  const frontend::ScreenIndex whole(text, sizes, {8, 7});
  QCOMPARE(whole.ScreenCount(), std::size_t{804});
  const viewer::Screen last = whole.At(803);
  const frontend::PreviewText drawn = frontend::RenderPreview({&last, 1}, {8, 7}, viewer::CodePage::k866);
  QCOMPARE(drawn.chunk_starts.size(), std::size_t{1});
  QCOMPARE(drawn.text.split(QLatin1Char('\n'))[drawn.chunk_starts[0].row], QStringLiteral("│aaazBCD│"));
  QCOMPARE(drawn.chunk_starts[0].column, 5);
  // The view in sight at the end shows the same rows.
  preview.show();
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  preview.ScreensView->ScrollToEnd();
  QVERIFY2(preview.ScreensView->VisibleRows().contains(QStringLiteral("│aaazBCD│")),
           qPrintable(preview.ScreensView->VisibleRows().join(QLatin1Char('\n'))));
}

void PreviewTest::BoxesReLayTheText() {
  const QString path = Path(QStringLiteral("hello.sqz"));
  WriteFile(path, BuildContainer({kHello866}));
  frontend::TfmPreview preview;
  preview.Open(path, 25, viewer::CodePage::k866);
  QTRY_VERIFY(!preview.Loading());
  QCOMPARE(preview.Shown(), QStringLiteral("Экран 1 · строка 1\n│Привет, мир! Это проба.  │\n"));
  preview.WidthBox->setValue(12);
  QCOMPARE(preview.Shown(), QStringLiteral("Экран 1 · строки 1–2\n│Привет, мир!│\n│ Это проба. │\n"));
  preview.LinesBox->setValue(1);
  QCOMPARE(preview.Shown(), QStringLiteral("Экран 1 · строка 1\n│Привет, мир!│\n\n"
                                           "Экран 2 · строка 2\n│ Это проба. │\n"));
}

void PreviewTest::BrokenContainer_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("lead");  // the window's own first words
  const QByteArray good = BuildContainer({kHello866});
  QTest::newRow("empty_file") << QByteArray() << "Контейнер повреждён";
  QByteArray zero_count = good;
  zero_count[0] = 0;
  QTest::newRow("zero_count") << zero_count << "Контейнер повреждён";
  QTest::newRow("truncated") << good.left(good.size() - 1) << "Контейнер повреждён";
  QByteArray flipped = good;
  flipped[flipped.size() - 2] = static_cast<char>(flipped[flipped.size() - 2] ^ 0x10);
  QTest::newRow("payload_bit") << flipped << "Контейнер повреждён";
  QByteArray bad_offset = good;
  bad_offset[4] = 9;  // the first chunk must begin right behind the table, at 8
  QTest::newRow("offset") << bad_offset << "Контейнер повреждён";
}

void PreviewTest::BrokenContainer() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, lead);
  const QString reason = ViewerError(bytes);
  QVERIFY2(!reason.isEmpty(), "the fixture must be a broken container");
  const QString path = Path(QStringLiteral("broken.sqz"));
  WriteFile(path, bytes);
  frontend::TfmPreview preview;
  preview.Open(path, 25, viewer::CodePage::k866);
  QTRY_VERIFY(!preview.Loading());
  QVERIFY(!preview.Loaded());
  QCOMPARE(preview.Pages->currentWidget(), preview.MessageLabel);
  const QString shown = preview.Shown();
  QVERIFY2(shown.startsWith(lead), qPrintable(shown));
  QVERIFY2(shown.contains(path), qPrintable(shown));
  QVERIFY2(shown.contains(reason), qPrintable(shown + " / " + reason));
  QVERIFY(!shown.contains(QStringLiteral("Экран")));
}

void PreviewTest::ReloadAfterTheRun() {
  // Opened before the formatter wrote it: a message naming the file and the
  // system's reason; "Обновить" then shows the screens.
  const QString path = Path(QStringLiteral("later.sqz"));
  frontend::TfmPreview preview;
  preview.Open(path, 25, viewer::CodePage::k866);
  QTRY_VERIFY(!preview.Loading());
  QVERIFY(!preview.Loaded());
  QVERIFY2(preview.Shown().startsWith(QStringLiteral("Контейнер не найден:\n") + path),
           qPrintable(preview.Shown()));
  QVERIFY(preview.Shown().contains(QStringLiteral("cannot open: No such file or directory")));
  WriteFile(path, BuildContainer({kHello866}));
  preview.ReloadButton->click();
  QTRY_VERIFY(!preview.Loading());
  QVERIFY(preview.Loaded());
  QVERIFY(preview.Shown().contains(QStringLiteral("│Привет, мир! Это проба.  │")));
  // Damaged later: the screens go, the message comes.
  WriteFile(path, QByteArray("\x01\x00\x00\x00", 4));
  preview.ReloadButton->click();
  QTRY_VERIFY(!preview.Loading());
  QVERIFY(!preview.Loaded());
  QVERIFY(preview.Shown().startsWith(QStringLiteral("Контейнер повреждён")));
}

void PreviewTest::DoubleClickOpensTheEntry() {
  // Not run in this session: the path a run would write now, the width box's
  // text and the code page of Win2Dos (866).
  frontend::TfmMain& m = *main_;
  dialogs_->picks = {{QStringLiteral("/b/other.txt"), QStringLiteral("/b/hello.txt")}};
  m.BitBtn3->click();
  m.JvSpinEdit1->lineEdit()->setText(QStringLiteral("12"));
  const QString path = Path(QStringLiteral("hello.txt_Scrollet_text2_dat.sqz"));
  QCOMPARE(m.ContainerPath(1), path);
  WriteFile(path, BuildContainer({kHello866}));
  QVERIFY(m.Preview() == nullptr);
  QListWidgetItem* item = m.ListBox1->item(1);
  const QPoint at = m.ListBox1->visualItemRect(item).center();
  QTest::mouseClick(m.ListBox1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(m.ListBox1->viewport(), Qt::LeftButton, {}, at);
  frontend::TfmPreview* preview = m.Preview();
  QVERIFY(preview != nullptr);
  QTRY_VERIFY(!preview->Loading());
  QVERIFY(preview->isVisible());
  QCOMPARE(preview->ContainerPath(), path);
  QCOMPARE(preview->WidthBox->value(), 12);
  QCOMPARE(preview->CodePageBox->currentData().toInt(), int(viewer::CodePage::k866));
  QVERIFY(preview->Shown().startsWith(QStringLiteral("Экран 1 · строки 1–2\n│Привет, мир!│\n")));
  QVERIFY(launcher_->started.isEmpty());  // a double click starts no run
  QVERIFY(dialogs_->messages.isEmpty());

  // No recoding: 1251; the same window is used again. A width that is no
  // number the formatter breaks at gives the default 25.
  QTest::mouseClick(m.RadioButton1, Qt::LeftButton);
  m.JvSpinEdit1->lineEdit()->setText(QStringLiteral("2"));
  QTest::mouseDClick(m.ListBox1->viewport(), Qt::LeftButton, {}, at);
  QCOMPARE(m.Preview(), preview);
  QTRY_VERIFY(!preview->Loading());
  QCOMPARE(preview->WidthBox->value(), 25);
  QCOMPARE(preview->CodePageBox->currentData().toInt(), int(viewer::CodePage::k1251));
}

void PreviewTest::OpensWhatTheRunWrote() {
  // The run numbers the entries 1 to 3 and writes with width 7 and Dos2Win;
  // after the first entry is deleted and the options changed, the preview of
  // "two" still opens text2 with the run's width and code page.
  frontend::TfmMain& m = *main_;
  dialogs_->picks = {{QStringLiteral("/b/one.txt"), QStringLiteral("/b/two.txt"),
                      QStringLiteral("/b/three.txt")}};
  m.BitBtn3->click();
  m.JvSpinEdit1->lineEdit()->setText(QStringLiteral("7"));
  QTest::mouseClick(m.RadioButton2, Qt::LeftButton);
  m.BitBtn1->click();
  QCOMPARE(launcher_->started.size(), 3);
  QCOMPARE(launcher_->started[1].argv.at(2), Path(QStringLiteral("two.txt_Scrollet_text2_dat.sqz")));
  const QString written = Path(QStringLiteral("two.txt_Scrollet_text2_dat.sqz"));
  WriteFile(written, BuildContainer({kHello1251}));
  WriteFile(Path(QStringLiteral("two.txt_Scrollet_text1_dat.sqz")), BuildContainer({kHello866}));

  m.ListBox1->item(0)->setSelected(true);
  m.BitBtn4->click();
  m.JvSpinEdit1->lineEdit()->setText(QStringLiteral("25"));
  QTest::mouseClick(m.RadioButton3, Qt::LeftButton);
  QCOMPARE(m.ContainerPath(0), written);
  m.ListBox1->setCurrentRow(0);
  m.BitBtn6->click();
  QVERIFY(m.Preview() != nullptr);
  QTRY_VERIFY(!m.Preview()->Loading());
  QCOMPARE(m.Preview()->ContainerPath(), written);
  QCOMPARE(m.Preview()->WidthBox->value(), 7);
  QCOMPARE(m.Preview()->CodePageBox->currentData().toInt(), int(viewer::CodePage::k1251));
  QVERIFY2(m.Preview()->Shown().contains(QStringLiteral("│Привет,│\n")), qPrintable(m.Preview()->Shown()));
}

void PreviewTest::ButtonNeedsAnEntry() {
  frontend::TfmMain& m = *main_;
  m.BitBtn6->click();
  QCOMPARE(dialogs_->Texts(), (QStringList{QStringLiteral("Не выбраны файлы.")}));
  dialogs_->picks = {{QStringLiteral("/b/a.txt")}};
  m.BitBtn3->click();
  m.ListBox1->clearSelection();
  m.BitBtn6->click();
  QCOMPARE(dialogs_->messages.size(), 2);
  QVERIFY(dialogs_->Texts()[1].startsWith(QStringLiteral("Выберите в списке файл")));
  QVERIFY(m.Preview() == nullptr);
}

namespace {

// The code points that the font file fontconfig picks for `family` has, from
// fc-query's charset ("20-7e a0-17f ..." in hexadecimal ranges).
QList<std::pair<uint, uint>> FontCharset(const QString& family) {
  QProcess match;
  match.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), family});
  if (!match.waitForFinished()) return {};
  const QString file = QString::fromLocal8Bit(match.readAllStandardOutput());
  QProcess query;
  query.start(QStringLiteral("fc-query"), {QStringLiteral("-f"), QStringLiteral("%{charset}"), file});
  if (!query.waitForFinished()) return {};
  QList<std::pair<uint, uint>> ranges;
  for (const QString& range : QString::fromLatin1(query.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QStringList ends = range.split(QLatin1Char('-'));
    const uint from = ends[0].toUInt(nullptr, 16);
    ranges.push_back({from, ends.size() > 1 ? ends[1].toUInt(nullptr, 16) : from});
  }
  return ranges;
}

}  // namespace

void PreviewTest::GlyphsAreInTheFont() {
  // Every byte of both code pages, drawn as the preview draws it, has a
  // glyph in the face the preview uses (checked with fontconfig, not Qt).
  frontend::TfmPreview preview;
  const QString family = QFontInfo(preview.ScreensView->font()).family();
  QCOMPARE(family, QStringLiteral("DejaVu Sans Mono"));
  const QList<std::pair<uint, uint>> charset = FontCharset(family);
  QVERIFY2(charset.size() > 10, "fc-match and fc-query must be installed (fontconfig)");
  std::vector<std::uint8_t> bytes(256);
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<std::uint8_t>(b);
  viewer::Screen screen;
  screen.number = 1;
  screen.first_line = 1;
  screen.lines.push_back(bytes);
  for (const viewer::CodePage page : {viewer::CodePage::k866, viewer::CodePage::k1251}) {
    const QString drawn = frontend::RenderPreview({&screen, 1}, {1, 256}, page).text;
    for (const QChar c : drawn) {
      if (c == QLatin1Char('\n') || c == QLatin1Char(' ')) continue;
      const bool has = std::any_of(charset.begin(), charset.end(), [&](const auto& r) {
        return c.unicode() >= r.first && c.unicode() <= r.second;
      });
      QVERIFY2(has, qPrintable(QStringLiteral("U+%1 in page %2").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                   .arg(static_cast<int>(page))));
    }
  }
}

void PreviewTest::BigBookKeepsTheWindowResponsive() {
  // A 60 MB book: read and decoded off the GUI thread, which keeps handling
  // events meanwhile (counted by a timer that fires at every loop turn);
  // the first screen shows once it is read.
  QByteArray text;
  text.reserve(60'000'000);
  quint32 seed = 1;
  const QByteArray words[] = {"\xAF\xE0\xA8\xA2\xA5\xE2 ", "\xAC\xA8\xE0 ", "the ", "quick ",
                              "\xE2\xA5\xAA\xE1\xE2 ", "fox, ", "jumps. "};
  while (text.size() < 60'000'000) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % 7];
  }
  text.truncate(60'000'000);
  std::vector<QByteArray> chunks;
  for (qsizetype at = 0; at < text.size(); at += 45000) chunks.push_back(text.mid(at, 45000));
  const QString path = Path(QStringLiteral("big.sqz"));
  WriteFile(path, BuildContainer(chunks));

  frontend::TfmPreview preview;
  preview.show();
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  int turns = 0;
  QTimer ticker;
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
  ticker.start();
  QSignalSpy finished(&preview, &frontend::TfmPreview::LoadFinished);
  preview.Open(path, 25, viewer::CodePage::k866);
  QVERIFY(preview.Loading());
  QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  QVERIFY(finished.wait(120000));
  ticker.stop();
  QVERIFY2(turns > 10, qPrintable(QString::number(turns)));
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  QVERIFY(preview.Loaded());
  const QStringList rows = preview.ScreensView->VisibleRows();
  QVERIFY(!rows.isEmpty());
  QCOMPARE(rows.front(), QStringLiteral("Экран 1 · строки 1–8"));
  QVERIFY(preview.SummaryLabel->text().contains(QStringLiteral("1334 части, 60000000 байт текста")));
  preview.ScreensView->ScrollToEnd();
  QVERIFY(preview.ScreensView->VisibleRows().back().startsWith(QStringLiteral("│")));
}

void PreviewTest::EscapeAndCtrlWClose() {
  const QString path = Path(QStringLiteral("hello.sqz"));
  WriteFile(path, BuildContainer({kHello866}));
  frontend::TfmPreview preview;
  preview.Open(path, 25, viewer::CodePage::k866);
  QTRY_VERIFY(!preview.Loading());
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    for (QWidget* focus : std::initializer_list<QWidget*>{preview.ScreensView, preview.LinesBox,
                                                         preview.CodePageBox}) {
      preview.show();
      QVERIFY(QTest::qWaitForWindowExposed(&preview));
      preview.activateWindow();
      QTRY_COMPARE(QApplication::activeWindow(), &preview);
      focus->setFocus();
      QTest::keySequence(focus, keys);
      QVERIFY2(!preview.isVisible(), qPrintable(keys.toString() + " on " + focus->objectName()));
    }
  }
}

void PreviewTest::FindInText_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("needle");
  QTest::addColumn<int>("from");
  QTest::addColumn<bool>("backwards");
  QTest::addColumn<int>("at");  // -1: not found
  const QByteArray abc("abc xabc ABC");
  QTest::newRow("first") << abc << QByteArray("abc") << 0 << false << 0;
  QTest::newRow("from_inside") << abc << QByteArray("abc") << 1 << false << 5;
  QTest::newRow("either_case") << abc << QByteArray("ABC") << 6 << false << 9;
  QTest::newRow("past_the_last") << abc << QByteArray("abc") << 10 << false << -1;
  QTest::newRow("back_from_end") << abc << QByteArray("abc") << 12 << true << 9;
  QTest::newRow("back_before_start") << abc << QByteArray("abc") << 9 << true << 5;
  QTest::newRow("back_to_first") << abc << QByteArray("abc") << 5 << true << 0;
  QTest::newRow("back_from_zero") << abc << QByteArray("abc") << 0 << true << -1;
  QTest::newRow("back_from_far") << abc << QByteArray("bc") << 1000 << true << 10;
  QTest::newRow("longer_than_text") << QByteArray("ab") << QByteArray("abc") << 0 << false << -1;
  // "Мир" in 866 (8C A8 E0) against "мир" (AC A8 E0): one letter's two cases.
  QTest::newRow("cyrillic_case") << kHello866 << QByteArray("\x8C\xA8\xE0") << 0 << false << 8;
}

void PreviewTest::FindInText() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, needle);
  QFETCH(int, from);
  QFETCH(bool, backwards);
  QFETCH(int, at);
  const auto bytes = [](const QByteArray& b) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                         static_cast<std::size_t>(b.size()));
  };
  const std::size_t found = frontend::FindInText(bytes(text), bytes(needle), static_cast<std::size_t>(from),
                                                 backwards, viewer::CodePage::k866);
  QCOMPARE(found, at < 0 ? static_cast<std::size_t>(text.size()) : static_cast<std::size_t>(at));
}

void PreviewTest::KeysAndGoToScreen() {
  // 40 screens of 2 lines of 8 bytes.
  const QString path = Path(QStringLiteral("keys.sqz"));
  WriteFile(path, BuildContainer({QByteArray(640, 'k')}));
  frontend::TfmPreview preview;
  preview.LinesBox->setValue(2);
  preview.resize(440, 300);
  preview.show();
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  preview.activateWindow();
  QTRY_COMPARE(QApplication::activeWindow(), &preview);
  preview.Open(path, 8, viewer::CodePage::k866);
  QTRY_VERIFY(preview.Loaded());
  // The first page key scrolls the screens; it sets no box.
  QCOMPARE(QApplication::focusWidget(), preview.ScreensView);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
  QCOMPARE(preview.LinesBox->value(), 2);
  QVERIFY(preview.ScreensView->TopScreen() > 0);
  const auto top_heading = [&] { return preview.ScreensView->VisibleRows().front(); };
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString top;
  };
  const QString first = QStringLiteral("Экран 1 · строки 1–2");
  for (const Key& k : {Key{Qt::Key_End, {}, {}}, Key{Qt::Key_Home, {}, first},
                       Key{Qt::Key_End, Qt::ControlModifier, {}},
                       Key{Qt::Key_Home, Qt::ControlModifier, first}}) {
    QTest::keyClick(preview.ScreensView, k.key, k.modifiers);
    if (k.top.isEmpty()) {
      QCOMPARE(preview.ScreensView->VisibleRows().back(), QStringLiteral("│kkkkkkkk│"));
      QVERIFY(preview.ScreensView->TopScreen() >= 30);
      QCOMPARE(preview.ScreenBox->value(), int(preview.ScreensView->TopScreen()) + 1);
    } else {
      QCOMPARE(top_heading(), k.top);
      QCOMPARE(preview.ScreenBox->value(), 1);
    }
  }
  // "Go to screen": typed, then Enter.
  preview.ScreenBox->setFocus();
  preview.ScreenBox->selectAll();
  QTest::keyClicks(preview.ScreenBox, QStringLiteral("17"));
  QTest::keyClick(preview.ScreenBox, Qt::Key_Return);
  QCOMPARE(top_heading(), QStringLiteral("Экран 17 · строки 33–34"));
  QCOMPARE(preview.ScreenBox->maximum(), 40);
}

void PreviewTest::SearchShowsAndMarksTheWord() {
  // Lines of 8, 2 to a screen: "Привет" on screen 1; "ПРИВЕТ" from byte 204
  // (screen 13, line 26) runs on into line 27; "привет" at 500 (screen 32).
  QByteArray text(600, '.');
  const QByteArray upper("\x8F\x90\x88\x82\x85\x92");  // ПРИВЕТ
  const QByteArray lower("\xAF\xE0\xA8\xA2\xA5\xE2");  // привет
  text.replace(0, 6, kHello866.left(6));
  text.replace(204, 6, upper);
  text.replace(500, 6, lower);
  const QString path = Path(QStringLiteral("find.sqz"));
  WriteFile(path, BuildContainer({text}));
  frontend::TfmPreview preview;
  preview.LinesBox->setValue(2);
  preview.resize(440, 300);
  preview.show();
  preview.Open(path, 8, viewer::CodePage::k866);
  QTRY_VERIFY(preview.Loaded());
  preview.FindEdit->setText(QStringLiteral("пРиВеТ"));
  struct Step {
    bool next;
    std::size_t at;
    std::size_t screen;  // from 0
  };
  for (const Step& step : {Step{true, 0, 0}, Step{true, 204, 12}, Step{true, 500, 31},
                           Step{true, 0, 0},  // round the end
                           Step{false, 500, 31}, Step{false, 204, 12}}) {
    if (step.next) {
      QTest::keyClick(preview.FindEdit, Qt::Key_Return);
    } else {
      preview.FindPreviousButton->click();
    }
    QCOMPARE(preview.ScreensView->Marked(), std::make_pair(step.at, std::size_t{6}));
    QCOMPARE(preview.ScreensView->TopScreen(), step.screen);
    QVERIFY2(preview.FindResultLabel->text().contains(
                 QStringLiteral("экране %1").arg(step.screen + 1)),
             qPrintable(preview.FindResultLabel->text()));
  }
  preview.FindEdit->setText(QStringLiteral("нет"));
  preview.FindNextButton->click();
  QCOMPARE(preview.ScreensView->Marked().second, std::size_t{0});
  QCOMPARE(preview.FindResultLabel->text(), QStringLiteral("«нет» не найдено"));
  preview.FindEdit->setText(QStringLiteral("€"));  // no such byte in 866
  preview.FindNextButton->click();
  QCOMPARE(preview.FindResultLabel->text(), QStringLiteral("В кодировке текста нет таких букв"));
}

void PreviewTest::ClosingReleasesTheText() {
  const QString path = Path(QStringLiteral("held.sqz"));
  WriteFile(path, BuildContainer({QByteArray(45000, 'a'), QByteArray(100, 'b')}));
  QCOMPARE(frontend::PreviewBook::Live(), 0);
  frontend::TfmPreview preview;
  preview.show();
  for (int open = 0; open < 3; ++open) {
    // A new read lets the shown text go first: never two texts at once.
    preview.Open(path, 25, viewer::CodePage::k866);
    QVERIFY(frontend::PreviewBook::Live() <= 1);
    QTRY_VERIFY(preview.Loaded());
    QCOMPARE(frontend::PreviewBook::Live(), 1);
  }
  preview.close();
  QCOMPARE(frontend::PreviewBook::Live(), 0);
  // Closed while reading: the read's text goes when it ends.
  preview.show();
  QSignalSpy finished(&preview, &frontend::TfmPreview::LoadFinished);
  preview.Open(path, 25, viewer::CodePage::k866);
  preview.close();
  QTRY_COMPARE(frontend::PreviewBook::Live(), 0);
  QVERIFY(!preview.Loaded());
}

void PreviewTest::Screenshot() {
  // A short book over two chunks would be 45000 bytes; one chunk shows the
  // look, and a second one the chunk marker.
  QByteArray first;
  while (first.size() < 45000) first += kHello866 + ' ';
  first.truncate(45000);
  const QString path = Path(QStringLiteral("Война и мир.txt_Scrollet_text1_dat.sqz"));
  WriteFile(path, BuildContainer({first, kHello866}));
  frontend::TfmPreview preview;
  preview.Open(path, 25, viewer::CodePage::k866);
  QTRY_VERIFY(!preview.Loading());
  preview.show();
  QVERIFY(QTest::qWaitForWindowExposed(&preview));
  // A word found on the screen of the chunk boundary, near the end.
  preview.FindEdit->setText(QStringLiteral("проба"));
  preview.FindPreviousButton->click();
  QVERIFY(preview.ScreensView->Marked().second > 0);
  QVERIFY(preview.grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_preview.png")));
}

QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
