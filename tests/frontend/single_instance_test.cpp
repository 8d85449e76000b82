// One window per session: later launches of the real Pagidesk hand their
// files to the window that serves the session's socket and end; the list
// they add is written at once, so none is lost. Also the socket's name, a
// stale socket, a message that is not ours, and two launches at once.
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "fakes.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/main_window.h"
#include "frontend/single_instance.h"

namespace {

QStringList Entries(const QListWidget& list) {
  QStringList entries;
  for (int i = 0; i < list.count(); ++i) entries << list.item(i)->text();
  return entries;
}

constexpr int kProcessWaitMs = 20000;

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void SocketPathPerSession_data();
  void SocketPathPerSession();
  void LaterLaunchesHandTheirFilesOver();
  void StaleSocketIsTakenOver();
  void ClosedWindowLetsTheNextServe();
  void ForeignMessageIsDropped();
  void TwoLaunchesAtOnceMakeOneWindow();

 private:
  // Pagidesk with `args`, in this session's runtime folder and home.
  std::unique_ptr<QProcess> Launch(const QStringList& args);
  QString Book(const QString& name) const;
  QString SocketPath() const { return frontend::InstanceSocketPath(runtime_->path(), QString()); }
  QString SettingsFile() const {
    return QDir(home_->path()).filePath(QStringLiteral(".config/Pagidesk/Pagidesk.ini"));
  }

  std::unique_ptr<QTemporaryDir> runtime_;
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<QTemporaryDir> books_;
};

void SingleInstanceTest::init() {
  runtime_ = std::make_unique<QTemporaryDir>();  // mode 0700, as a runtime folder is
  home_ = std::make_unique<QTemporaryDir>();
  books_ = std::make_unique<QTemporaryDir>();
}

std::unique_ptr<QProcess> SingleInstanceTest::Launch(const QStringList& args) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_->path());
  env.insert(QStringLiteral("HOME"), home_->path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->path() + QStringLiteral("/.config"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process->setProcessEnvironment(env);
  process->setWorkingDirectory(books_->path());
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->start(QStringLiteral(PAGI_BIN_DIR "/Pagidesk"), args);
  return process;
}

QString SingleInstanceTest::Book(const QString& name) const {
  const QString path = QDir(books_->path()).filePath(name);
  QFile f(path);
  if (!f.exists() && f.open(QIODevice::WriteOnly)) f.write("text\r\n");
  return path;
}

void SingleInstanceTest::SocketPathPerSession_data() {
  QTest::addColumn<QString>("display");
  QTest::addColumn<QString>("name");
  QTest::newRow("X") << ":0" << "Pagidesk-_0.socket";
  QTest::newRow("forwarded X") << "localhost:10.0" << "Pagidesk-localhost_10.0.socket";
  QTest::newRow("Wayland") << "wayland-0" << "Pagidesk-wayland-0.socket";
  QTest::newRow("no display") << "" << "Pagidesk-nodisplay.socket";
  QTest::newRow("a slash cannot leave the folder") << "../x" << "Pagidesk-.._x.socket";
}

void SingleInstanceTest::SocketPathPerSession() {
  QFETCH(QString, display);
  QFETCH(QString, name);
  QCOMPARE(frontend::InstanceSocketPath(QStringLiteral("/run/user/1000"), display),
           QStringLiteral("/run/user/1000/") + name);
}

void SingleInstanceTest::LaterLaunchesHandTheirFilesOver() {
  // This test is the first launch: its window serves the session.
  frontend_test::FakeDialogs dialogs;
  frontend_test::RecordingLauncher launcher;
  QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
  QSettings store(SettingsFile(), QSettings::IniFormat);
  frontend::TfmMain window(&dialogs, &launcher);
  window.SetSettingsStore(&store);
  frontend::InstanceServer instance(SocketPath());
  QCOMPARE(instance.ClaimOrHandOff({}), frontend::InstanceServer::Claim::kServing);
  connect(&instance, &frontend::InstanceServer::FilesArrived, &window,
          &frontend::TfmMain::TakeFilesFromLaunch);
  const QString a = Book(QStringLiteral("a.txt"));
  const QString b = Book(QStringLiteral("Война и мир.fb2"));

  // Relative and uncleaned names are the second launch's to resolve.
  std::unique_ptr<QProcess> second =
      Launch({QStringLiteral("a.txt"),
              QStringLiteral("../%1/Война и мир.fb2").arg(QFileInfo(books_->path()).fileName())});
  QSignalSpy second_ended(second.get(), &QProcess::finished);
  QTRY_COMPARE_WITH_TIMEOUT(second_ended.size(), 1, kProcessWaitMs);
  QCOMPARE(second->exitStatus(), QProcess::NormalExit);
  QCOMPARE(second->exitCode(), 0);
  QTRY_COMPARE(Entries(*window.ListBox1), (QStringList{a, b}));
  QVERIFY(window.isVisible());
  // Written at once: a crash of the window now loses nothing.
  QCOMPARE(QSettings(SettingsFile(), QSettings::IniFormat).value("books").toStringList(),
           (QStringList{a, b}));

  // A third launch with a book listed already and one that is not there:
  // the window says so, the launch ends all the same.
  std::unique_ptr<QProcess> third = Launch({a, QStringLiteral("gone.txt")});
  QSignalSpy third_ended(third.get(), &QProcess::finished);
  QTRY_COMPARE_WITH_TIMEOUT(third_ended.size(), 1, kProcessWaitMs);
  QCOMPARE(third->exitCode(), 0);
  QTRY_COMPARE(dialogs.messages.size(), 1);
  QVERIFY(dialogs.Texts()[0].contains(QStringLiteral("уже в списке: ") + a));
  QVERIFY(dialogs.Texts()[0].contains(QStringLiteral("нет такого файла: ") +
                                       QDir(books_->path()).filePath(QStringLiteral("gone.txt"))));
  QCOMPARE(window.ListBox1->count(), 2);
  // Neither later launch kept a window: no second settings writer, no
  // socket of its own.
  QCOMPARE(QDir(runtime_->path()).entryList({QStringLiteral("*.socket")}, QDir::System),
           QStringList{QFileInfo(SocketPath()).fileName()});
}

void SingleInstanceTest::StaleSocketIsTakenOver() {
  // Whatever a crashed window left at the path, the next launch serves.
  QFile stale(SocketPath());
  QVERIFY(stale.open(QIODevice::WriteOnly));
  stale.close();
  frontend::InstanceServer instance(SocketPath());
  QCOMPARE(instance.ClaimOrHandOff({}), frontend::InstanceServer::Claim::kServing);
  QVERIFY(instance.IsServing());
}

void SingleInstanceTest::ClosedWindowLetsTheNextServe() {
  frontend::InstanceServer first(SocketPath());
  QCOMPARE(first.ClaimOrHandOff({}), frontend::InstanceServer::Claim::kServing);
  first.Close();
  QVERIFY(!QFileInfo::exists(SocketPath()));
  frontend::InstanceServer next(SocketPath());
  QCOMPARE(next.ClaimOrHandOff({}), frontend::InstanceServer::Claim::kServing);
}

void SingleInstanceTest::ForeignMessageIsDropped() {
  frontend::InstanceServer instance(SocketPath());
  QCOMPARE(instance.ClaimOrHandOff({}), frontend::InstanceServer::Claim::kServing);
  QSignalSpy arrived(&instance, &frontend::InstanceServer::FilesArrived);
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  QVERIFY(socket.waitForConnected(5000));
  socket.write("GET / HTTP/1.0\r\n\r\n");
  QSignalSpy gone(&socket, &QLocalSocket::disconnected);
  QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, 5000);
  QVERIFY(socket.readAll().isEmpty());
  QCOMPARE(arrived.size(), 0);
  QVERIFY(instance.IsServing());  // and it still serves
}

void SingleInstanceTest::TwoLaunchesAtOnceMakeOneWindow() {
  // Started together with no window open: the lock lets one serve, the
  // other hands its file over and ends. The one window writes both books.
  const QString a = Book(QStringLiteral("a.txt"));
  const QString b = Book(QStringLiteral("b.txt"));
  std::unique_ptr<QProcess> one = Launch({a});
  std::unique_ptr<QProcess> two = Launch({b});
  QSignalSpy one_ended(one.get(), &QProcess::finished);
  QSignalSpy two_ended(two.get(), &QProcess::finished);
  QTRY_COMPARE_WITH_TIMEOUT(one_ended.size() + two_ended.size(), 1, kProcessWaitMs);
  QProcess& ended = one_ended.size() == 1 ? *one : *two;
  QProcess& window = one_ended.size() == 1 ? *two : *one;
  QCOMPARE(ended.exitCode(), 0);
  const auto stored = [&] {
    QStringList books = QSettings(SettingsFile(), QSettings::IniFormat).value("books").toStringList();
    books.sort();
    return books;
  };
  QTRY_COMPARE_WITH_TIMEOUT(stored(), (QStringList{a, b}), kProcessWaitMs);
  QCOMPARE(window.state(), QProcess::Running);
  window.kill();
  QVERIFY(window.waitForFinished(kProcessWaitMs));
}

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
