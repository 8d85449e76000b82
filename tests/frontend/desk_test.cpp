// The main window as a user drives it: the keys, books joining the list
// (the command line, drops) with their refusals, how an entry is shown, the
// folder that no launcher opens, the console windows' titles, keys and
// placement, the about window's description, the open dialog's filters.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <memory>

#include "frontend/about_window.h"
#include "frontend/console_window.h"
#include "frontend/controls.h"
#include "fakes.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"

namespace {

using frontend_test::FakeDialogs;
using NoLauncher = frontend_test::RecordingLauncher;

QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
  return entries;
}

}  // namespace

class DeskTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void WindowKeys();
  void DeleteAndMoveKeysOfTheList();
  void FolderButtonIsReachable();
  void TabReachesEveryControl();
  void BooksJoinTheList();
  void DroppedBooksJoinTheList();
  void EntryShowsNameFirst();
  void TypingFindsABookByName();
  void ListIsWrittenAtOnce();
  void TwoWindowsLoseNoList();
  void FolderThatNoLauncherOpens();
  void FolderPathBoxCopies();
  void ConsoleTitlesKeysAndFinished();
  void ConsolesOpenBesideTheWindow();
  void AboutDescriptionShowsWholly();
  void OpenDialogFilters();

 private:
  QString Book(const QString& name) const;

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<FakeDialogs> dialogs_;
  std::unique_ptr<NoLauncher> launcher_;
  std::unique_ptr<frontend::TfmMain> main_;
  std::unique_ptr<frontend::TfmAbout> about_;
};

void DeskTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  dialogs_ = std::make_unique<FakeDialogs>();
  launcher_ = std::make_unique<NoLauncher>();
  main_ = std::make_unique<frontend::TfmMain>(dialogs_.get(), launcher_.get());
  about_ = std::make_unique<frontend::TfmAbout>(main_.get());
  main_->SetAboutWindow(about_.get());
  main_->show();
  QVERIFY(QTest::qWaitForWindowActive(main_.get()));
}

void DeskTest::cleanup() {
  about_.reset();
  main_.reset();
  launcher_.reset();
  dialogs_.reset();
  dir_.reset();
}

// A book file in the scratch folder (made if need be).
QString DeskTest::Book(const QString& name) const {
  const QString path = QDir(dir_->path()).filePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write("text\r\n");
  return path;
}

void DeskTest::WindowKeys() {
  frontend::TfmMain& m = *main_;
  // Ctrl+O adds, wherever the focus is.
  dialogs_->picks = {{Book(QStringLiteral("a.txt"))}, {Book(QStringLiteral("a.txt"))}, {Book(QStringLiteral("a.txt"))}};
  m.JvSpinEdit1->setFocus();
  QTest::keyClick(&m, Qt::Key_O, Qt::ControlModifier);
  QCOMPARE(dialogs_->pick_calls, 1);
  QCOMPARE(m.ListBox1->count(), 1);
  // Ctrl+Enter runs, also from a focused button (where Enter clicks it).
  m.CheckBox1->setChecked(false);
  m.JvDirectoryEdit1->setText(dir_->path());
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    m.BitBtn3->setFocus();
    QTest::keyClick(m.BitBtn3, key, Qt::ControlModifier);
  }
  // The first starts the batch; the second finds it running (its stand-in
  // runs never end) and starts nothing.
  QCOMPARE(launcher_->started.size(), qsizetype(1));
  QCOMPARE(dialogs_->pick_calls, 1);
  // ...but not while the run button is disabled (a batch is running).
  m.BitBtn1->setEnabled(false);
  QTest::keyClick(m.ListBox1, Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(launcher_->started.size(), qsizetype(1));
  m.BitBtn1->setEnabled(true);
  // F1 opens the about window, modally; Ctrl+Q closes the main window.
  bool about_shown = false;
  QTimer::singleShot(0, this, [&] {
    about_shown = about_->isVisible() && about_->isModal();
    about_->hide();
  });
  QTest::keyClick(m.ListBox1, Qt::Key_F1);
  QVERIFY(about_shown);
  m.activateWindow();
  QTRY_COMPARE(QApplication::activeWindow(), &m);
  QSignalSpy closed(&m, &frontend::TfmMain::Closed);
  QTest::keyClick(m.JvDirectoryEdit1->edit(), Qt::Key_Q, Qt::ControlModifier);
  QCOMPARE(closed.size(), 1);
  QVERIFY(!m.isVisible());
}

void DeskTest::DeleteAndMoveKeysOfTheList() {
  frontend::TfmMain& m = *main_;
  const QStringList books = {Book(QStringLiteral("1.txt")), Book(QStringLiteral("2.txt")),
                             Book(QStringLiteral("3.txt")), Book(QStringLiteral("4.txt"))};
  m.AddFiles(books);
  m.ListBox1->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), m.ListBox1);
  m.ListBox1->setCurrentRow(2);
  m.ListBox1->item(3)->setSelected(true);
  QTest::keyClick(m.ListBox1, Qt::Key_Up, Qt::ControlModifier);
  QCOMPARE(Entries(*m.ListBox1), (QStringList{books[0], books[2], books[3], books[1]}));
  // The moved entries stay selected, and move on together.
  QTest::keyClick(m.ListBox1, Qt::Key_Up, Qt::ControlModifier);
  QCOMPARE(Entries(*m.ListBox1), (QStringList{books[2], books[3], books[0], books[1]}));
  QTest::keyClick(m.ListBox1, Qt::Key_Up, Qt::ControlModifier);  // at the top: stays
  QCOMPARE(Entries(*m.ListBox1), (QStringList{books[2], books[3], books[0], books[1]}));
  QTest::keyClick(m.ListBox1, Qt::Key_Down, Qt::ControlModifier);
  QCOMPARE(Entries(*m.ListBox1), (QStringList{books[0], books[2], books[3], books[1]}));
  // An entry's place is its output number.
  QVERIFY(m.ContainerPath(1).endsWith(QStringLiteral("/3.txt_Scrollet_text2_dat.sqz")));
  // Delete removes the selected entries; in the folder edit it edits text.
  m.ProgressBar1->setValue(1);
  QTest::keyClick(m.ListBox1, Qt::Key_Delete);
  QCOMPARE(Entries(*m.ListBox1), (QStringList{books[0], books[1]}));
  QCOMPARE(m.ProgressBar1->value(), 0);
  m.JvDirectoryEdit1->edit()->setFocus();
  m.JvDirectoryEdit1->edit()->setCursorPosition(0);
  const QString folder = m.JvDirectoryEdit1->text();
  QTest::keyClick(m.JvDirectoryEdit1->edit(), Qt::Key_Delete);
  QCOMPARE(m.JvDirectoryEdit1->text(), folder.mid(1));
  QCOMPARE(m.ListBox1->count(), 2);
}

void DeskTest::FolderButtonIsReachable() {
  frontend::TfmMain& m = *main_;
  QCOMPARE(QApplication::focusWidget(), m.JvDirectoryEdit1->edit());  // the design's start
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), m.JvDirectoryEdit1->button());
  // Enter on it opens the folder dialog (the fake answers "cancelled"), and
  // starts no batch.
  QTest::keyClick(m.JvDirectoryEdit1->button(), Qt::Key_Return);
  QVERIFY(dialogs_->messages.isEmpty());
  QVERIFY(launcher_->started.isEmpty());
}

void DeskTest::TabReachesEveryControl() {
  // Every control that Tab may focus is met going round once, each once,
  // in the order the window reads: a control added to the window at the
  // wrong place in the order fails.
  frontend::TfmMain& m = *main_;
  m.RadioButton6->setChecked(true);
  m.JvSpinEdit2->setEnabled(true);
  const auto tabbable = [&](QWidget* w) {
    return w->window() == &m && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
           w->isVisibleTo(&m) && w->focusProxy() == nullptr;
  };
  QSet<QWidget*> all;
  for (QWidget* w : m.findChildren<QWidget*>()) {
    if (tabbable(w)) all.insert(w);
  }
  QList<QWidget*> met;
  QWidget* w = m.ListBox1;
  do {
    if (tabbable(w)) met << w;
    w = w->nextInFocusChain();
  } while (w != m.ListBox1);
  QCOMPARE(QSet<QWidget*>(met.begin(), met.end()), all);
  QCOMPARE(met.size(), all.size());
  // In reading order: the window's own controls (a group box for the
  // controls in it) by their top, then their left edge.
  const auto top_level = [&](QWidget* c) {
    while (c->parentWidget() != &m) c = c->parentWidget();
    return c;
  };
  QList<QWidget*> order;
  for (QWidget* c : met) {
    if (order.isEmpty() || order.back() != top_level(c)) order << top_level(c);
  }
  for (qsizetype i = 1; i < order.size(); ++i) {
    const QPoint a = order[i - 1]->pos();
    const QPoint b = order[i]->pos();
    QVERIFY2(a.y() < b.y() || (a.y() == b.y() && a.x() < b.x()),
             qPrintable(order[i - 1]->objectName() + " before " + order[i]->objectName()));
  }
  // And Tab from the last one comes round to the list.
  // (past the phone names' strip, whose stop button is off between batches).
  m.PhoneNamesBox->setFocus();
  for (int i = 0; i < 3 && QApplication::focusWidget() != m.ListBox1; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(QApplication::focusWidget(), m.ListBox1);
}

void DeskTest::BooksJoinTheList() {
  frontend::TfmMain& m = *main_;
  const QString a = Book(QStringLiteral("books/a.txt"));
  const QString fb2 = Book(QStringLiteral("books/b.fb2.zip"));
  m.AddFiles({dir_->path() + QStringLiteral("/books/../books/a.txt"), fb2,
              dir_->path() + QStringLiteral("/books"), dir_->path() + QStringLiteral("/gone.epub")});
  QCOMPARE(Entries(*m.ListBox1), (QStringList{a, fb2}));
  QCOMPARE(dialogs_->messages.size(), 1);
  QCOMPARE(dialogs_->Texts()[0],
           QStringLiteral("Не добавлено в список (2):\n\nнет такого файла: %1/gone.epub\n"
                          "это папка, а не книга: %1/books")
               .arg(dir_->path()));
  // Again: both listed already, one message for both.
  m.AddFiles({a, fb2});
  QCOMPARE(m.ListBox1->count(), 2);
  QCOMPARE(dialogs_->messages.size(), 2);
  QVERIFY(dialogs_->Texts()[1].startsWith(QStringLiteral("Не добавлено в список (2):")));
  // All good: no message.
  m.AddFiles({Book(QStringLiteral("c.epub"))});
  QCOMPARE(dialogs_->messages.size(), 2);
  // Command-line paths are cleaned before they are sorted out.
  QCOMPARE(frontend::FilesFromArguments({QStringLiteral("Pagidesk"), QStringLiteral("x/../b.txt")},
                                        QStringLiteral("/home/u/books/")),
           QStringList{QStringLiteral("/home/u/books/b.txt")});
}

void DeskTest::DroppedBooksJoinTheList() {
  frontend::TfmMain& m = *main_;
  const QString a = Book(QStringLiteral("a.fb2"));
  const QString b = Book(QStringLiteral("b.txt"));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.org/x.txt")),
                QUrl::fromLocalFile(b)});
  // On the list and on the window's free surface alike.
  for (QWidget* target : {static_cast<QWidget*>(m.ListBox1->viewport()), static_cast<QWidget*>(&m)}) {
    const QPoint at = target == &m ? QPoint(5, 415) : QPoint(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }
  QCOMPARE(Entries(*m.ListBox1), (QStringList{a, b}));
  QCOMPARE(dialogs_->messages.size(), 1);  // the second drop: both listed already
}

void DeskTest::EntryShowsNameFirst() {
  const QString path = QStringLiteral("/home/user/a very long folder name/books of the year/Война и мир.txt");
  const QFontMetrics fm(frontend::DesignFont(11));
  // Room for all of it; for the name and a part of the folder; for the name only.
  QCOMPARE(frontend::BookShownText(path, fm, 2000),
           QStringLiteral("Война и мир.txt  —  /home/user/a very long folder name/books of the year"));
  const QString part = frontend::BookShownText(path, fm, 250);
  QVERIFY2(part.startsWith(QStringLiteral("Война и мир.txt  —  /home")), qPrintable(part));
  QVERIFY2(part.contains(QChar(0x2026)) && part.endsWith(QStringLiteral("year")), qPrintable(part));
  QVERIFY(fm.horizontalAdvance(part) <= 250);
  QCOMPARE(frontend::BookShownText(path, fm, fm.horizontalAdvance(QStringLiteral("Война и мир.txt")) + 5),
           QStringLiteral("Война и мир.txt"));
  // The tooltip: the full path, then the entry's state.
  QCOMPARE(frontend::BookToolTip(path, QStringLiteral("Ждёт конвертации")),
           path + QStringLiteral("\nЖдёт конвертации"));
  // The list paints and tips each entry so.
  frontend::TfmMain& m = *main_;
  const QString book = Book(QStringLiteral("Анна Каренина.txt"));
  m.AddFiles({book});
  const QRect row = m.ListBox1->visualItemRect(m.ListBox1->item(0));
  QHelpEvent tip(QEvent::ToolTip, row.center(), m.ListBox1->viewport()->mapToGlobal(row.center()));
  QApplication::sendEvent(m.ListBox1->viewport(), &tip);
  QTRY_COMPARE(QToolTip::text(), book + QStringLiteral("\nЖдёт конвертации"));
  QToolTip::hideText();
}

void DeskTest::TypingFindsABookByName() {
  frontend::TfmMain& m = *main_;
  m.AddFiles({Book(QStringLiteral("Война и мир.txt")), Book(QStringLiteral("sub/Анна Каренина.txt")),
              Book(QStringLiteral("Воскресение.fb2"))});
  m.ListBox1->setFocus();
  m.ListBox1->setCurrentRow(0);
  for (const QChar c : QStringLiteral("анн")) {  // by name, not by the path's start
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(m.ListBox1, &key);
  }
  QCOMPARE(m.ListBox1->currentRow(), 1);
  m.ListBox1->keyboardSearch(QString());  // nothing typed: nothing moves
  QCOMPARE(m.ListBox1->currentRow(), 1);
}

void DeskTest::ListIsWrittenAtOnce() {
  // Each change of the list reaches the settings file then, not at closing.
  const QString file = QDir(dir_->path()).filePath(QStringLiteral("Pagidesk.ini"));
  QSettings store(file, QSettings::IniFormat);
  frontend::TfmMain& m = *main_;
  m.SetSettingsStore(&store);
  const QStringList books = {Book(QStringLiteral("1.txt")), Book(QStringLiteral("2.txt"))};
  const auto stored = [&] { return QSettings(file, QSettings::IniFormat).value("books").toStringList(); };
  m.AddFiles(books);
  QCOMPARE(stored(), books);
  m.ListBox1->setCurrentRow(1);
  m.MoveEntries(-1);
  QCOMPARE(stored(), (QStringList{books[1], books[0]}));
  m.BitBtn4Click();
  QCOMPARE(stored(), QStringList{books[0]});
}

void DeskTest::TwoWindowsLoseNoList() {
  // Two windows on one settings file (two sessions, or two launches that
  // raced): what each added survives the other's writes and closing.
  const QString file = QDir(dir_->path()).filePath(QStringLiteral("Pagidesk.ini"));
  const QString kept = Book(QStringLiteral("kept.txt"));
  QSettings(file, QSettings::IniFormat).setValue("books", QStringList{kept});
  QSettings first_store(file, QSettings::IniFormat);
  QSettings second_store(file, QSettings::IniFormat);
  frontend::TfmMain& first = *main_;
  frontend::TfmMain second(dialogs_.get(), launcher_.get());
  first.SetSettingsStore(&first_store);
  second.SetSettingsStore(&second_store);
  const QString a = Book(QStringLiteral("first.txt"));
  const QString b = Book(QStringLiteral("second.txt"));
  first.AddFiles({a});
  second.AddFiles({b});
  second.ListBox1->setCurrentRow(0);  // the second removes the book both had
  second.BitBtn4Click();
  second.show();
  QVERIFY(second.close());
  QVERIFY(first.close());
  QCOMPARE(QSettings(file, QSettings::IniFormat).value("books").toStringList(),
           (QStringList{kept, a, b}));
  // The first still showed the kept book: writing it is no loss. Had it
  // been removed in the first as well, it would be gone.
}

void DeskTest::FolderThatNoLauncherOpens() {
  frontend::TfmMain& m = *main_;
  const QString folder = QDir(dir_->path()).filePath(QStringLiteral("out"));
  m.JvDirectoryEdit1->setText(folder);
  m.OpenFolderAction->trigger();
  QCOMPARE(dialogs_->opened, QStringList{folder});
  QVERIFY(dialogs_->told.isEmpty());
  dialogs_->folder_opens = false;
  m.OpenFolderAction->trigger();
  QCOMPARE(dialogs_->told, QStringList{folder});
  QCOMPARE(dialogs_->Texts().back(), frontend::FolderPathMessage(folder));
  QVERIFY(dialogs_->Texts().back().endsWith(QLatin1Char('\n') + folder));
}

void DeskTest::FolderPathBoxCopies() {
  // The real box: the path stands in its text; its button copies it.
  frontend::QtDialogs dialogs;
  const QString folder = QStringLiteral("/home/user/SE_T310/texts");
  QString shown;
  QTimer::singleShot(0, this, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    shown = box->text();
    auto* copy = box->findChild<QPushButton*>(QStringLiteral("CopyPath"));
    QVERIFY(copy != nullptr);
    copy->click();
  });
  QGuiApplication::clipboard()->clear();
  dialogs.ShowFolderPath(QStringLiteral("Pagidesk"), frontend::FolderPathMessage(folder), folder);
  QVERIFY(shown.contains(folder));
  QCOMPARE(QGuiApplication::clipboard()->text(), folder);
}

void DeskTest::ConsoleTitlesKeysAndFinished() {
  QCOMPARE(frontend::ConsoleTitle(3, QStringLiteral("war.txt")), QStringLiteral("3. war.txt"));
  // Three consoles; the runs of the first two end.
  QList<QPointer<frontend::ConsoleWindow>> consoles;
  QList<std::shared_ptr<QTemporaryDir>> folders;
  for (int i = 1; i <= 3; ++i) {
    folders << std::make_shared<QTemporaryDir>();
    consoles << new frontend::ConsoleWindow(frontend::ConsoleTitle(i, QStringLiteral("war.txt")),
                                            folders.back()->path());
    consoles.back()->show();
  }
  QVERIFY(consoles[0]->windowTitle() != consoles[1]->windowTitle());
  for (int i = 0; i < 2; ++i) {
    QFile status(QDir(folders[i]->path()).filePath(QStringLiteral("status")));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.write("exit 0\n");
  }
  for (int i = 0; i < 2; ++i) {
    QTRY_VERIFY(consoles[i]->Ended());
  }
  QVERIFY(!consoles[2]->Ended());
  // The button of the running one closes the finished ones, not itself.
  consoles[2]->CloseFinishedButton->click();
  QTRY_VERIFY(consoles[0].isNull() && consoles[1].isNull());
  QVERIFY(consoles[2]->isVisible());
  // Escape and Ctrl+W close a console, whatever has its focus.
  consoles << new frontend::ConsoleWindow(QStringLiteral("4. b.txt"), folders[2]->path());
  consoles.back()->show();
  for (int i : {2, 3}) {
    QVERIFY(QTest::qWaitForWindowActive(consoles[i]));
    QWidget* focus = consoles[i]->findChild<QPlainTextEdit*>();
    focus->setFocus();
    if (i == 2) {
      QTest::keyClick(focus, Qt::Key_Escape);
    } else {
      QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
    }
    QTRY_VERIFY(consoles[i].isNull());
  }
}

void DeskTest::ConsolesOpenBesideTheWindow() {
  frontend::TfmMain& m = *main_;
  const QRect area = m.screen()->availableGeometry();
  m.move(area.topLeft());
  QTRY_COMPARE(m.frameGeometry().topLeft(), area.topLeft());
  QTemporaryDir folder;
  QList<QRect> frames;
  std::vector<std::unique_ptr<frontend::ConsoleWindow>> consoles;
  for (int i = 1; i <= 3; ++i) {
    consoles.push_back(std::make_unique<frontend::ConsoleWindow>(QStringLiteral("%1. a.txt").arg(i),
                                                                 folder.path()));
    consoles.back()->show();
    QVERIFY(QTest::qWaitForWindowExposed(consoles.back().get()));
    frames << consoles.back()->frameGeometry();
    QVERIFY(area.contains(frames.back()));
    QVERIFY2(!frames.back().intersects(m.frameGeometry()), qPrintable(QStringLiteral("console %1").arg(i)));
  }
  QCOMPARE(frames[1].topLeft() - frames[0].topLeft(), QPoint(24, 24));
  // The third steps on where the screen has room for it, else starts the
  // cascade again (the main window with the phone names' strip leaves 28
  // pixels below the consoles on this screen).
  if (area.bottom() - frames[1].bottom() >= 24) {
    QCOMPARE(frames[2].topLeft() - frames[1].topLeft(), QPoint(24, 24));
  } else {
    QCOMPARE(frames[2].topLeft(), frames[0].topLeft());
  }
  // A closed console's slot is taken by the next one.
  consoles[1].reset();
  consoles.push_back(std::make_unique<frontend::ConsoleWindow>(QStringLiteral("4. a.txt"), folder.path()));
  consoles.back()->show();
  QVERIFY(QTest::qWaitForWindowExposed(consoles.back().get()));
  QCOMPARE(consoles.back()->frameGeometry().topLeft(), frames[1].topLeft());
}

void DeskTest::AboutDescriptionShowsWholly() {
  frontend::TfmAbout& a = *about_;
  QVERIFY(a.Label3->text().contains(QStringLiteral("SonyEricsson")));
  // All its lines, descenders included, inside the label, which keeps its
  // place and width and stays inside the window.
  QVERIFY(a.Label3->heightForWidth(a.Label3->width()) <= a.Label3->height());
  QCOMPARE(a.Label3->geometry().topLeft(), QPoint(120, 32));
  QCOMPARE(a.Label3->width(), 259);
  QVERIFY(a.rect().contains(a.Label3->geometry()));
  QVERIFY(a.Label3->geometry().bottom() < a.Memo1->y());
}

void DeskTest::OpenDialogFilters() {
  QCOMPARE(frontend::OpenDialogFilters(),
           (QStringList{QStringLiteral("TXT (*.txt)"),
                        QStringLiteral("Книги FB2 и EPUB (*.fb2 *.fb2.zip *.epub)"),
                        QStringLiteral("all (*)")}));
}

QTEST_MAIN(DeskTest)
#include "desk_test.moc"
