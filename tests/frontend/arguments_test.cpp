// Files named on Pagidesk's command line: which arguments become list
// entries, how relative names are resolved, and that they join the list
// after what is there, in order, as the add button's picks do.
#include <QListWidget>
#include <QtTest>

#include "fakes.h"
#include "frontend/main_window.h"

namespace {

// Takes the texts in row order, so a test can compare the whole list, its order and its length
// with one QCOMPARE.
QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
  return entries;
}

}  // namespace

// QTest runs the private slots as tests and calls FilesFromArguments_data() first, to fill the
// table for the slot of the same name. Q_OBJECT in a .cpp file is why the .moc file is included at
// the end.
class ArgumentsTest : public QObject {
  Q_OBJECT

 private slots:
  void FilesFromArguments_data();
  void FilesFromArguments();
  void AddedAfterPickedFiles();
};

void ArgumentsTest::FilesFromArguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("files");
  const QString program = QStringLiteral("/usr/bin/Pagidesk");
  QTest::newRow("program only") << QStringList{program} << QStringList{};
  // Here there is not even a program name to skip, so the result must be empty as well.
  QTest::newRow("no arguments at all") << QStringList{} << QStringList{};
  QTest::newRow("absolute kept as given")
      << QStringList{program, QStringLiteral("/books/war.txt")}
      << QStringList{QStringLiteral("/books/war.txt")};
  QTest::newRow("relative resolved against the current folder")
      << QStringList{program, QStringLiteral("war.txt"), QStringLiteral("sub/peace.txt")}
      << QStringList{QStringLiteral("/home/reader/war.txt"),
                     QStringLiteral("/home/reader/sub/peace.txt")};
  QTest::newRow("order and repeats kept")
      << QStringList{program, QStringLiteral("/b.txt"), QStringLiteral("/a.txt"),
                     QStringLiteral("/b.txt")}
      << QStringList{QStringLiteral("/b.txt"), QStringLiteral("/a.txt"),
                     QStringLiteral("/b.txt")};
  // A leading dash doesn't make an option: the argument is a file name like the others.
  QTest::newRow("spaces, quotes, a leading dash, Cyrillic")
      << QStringList{program, QStringLiteral("Война и мир.txt"), QStringLiteral("-x \"1\".txt")}
      << QStringList{QStringLiteral("/home/reader/Война и мир.txt"),
                     QStringLiteral("/home/reader/-x \"1\".txt")};
  // The empty argument is dropped and the one after it still resolved.
  QTest::newRow("empty argument names no file")
      << QStringList{program, QString(), QStringLiteral("a.txt")}
      << QStringList{QStringLiteral("/home/reader/a.txt")};
}

void ArgumentsTest::FilesFromArguments() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, files);
  QCOMPARE(frontend::FilesFromArguments(arguments, QStringLiteral("/home/reader")), files);
}

void ArgumentsTest::AddedAfterPickedFiles() {
  frontend_test::FakeDialogs dialogs;
  frontend_test::RecordingLauncher launcher;
  frontend::TfmMain window(&dialogs, &launcher);
  QTemporaryDir books;
  const QDir dir(books.path());
  // Opening for writing creates each file, and the temporary QFile closes it again, empty, at the
  // end of the statement.
  for (const char* name : {"one.txt", "two.txt"}) QVERIFY(QFile(dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly));
  // The pick is set before the click that asks for it; /picked.txt then stands first, ahead of
  // what AddFiles appends.
  dialogs.picks = {{QStringLiteral("/picked.txt")}};
  window.BitBtn3->click();
  window.AddFiles({dir.filePath(QStringLiteral("one.txt")), dir.filePath(QStringLiteral("two.txt"))});
  QCOMPARE(Entries(*window.ListBox1),
           (QStringList{QStringLiteral("/picked.txt"), dir.filePath(QStringLiteral("one.txt")),
                        dir.filePath(QStringLiteral("two.txt"))}));
  // Entries from the command line look like picked ones and are run alike.
  QCOMPARE(window.ListBox1->item(1)->sizeHint(), window.ListBox1->item(0)->sizeHint());
  // The row counts from 0 but the number in the name from 1, so row 2 gives text3.
  QVERIFY(window.ContainerPath(2).endsWith(QStringLiteral("two.txt_Scrollet_text3_dat.sqz")));
}

// The window is made of widgets, so the test needs the full QApplication that this macro sets up.
QTEST_MAIN(ArgumentsTest)
#include "arguments_test.moc"
