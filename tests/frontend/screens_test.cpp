// The main window on screens of several sizes and DPIs (the offscreen
// platform's screens.json: 800x600 at 120 dpi, 1280x1024 at 96 dpi): it
// opens on the screen with the cursor, centred,
// wholly inside its free area, both buttons on it, its design geometry
// kept wherever the screen has room for it. (A screen too small for it is
// WindowScale's case in book_list_test.cpp: the offscreen platform moves no
// cursor onto a third screen of another scale.)
#include <QCursor>
#include <QScreen>
#include <QtTest>

#include "fakes.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"

namespace {

}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void OpensOnTheCursorsScreen_data();
  void OpensOnTheCursorsScreen();
};

void ScreensTest::OpensOnTheCursorsScreen_data() {
  QTest::addColumn<QString>("screen");
  QTest::newRow("800x600 at 120 dpi") << "small-120dpi";
  QTest::newRow("1280x1024 at 96 dpi") << "large-96dpi";
}

void ScreensTest::OpensOnTheCursorsScreen() {
  QFETCH(QString, screen);
  QScreen* target = nullptr;
  for (QScreen* s : QGuiApplication::screens()) {
    if (s->name() == screen) target = s;
  }
  if (target == nullptr) QSKIP("the offscreen platform was not given screens.json");
  QCursor::setPos(target, target->geometry().center());
  QCOMPARE(QGuiApplication::screenAt(QCursor::pos()), target);
  frontend_test::FakeDialogs dialogs;
  frontend_test::RecordingLauncher launcher;
  frontend::TfmMain m(&dialogs, &launcher);
  m.show();
  QVERIFY(QTest::qWaitForWindowExposed(&m));
  QCOMPARE(m.screen(), target);
  const QRect area = target->availableGeometry();
  QVERIFY2(area.contains(m.frameGeometry()),
           qPrintable(QStringLiteral("%1 in %2").arg(QDebug::toString(m.frameGeometry()), QDebug::toString(area))));
  for (QWidget* button : {static_cast<QWidget*>(m.BitBtn1), static_cast<QWidget*>(m.BitBtn2)}) {
    const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
    QVERIFY2(area.contains(on_screen), qPrintable(button->objectName()));
  }
  // Centred, give or take the title bar that the window manager may add.
  QVERIFY((m.frameGeometry().center() - area.center()).manhattanLength() <= 40);
  // Qt scales the 120-dpi screen itself: the design's pixels stay.
  QCOMPARE(m.size(), QSize(441, 444));
  QCOMPARE(m.BitBtn2->geometry(), QRect(320, 376, 113, 33));
}

QTEST_MAIN(ScreensTest)
#include "screens_test.moc"
