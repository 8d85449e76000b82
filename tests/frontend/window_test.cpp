// The real widgets, headless: start state, the list actions, the batch run
// with a stand-in Paginor that records its argument vector, the messages,
// the keyboard, the console windows and the about window.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

#include "frontend/about_window.h"
#include "frontend/console_window.h"
#include "fakes.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"
#include "frontend/preview_window.h"
#include "frontend/run_failure.h"
#include "frontend/translations.h"

namespace {

using frontend_test::FakeDialogs;

// Records every url the about window's links open, instead of a browser.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Nothing empties this list between tests, and AboutWindow() compares the whole of it with its
  // two clicks. A test that opens a link before that one would make the comparison fail.
  QList<QUrl> urls;

 public slots:
  // QDesktopServices calls this by the name string given in init(), so a rename compiles but the
  // links no longer arrive here. It has to stay a slot taking one QUrl.
  void Open(const QUrl& url) { urls << url; }
};

// Hands every start on to the real launcher and counts the starts, so that a
// test can tell that nothing was started without waiting for a run to show.
using CountingLauncher = frontend_test::RecordingLauncher;

// One recorded run of the stand-in: its current folder and argument vector.
struct Run {
  // The physical path as `pwd -P` prints it, with symbolic links resolved. Compare it with
  // canonicalPath(), not with path().
  QString cwd;
  // The first element is the script's own path ($0), then come the book, the output path and the
  // options. So argv[2] is the output path and argv.mid(1) is what the window passed.
  QStringList argv;
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void StartState();
  void TabOrder();
  void AddsPickedFiles();
  void DeletesSelected_data();
  void DeletesSelected();
  void BatchArguments_data();
  void BatchArguments();
  void NumbersFollowDeletion();
  void FirstRunMakesTheFolder();
  void UnusableFolderStopsTheBatch_data();
  void UnusableFolderStopsTheBatch();
  void BatchOutcomes_data();
  void BatchOutcomes();
  void EmptyListMessage();
  void QuoteInEntryOrFolder();
  void FormatterCannotStart();
  void EnterStartsTheRun();
  void SpinBoxTakesTextAsTyped();
  void IndentBoxFollowsOption();
  void FolderButtonAndDrop();
  void ConsoleWindowShowsTheRun();
  void ClosedConsoleLeavesTheRun();
  void AboutWindow();
  void EscapeAndCtrlWCloseTheAboutWindow();
  void SettingsAreKept();
  void ListMenu();
  void EncodingBoxesClearEachOther();
  void CloseAsksWhileRunsGoOn();
  void QtSpeaksRussian();
  void Screenshots();

 private:
  // `body` is shell text run after the recording. It sees the book as "$1" and the output path as
  // "$2", and its exit status becomes that of the run.
  void WriteStandIn(const QString& body);
  void AddEntries(const QStringList& entries);
  QList<Run> WaitForRuns(int count);

  // Made once and shared by all tests, unlike the three folders below. What one test leaves in the
  // default output folder is still there for the next, so a test that needs it absent must remove
  // it first.
  std::unique_ptr<QTemporaryDir> home_;     // $HOME of the whole test
  std::unique_ptr<QTemporaryDir> tools_;    // holds the stand-in Paginor
  std::unique_ptr<QTemporaryDir> records_;  // where the stand-in records
  std::unique_ptr<QTemporaryDir> current_;  // the window program's current folder
  // These are declared in order of dependence: the launcher wrapper uses launcher_, the main
  // window uses dialogs_ and the wrapper, the about window uses main_. Destruction in reverse
  // order then leaves no user of a dead object, and cleanup() keeps to the same order.
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<frontend::ProcessLauncher> launcher_;
  std::unique_ptr<CountingLauncher> counting_;
  std::unique_ptr<frontend::TfmMain> main_;
  std::unique_ptr<frontend::TfmAbout> about_;
  UrlRecorder urls_;
};

void WindowTest::initTestCase() {
  // Set before any widget exists, so that the sizes and size hints checked in StartState() come
  // from one style and not from the desktop the test runs on.
  QApplication::setStyle(QStringLiteral("Fusion"));
  // A fresh home folder: the default output folder does not exist yet.
  home_ = std::make_unique<QTemporaryDir>();
  // Must come before the first window and before the data functions, since both build the default
  // output folder from QDir::homePath(). The next line makes sure that Qt has taken up the change.
  QVERIFY(qputenv("HOME", QFile::encodeName(home_->path())));
  QCOMPARE(QDir::homePath(), home_->path());
}

// Also called directly by ClosedConsoleLeavesTheRun() to rebuild everything in the middle of a
// test, so it may not rely on running once per test.
void WindowTest::init() {
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &urls_, "Open");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls_, "Open");
  // Assigning a new QTemporaryDir deletes the previous folder with its contents. That is why
  // records stay readable after cleanup() and vanish only here.
  tools_ = std::make_unique<QTemporaryDir>();
  records_ = std::make_unique<QTemporaryDir>();
  current_ = std::make_unique<QTemporaryDir>();
  // Runs inherit this folder, which BatchArguments() checks through Run::cwd. cleanup() moves out
  // of it again, so the process is not standing in the folder when the next init() deletes it.
  QVERIFY(QDir::setCurrent(current_->path()));
  WriteStandIn(QString());
  dialogs_ = std::make_unique<FakeDialogs>();
  // The first folder is where Paginor is looked for, so the script in tools_ is started in place
  // of the real program.
  launcher_ = std::make_unique<frontend::ProcessLauncher>(
      tools_->path(), QStringLiteral(PAGI_BIN_DIR "/Pagidesk"));
  counting_ = std::make_unique<CountingLauncher>(launcher_.get());
  main_ = std::make_unique<frontend::TfmMain>(dialogs_.get(), counting_.get());
  about_ = std::make_unique<frontend::TfmAbout>(main_.get());
  main_->SetAboutWindow(about_.get());
  main_->show();
  // Focus and frame geometry are only settled once the window is really on the screen. Without
  // this wait StartState() could read them too early.
  QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

// The windows go before the launchers they use. dialogs_, tools_ and records_ are left alone on
// purpose: ClosedConsoleLeavesTheRun() calls this while a script is still blocked on a FIFO in
// records_, and later looks there for its mark.
void WindowTest::cleanup() {
  QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  about_.reset();
  main_.reset();
  counting_.reset();
  launcher_.reset();
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

// The stand-in records its current folder and arguments (NUL-separated),
// under a name of its own, by rename, so that a record is whole once seen.
void WindowTest::WriteStandIn(const QString& body) {
  QFile script(QDir(tools_->path()).filePath(QStringLiteral("Paginor")));
  QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QString rec = records_->path();
  // The shell's printf repeats its format for every argument, which gives one NUL-ended string
  // each for the folder, $0 and the parameters. $$ is the script's process id, so parallel runs do
  // not share a name. The ".part." name does not match "run.*", hence a half-written record is not
  // counted. arg() fills both places in one pass, so a %1 inside `body` would not be replaced a
  // second time. The paths stand in single quotes and must not contain one.
  script.write(QStringLiteral("#!/bin/sh\n"
                              "printf '%s\\0' \"$(pwd -P)\" \"$0\" \"$@\" > '%1'/.part.$$\n"
                              "mv '%1'/.part.$$ '%1'/run.$$\n%2\n")
                   .arg(rec, body)
                   .toUtf8());
  // Closing flushes the buffered text to disk; Linux may also refuse to execute a file that is
  // still open for writing.
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Goes through the real add button, with one answer queued for the file dialog. Assigning `picks`
// drops answers queued earlier.
void WindowTest::AddEntries(const QStringList& entries) {
  dialogs_->picks = {entries};
  main_->BitBtn3->click();
}

// The runs recorded, ordered by the number in their output path.
QList<Run> WindowTest::WaitForRuns(int count) {
  // A record appears when a run starts, not when it ends. Callers that need the end of the run
  // must wait for the bar, a state or a console as well.
  QDir dir(records_->path());
  const auto records = [&] {
    return dir.entryList({QStringLiteral("run.*")}, QDir::Files);
  };
  // The QTRY macros leave the enclosing function with a bare `return`, which a function returning
  // a list cannot have, so the wait sits in a lambda of its own. On a timeout the failure is noted
  // but the code below still runs, and callers compare the size before they index the list.
  [&] { QTRY_COMPARE_WITH_TIMEOUT(records().size(), count, 10000); }();
  QList<Run> runs;
  for (const QString& name : records()) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Every string ends in a NUL, so "a", "b" recorded as a\0b\0 splits into "a", "b" and an empty
    // tail. Empty arguments in the middle are kept as empty parts.
    QList<QByteArray> parts = f.readAll().split('\0');
    parts.removeLast();  // behind the last NUL
    Run run;
    run.cwd = QString::fromUtf8(parts.takeFirst());
    for (const QByteArray& p : parts) run.argv << QString::fromUtf8(p);
    runs << run;
  }
  // The marker "_Scrollet_text" is 14 characters long, so `at` is the first digit behind it. For
  // "10.txt_Scrollet_text10_dat.sqz" the text up to the next underscore is "10", giving 10. The
  // last occurrence is taken in case the folder or the book's name contains the marker too. A run
  // with fewer than three arguments gets -1 and sorts to the front.
  const auto number = [](const Run& r) {
    if (r.argv.size() < 3) return -1;
    const QString out = r.argv[2];
    const qsizetype at = out.lastIndexOf(QStringLiteral("_Scrollet_text")) + 14;
    return out.mid(at, out.indexOf(QLatin1Char('_'), at) - at).toInt();
  };
  // Runs may overlap and the file names end in process ids, so the folder listing says nothing
  // about the order of the entries. Sorting by number rather than by text puts 10 behind 9, which
  // the "tenth_entry" row needs.
  std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return number(a) < number(b); });
  return runs;
}

// Compares the fresh window with fixed numbers and texts. A deliberate change of the layout or of
// a caption has to be made here as well.
void WindowTest::StartState() {
  frontend::TfmMain& m = *main_;
  QCOMPARE(m.windowTitle(), QStringLiteral("Pagidesk"));
  QCOMPARE(m.size(), QSize(441, 444));  // the design's 416 and the phone names' strip
  QCOMPARE(m.minimumSize(), m.maximumSize());
  QVERIFY(!(m.windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(m.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(m.windowFlags() & Qt::WindowCloseButtonHint);
  // Centred on the screen, wholly inside its free area.
  const QRect area = m.screen()->availableGeometry();
  // The distance is the sum over both axes, so an offset of 25 pixels across and 15 down just
  // passes.
  QVERIFY(area.contains(m.frameGeometry()));
  QVERIFY((m.frameGeometry().center() - area.center()).manhattanLength() <= 40);

  struct Place { QWidget* w; QRect r; };
  // Geometry is relative to the parent widget: RadioButton1 at 8, 24 is counted from the corner of
  // GroupBox1, while ListBox1 at 8, 24 is counted from the window.
  const Place places[] = {
      {m.JvDirectoryEdit1, {136, 232, 209, 21}}, {m.GroupBox1, {8, 304, 137, 105}},
      {m.RadioButton1, {8, 24, 121, 17}},        {m.RadioButton2, {8, 48, 65, 17}},
      {m.RadioButton3, {8, 72, 73, 17}},         {m.GroupBox2, {152, 304, 281, 65}},
      {m.RadioButton5, {8, 16, 113, 17}},        {m.RadioButton6, {8, 40, 193, 17}},
      {m.JvSpinEdit2, {208, 36, 65, 21}},        {m.JvSpinEdit1, {224, 256, 65, 21}},
      {m.BitBtn1, {320, 264, 113, 33}},          {m.BitBtn2, {320, 376, 113, 33}},
      {m.ListBox1, {8, 24, 337, 169}},           {m.BitBtn3, {352, 32, 81, 25}},
      {m.BitBtn4, {352, 64, 81, 25}},            {m.ProgressBar1, {8, 200, 337, 20}},
      {m.BitBtn5, {352, 200, 81, 21}},           {m.CheckBox1, {8, 280, 249, 17}},
  };
  // The added controls stand in free space: inside the window, clear of
  // every control of the design (and of each other), captions not clipped.
  for (QWidget* added : {static_cast<QWidget*>(m.CheckBox2), static_cast<QWidget*>(m.BitBtn6),
                         static_cast<QWidget*>(m.CheckBox3), static_cast<QWidget*>(m.StopButton),
                         static_cast<QWidget*>(m.PhoneNamesBox), static_cast<QWidget*>(m.PhoneNumberLabel),
                         static_cast<QWidget*>(m.PhoneNumberEdit)}) {
    // rect() and geometry() share one coordinate system only for direct children of the window. A
    // control moved into a group box would need its position mapped first.
    QVERIFY2(m.rect().contains(added->geometry()), qPrintable(added->objectName()));
    QVERIFY2(added->sizeHint().width() <= added->width(), qPrintable(added->objectName()));
    QVERIFY2(added->sizeHint().height() <= added->height(), qPrintable(added->objectName()));
    // Only siblings are compared, since their geometries have the same origin. Separate windows
    // and widgets without an object name are passed over, the latter because they could not be
    // named in the failure text.
    for (QWidget* other : m.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (other == added || other->isWindow() || other->objectName().isEmpty()) continue;
      QVERIFY2(!added->geometry().intersects(other->geometry()),
               qPrintable(added->objectName() + " overlaps " + other->objectName()));
    }
  }
  QVERIFY(!m.CheckBox2->isChecked());
  QVERIFY(!m.CheckBox3->isChecked());
  QVERIFY(!m.BitBtn6->isDefault());
  // The position and size are compared for every entry. The width of the caption is weighed for
  // radio buttons and check boxes; push buttons and other widgets are let through by the last two
  // terms of the condition.
  for (const Place& p : places) {
    QCOMPARE(p.w->geometry(), p.r);
    // Every caption fits its control: nothing is clipped.
    QVERIFY2(p.w->sizeHint().width() <= p.r.width() || qobject_cast<QAbstractButton*>(p.w) == nullptr ||
                 qobject_cast<QPushButton*>(p.w) != nullptr,
             qPrintable(p.w->objectName()));
  }
  // Labels keep their place and width; their captions fit.
  for (QLabel* l : {m.Label1, m.Label2, m.Label3}) {
    QVERIFY2(l->sizeHint().width() <= l->width(), qPrintable(l->objectName()));
    QVERIFY2(l->sizeHint().height() <= l->height(), qPrintable(l->objectName()));
  }
  // For labels only the corner is fixed here; the height may follow the font, as long as the
  // caption fits.
  QCOMPARE(m.Label1->geometry().topLeft(), QPoint(64, 5));
  QCOMPARE(m.Label2->geometry().topLeft(), QPoint(8, 232));
  QCOMPARE(m.Label3->geometry().topLeft(), QPoint(8, 256));
  // right() is the last pixel column a widget covers, so a label may end directly beside its box
  // but not reach under it.
  QCOMPARE(m.Label2->geometry().right() < m.JvDirectoryEdit1->x(), true);
  QCOMPARE(m.Label3->geometry().right() < m.JvSpinEdit1->x(), true);
  // Pixel sizes do not change with the screen's resolution setting as point sizes would, so the
  // fixed geometry above keeps fitting the captions.
  QCOMPARE(m.Label1->font().pixelSize(), 15);
  QCOMPARE(m.CheckBox1->font().pixelSize(), 13);
  QCOMPARE(m.BitBtn1->font().pixelSize(), 11);
  QCOMPARE(m.Label1->font().family(), QStringLiteral("DejaVu Sans"));

  QCOMPARE(m.Label1->text(), QStringLiteral("Файлы с текстом для конвертации"));
  QCOMPARE(m.Label2->text(), QStringLiteral("Результат в папку"));
  QCOMPARE(m.Label3->text(), QStringLiteral("Разбить текст на строки длиной"));
  QCOMPARE(m.JvDirectoryEdit1->text(), QDir::homePath() + QStringLiteral("/SE_T310/texts"));
  QCOMPARE(m.GroupBox1->title(), QStringLiteral("Сменить кодировку"));
  QCOMPARE(m.GroupBox2->title(), QStringLiteral("Убрать разрывы строк в пределах абзаца"));
  QCOMPARE(m.RadioButton1->text(), QStringLiteral("Не перекодировать"));
  QCOMPARE(m.RadioButton6->text(), QStringLiteral("Кол-во пробелов в начале абзаца"));
  QCOMPARE(m.BitBtn1->text(), QStringLiteral("Даёшь тексты! :)"));
  // The ampersand marks the shortcut letter; it is part of text() but is not drawn.
  QCOMPARE(m.BitBtn2->text(), QStringLiteral("&Закрыть"));
  QVERIFY(!m.BitBtn2->icon().isNull());
  QCOMPARE(m.BitBtn5->text(), QStringLiteral("О программе"));
  QCOMPARE(m.CheckBox1->text(), QStringLiteral("Отображать процесс конвертации"));
  QVERIFY(m.RadioButton3->isChecked() && !m.RadioButton1->isChecked() && !m.RadioButton2->isChecked());
  QVERIFY(m.RadioButton5->isChecked() && !m.RadioButton6->isChecked());
  // The box belongs to RadioButton6, which is off at the start, so it is shown disabled with its
  // 0.
  QVERIFY(!m.JvSpinEdit2->isEnabled());
  QCOMPARE(m.JvSpinEdit2->text(), QStringLiteral("0"));
  QCOMPARE(m.JvSpinEdit1->text(), QStringLiteral("25"));
  QVERIFY(m.CheckBox1->isChecked());
  QCOMPARE(m.ListBox1->count(), 0);
  QCOMPARE(m.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
  QCOMPARE(m.ProgressBar1->value(), 0);
  QCOMPARE(m.ProgressBar1->minimum(), 0);
  // Four buttons carry the default flag at the same time. Which of them Enter actually presses is
  // settled in EnterStartsTheRun().
  for (QPushButton* b : {m.BitBtn1, m.BitBtn3, m.BitBtn4, m.BitBtn5}) QVERIFY(b->isDefault());
  QVERIFY(!m.BitBtn2->isDefault());
  // The directory edit is a composite widget, so the focus is on the line edit inside it and not
  // on the outer widget.
  QCOMPARE(QApplication::focusWidget(), m.JvDirectoryEdit1->edit());
}

void WindowTest::TabOrder() {
  frontend::TfmMain& m = *main_;
  m.RadioButton6->setChecked(true);
  // The walk below passes over disabled widgets, so the indent box is enabled by hand to have its
  // place in the chain checked too.
  m.JvSpinEdit2->setEnabled(true);
  // Top to bottom, left to right, the folder button too.
  const QList<QWidget*> chain = {m.ListBox1, m.BitBtn3, m.BitBtn4, m.BitBtn6, m.CheckBox3,
                                 m.BitBtn5, m.JvDirectoryEdit1->edit(), m.JvDirectoryEdit1->button(),
                                 m.JvSpinEdit1, m.BitBtn1, m.CheckBox1, m.RadioButton1,
                                 m.RadioButton2, m.RadioButton3, m.RadioButton5, m.RadioButton6,
                                 m.JvSpinEdit2, m.CheckBox2, m.BitBtn2, m.ListBox1};
  QWidget* w = chain.front();
  // Follows Qt's circular focus chain from the list box. Widgets that cannot take the focus now,
  // that hand it to another widget, or that are not in `chain` are skipped, so inner parts of the
  // spin boxes do not disturb the order. An extra tab stop therefore goes unnoticed, but two
  // listed widgets in the wrong order fail. The list box stands at both ends to show that the ring
  // closes.
  for (qsizetype i = 1; i < chain.size(); ++i) {
    w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || w->focusProxy() != nullptr ||
           !chain.contains(w)) {
      w = w->nextInFocusChain();
    }
    QCOMPARE(w, chain[i]);
  }
}

void WindowTest::AddsPickedFiles() {
  frontend::TfmMain& m = *main_;
  // Set by hand as if a batch had just ended, so that the 0 below proves a reset and not merely an
  // untouched bar.
  m.ProgressBar1->setValue(3);
  AddEntries({"/b/a.txt", "/b/b.txt"});
  QCOMPARE(m.ProgressBar1->value(), 0);
  // Two answers are queued: the first repeats a listed file, the second is an empty selection,
  // which is how a cancelled dialog comes back.
  dialogs_->picks = {{"/b/a.txt"}, {}};
  m.BitBtn3->click();  // the same file again: not listed twice, and said so
  QCOMPARE(dialogs_->messages.size(), 1);
  QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("уже в списке: /b/a.txt")));
  m.ProgressBar1->setValue(2);
  m.BitBtn3->click();  // cancelled
  // One call came from AddEntries() and two from the clicks here. The cancelled dialog adds no
  // entry and no second message, yet it still resets the bar.
  QCOMPARE(dialogs_->pick_calls, 3);
  QCOMPARE(m.ProgressBar1->value(), 0);
  QStringList shown;
  for (int i = 0; i < m.ListBox1->count(); ++i) shown << m.ListBox1->item(i)->text();
  QCOMPARE(shown, (QStringList{"/b/a.txt", "/b/b.txt"}));
}

void WindowTest::DeletesSelected_data() {
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QStringList>("left");
  QTest::newRow("none") << QList<int>{} << QStringList{"a", "b", "c", "d"};
  // Rows with a gap between them catch removal by stale row numbers. Going through 0, 2, 3 in that
  // order with a shifting list would take a, then d, then nothing, and leave b and c instead of b.
  QTest::newRow("some") << QList<int>{0, 2, 3} << QStringList{"b"};
  QTest::newRow("all") << QList<int>{0, 1, 2, 3} << QStringList{};
}

void WindowTest::DeletesSelected() {
  QFETCH(QList<int>, selected);
  QFETCH(QStringList, left);
  frontend::TfmMain& m = *main_;
  AddEntries({"a", "b", "c", "d"});
  for (int row : selected) m.ListBox1->item(row)->setSelected(true);
  // A non-zero value shows that deleting resets the bar even in the "none" row, where the list
  // itself stays as it was.
  m.ProgressBar1->setValue(4);
  m.BitBtn4->click();
  QCOMPARE(m.ProgressBar1->value(), 0);
  QStringList shown;
  for (int i = 0; i < m.ListBox1->count(); ++i) shown << m.ListBox1->item(i)->text();
  QCOMPARE(shown, left);
}

// Each row names the state of the widgets and the exact argument vector expected from it. The `/r`
// value is the button number less one, so button 3 gives "2". A null folder leaves the window's
// default in place. A null indent is not the same as an empty one: "" selects RadioButton6 and
// empties its box.
void WindowTest::BatchArguments_data() {
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<int>("recode_button");  // 1, 2 or 3
  QTest::addColumn<QString>("indent");     // null: RadioButton5
  QTest::addColumn<QString>("width");
  QTest::addColumn<int>("row");            // the run to look at
  QTest::addColumn<bool>("detect");        // CheckBox2
  QTest::addColumn<QStringList>("args");   // its arguments behind argv[0]
  // "@" stands for a scratch folder: the batch creates its output folder.

  QTest::newRow("defaults") << QStringList{"/b/war.txt"} << QString() << 3 << QString() << "25" << 0 << false
      << QStringList{"/b/war.txt", QDir::homePath() + "/SE_T310/texts/war.txt_Scrollet_text1_dat.sqz",
                     "/r", "2", "/p", "0", "/l", "25"};
  // Names with spaces must arrive as one argument each, without quotes added or parts split off.
  QTest::newRow("spaces") << QStringList{"/my books/war and peace.txt"} << "@/out dir" << 1 << QString()
      << "25" << 0 << false
      << QStringList{"/my books/war and peace.txt", "@/out dir/war and peace.txt_Scrollet_text1_dat.sqz",
                     "/r", "0", "/p", "0", "/l", "25"};
  // The folder text is joined with a slash and the name as it stands, so a trailing slash gives a
  // double one. The system reads both as the same path, and the row fixes that the text is not
  // tidied.
  QTest::newRow("trailing_slash") << QStringList{"/b/a.txt"} << "@/out/" << 2 << QString() << "25" << 0 << false
      << QStringList{"/b/a.txt", "@/out//a.txt_Scrollet_text1_dat.sqz", "/r", "1", "/p", "0", "/l", "25"};
  QTest::newRow("indent_from_box") << QStringList{"/b/a.txt"} << "@/o" << 3 << "4" << "30" << 0 << false
      << QStringList{"/b/a.txt", "@/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "4", "/l", "30"};
  QTest::newRow("indent_zero") << QStringList{"/b/a.txt"} << "@/o" << 3 << "0" << "25" << 0 << false
      << QStringList{"/b/a.txt", "@/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "0", "/l", "25"};
  // An emptied box passes no value at all: the vector ends with "/l" and is one element shorter
  // than usual. No default is put in.
  QTest::newRow("emptied_width") << QStringList{"/b/a.txt"} << "@/o" << 3 << QString() << "" << 0 << false
      << QStringList{"/b/a.txt", "@/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "0", "/l"};
  // Here "/p" is followed directly by "/l", because the empty indent leaves out its value in the
  // same way.
  QTest::newRow("emptied_indent") << QStringList{"/b/a.txt"} << "@/o" << 3 << "" << "25" << 0 << false
      << QStringList{"/b/a.txt", "@/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "/l", "25"};
  // 150 is passed on as typed. The bound of 100 seen in SpinBoxTakesTextAsTyped() holds for the
  // arrow steps only.
  QTest::newRow("above_100") << QStringList{"/b/a.txt"} << "@/o" << 3 << QString() << "150" << 0 << false
      << QStringList{"/b/a.txt", "@/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "0", "/l", "150"};
  QStringList ten;
  // Ten entries are the fewest that give a number of two digits, so this row tests the numbering
  // and the numeric sort in WaitForRuns() together. Row index 9 is number 10.
  for (int i = 1; i <= 10; ++i) ten << QStringLiteral("/b/%1.txt").arg(i);
  QTest::newRow("tenth_entry") << ten << "@/o" << 3 << QString() << "25" << 9 << false
      << QStringList{"/b/10.txt", "@/o/10.txt_Scrollet_text10_dat.sqz", "/r", "2", "/p", "0", "/l", "25"};
  // Detection adds "/e", "auto" behind the other options. The row uses recoding button 1, since
  // button 2 and CheckBox2 switch each other off.
  QTest::newRow("detect_encoding") << QStringList{"/b/a.txt"} << "@/o" << 1 << "2" << "30" << 0 << true
      << QStringList{"/b/a.txt", "@/o/a.txt_Scrollet_text1_dat.sqz", "/r", "0", "/p", "2", "/l", "30",
                     "/e", "auto"};
}

void WindowTest::BatchArguments() {
  QFETCH(QStringList, entries);
  QFETCH(QString, folder);
  QFETCH(int, recode_button);
  QFETCH(QString, indent);
  QFETCH(QString, width);
  QFETCH(int, row);
  QFETCH(bool, detect);
  QFETCH(QStringList, args);
  // Replacing in a null string leaves it null, so the test for the default folder further down
  // still works for rows without a folder.
  folder.replace(QLatin1Char('@'), current_->path());
  args.replaceInStrings(QStringLiteral("@"), current_->path());
  frontend::TfmMain& m = *main_;
  m.CheckBox1->setChecked(false);
  // Comes before the click on the recoding button. A row that combined detection with button 2
  // would lose the detection at that later click.
  if (detect) QTest::mouseClick(m.CheckBox2, Qt::LeftButton);
  QCOMPARE(m.CheckBox2->isChecked(), detect);
  AddEntries(entries);
  if (!folder.isNull()) m.JvDirectoryEdit1->setText(folder);
  QRadioButton* const recode[] = {m.RadioButton1, m.RadioButton2, m.RadioButton3};
  QTest::mouseClick(recode[recode_button - 1], Qt::LeftButton);
  if (!indent.isNull()) {
    QTest::mouseClick(m.RadioButton6, Qt::LeftButton);
    // Sets the text directly, with no key presses, so an empty string reaches the box just as it
    // is written in the row.
    m.JvSpinEdit2->lineEdit()->setText(indent);
  }
  m.JvSpinEdit1->lineEdit()->setText(width);
  QTest::mouseClick(m.BitBtn1, Qt::LeftButton);
  // The maximum is already set when the click returns, while the value rises only as runs end.
  QCOMPARE(m.ProgressBar1->maximum(), entries.size());
  const QList<Run> runs = WaitForRuns(static_cast<int>(entries.size()));
  // The bar counts runs that have ended, not runs started.
  QTRY_COMPARE_WITH_TIMEOUT(m.ProgressBar1->value(), entries.size(), 10000);
  // Guards the index on the next line: WaitForRuns() returns even after a timeout, and QCOMPARE
  // leaves the test before `row` could lie outside the list.
  QCOMPARE(runs.size(), entries.size());
  const Run& run = runs[row];
  // The script's $0 is the full path it was started by, which shows that it came from tools_ and
  // not from a Paginor elsewhere.
  QCOMPARE(run.argv.front(), QDir(tools_->path()).filePath(QStringLiteral("Paginor")));
  QCOMPARE(run.argv.mid(1), args);
  QCOMPARE(run.cwd, QDir(current_->path()).canonicalPath());
  QVERIFY(dialogs_->messages.isEmpty());
  QVERIFY(launcher_->Consoles().isEmpty());  // unchecked: no console window
}

// The number in the output name is the entry's position when the batch starts, not the order of
// adding. With the first of three gone, "two" becomes 1 and "three" becomes 2.
void WindowTest::NumbersFollowDeletion() {
  frontend::TfmMain& m = *main_;
  m.CheckBox1->setChecked(false);
  AddEntries({"/b/one.txt", "/b/two.txt", "/b/three.txt"});
  m.ListBox1->item(0)->setSelected(true);
  m.BitBtn4->click();
  m.BitBtn1->click();
  const QList<Run> runs = WaitForRuns(2);
  QCOMPARE(runs.size(), 2);
  QVERIFY(runs[0].argv[2].endsWith(QStringLiteral("/two.txt_Scrollet_text1_dat.sqz")));
  QVERIFY(runs[1].argv[2].endsWith(QStringLiteral("/three.txt_Scrollet_text2_dat.sqz")));
}

namespace {

// A stand-in body that acts as Paginor does on a good and on a bad book: it
// writes the output file, or reports a failure and exits with 1.
const QString kFormatterLike = QStringLiteral(
    "case \"$1\" in *bad*) printf 'Exception EFOpenError in module Paginor.exe at 00400000.\\r\\n"
    "Cannot open file %s.\\r\\n' \"$1\"; exit 1;; esac\n"
    ": > \"$2\" || exit 1");

}  // namespace

// Covers the path from a missing default folder to a finished book: the folder is created with its
// parent, the state turns to done, and no message or report appears.
void WindowTest::FirstRunMakesTheFolder() {
  WriteStandIn(kFormatterLike);
  frontend::TfmMain& m = *main_;
  const QString folder = QDir::homePath() + QStringLiteral("/SE_T310/texts");
  // As fresh as a new user's: earlier runs of this test made the folder.
  QVERIFY(QDir(QDir::homePath() + QStringLiteral("/SE_T310")).removeRecursively());
  QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/SE_T310")));
  m.CheckBox1->setChecked(false);
  AddEntries({QStringLiteral("/b/first.txt")});
  m.BitBtn1->click();
  QTRY_COMPARE_WITH_TIMEOUT(m.StateOf(0), frontend::EntryState::kDone, 10000);
  QVERIFY(QFileInfo(folder).isDir());
  QVERIFY(QFileInfo::exists(folder + QStringLiteral("/first.txt_Scrollet_text1_dat.sqz")));
  QCOMPARE(m.ProgressBar1->value(), 1);
  QVERIFY(m.ProgressBar1->isTextVisible());
  QCOMPARE(m.ProgressBar1->text(), QStringLiteral("1 из 1 готово"));
  QVERIFY(dialogs_->messages.isEmpty());
  QVERIFY(dialogs_->batch_reports.isEmpty());  // success needs no box
  // home_ is shared by the whole test program, so the output is removed again.
  QVERIFY(QDir(folder).removeRecursively());
}

// The reasons are the system's English error texts, which have to occur somewhere in the message
// shown.
void WindowTest::UnusableFolderStopsTheBatch_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");
  QTest::newRow("a_file") << "file" << "Not a directory";
  QTest::newRow("below_a_file") << "below_file" << "Not a directory";
  QTest::newRow("read_only") << "read_only" << "Permission denied";
}

void WindowTest::UnusableFolderStopsTheBatch() {
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  const QString file = QDir(current_->path()).filePath(QStringLiteral("plain file"));
  // The temporary QFile creates an empty file and closes it at the end of the statement. The file
  // then stands where a folder is wanted, or as the parent of one.
  QFile(file).open(QIODevice::WriteOnly);
  QString folder = kind == QLatin1String("file") ? file : file + QStringLiteral("/texts");
  if (kind == QLatin1String("read_only")) {
    folder = QDir(current_->path()).filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    // Read and execute without write: the folder exists and can be entered, but nothing can be
    // created in it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // Root writes into any folder whatever its mode; sysfs refuses it too.
    if (QFile probe(folder + QStringLiteral("/probe")); probe.open(QIODevice::WriteOnly)) {
      probe.remove();
      folder = QStringLiteral("/sys/kernel");
      if (!QFileInfo(folder).isDir()) QSKIP("no folder that this user cannot write");
    }
  }
  frontend::TfmMain& m = *main_;
  AddEntries({QStringLiteral("/b/a.txt"), QStringLiteral("/b/b.txt")});
  m.JvDirectoryEdit1->setText(folder);
  m.BitBtn1->click();
  // One message for the batch although two entries wait, since the folder is tested once, before
  // any entry is looked at.
  QCOMPARE(dialogs_->messages.size(), 1);
  const QString text = dialogs_->messages[0].text;
  QVERIFY2(text.contains(QStringLiteral("«") + folder + QStringLiteral("»")), qPrintable(text));
  QVERIFY2(text.contains(reason), qPrintable(text));
  QVERIFY(text.contains(QStringLiteral("Ни один файл не конвертирован.")));
  // The counting launcher answers at once. Looking for records would need a wait, and even then
  // could not show that none was still to come.
  QVERIFY(counting_->started.isEmpty());
  QVERIFY(launcher_->Consoles().isEmpty());
  QCOMPARE(m.ProgressBar1->value(), 0);
  // The entries were not tried, so they keep the waiting state and are not marked as failed.
  QCOMPARE(m.StateOf(0), frontend::EntryState::kWaiting);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void WindowTest::BatchOutcomes_data() {
  QTest::addColumn<bool>("console");
  QTest::newRow("console") << true;
  QTest::newRow("no_console") << false;
}

void WindowTest::BatchOutcomes() {
  // Three books, the second of which the formatter refuses: each entry's
  // state and tooltip, the bar counting ended runs, one report at the end.
  QFETCH(bool, console);
  WriteStandIn(kFormatterLike);
  frontend::TfmMain& m = *main_;
  m.CheckBox1->setChecked(console);
  const QString folder = QDir(current_->path()).filePath(QStringLiteral("out"));
  m.JvDirectoryEdit1->setText(folder);
  AddEntries({QStringLiteral("/b/one.txt"), QStringLiteral("/b/bad.txt"), QStringLiteral("/b/three.txt")});
  QCOMPARE(m.StateOf(1), frontend::EntryState::kWaiting);
  m.BitBtn1->click();
  // The consoles exist as soon as the click returns, one for each entry in list order, so index 1
  // below is the refused book.
  QCOMPARE(launcher_->Consoles().size(), console ? 3 : 0);
  QTRY_COMPARE_WITH_TIMEOUT(m.ProgressBar1->value(), 3, 10000);
  QCOMPARE(m.StateOf(0), frontend::EntryState::kDone);
  QCOMPARE(m.StateOf(1), frontend::EntryState::kFailed);
  QCOMPARE(m.StateOf(2), frontend::EntryState::kDone);
  QCOMPARE(m.ListBox1->item(1)->toolTip(),
           QStringLiteral("Ошибка: Не удалось открыть книгу «/b/bad.txt»: %1.")
               .arg(frontend::RussianReason(ENOENT)));
  QVERIFY(m.ListBox1->item(0)->toolTip().startsWith(QStringLiteral("Готово: ") + folder));
  QVERIFY(!m.ListBox1->item(1)->icon().isNull());
  // Cache keys differ for different icons, so this shows that done and failed can be told apart
  // without comparing pixels.
  QVERIFY(m.ListBox1->item(0)->icon().cacheKey() != m.ListBox1->item(1)->icon().cacheKey());
  // The report comes once for the batch, after the last run. Three runs with one refusal give "2
  // из 3" and one line for the failed book.
  QCOMPARE(dialogs_->batch_reports.size(), 1);
  QCOMPARE(dialogs_->batch_reports[0].text,
           QStringLiteral("Готово: 2 из 3, не удалось: 1.\n\nbad.txt: Не удалось открыть книгу "
                          "«/b/bad.txt»: %1.").arg(frontend::RussianReason(ENOENT)));
  QCOMPARE(dialogs_->report_folder, folder);
  QCOMPARE(m.ProgressBar1->text(), QStringLiteral("2 из 3 готово, не удалось: 1"));
  QVERIFY(dialogs_->messages.isEmpty());
  if (console) {
    // The console may show its end a little after the bar has counted the run, so this waits again
    // instead of reading the text at once.
    QTRY_VERIFY_WITH_TIMEOUT(launcher_->Consoles()[1]->Ended(), 10000);
    QVERIFY(launcher_->Consoles()[1]->Shown().contains(QStringLiteral("Cannot open file /b/bad.txt.")));
  }
}

void WindowTest::EmptyListMessage() {
  frontend::TfmMain& m = *main_;
  // An old value is planted first, to show that a refused start clears the bar as well.
  m.ProgressBar1->setValue(5);
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);
  QCOMPARE(dialogs_->messages[0].title, QStringLiteral("Pagidesk"));
  QCOMPARE(dialogs_->messages[0].text, QStringLiteral("Не выбраны файлы."));
  QCOMPARE(m.ProgressBar1->value(), 0);
  QVERIFY(counting_->started.isEmpty());
}

// The same character has two outcomes. In the folder it would spoil every command line, so nothing
// starts; in one entry it spoils only that entry, and the others go on.
void WindowTest::QuoteInEntryOrFolder() {
  frontend::TfmMain& m = *main_;
  m.CheckBox1->setChecked(false);
  const QString bad = QStringLiteral("/b/say \"hi\".txt");
  AddEntries({"/b/a.txt", bad, "/b/c.txt"});
  // A quote in the folder text stops the run before anything starts.
  m.JvDirectoryEdit1->setText(QStringLiteral("/out\"x"));
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);
  QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("кавычк")));
  QCOMPARE(m.ProgressBar1->value(), 0);
  // A quote in an entry: the start-error message for it; the run goes on.
  dialogs_->messages.clear();
  // A folder that exists and has no quote, so that the entry alone is the cause of the second
  // message.
  m.JvDirectoryEdit1->setText(current_->path());
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);
  QCOMPARE(dialogs_->messages[0].title, QStringLiteral("Pagidesk"));
  QCOMPARE(dialogs_->messages[0].text,
           QStringLiteral("Файл '/b/say \"hi\".txt' нельзя передать Paginor: в имени файла или в "
                          "пути есть двойная кавычка (\"), а она не может стоять внутри параметра "
                          "командной строки.\rУберите кавычку из имени файла или папки; остальные "
                          "файлы конвертируются."));
  QCOMPARE(m.StateOf(1), frontend::EntryState::kFailed);
  QVERIFY(m.ListBox1->item(1)->toolTip().contains(QStringLiteral("двойная кавычка")));
  // Exactly two records are expected in all. One started by the refused first click would raise
  // the count to three and make the wait fail.
  const QList<Run> runs = WaitForRuns(2);
  // The bar reaches 3 with two runs, because an entry that could not be started counts as ended.
  QTRY_COMPARE_WITH_TIMEOUT(m.ProgressBar1->value(), 3, 10000);
  QCOMPARE(runs.size(), 2);
  // The refused entry keeps its number, so the outputs are numbered 1 and 3 and "c.txt" does not
  // move up to 2.
  QVERIFY(runs[1].argv[2].endsWith(QStringLiteral("/c.txt_Scrollet_text3_dat.sqz")));
}

void WindowTest::FormatterCannotStart() {
  frontend::TfmMain& m = *main_;
  AddEntries({"/b/a.txt", "/b/b.txt", "/b/c.txt"});
  const QString script = QDir(tools_->path()).filePath(QStringLiteral("Paginor"));
  // Not executable, and nothing on PATH is called so (an installed Paginor
  // must not stand in for it).
  const QByteArray path = qgetenv("PATH");
  // The check macros return early on a failure. The guard puts PATH back in that case too, since
  // other tests start mkfifo through it.
  const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
  QVERIFY(qputenv("PATH", QFile::encodeName(records_->path())));
  // Without the execute bit the start fails with "Permission denied"; removing the file below
  // turns that into "No such file or directory". Both reasons have to reach the user.
  QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner));
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);  // once per run, not once per entry
  QVERIFY2(dialogs_->messages[0].text.contains(QStringLiteral("Paginor")), qPrintable(dialogs_->messages[0].text));
  QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("Permission denied")));
  // All three entries count as ended, so the batch is over and the second click below can start a
  // new one.
  QCOMPARE(m.ProgressBar1->value(), 3);
  QVERIFY(QFile::remove(script));
  dialogs_->messages.clear();
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);
  QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("No such file or directory")));
  // CheckBox1 is still checked here, so the list is empty because a run that never started gets no
  // console, not because consoles are off.
  QVERIFY(launcher_->Consoles().isEmpty());
}

// The list is empty on purpose: the "no files" message then serves as proof that Enter reached the
// run button, without any run to wait for.
void WindowTest::EnterStartsTheRun() {
  frontend::TfmMain& m = *main_;
  struct Case { QWidget* w; const char* name; };
  // Enables the indent box, which could not take the focus while disabled.
  m.RadioButton6->click();
  for (const Case c : {Case{m.ListBox1, "list"}, Case{m.JvSpinEdit1, "width box"},
                       Case{m.JvSpinEdit2, "indent box"}, Case{m.JvDirectoryEdit1->edit(), "folder"}}) {
    dialogs_->messages.clear();
    c.w->setFocus();
    QTest::keyClick(c.w, Qt::Key_Return);
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(dialogs_->messages[0].text, QStringLiteral("Не выбраны файлы."));
  }
  // Enter on a focused button clicks that button, not the run button.
  dialogs_->messages.clear();
  m.BitBtn3->setFocus();
  QTest::keyClick(m.BitBtn3, Qt::Key_Return);
  QCOMPARE(dialogs_->pick_calls, 1);
  QVERIFY(dialogs_->messages.isEmpty());
  // Escape does nothing.
  m.ListBox1->setFocus();
  QTest::keyClick(m.ListBox1, Qt::Key_Escape);
  QVERIFY(m.isVisible());
  QVERIFY(dialogs_->messages.isEmpty());
}

void WindowTest::SpinBoxTakesTextAsTyped() {
  // Typed text and arrow steps follow different rules, and BatchArguments() builds on the first:
  // what stands in the box is passed on unchanged, even when it is empty or above 100.
  frontend::SpinEdit* box = main_->JvSpinEdit1;
  box->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box, QStringLiteral("1a5x0"));
  QCOMPARE(box->text(), QStringLiteral("150"));  // letters refused, bounds not checked
  // From 150 one step up would be 151; it is brought back to the upper bound, so the text becomes
  // 100.
  QTest::keyClick(box, Qt::Key_Up);
  QCOMPARE(box->text(), QStringLiteral("100"));  // steps stay within the bounds
  box->lineEdit()->setText(QStringLiteral("0"));
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->text(), QStringLiteral("0"));
  QTest::keyClick(box, Qt::Key_Up);
  QCOMPARE(box->text(), QStringLiteral("1"));
  box->lineEdit()->clear();
  // The emptied box is not refilled when the focus leaves it, so the next batch passes "/l" with
  // no value behind it.
  main_->ListBox1->setFocus();  // leaving the box keeps it empty
  QCOMPARE(box->text(), QString());
}

void WindowTest::IndentBoxFollowsOption() {
  frontend::TfmMain& m = *main_;
  QTest::mouseClick(m.RadioButton6, Qt::LeftButton);
  QVERIFY(m.JvSpinEdit2->isEnabled());
  m.JvSpinEdit2->lineEdit()->setText(QStringLiteral("7"));
  QTest::mouseClick(m.RadioButton5, Qt::LeftButton);
  QVERIFY(!m.JvSpinEdit2->isEnabled());
  QCOMPARE(m.JvSpinEdit2->text(), QStringLiteral("7"));  // the value stays
  // The kept 7 is not used: with RadioButton5 on, the settings say that no indent is given,
  // whatever the disabled box shows.
  QVERIFY(!m.Settings().indent_given);
}

void WindowTest::FolderButtonAndDrop() {
  frontend::TfmMain& m = *main_;
  // The fake returns this as the chosen folder. An empty answer stands for a cancelled dialog and
  // must not clear the text.
  dialogs_->folder_answer = QStringLiteral("/picked/folder");
  m.JvDirectoryEdit1->button()->click();
  QCOMPARE(m.JvDirectoryEdit1->text(), QStringLiteral("/picked/folder"));
  dialogs_->folder_answer.clear();  // cancelled: the text stays
  m.JvDirectoryEdit1->button()->click();
  QCOMPARE(m.JvDirectoryEdit1->text(), QStringLiteral("/picked/folder"));

  QFile book(QDir(current_->path()).filePath(QStringLiteral("my book.txt")));
  QVERIFY(book.open(QIODevice::WriteOnly));
  book.close();
  QMimeData mime;
  // The events below keep only a pointer to `mime`, so it has to live until both have been sent.
  mime.setUrls({QUrl::fromLocalFile(book.fileName())});
  const QPoint at(10, 10);
  // In a real drag the drop is delivered only after the enter event was accepted. Events sent by
  // hand skip that rule, so the acceptance is checked separately.
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m.JvDirectoryEdit1, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m.JvDirectoryEdit1, &drop);
  // Dropping a file sets the folder that holds it, with a slash at the end. The "trailing_slash"
  // row of BatchArguments() shows what the batch makes of such a text.
  QCOMPARE(m.JvDirectoryEdit1->text(), current_->path() + QLatin1Char('/'));
}

void WindowTest::ConsoleWindowShowsTheRun() {
  // The text passes through two layers: C++ leaves `\r` and `%%` to the shell's printf, which
  // prints a carriage return and one percent sign. A lone carriage return goes back to the start
  // of the line, so "50%" overwrites "05%", and the extra one before the line end changes nothing.
  WriteStandIn(QStringLiteral("printf 'Title\\r\\n05%%\\r50%%\\r\\r\\nDone.\\r\\n'\nexit 3"));
  frontend::TfmMain& m = *main_;
  AddEntries({"/b/first book.txt", "/b/second.txt"});
  m.BitBtn1->click();
  QCOMPARE(launcher_->Consoles().size(), 2);
  frontend::ConsoleWindow* console = launcher_->Consoles().front();
  QCOMPARE(console->windowTitle(), QStringLiteral("1. first book.txt"));
  QCOMPARE(launcher_->Consoles()[1]->windowTitle(), QStringLiteral("2. second.txt"));
  QTRY_VERIFY_WITH_TIMEOUT(console->Ended(), 10000);
  // The last line is added by the window and carries the exit code set by the script, here 3.
  QCOMPARE(console->Shown(), QStringLiteral("Title\n50%\nDone.\n\n[Paginor завершился, код выхода 3]"));
  QCOMPARE(WaitForRuns(2).size(), 2);
  console->grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_console.png"));
}

void WindowTest::ClosedConsoleLeavesTheRun() {
  // A console closed at once, before its run could begin, stops nothing.
  AddEntries({"/b/a.txt"});
  main_->BitBtn1->click();
  QCOMPARE(launcher_->Consoles().size(), 1);
  launcher_->Consoles().front()->close();
  QCOMPARE(WaitForRuns(1).size(), 1);
  // The click further down needs the first batch to be over, so this wait cannot be dropped.
  QTRY_VERIFY_WITH_TIMEOUT(!main_->Batch().Running(), 10000);  // a new batch may start

  // The stand-in blocks reading a FIFO until the test writes the go-ahead,
  // then writes more output and leaves a mark: it must get there although
  // its console window and then the main window are gone.
  const QString go = QDir(records_->path()).filePath(QStringLiteral("go"));
  // Neither "go" nor "done" matches "run.*", so these files in the records folder do not count as
  // runs.
  const QString done = QDir(records_->path()).filePath(QStringLiteral("done"));
  QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {go}), 0);
  // `read` blocks while opening the FIFO, since nobody writes to it yet. The 200 lines come after
  // the windows are gone: if the output went to a pipe without a reader, writing could end the
  // script before it reaches `touch`.
  WriteStandIn(QStringLiteral("echo started\nread go < '%1'\n"
                              "i=0; while [ $i -lt 200 ]; do echo more output $i; i=$((i+1)); done\n"
                              "touch '%2'")
                   .arg(go, done));
  main_->BitBtn1->click();
  // One again, so the console closed in the first half is no longer in the launcher's list.
  QCOMPARE(launcher_->Consoles().size(), 1);
  // A QPointer turns null when the object is deleted. The deletion may come some time after
  // close(), hence the wait for null below.
  QPointer<frontend::ConsoleWindow> console = launcher_->Consoles().front();
  // Read now, because the console is gone by the time the folder is checked.
  const QString folder = console->FolderPath();
  QTRY_VERIFY_WITH_TIMEOUT(console->Shown().contains(QStringLiteral("started")), 10000);
  console->close();
  QTRY_VERIFY(console.isNull());
  main_->close();
  // Destroys both windows and the launcher in the middle of the test, as if the program had ended.
  // The script and the folder with the FIFO outlive it.
  cleanup();
  QVERIFY(!QFileInfo::exists(folder));  // the private folder went with the launcher
  {
    // Opening blocks until the stand-in has the FIFO open for reading.
    QFile fifo(go);
    QVERIFY(fifo.open(QIODevice::WriteOnly));
    QCOMPARE(fifo.write("go\n"), 3);
  }
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(done), 10000);
  // Builds a new window, so that the cleanup() QtTest calls after this test finds the usual state.
  // It comes after the wait for "done", because it also deletes the records folder the script
  // writes to.
  init();
}

void WindowTest::AboutWindow() {
  frontend::TfmAbout& a = *about_;
  QVERIFY(!a.isVisible());
  QCOMPARE(a.windowTitle(), QStringLiteral("О программе"));
  QCOMPARE(a.size(), QSize(395, 352));
  QVERIFY(!(a.windowFlags() & Qt::WindowMinimizeButtonHint));
  QCOMPARE(a.Image1->pixmap().size(), QSize(101, 80));
  QCOMPARE(a.Label4->text(), QStringLiteral("По всем вопросам сюда:"));
  QCOMPARE(a.Label4->geometry().topLeft(), QPoint(120, 72));
  QVERIFY(a.Label4->geometry().right() < a.JvHotLink2->x());
  QCOMPARE(a.Memo1->geometry(), QRect(8, 96, 380, 225));
  QVERIFY(a.Memo1->isReadOnly());
  QVERIFY(a.Memo1->toPlainText().startsWith(QStringLiteral("Quick Help:\n\n1. Pagidesk скопировать")));
  QCOMPARE(a.JvHotLink1->url(), QUrl(QStringLiteral("mailto:pagidesk@example.org")));
  QCOMPARE(a.JvHotLink1->text(), QStringLiteral("pagidesk@example.org"));
  QCOMPARE(a.JvHotLink2->text(), QStringLiteral("example.org"));

  // Each step runs inside the modal loop of BitBtn5Click; `steps` are its
  // checks, one per opening: a click that closes it, or not.
  QPoint moved_to;
  bool checked = false;
  // The click on BitBtn5 does not return while the about window is open, so the step is queued
  // first and runs from a zero timer inside the modal loop. `checked` proves that the lambda got
  // to its end. If the step leaves the window open, it is hidden here, as otherwise the click
  // would not return.
  const auto during_modal = [&](std::function<void()> step) {
    checked = false;
    QTimer::singleShot(0, [&, step] {
      QVERIFY(a.isVisible());
      QVERIFY(a.isModal());
      QVERIFY(QTest::qWaitForWindowActive(&a));
      QCOMPARE(QApplication::activeModalWidget(), &a);
      step();
      checked = true;
      if (a.isVisible()) a.hide();
    });
    main_->BitBtn5->click();  // returns when the window is closed
    QVERIFY(checked);
    QVERIFY(!a.isVisible());
  };
  during_modal([&] {
    // The first opening is centred on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Two pixels are allowed, since halving an odd size such as the width of 395 drops a fraction.
    QVERIFY2((a.pos() + QPoint(a.width() / 2, a.height() / 2) - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6").arg(a.x()).arg(a.y()).arg(a.width())
                            .arg(a.height()).arg(screen.center().x()).arg(screen.center().y())));
    QCOMPARE(a.focusWidget(), a.Memo1);
    QTest::mouseClick(a.JvHotLink1, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(a.JvHotLink2, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(a.isVisible());  // links open, the window stays
    // In a text widget the mouse events go to the viewport, so the click is sent there. Neither
    // the click nor the typed letters may close the window or change the text.
    QTest::mouseClick(a.Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClicks(a.Memo1, QStringLiteral("xyz"));
    QVERIFY(a.isVisible());
    QVERIFY(!a.Memo1->toPlainText().contains(QStringLiteral("xyz")));
    QTest::mouseClick(a.Panel1, Qt::LeftButton, {}, QPoint(1, 1));
    QVERIFY(a.isVisible());  // the panel's frame keeps the click
    a.move(40, 50);
    // The position is read back instead of assuming 40, 50, so the later comparison uses what the
    // window system really gave.
    moved_to = a.pos();
    QTest::mouseClick(a.Label4, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!a.isVisible());
  });
  // The order is that of the clicks. The second address is longer than the caption of its link, so
  // this also shows that the target and the visible text are kept apart.
  QCOMPARE(urls_.urls, (QList<QUrl>{QUrl(QStringLiteral("mailto:pagidesk@example.org")),
                                    QUrl(QStringLiteral("https://example.org/forum"))}));
  // Each of these closes the window by a plain click, and each needs an opening of its own. The
  // window itself comes last, clicked near its corner.
  for (QWidget* target : std::initializer_list<QWidget*>{a.Label2, a.Label3, a.Image1, &a}) {
    during_modal([&, target] {
      QCOMPARE(a.pos(), moved_to);  // shown again where it was left
      QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
      QVERIFY2(!a.isVisible(), qPrintable(target->objectName()));
    });
  }
}

void WindowTest::EscapeAndCtrlWCloseTheAboutWindow() {
  // Whatever has the focus: the help text, or the window itself.
  frontend::TfmAbout& a = *about_;
  // Two key combinations with two focus targets make four openings. The help text matters most,
  // because a text widget handles keys itself and could keep them from the window.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    for (const bool on_memo : {true, false}) {
      bool closed = false;
      // Queued before the click for the same reason as in AboutWindow(): the click blocks until
      // the window is closed.
      QTimer::singleShot(0, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&a));
        QWidget* target = on_memo ? static_cast<QWidget*>(a.Memo1) : a.Label3;
        target->setFocus();
        a.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &a);
        QTest::keySequence(target, keys);
        // Noted before the hide() below, which only frees the modal loop and must not pass for a
        // success of the keys.
        closed = !a.isVisible();
        if (a.isVisible()) a.hide();
      });
      main_->BitBtn5->click();
      QVERIFY2(closed, qPrintable(keys.toString() + (on_memo ? " on the help" : " on a label")));
    }
  }
}

void WindowTest::SettingsAreKept() {
  const QString book = QDir(current_->path()).filePath(QStringLiteral("kept.txt"));
  // Creates an empty file, so that one of the two entries exists when the list is loaded again.
  QFile(book).open(QIODevice::WriteOnly);
  const QString gone = QStringLiteral("/b/gone away.txt");
  const QString file = QDir(current_->path()).filePath(QStringLiteral("Pagidesk.ini"));
  {
    // The inner block ends the life of this store, which writes it to the ini file. The second
    // window below reads the file through a store of its own, so nothing is carried over in
    // memory.
    QSettings store(file, QSettings::IniFormat);
    frontend::TfmMain& m = *main_;
    m.SetSettingsStore(&store);  // empty: the design's start state stays
    QCOMPARE(m.JvDirectoryEdit1->text(), QDir::homePath() + QStringLiteral("/SE_T310/texts"));
    QVERIFY(m.RadioButton3->isChecked());
    AddEntries({book, gone});
    m.JvDirectoryEdit1->setText(QStringLiteral("/my/texts"));
    QTest::mouseClick(m.RadioButton1, Qt::LeftButton);
    QTest::mouseClick(m.RadioButton6, Qt::LeftButton);
    m.JvSpinEdit2->lineEdit()->setText(QStringLiteral("3"));
    m.JvSpinEdit1->lineEdit()->setText(QStringLiteral("30"));
    m.CheckBox1->setChecked(false);
    m.CheckBox2->setChecked(true);
    m.move(150, 120);
    // By the time close() returns, the window's settings must be in the store, since the block
    // ends right after it.
    QVERIFY(m.close());
  }
  frontend::TfmMain again(dialogs_.get(), counting_.get());
  QSettings store(file, QSettings::IniFormat);
  // Handing over the store is what loads the settings; before this call the new window has the
  // design's start state.
  again.SetSettingsStore(&store);
  QCOMPARE(again.JvDirectoryEdit1->text(), QStringLiteral("/my/texts"));
  QVERIFY(again.RadioButton1->isChecked());
  QVERIFY(again.RadioButton6->isChecked());
  // The restored option has to enable its box as well, not just set the radio button.
  QVERIFY(again.JvSpinEdit2->isEnabled());
  QCOMPARE(again.JvSpinEdit2->text(), QStringLiteral("3"));
  QCOMPARE(again.JvSpinEdit1->text(), QStringLiteral("30"));
  QVERIFY(!again.CheckBox1->isChecked());
  QVERIFY(again.CheckBox2->isChecked());
  QCOMPARE(again.pos(), QPoint(150, 120));
  QCOMPARE(again.ListBox1->count(), 2);
  QCOMPARE(again.ListBox1->item(0)->text(), book);
  QCOMPARE(again.StateOf(0), frontend::EntryState::kWaiting);
  // The book that is gone is listed all the same, marked.
  QCOMPARE(again.ListBox1->item(1)->text(), gone);
  // The mark belongs to loading a stored list. An entry added through the file dialog starts as
  // waiting even without a file, as BatchOutcomes() shows for /b/bad.txt.
  QCOMPARE(again.StateOf(1), frontend::EntryState::kMissing);
  QCOMPARE(again.ListBox1->item(1)->toolTip(), QStringLiteral("Файл не найден: ") + gone);
}

void WindowTest::ListMenu() {
  frontend::TfmMain& m = *main_;
  QCOMPARE(m.ListBox1->contextMenuPolicy(), Qt::ActionsContextMenu);
  // With ActionsContextMenu Qt shows the widget's actions as the menu, so this order is also the
  // order the user sees.
  QCOMPARE(m.ListBox1->actions(),
           (QList<QAction*>{m.OpenFolderAction, m.PreviewAction, m.RemoveAction, m.MoveUpAction,
                            m.MoveDownAction, m.StopAction}));
  const QString folder = QDir(current_->path()).filePath(QStringLiteral("texts"));
  m.JvDirectoryEdit1->setText(folder);
  AddEntries({QStringLiteral("/b/a.txt"), QStringLiteral("/b/b.txt"), QStringLiteral("/b/c.txt")});
  // The actions work on this row. Index 1 is the second book, which gives the number 2 in the
  // container path below.
  m.ListBox1->setCurrentRow(1);
  m.OpenFolderAction->trigger();
  QCOMPARE(dialogs_->opened, QStringList{folder});  // through the dialogs' OpenFolder
  m.PreviewAction->trigger();
  QVERIFY(m.Preview() != nullptr);
  // The path is worked out from the folder, the name and the position. No batch has run, so there
  // is no such file yet.
  QCOMPARE(m.Preview()->ContainerPath(), folder + QStringLiteral("/b.txt_Scrollet_text2_dat.sqz"));
  m.Preview()->close();
  m.RemoveAction->trigger();
  QStringList shown;
  for (int i = 0; i < m.ListBox1->count(); ++i) shown << m.ListBox1->item(i)->text();
  QCOMPARE(shown, (QStringList{"/b/a.txt", "/b/c.txt"}));
  QVERIFY(dialogs_->messages.isEmpty());
}

void WindowTest::EncodingBoxesClearEachOther() {
  // "/e" makes the text 1251; Dos2Win would read it as 866 again.
  frontend::TfmMain& m = *main_;
  // Starts from Dos2Win so that ticking detection has something to clear. The reverse order is
  // tried a few lines further on.
  QTest::mouseClick(m.RadioButton2, Qt::LeftButton);
  QTest::mouseClick(m.CheckBox2, Qt::LeftButton);
  QVERIFY(m.CheckBox2->isChecked());
  QVERIFY(!m.RadioButton2->isChecked());
  QVERIFY(m.RadioButton1->isChecked());  // still 1251 out, as Dos2Win gave
  QTest::mouseClick(m.RadioButton2, Qt::LeftButton);
  QVERIFY(m.RadioButton2->isChecked());
  QVERIFY(!m.CheckBox2->isChecked());
  // Win2Dos and no recoding go with it.
  QTest::mouseClick(m.RadioButton3, Qt::LeftButton);
  QTest::mouseClick(m.CheckBox2, Qt::LeftButton);
  QVERIFY(m.RadioButton3->isChecked() && m.CheckBox2->isChecked());
  // Both controls must say why they clear each other, because the user sees one change when
  // clicking the other.
  for (QWidget* w : {static_cast<QWidget*>(m.CheckBox2), static_cast<QWidget*>(m.RadioButton2)}) {
    QVERIFY2(w->toolTip().contains(QStringLiteral("1251")), qPrintable(w->objectName()));
  }
  QVERIFY(m.CheckBox2->toolTip().contains(QStringLiteral("Dos2Win")));
}

void WindowTest::CloseAsksWhileRunsGoOn() {
  // The stand-in blocks on a FIFO, so the run is in progress for as long as
  // the test wants it.
  const QString go = QDir(records_->path()).filePath(QStringLiteral("hold"));
  QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {go}), 0);
  // Opening the FIFO for reading blocks until the test opens it for writing, so the run cannot end
  // by itself and no sleep is needed.
  WriteStandIn(QStringLiteral("read go < '%1'").arg(go));
  frontend::TfmMain& m = *main_;
  AddEntries({QStringLiteral("/b/a.txt")});
  m.JvDirectoryEdit1->setText(current_->path());
  m.BitBtn1->click();
  // The run counts as in progress as soon as the click returns, before the script has necessarily
  // begun.
  QCOMPARE(launcher_->RunsInProgress(), 1);
  // Refusing the question makes close() return false and leaves the window open; `true` below lets
  // it close.
  dialogs_->answer = false;
  QVERIFY(!m.close());
  QVERIFY(m.isVisible());
  QCOMPARE(dialogs_->questions.size(), 1);
  QVERIFY(dialogs_->questions[0].contains(QStringLiteral("Закрыть окно?")));
  dialogs_->answer = true;
  // Created after the refused attempt, so it counts only the close that went through.
  QSignalSpy closed(&m, &frontend::TfmMain::Closed);
  QVERIFY(m.close());
  QCOMPARE(closed.size(), 1);
  // The console window stays until the user closes it.
  QCOMPARE(launcher_->Consoles().size(), 1);
  QVERIFY(launcher_->Consoles().front()->isVisible());
  {
    // Releases the script. Opening waits until it has the FIFO open for reading, and without this
    // the process would stay blocked after the test.
    QFile fifo(go);
    QVERIFY(fifo.open(QIODevice::WriteOnly));
    fifo.write("go\n");
  }
  QTRY_COMPARE_WITH_TIMEOUT(launcher_->RunsInProgress(), 0, 10000);
  // Nothing runs: closing asks nothing.
  dialogs_->questions.clear();
  // The window was closed above; it is shown again so that a visible window is closed with nothing
  // running.
  main_->show();
  QVERIFY(m.close());
  QVERIFY(dialogs_->questions.isEmpty());
}

void WindowTest::QtSpeaksRussian() {
  // Without the installed file the loader has to report failure. That is checked before the rest
  // is skipped.
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                         QStringLiteral("/qtbase_ru.qm"))) {
    QVERIFY(!frontend::LoadQtTranslations(*QCoreApplication::instance()));
    QSKIP("Qt's Russian translations are not installed (scripts/setup.sh installs them)");
  }
  QVERIFY(frontend::LoadQtTranslations(*QCoreApplication::instance()));
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
}

void WindowTest::Screenshots() {
  // After a batch of three in which one book failed.
  WriteStandIn(kFormatterLike);
  frontend::TfmMain& m = *main_;
  m.CheckBox1->setChecked(false);
  AddEntries({"/home/user/books/Война и мир.txt", "/home/user/books/bad copy.txt",
              "/home/user/books/Анна Каренина.txt"});
  // The batch needs a folder it can create, so it runs in the scratch folder. The text is replaced
  // only after all runs have ended, just for the picture.
  m.JvDirectoryEdit1->setText(QDir(current_->path()).filePath(QStringLiteral("texts")));
  m.BitBtn1->click();
  QTRY_COMPARE_WITH_TIMEOUT(m.ProgressBar1->value(), 3, 10000);
  // Makes the failed book the current row, so the picture shows the list with it picked out.
  m.ListBox1->setCurrentRow(1);
  // The folder as a user's home would give it, not this machine's.
  m.JvDirectoryEdit1->setText(QStringLiteral("/home/user/SE_T310/texts"));
  QVERIFY(m.grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_main.png")));
  // Shown with show() and not through BitBtn5, which would block until the window is closed.
  about_->show();
  QVERIFY(QTest::qWaitForWindowExposed(about_.get()));
  QVERIFY(about_->grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_about.png")));
  about_->hide();
}

// Creates the application object and runs the slots of WindowTest. The moc output is included
// behind it because the Q_OBJECT classes are defined in this source and not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
