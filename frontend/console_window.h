// The window that shows one formatter run's console output live.
//
// The run's standard output goes to a log file in a private folder (mode
// 0700); the formatter never writes into a pipe, so closing this window, or
// the whole window program, cannot stop or harm it. A detached reader (this
// program started with kReaderSwitch, see run_reader.h) starts the formatter,
// waits for it and leaves its end in a status file beside the log. The window
// polls both files and renders the log as a console would: CR returns to the
// start of the line (progress values overwrite each other), LF ends a line.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

namespace frontend {

// The console's view of `output`: CR moves back to the line's start, later
// characters overwrite earlier ones, LF ends the line. Bytes that are not
// UTF-8 are read as code page 866, the console code page of Cyrillic texts.
[[nodiscard]] QString RenderConsoleOutput(const QByteArray& output);

// The line that tells how a run ended, from the reader's status file.
[[nodiscard]] QString DescribeRunEnd(const QByteArray& status);

class ConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ConsoleWindow(const QString& title, QWidget* parent = nullptr);

  // False when the private folder could not be made.
  [[nodiscard]] bool ok() const { return folder_.isValid(); }
  [[nodiscard]] QString LogPath() const;
  [[nodiscard]] QString StatusPath() const;
  [[nodiscard]] QString FolderPath() const { return folder_.path(); }
  // What the window shows now.
  [[nodiscard]] QString Shown() const;
  [[nodiscard]] bool Ended() const { return ended_; }

  // Reads what is new in the log and the status file (the timer calls it).
  void Poll();

 private:
  QTemporaryDir folder_;
  QPlainTextEdit* text_;
  QTimer timer_;
  QByteArray output_;
  QString end_line_;
  bool ended_ = false;
};

}  // namespace frontend
