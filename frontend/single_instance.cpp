#include "frontend/single_instance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

namespace frontend {
namespace {

constexpr char kMagic[] = "Pagidesk files 1\n";
constexpr char kAnswer[] = "ok\n";
// A list longer than this is no list of books (4096-byte paths by the
// thousand): the connection is dropped.
constexpr qsizetype kMaxMessage = 16 * 1024 * 1024;
// How long a launch waits for the lock, the server's accepting and its
// answer. A window busy for longer is taken for hung: the launch then opens
// a window of its own rather than lose its files.
constexpr int kLockWaitMs = 5000;
constexpr int kConnectWaitMs = 2000;
constexpr int kAnswerWaitMs = 10000;

// Splits a whole message into its paths; false while it is not whole yet,
// and for a message that is not ours.
bool ParseMessage(const QByteArray& bytes, QStringList& files, bool& broken) {
  const QByteArray magic(kMagic);
  broken = false;
  if (bytes.size() < magic.size()) {
    broken = !magic.startsWith(bytes);
    return false;
  }
  if (!bytes.startsWith(magic)) {
    broken = true;
    return false;
  }
  files.clear();
  qsizetype at = magic.size();
  while (at < bytes.size()) {
    const qsizetype end = bytes.indexOf('\0', at);
    if (end < 0) return false;
    if (end == at) return true;  // the empty record ends the list
    files << QString::fromUtf8(bytes.mid(at, end - at));
    at = end + 1;
  }
  return false;
}

}  // namespace

QString InstanceSocketPath(const QString& runtime_folder, const QString& display) {
  // A display name such as ":0" or "wayland-0" may hold characters that a
  // file name had better not: they become "_".
  QString name = display.isEmpty() ? QStringLiteral("nodisplay") : display;
  for (QChar& c : name) {
    if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('.')) c = QLatin1Char('_');
  }
  return QDir(runtime_folder).filePath(QStringLiteral("Pagidesk-%1.socket").arg(name));
}

QString SessionSocketPath() {
  QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
  return InstanceSocketPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), display);
}

InstanceServer::InstanceServer(QString socket_path, QObject* parent)
    : QObject(parent), socket_path_(std::move(socket_path)) {}

InstanceServer::~InstanceServer() { Close(); }

bool InstanceServer::IsServing() const { return server_ != nullptr && server_->isListening(); }

void InstanceServer::Close() {
  if (server_ != nullptr) server_->close();  // removes the socket
  server_.reset();
}

InstanceServer::Claim InstanceServer::ClaimOrHandOff(const QStringList& files) {
  QLockFile lock(socket_path_ + QStringLiteral(".lock"));
  // A lock left by a launch that died is taken over (QLockFile checks its
  // process); one held past the wait belongs to a launch that hangs.
  if (!lock.tryLock(kLockWaitMs)) return Claim::kAlone;
  if (HandOff(files)) return Claim::kHandedOff;
  // No window answers: the socket, if any, is stale.
  QLocalServer::removeServer(socket_path_);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(socket_path_)) {
    server_.reset();
    return Claim::kAlone;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, &InstanceServer::TakeConnection);
  return Claim::kServing;
}

bool InstanceServer::HandOff(const QStringList& files) {
  QLocalSocket socket;
  socket.connectToServer(socket_path_);
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  QByteArray message(kMagic);
  for (const QString& file : files) {
    if (file.isEmpty()) continue;
    message += file.toUtf8();
    message += '\0';
  }
  message += '\0';
  socket.write(message);
  if (!socket.waitForBytesWritten(kAnswerWaitMs)) return false;
  QByteArray answer;
  while (answer.size() < qsizetype(sizeof kAnswer) - 1) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kAnswerWaitMs)) return false;
    answer += socket.readAll();
  }
  return answer.startsWith(kAnswer);
}

void InstanceServer::TakeConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto buffer = std::make_shared<QByteArray>();
    const QPointer<InstanceServer> self(this);
    const auto read = [self, socket, buffer] {
      *buffer += socket->readAll();
      QStringList files;
      bool broken = false;
      if (!ParseMessage(*buffer, files, broken)) {
        if (broken || buffer->size() > kMaxMessage) socket->abort();
        return;
      }
      socket->write(kAnswer);
      socket->flush();
      socket->disconnectFromServer();
      buffer->clear();
      // After the answer: adding may show a message box and wait for the user.
      if (self) {
        QMetaObject::invokeMethod(
            self, [self, files] { if (self) emit self->FilesArrived(files); }, Qt::QueuedConnection);
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    if (socket->bytesAvailable() > 0) read();
  }
}

}  // namespace frontend
