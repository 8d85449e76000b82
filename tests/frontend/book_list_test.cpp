// The list's rules and the windows' geometry, without a window: which paths
// join the list and what the refusal says, the merge of two launches'
// lists, moving selected entries, the windows' scale and start position,
// and where console windows cascade.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "frontend/book_list.h"
#include "frontend/window_place.h"

// Calls the list and window-placement functions directly and compares their results with expected
// values. Most checks come in pairs: a _data method fills a table, and its partner runs once for
// each row, fetching the columns by name. The sorting rows look at real files, which initTestCase
// makes once in a scratch folder that all tests share and none changes afterwards, so tests can
// run singly or in any order. The geometry rows pass screen areas in as plain rectangles and so do
// not depend on the screen of the machine.
class BookListTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void SortsOutBooks_data();
  void SortsOutBooks();
  void DialogPicksAreNotProbed();
  void RefusalNamesEveryPath();
  void MergesLists_data();
  void MergesLists();
  void MovesSelected_data();
  void MovesSelected();
  void ScalesToTheScreen_data();
  void ScalesToTheScreen();
  void StartsCentredInTheArea_data();
  void StartsCentredInTheArea();
  void ConsolesCascadeBeside_data();
  void ConsolesCascadeBeside();

 private:
  // Created with the test object and removed with it, along with what initTestCase puts inside.
  QTemporaryDir dir_;
  QString At(const QString& name) const { return QDir(dir_.path()).filePath(name); }
};

void BookListTest::initTestCase() {
  // books/a.txt, books/b.fb2, books/sub/ (a folder), link.txt -> books/a.txt, a FIFO.
  QVERIFY(QDir().mkpath(At(QStringLiteral("books/sub"))));
  // Empty files are enough, since sorting is checked by path and kind of file, not by content.
  for (const char* name : {"books/a.txt", "books/b.fb2"}) {
    QFile f(At(QLatin1String(name)));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  // QFile::link takes the target first and the new link's name second.
  QVERIFY(QFile::link(At(QStringLiteral("books/a.txt")), At(QStringLiteral("link.txt"))));
  QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {At(QStringLiteral("pipe"))}), 0);
}

void BookListTest::SortsOutBooks_data() {
  // Paths are relative to the scratch folder; "@" marks where it goes.
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<QStringList>("given");
  QTest::addColumn<QStringList>("added");
  QTest::addColumn<QStringList>("missing");
  QTest::addColumn<QStringList>("folders");
  QTest::addColumn<QStringList>("not_files");
  QTest::addColumn<QStringList>("duplicates");
  const QStringList none;
  // Cleaning works on the text of the path: ".." cancels the "books" before it, and doubled
  // slashes and "." vanish.
  QTest::newRow("cleaned")
      << none << QStringList{"@/books/../books//a.txt", "@/./books/b.fb2"}
      << QStringList{"@/books/a.txt", "@/books/b.fb2"} << none << none << none << none;
  // Each kind of refusal has a list of its own, and refused paths do not keep a good one in the
  // same call from being added. The folder is reported without its trailing slash.
  QTest::newRow("missing, folder, FIFO")
      << none << QStringList{"@/books/gone.txt", "@/books/sub/", "@/pipe", "@/books/a.txt"}
      << QStringList{"@/books/a.txt"} << QStringList{"@/books/gone.txt"}
      << QStringList{"@/books/sub"} << QStringList{"@/pipe"} << none;
  // The duplicate is reported in its cleaned spelling, not as it was given.
  QTest::newRow("listed already, by another spelling")
      << QStringList{"@/books/a.txt"} << QStringList{"@/books/../books/a.txt", "@/books/b.fb2"}
      << QStringList{"@/books/b.fb2"} << none << none << none << QStringList{"@/books/a.txt"};
  // Comparing cleaned text would miss this one, so the link has to be resolved to find the listed
  // book. The report still names the link, which is the path the user gave.
  QTest::newRow("a link to a listed book is that book")
      << QStringList{"@/books/a.txt"} << QStringList{"@/link.txt"} << none << none << none << none
      << QStringList{"@/link.txt"};
  // The first copy is added and the second refused, so new paths are compared with each other as
  // well as with the list.
  QTest::newRow("given twice in one go")
      << none << QStringList{"@/books/b.fb2", "@/books/b.fb2"} << QStringList{"@/books/b.fb2"}
      << none << none << none << QStringList{"@/books/b.fb2"};
  // An empty path appears in none of the result lists and does not count as a refusal.
  QTest::newRow("empty paths dropped")
      << none << QStringList{QString(), "@/books/a.txt"} << QStringList{"@/books/a.txt"} << none
      << none << none << none;
}

void BookListTest::SortsOutBooks() {
  QFETCH(QStringList, listed);
  QFETCH(QStringList, given);
  // The list is taken by value because replaceInStrings changes it in place. Inputs and
  // expectations pass through the same replacement.
  const auto at = [this](QStringList l) { return l.replaceInStrings(QStringLiteral("@"), dir_.path()); };
  const frontend::BookSorting s = frontend::SortOutBooks(at(listed), at(given));
  QFETCH(QStringList, added);
  QFETCH(QStringList, missing);
  QFETCH(QStringList, folders);
  QFETCH(QStringList, not_files);
  QFETCH(QStringList, duplicates);
  QCOMPARE(s.added, at(added));
  QCOMPARE(s.missing, at(missing));
  QCOMPARE(s.folders, at(folders));
  QCOMPARE(s.not_files, at(not_files));
  QCOMPARE(s.duplicates, at(duplicates));
  // The answer depends on the four refusal lists alone; whether anything was added plays no part.
  QCOMPARE(s.AnyRefused(), !(missing + folders + not_files + duplicates).isEmpty());
}

void BookListTest::DialogPicksAreNotProbed() {
  // The open dialog's picks exist: only repeats are refused, nothing probed.
  const frontend::BookSorting s = frontend::SortOutBooks(
      {QStringLiteral("/b/a.txt")}, {QStringLiteral("/b/x/../a.txt"), QStringLiteral("/b/new.txt")}, false);
  // With false as the last argument a path is taken without a look at the disk, yet it is still
  // cleaned: "/b/x/../a.txt" becomes "/b/a.txt" and is caught as a repeat.
  QCOMPARE(s.added, QStringList{QStringLiteral("/b/new.txt")});
  QCOMPARE(s.duplicates, QStringList{QStringLiteral("/b/a.txt")});
  QVERIFY(s.missing.isEmpty());
}

void BookListTest::RefusalNamesEveryPath() {
  frontend::BookSorting s;
  // Nothing refused gives an empty message.
  QCOMPARE(frontend::RefusedBooksMessage(s), QString());
  // The added book must not show up in the text or in its count, which is 4, one from each refusal
  // list. The groups keep a fixed order: missing, folders, other non-files, duplicates.
  s.added = QStringList{QStringLiteral("/b/ok.txt")};
  s.missing = QStringList{QStringLiteral("/b/gone.txt")};
  s.folders = QStringList{QStringLiteral("/b/sub")};
  s.not_files = QStringList{QStringLiteral("/dev/null")};
  s.duplicates = QStringList{QStringLiteral("/b/a.txt")};
  QCOMPARE(frontend::RefusedBooksMessage(s),
           QStringLiteral("Не добавлено в список (4):\n\n"
                          "нет такого файла: /b/gone.txt\n"
                          "это папка, а не книга: /b/sub\n"
                          "это не обычный файл: /dev/null\n"
                          "уже в списке: /b/a.txt"));
  // A long list names the first fifteen and counts the rest.
  frontend::BookSorting many;
  for (int i = 1; i <= 20; ++i) many.missing << QStringLiteral("/b/%1.txt").arg(i);
  const QStringList lines = frontend::RefusedBooksMessage(many).split(QLatin1Char('\n'));
  QCOMPARE(lines.front(), QStringLiteral("Не добавлено в список (20):"));
  // The heading, a blank line, fifteen paths and the closing count make 18 lines.
  QCOMPARE(lines.size(), 2 + 15 + 1);
  // Paths start at index 2, so the fifteenth stands at 16; the 20 - 15 = 5 left over are given as
  // a number.
  QCOMPARE(lines[16], QStringLiteral("нет такого файла: /b/15.txt"));
  QCOMPARE(lines.back(), QStringLiteral("и ещё 5"));
}

// A three-way merge: base is the list both launches started from. The result is ours in our order,
// followed by what theirs has that neither base nor ours contains.
void BookListTest::MergesLists_data() {
  QTest::addColumn<QStringList>("ours");
  QTest::addColumn<QStringList>("base");
  QTest::addColumn<QStringList>("theirs");
  QTest::addColumn<QStringList>("merged");
  QTest::newRow("nobody else wrote") << QStringList{"a", "b"} << QStringList{"a"} << QStringList{"a"}
                                     << QStringList{"a", "b"};
  QTest::newRow("another launch added") << QStringList{"a", "b"} << QStringList{"a"}
                                        << QStringList{"a", "c"} << QStringList{"a", "b", "c"};
  // Here "a" is in base and gone from ours, so we removed it and its presence in theirs does not
  // bring it back. "c" is missing from base, so it is new and is appended.
  QTest::newRow("removed here stays removed") << QStringList{"b"} << QStringList{"a", "b"}
                                              << QStringList{"a", "b", "c"} << QStringList{"b", "c"};
  QTest::newRow("both added the same") << QStringList{"a", "c"} << QStringList{"a"}
                                       << QStringList{"a", "c"} << QStringList{"a", "c"};
  QTest::newRow("first write of a new user") << QStringList{"a"} << QStringList{} << QStringList{}
                                             << QStringList{"a"};
  QTest::newRow("our order wins") << QStringList{"b", "a"} << QStringList{"a", "b"}
                                  << QStringList{"a", "b"} << QStringList{"b", "a"};
}

void BookListTest::MergesLists() {
  QFETCH(QStringList, ours);
  QFETCH(QStringList, base);
  QFETCH(QStringList, theirs);
  QTEST(frontend::MergeBookLists(ours, base, theirs), "merged");
}

// Each expected order lists old indices by new place: {0, 2, 1, 3} means that the entry once at 2
// now stands at 1.
void BookListTest::MovesSelected_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QList<int>>("selected");
  QTest::addColumn<int>("step");
  QTest::addColumn<std::vector<int>>("order");
  QTest::newRow("one up") << 4 << QList<int>{2} << -1 << std::vector<int>{0, 2, 1, 3};
  QTest::newRow("one down") << 4 << QList<int>{1} << 1 << std::vector<int>{0, 2, 1, 3};
  QTest::newRow("first cannot go up") << 3 << QList<int>{0} << -1 << std::vector<int>{0, 1, 2};
  QTest::newRow("last cannot go down") << 3 << QList<int>{2} << 1 << std::vector<int>{0, 1, 2};
  // Entry 1 hops behind the whole run, so 2 and 3 stay together.
  QTest::newRow("a run moves as one") << 5 << QList<int>{2, 3} << -1 << std::vector<int>{0, 2, 3, 1, 4};
  QTest::newRow("apart, each moves") << 5 << QList<int>{1, 3} << 1 << std::vector<int>{0, 2, 1, 4, 3};
  // Entry 0 is at the edge and cannot move, and 1 must not jump over its selected neighbour. Entry
  // 3 has the unselected 2 above it and moves.
  QTest::newRow("blocked at the top blocks its run")
      << 4 << QList<int>{0, 1, 3} << -1 << std::vector<int>{0, 1, 3, 2};
  QTest::newRow("nothing selected") << 3 << QList<int>{} << 1 << std::vector<int>{0, 1, 2};
  QTest::newRow("empty list") << 0 << QList<int>{} << -1 << std::vector<int>{};
}

void BookListTest::MovesSelected() {
  QFETCH(int, count);
  QFETCH(QList<int>, selected);
  QFETCH(int, step);
  QFETCH(std::vector<int>, order);
  QCOMPARE(frontend::MoveSelected(count, selected, step), order);
}

// The scale is dpi / 96, lowered if the frame would not fit the area and never taken below
// kMinWindowScale. Spare room does not raise it: 1280x1000 at 96 dpi stays at 1.0.
void BookListTest::ScalesToTheScreen_data() {
  QTest::addColumn<double>("dpi");
  QTest::addColumn<QSize>("area");
  QTest::addColumn<double>("scale");
  const QSize frame(443, 440);  // the main window with a title bar
  QTest::newRow("96 dpi, room") << 96.0 << QSize(1280, 1000) << 1.0;
  QTest::newRow("Qt scales itself: 96 reported") << 96.0 << QSize(640, 456) << 1.0;
  QTest::newRow("120 dpi unscaled, room") << 120.0 << QSize(1280, 1000) << 1.25;
  // 440 * 1.25 = 550 fits into 576, so the full scale holds; with a height of 500 the next row is
  // cut to 500 / 440, about 1.14.
  QTest::newRow("120 dpi unscaled on 800x600 less a panel") << 120.0 << QSize(800, 576) << 1.25;
  QTest::newRow("120 dpi unscaled on a low screen") << 120.0 << QSize(800, 500) << 500.0 / 440;
  // Both sides are too short, and the tighter one decides: 300 / 440 is about 0.68, against 427 /
  // 443 or 0.96 for the width.
  QTest::newRow("too small even at 96") << 96.0 << QSize(427, 300) << 300.0 / 440;
  QTest::newRow("tiny: not below the minimum") << 96.0 << QSize(200, 150) << frontend::kMinWindowScale;
}

void BookListTest::ScalesToTheScreen() {
  QFETCH(double, dpi);
  QFETCH(QSize, area);
  QFETCH(double, scale);
  // QCOMPARE compares doubles with a tolerance, so quotients such as 500.0 / 440 need not match to
  // the last bit.
  QCOMPARE(frontend::WindowScale(dpi, QSize(443, 440), area), scale);
}

void BookListTest::StartsCentredInTheArea_data() {
  QTest::addColumn<QRect>("area");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QPoint>("at");
  // Half of the free space on each axis, rounded down: (1280 - 443) / 2 = 418 and (1024 - 440) / 2
  // = 292.
  QTest::newRow("centred") << QRect(0, 0, 1280, 1024) << QSize(443, 440) << QPoint(418, 292);
  QTest::newRow("second screen, below a panel") << QRect(1280, 24, 800, 576) << QSize(443, 440)
                                                 << QPoint(1458, 92);
  // Plain centring would give 24 + (400 - 440) / 2 = 4, above the area, so the top edge is held at
  // 24 and the overhang falls below.
  QTest::newRow("taller than the area: title bar kept") << QRect(0, 24, 800, 400) << QSize(443, 440)
                                                         << QPoint(178, 24);
}

void BookListTest::StartsCentredInTheArea() {
  QFETCH(QRect, area);
  QFETCH(QSize, size);
  QTEST(frontend::CentredIn(area, size), "at");
}

// Consoles ask for 640x320 and move 24 pixels per slot. The rows go through the sides in turn:
// right, left, below, then the roomiest side, and last of all over the main window.
void BookListTest::ConsolesCascadeBeside_data() {
  QTest::addColumn<QRect>("main");
  QTest::addColumn<QRect>("area");
  QTest::addColumn<int>("slot");
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<bool>("beside");
  const QRect wide(0, 0, 1920, 1080);
  QTest::newRow("right, first slot level with the top") << QRect(100, 200, 443, 440) << wide << 0
                                                         << QRect(543, 200, 640, 320) << true;
  QTest::newRow("right, cascaded") << QRect(100, 200, 443, 440) << wide << 2
                                   << QRect(543 + 48, 248, 640, 320) << true;
  // On the right just 1920 - 1743 = 177 pixels remain. On the left the cascade steps away from the
  // main window, so slot 1 takes off another 24 from x.
  QTest::newRow("left when the right is full") << QRect(1300, 100, 443, 440) << wide << 1
                                               << QRect(1300 - 640 - 24, 124, 640, 320) << true;
  // Below there are 1024 - 690 = 334 pixels for a height of 320. A step of 24 down would leave the
  // area, so the slot shifts x alone.
  QTest::newRow("below, stepping sideways only") << QRect(418, 250, 443, 440) << QRect(0, 0, 1280, 1024)
                                                  << 1 << QRect(442, 690, 640, 320) << true;
  // Below, 292 pixels are too few for the height. The right has 419 and the left 418, so the right
  // wins by one pixel and the width shrinks to 419.
  QTest::newRow("no side holds it all: the roomiest, narrowed")
      << QRect(418, 292, 443, 440) << QRect(0, 0, 1280, 1024) << 0 << QRect(861, 292, 419, 320) << true;
  // The sides offer 179 and 178 pixels, and above and below 80 each. The console keeps its full
  // size at the bottom left, y = 600 - 320 = 280, and covers part of the main window.
  QTest::newRow("no side has room: at the bottom, over the main window")
      << QRect(178, 80, 443, 440) << QRect(0, 0, 800, 600) << 0 << QRect(0, 280, 640, 320) << false;
}

void BookListTest::ConsolesCascadeBeside() {
  QFETCH(QRect, main);
  QFETCH(QRect, area);
  QFETCH(int, slot);
  QFETCH(QRect, frame);
  QFETCH(bool, beside);
  const QRect got = frontend::ConsoleFrame(main, area, QSize(640, 320), slot);
  QCOMPARE(got, frame);
  // Holds for each row, the narrowed and overlapping ones included: a console never reaches
  // outside the area.
  QVERIFY(area.contains(got));
  // Rectangles that merely share an edge do not intersect in QRect's terms, so a console starting
  // at x = 543 beside a window ending there counts as beside it.
  QCOMPARE(!got.intersects(main), beside);
}

QTEST_MAIN(BookListTest)
#include "book_list_test.moc"
