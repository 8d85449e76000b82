// One window per user session: the first launch of Pagidesk serves a local
// socket, and a later launch hands its files to it and ends.
//
// The socket lives in the user's runtime folder (XDG_RUNTIME_DIR, mode 0700,
// else Qt's private fallback), named after the display, so that each
// graphical session of the user has its own window. Deciding who serves is
// done under a lock file beside the socket: a launch that takes the lock
// either reaches the server, or (no server, or a stale socket left by a
// crash) removes the socket and serves itself, and no two launches can both
// decide to serve.
//
// The message is the magic line, then each path as UTF-8 ending in a NUL,
// then one more NUL. The server answers "ok\n" as soon as it has the whole
// list, before it adds the books (adding may show a message box), so the
// second launch ends only once the list is safe in the first.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace frontend {

// The socket's path for `display` (the DISPLAY or WAYLAND_DISPLAY value) in
// `runtime_folder`.
[[nodiscard]] QString InstanceSocketPath(const QString& runtime_folder, const QString& display);

// The socket's path for this process's session.
[[nodiscard]] QString SessionSocketPath();

class InstanceServer : public QObject {
  Q_OBJECT

 public:
  explicit InstanceServer(QString socket_path, QObject* parent = nullptr);
  ~InstanceServer() override;
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  enum class Claim {
    kServing,    // this launch is the window: it serves the socket now
    kHandedOff,  // a running window took `files`: this launch is done
    kAlone,      // neither could be done: this launch runs as a window of its own
  };
  // Hands `files` (absolute paths) to a running window, or starts serving.
  Claim ClaimOrHandOff(const QStringList& files);
  // Stops serving: the next launch opens a window of its own.
  void Close();
  [[nodiscard]] bool IsServing() const;
  [[nodiscard]] QString SocketPath() const { return socket_path_; }

 signals:
  // A later launch handed these files over (possibly none: it only wants
  // the window raised).
  void FilesArrived(const QStringList& files);

 private:
  bool HandOff(const QStringList& files);
  void TakeConnection();

  QString socket_path_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace frontend
