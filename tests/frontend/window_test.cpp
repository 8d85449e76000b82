// The real widgets, headless: start state, the list actions, the batch run
// with a stand-in Paginor that records its argument vector, the messages,
// the keyboard, the console windows and the about window.
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "frontend/about_window.h"
#include "frontend/console_window.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"

namespace {

struct Message {
  QString title;
  QString text;
};

class FakeDialogs final : public frontend::Dialogs {
 public:
  QList<QStringList> picks;  // answers of the open dialog, in turn; {} = cancel
  QString folder_answer;
  QList<Message> messages;
  int pick_calls = 0;

  QStringList PickFiles(QWidget*) override {
    ++pick_calls;
    return picks.isEmpty() ? QStringList() : picks.takeFirst();
  }
  QString PickFolder(QWidget*, const QString&) override { return folder_answer; }
  void ShowMessage(const QString& title, const QString& text) override {
    messages.push_back({title, text});
  }
};

// Records every url the about window's links open, instead of a browser.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls << url; }
};

// One recorded run of the stand-in: its current folder and argument vector.
struct Run {
  QString cwd;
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
  void Screenshots();

 private:
  void WriteStandIn(const QString& body);
  void AddEntries(const QStringList& entries);
  QList<Run> WaitForRuns(int count);

  std::unique_ptr<QTemporaryDir> tools_;    // holds the stand-in Paginor
  std::unique_ptr<QTemporaryDir> records_;  // where the stand-in records
  std::unique_ptr<QTemporaryDir> current_;  // the window program's current folder
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<frontend::ProcessLauncher> launcher_;
  std::unique_ptr<frontend::TfmMain> main_;
  std::unique_ptr<frontend::TfmAbout> about_;
  UrlRecorder urls_;
};

void WindowTest::initTestCase() {
  QApplication::setStyle(QStringLiteral("Fusion"));
}

void WindowTest::init() {
  QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &urls_, "Open");
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls_, "Open");
  tools_ = std::make_unique<QTemporaryDir>();
  records_ = std::make_unique<QTemporaryDir>();
  current_ = std::make_unique<QTemporaryDir>();
  QVERIFY(QDir::setCurrent(current_->path()));
  WriteStandIn(QString());
  dialogs_ = std::make_unique<FakeDialogs>();
  launcher_ = std::make_unique<frontend::ProcessLauncher>(
      tools_->path(), QStringLiteral(PAGI_BIN_DIR "/Pagidesk"));
  main_ = std::make_unique<frontend::TfmMain>(dialogs_.get(), launcher_.get());
  about_ = std::make_unique<frontend::TfmAbout>(main_.get());
  main_->SetAboutWindow(about_.get());
  main_->show();
  QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
}

void WindowTest::cleanup() {
  QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  about_.reset();
  main_.reset();
  launcher_.reset();
  QVERIFY(QDir::setCurrent(QDir::tempPath()));
}

// The stand-in records its current folder and arguments (NUL-separated),
// under a name of its own, by rename, so that a record is whole once seen.
void WindowTest::WriteStandIn(const QString& body) {
  QFile script(QDir(tools_->path()).filePath(QStringLiteral("Paginor")));
  QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QString rec = records_->path();
  script.write(QStringLiteral("#!/bin/sh\n"
                              "printf '%s\\0' \"$(pwd -P)\" \"$0\" \"$@\" > '%1'/.part.$$\n"
                              "mv '%1'/.part.$$ '%1'/run.$$\n%2\n")
                   .arg(rec, body)
                   .toUtf8());
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void WindowTest::AddEntries(const QStringList& entries) {
  dialogs_->picks = {entries};
  main_->BitBtn3->click();
}

// The runs recorded, ordered by the number in their output path.
QList<Run> WindowTest::WaitForRuns(int count) {
  QDir dir(records_->path());
  const auto records = [&] {
    return dir.entryList({QStringLiteral("run.*")}, QDir::Files);
  };
  [&] { QTRY_COMPARE_WITH_TIMEOUT(records().size(), count, 10000); }();
  QList<Run> runs;
  for (const QString& name : records()) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> parts = f.readAll().split('\0');
    parts.removeLast();  // behind the last NUL
    Run run;
    run.cwd = QString::fromUtf8(parts.takeFirst());
    for (const QByteArray& p : parts) run.argv << QString::fromUtf8(p);
    runs << run;
  }
  const auto number = [](const Run& r) {
    if (r.argv.size() < 3) return -1;
    const QString out = r.argv[2];
    const qsizetype at = out.lastIndexOf(QStringLiteral("_Scrollet_text")) + 14;
    return out.mid(at, out.indexOf(QLatin1Char('_'), at) - at).toInt();
  };
  std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return number(a) < number(b); });
  return runs;
}

void WindowTest::StartState() {
  frontend::TfmMain& m = *main_;
  QCOMPARE(m.windowTitle(), QStringLiteral("Pagidesk"));
  QCOMPARE(m.size(), QSize(441, 416));
  QCOMPARE(m.minimumSize(), m.maximumSize());
  QVERIFY(!(m.windowFlags() & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(m.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(m.windowFlags() & Qt::WindowCloseButtonHint);
  QCOMPARE(m.pos(), QPoint(279, 133));

  struct Place { QWidget* w; QRect r; };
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
                         static_cast<QWidget*>(m.CheckBox3)}) {
    QVERIFY2(m.rect().contains(added->geometry()), qPrintable(added->objectName()));
    QVERIFY2(added->sizeHint().width() <= added->width(), qPrintable(added->objectName()));
    QVERIFY2(added->sizeHint().height() <= added->height(), qPrintable(added->objectName()));
    for (QWidget* other : m.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (other == added || other->isWindow() || other->objectName().isEmpty()) continue;
      QVERIFY2(!added->geometry().intersects(other->geometry()),
               qPrintable(added->objectName() + " overlaps " + other->objectName()));
    }
  }
  QVERIFY(!m.CheckBox2->isChecked());
  QVERIFY(!m.CheckBox3->isChecked());
  QVERIFY(!m.BitBtn6->isDefault());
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
  QCOMPARE(m.Label1->geometry().topLeft(), QPoint(64, 5));
  QCOMPARE(m.Label2->geometry().topLeft(), QPoint(8, 232));
  QCOMPARE(m.Label3->geometry().topLeft(), QPoint(8, 256));
  QCOMPARE(m.Label2->geometry().right() < m.JvDirectoryEdit1->x(), true);
  QCOMPARE(m.Label3->geometry().right() < m.JvSpinEdit1->x(), true);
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
  QCOMPARE(m.BitBtn2->text(), QStringLiteral("&Закрыть"));
  QVERIFY(!m.BitBtn2->icon().isNull());
  QCOMPARE(m.BitBtn5->text(), QStringLiteral("О программе"));
  QCOMPARE(m.CheckBox1->text(), QStringLiteral("Отображать процесс конвертации"));
  QVERIFY(m.RadioButton3->isChecked() && !m.RadioButton1->isChecked() && !m.RadioButton2->isChecked());
  QVERIFY(m.RadioButton5->isChecked() && !m.RadioButton6->isChecked());
  QVERIFY(!m.JvSpinEdit2->isEnabled());
  QCOMPARE(m.JvSpinEdit2->text(), QStringLiteral("0"));
  QCOMPARE(m.JvSpinEdit1->text(), QStringLiteral("25"));
  QVERIFY(m.CheckBox1->isChecked());
  QCOMPARE(m.ListBox1->count(), 0);
  QCOMPARE(m.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
  QCOMPARE(m.ProgressBar1->value(), 0);
  QCOMPARE(m.ProgressBar1->minimum(), 0);
  for (QPushButton* b : {m.BitBtn1, m.BitBtn3, m.BitBtn4, m.BitBtn5}) QVERIFY(b->isDefault());
  QVERIFY(!m.BitBtn2->isDefault());
  QCOMPARE(QApplication::focusWidget(), m.JvDirectoryEdit1->edit());
}

void WindowTest::TabOrder() {
  frontend::TfmMain& m = *main_;
  m.RadioButton6->setChecked(true);
  m.JvSpinEdit2->setEnabled(true);
  const QList<QWidget*> chain = {m.JvDirectoryEdit1->edit(), m.RadioButton1, m.RadioButton2,
                                 m.RadioButton3, m.RadioButton5, m.RadioButton6, m.JvSpinEdit2,
                                 m.JvSpinEdit1, m.BitBtn1, m.BitBtn2, m.ListBox1, m.BitBtn3,
                                 m.BitBtn4, m.BitBtn5, m.CheckBox1, m.CheckBox2, m.BitBtn6,
                                 m.CheckBox3};
  QWidget* w = chain.front();
  for (qsizetype i = 1; i < chain.size(); ++i) {
    w = w->nextInFocusChain();
    while (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || w->focusProxy() != nullptr ||
           !chain.contains(w)) {
      w = w->nextInFocusChain();
    }
    QCOMPARE(w->objectName().isEmpty() ? QStringLiteral("edit") : w->objectName(),
             chain[i]->objectName());
  }
}

void WindowTest::AddsPickedFiles() {
  frontend::TfmMain& m = *main_;
  m.ProgressBar1->setValue(3);
  AddEntries({"/b/a.txt", "/b/b.txt"});
  QCOMPARE(m.ProgressBar1->value(), 0);
  dialogs_->picks = {{"/b/a.txt"}, {}};
  m.BitBtn3->click();  // the same file again: listed again
  m.ProgressBar1->setValue(2);
  m.BitBtn3->click();  // cancelled
  QCOMPARE(dialogs_->pick_calls, 3);
  QCOMPARE(m.ProgressBar1->value(), 0);
  QStringList shown;
  for (int i = 0; i < m.ListBox1->count(); ++i) shown << m.ListBox1->item(i)->text();
  QCOMPARE(shown, (QStringList{"/b/a.txt", "/b/b.txt", "/b/a.txt"}));
}

void WindowTest::DeletesSelected_data() {
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<QStringList>("left");
  QTest::newRow("none") << QList<int>{} << QStringList{"a", "b", "c", "d"};
  QTest::newRow("some") << QList<int>{0, 2, 3} << QStringList{"b"};
  QTest::newRow("all") << QList<int>{0, 1, 2, 3} << QStringList{};
}

void WindowTest::DeletesSelected() {
  QFETCH(QList<int>, selected);
  QFETCH(QStringList, left);
  frontend::TfmMain& m = *main_;
  AddEntries({"a", "b", "c", "d"});
  for (int row : selected) m.ListBox1->item(row)->setSelected(true);
  m.ProgressBar1->setValue(4);
  m.BitBtn4->click();
  QCOMPARE(m.ProgressBar1->value(), 0);
  QStringList shown;
  for (int i = 0; i < m.ListBox1->count(); ++i) shown << m.ListBox1->item(i)->text();
  QCOMPARE(shown, left);
}

void WindowTest::BatchArguments_data() {
  QTest::addColumn<QStringList>("entries");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<int>("recode_button");  // 1, 2 or 3
  QTest::addColumn<QString>("indent");     // null: RadioButton5
  QTest::addColumn<QString>("width");
  QTest::addColumn<int>("row");            // the run to look at
  QTest::addColumn<bool>("detect");        // CheckBox2
  QTest::addColumn<QStringList>("args");   // its arguments behind argv[0]

  QTest::newRow("defaults") << QStringList{"/b/war.txt"} << QString() << 3 << QString() << "25" << 0 << false
      << QStringList{"/b/war.txt", QDir::homePath() + "/SE_T310/texts/war.txt_Scrollet_text1_dat.sqz",
                     "/r", "2", "/p", "0", "/l", "25"};
  QTest::newRow("spaces") << QStringList{"/my books/war and peace.txt"} << "/out dir" << 1 << QString()
      << "25" << 0 << false
      << QStringList{"/my books/war and peace.txt", "/out dir/war and peace.txt_Scrollet_text1_dat.sqz",
                     "/r", "0", "/p", "0", "/l", "25"};
  QTest::newRow("trailing_slash") << QStringList{"/b/a.txt"} << "/out/" << 2 << QString() << "25" << 0 << false
      << QStringList{"/b/a.txt", "/out//a.txt_Scrollet_text1_dat.sqz", "/r", "1", "/p", "0", "/l", "25"};
  QTest::newRow("indent_from_box") << QStringList{"/b/a.txt"} << "/o" << 3 << "4" << "30" << 0 << false
      << QStringList{"/b/a.txt", "/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "4", "/l", "30"};
  QTest::newRow("indent_zero") << QStringList{"/b/a.txt"} << "/o" << 3 << "0" << "25" << 0 << false
      << QStringList{"/b/a.txt", "/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "0", "/l", "25"};
  QTest::newRow("emptied_width") << QStringList{"/b/a.txt"} << "/o" << 3 << QString() << "" << 0 << false
      << QStringList{"/b/a.txt", "/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "0", "/l"};
  QTest::newRow("emptied_indent") << QStringList{"/b/a.txt"} << "/o" << 3 << "" << "25" << 0 << false
      << QStringList{"/b/a.txt", "/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "/l", "25"};
  QTest::newRow("above_100") << QStringList{"/b/a.txt"} << "/o" << 3 << QString() << "150" << 0 << false
      << QStringList{"/b/a.txt", "/o/a.txt_Scrollet_text1_dat.sqz", "/r", "2", "/p", "0", "/l", "150"};
  QStringList ten;
  for (int i = 1; i <= 10; ++i) ten << QStringLiteral("/b/%1.txt").arg(i);
  QTest::newRow("tenth_entry") << ten << "/o" << 3 << QString() << "25" << 9 << false
      << QStringList{"/b/10.txt", "/o/10.txt_Scrollet_text10_dat.sqz", "/r", "2", "/p", "0", "/l", "25"};
  QTest::newRow("picked_twice") << QStringList{"/b/a.txt", "/b/a.txt"} << "/o" << 3 << QString() << "25" << 1 << false
      << QStringList{"/b/a.txt", "/o/a.txt_Scrollet_text2_dat.sqz", "/r", "2", "/p", "0", "/l", "25"};
  QTest::newRow("detect_encoding") << QStringList{"/b/a.txt"} << "/o" << 1 << "2" << "30" << 0 << true
      << QStringList{"/b/a.txt", "/o/a.txt_Scrollet_text1_dat.sqz", "/r", "0", "/p", "2", "/l", "30",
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
  frontend::TfmMain& m = *main_;
  m.CheckBox1->setChecked(false);
  if (detect) QTest::mouseClick(m.CheckBox2, Qt::LeftButton);
  QCOMPARE(m.CheckBox2->isChecked(), detect);
  AddEntries(entries);
  if (!folder.isNull()) m.JvDirectoryEdit1->setText(folder);
  QRadioButton* const recode[] = {m.RadioButton1, m.RadioButton2, m.RadioButton3};
  QTest::mouseClick(recode[recode_button - 1], Qt::LeftButton);
  if (!indent.isNull()) {
    QTest::mouseClick(m.RadioButton6, Qt::LeftButton);
    m.JvSpinEdit2->lineEdit()->setText(indent);
  }
  m.JvSpinEdit1->lineEdit()->setText(width);
  QTest::mouseClick(m.BitBtn1, Qt::LeftButton);
  QCOMPARE(m.ProgressBar1->maximum(), entries.size());
  QCOMPARE(m.ProgressBar1->value(), entries.size());
  const QList<Run> runs = WaitForRuns(static_cast<int>(entries.size()));
  QCOMPARE(runs.size(), entries.size());
  const Run& run = runs[row];
  QCOMPARE(run.argv.front(), QDir(tools_->path()).filePath(QStringLiteral("Paginor")));
  QCOMPARE(run.argv.mid(1), args);
  QCOMPARE(run.cwd, QDir(current_->path()).canonicalPath());
  QVERIFY(dialogs_->messages.isEmpty());
  QVERIFY(launcher_->Consoles().isEmpty());  // unchecked: no console window
}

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

void WindowTest::EmptyListMessage() {
  frontend::TfmMain& m = *main_;
  m.ProgressBar1->setValue(5);
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);
  QCOMPARE(dialogs_->messages[0].title, QStringLiteral("Pagidesk"));
  QCOMPARE(dialogs_->messages[0].text, QStringLiteral("Не выбраны файлы."));
  QCOMPARE(m.ProgressBar1->value(), 0);
  QTest::qWait(200);
  QVERIFY(QDir(records_->path()).entryList({QStringLiteral("run.*")}).isEmpty());
}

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
  m.JvDirectoryEdit1->setText(QStringLiteral("/o"));
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);
  QCOMPARE(dialogs_->messages[0].title, QStringLiteral("Pagidesk"));
  QCOMPARE(dialogs_->messages[0].text,
           QStringLiteral("Файл '/b/say \"hi\".txt' имеет недопуситмое название (пробелы в имени)\r"
                          "или слишком длинный путь. Дайте ему короткое название или переместите "
                          "в другой каталог."));
  QCOMPARE(m.ProgressBar1->value(), 3);
  const QList<Run> runs = WaitForRuns(2);
  QCOMPARE(runs.size(), 2);
  QVERIFY(runs[1].argv[2].endsWith(QStringLiteral("/c.txt_Scrollet_text3_dat.sqz")));
}

void WindowTest::FormatterCannotStart() {
  frontend::TfmMain& m = *main_;
  AddEntries({"/b/a.txt", "/b/b.txt", "/b/c.txt"});
  const QString script = QDir(tools_->path()).filePath(QStringLiteral("Paginor"));
  // Not executable, and nothing else on PATH is called so.
  QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner));
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);  // once per run, not once per entry
  QVERIFY2(dialogs_->messages[0].text.contains(QStringLiteral("Paginor")), qPrintable(dialogs_->messages[0].text));
  QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("Permission denied")));
  QCOMPARE(m.ProgressBar1->value(), 3);
  QVERIFY(QFile::remove(script));
  dialogs_->messages.clear();
  m.BitBtn1->click();
  QCOMPARE(dialogs_->messages.size(), 1);
  QVERIFY(dialogs_->messages[0].text.contains(QStringLiteral("No such file or directory")));
  QVERIFY(launcher_->Consoles().isEmpty());
}

void WindowTest::EnterStartsTheRun() {
  frontend::TfmMain& m = *main_;
  struct Case { QWidget* w; const char* name; };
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
  frontend::SpinEdit* box = main_->JvSpinEdit1;
  box->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box, QStringLiteral("1a5x0"));
  QCOMPARE(box->text(), QStringLiteral("150"));  // letters refused, bounds not checked
  QTest::keyClick(box, Qt::Key_Up);
  QCOMPARE(box->text(), QStringLiteral("100"));  // steps stay within the bounds
  box->lineEdit()->setText(QStringLiteral("0"));
  QTest::keyClick(box, Qt::Key_Down);
  QCOMPARE(box->text(), QStringLiteral("0"));
  QTest::keyClick(box, Qt::Key_Up);
  QCOMPARE(box->text(), QStringLiteral("1"));
  box->lineEdit()->clear();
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
  QVERIFY(!m.Settings().indent_given);
}

void WindowTest::FolderButtonAndDrop() {
  frontend::TfmMain& m = *main_;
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
  mime.setUrls({QUrl::fromLocalFile(book.fileName())});
  const QPoint at(10, 10);
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m.JvDirectoryEdit1, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(m.JvDirectoryEdit1, &drop);
  QCOMPARE(m.JvDirectoryEdit1->text(), current_->path() + QLatin1Char('/'));
}

void WindowTest::ConsoleWindowShowsTheRun() {
  WriteStandIn(QStringLiteral("printf 'Title\\r\\n05%%\\r50%%\\r\\r\\nDone.\\r\\n'\nexit 3"));
  frontend::TfmMain& m = *main_;
  AddEntries({"/b/first book.txt", "/b/second.txt"});
  m.BitBtn1->click();
  QCOMPARE(launcher_->Consoles().size(), 2);
  frontend::ConsoleWindow* console = launcher_->Consoles().front();
  QCOMPARE(console->windowTitle(), QStringLiteral("first book.txt"));
  QCOMPARE(launcher_->Consoles()[1]->windowTitle(), QStringLiteral("second.txt"));
  QTRY_VERIFY_WITH_TIMEOUT(console->Ended(), 10000);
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

  // The stand-in waits for a go-ahead file, then writes more output and
  // leaves a mark: it must get there although its console window and then
  // the main window are gone.
  const QString go = QDir(records_->path()).filePath(QStringLiteral("go"));
  const QString done = QDir(records_->path()).filePath(QStringLiteral("done"));
  WriteStandIn(QStringLiteral("echo started\nwhile [ ! -e '%1' ]; do sleep 0.05; done\n"
                              "i=0; while [ $i -lt 200 ]; do echo more output $i; i=$((i+1)); done\n"
                              "touch '%2'")
                   .arg(go, done));
  main_->BitBtn1->click();
  QCOMPARE(launcher_->Consoles().size(), 1);
  QPointer<frontend::ConsoleWindow> console = launcher_->Consoles().front();
  const QString folder = console->FolderPath();
  QTRY_VERIFY_WITH_TIMEOUT(console->Shown().contains(QStringLiteral("started")), 10000);
  console->close();
  QTRY_VERIFY(console.isNull());
  QVERIFY(!QFileInfo::exists(folder));  // the private folder went with it
  main_->close();
  cleanup();
  QFile(go).open(QIODevice::WriteOnly);
  QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(done), 10000);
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
    QVERIFY2((a.pos() + QPoint(a.width() / 2, a.height() / 2) - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6").arg(a.x()).arg(a.y()).arg(a.width())
                            .arg(a.height()).arg(screen.center().x()).arg(screen.center().y())));
    QCOMPARE(a.focusWidget(), a.Memo1);
    QTest::keyClick(&a, Qt::Key_Escape);  // no cancel button
    QVERIFY(a.isVisible());
    QTest::mouseClick(a.JvHotLink1, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(a.JvHotLink2, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(a.isVisible());  // links open, the window stays
    QTest::mouseClick(a.Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClicks(a.Memo1, QStringLiteral("xyz"));
    QVERIFY(a.isVisible());
    QVERIFY(!a.Memo1->toPlainText().contains(QStringLiteral("xyz")));
    QTest::mouseClick(a.Panel1, Qt::LeftButton, {}, QPoint(1, 1));
    QVERIFY(a.isVisible());  // the panel's frame keeps the click
    a.move(40, 50);
    moved_to = a.pos();
    QTest::mouseClick(a.Label4, Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!a.isVisible());
  });
  QCOMPARE(urls_.urls, (QList<QUrl>{QUrl(QStringLiteral("mailto:pagidesk@example.org")),
                                    QUrl(QStringLiteral("https://example.org/forum"))}));
  for (QWidget* target : std::initializer_list<QWidget*>{a.Label2, a.Label3, a.Image1, &a}) {
    during_modal([&, target] {
      QCOMPARE(a.pos(), moved_to);  // shown again where it was left
      QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(2, 2));
      QVERIFY2(!a.isVisible(), qPrintable(target->objectName()));
    });
  }
}

void WindowTest::Screenshots() {
  frontend::TfmMain& m = *main_;
  AddEntries({"/home/user/books/Война и мир.txt", "/home/user/books/Анна Каренина.txt"});
  m.ListBox1->item(0)->setSelected(true);
  // The folder as a user's home would give it, not this machine's.
  m.JvDirectoryEdit1->setText(QStringLiteral("/home/user/SE_T310/texts"));
  QVERIFY(m.grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_main.png")));
  about_->show();
  QVERIFY(QTest::qWaitForWindowExposed(about_.get()));
  QVERIFY(about_->grab().save(QStringLiteral(PAGI_SCREENSHOT_DIR "/pagidesk_about.png")));
  about_->hide();
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
