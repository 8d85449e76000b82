// The window that shows one formatter run's console output live.
//
// The run's standard output goes to a log file in a private folder (mode
// 0700) that the launcher's watch of the run owns; the formatter never writes
// into a pipe, so closing this window, or the whole window program, cannot
// stop or harm it. A detached reader (this program started with kReaderSwitch,
// see run_reader.h) starts the formatter, waits for it and leaves its end in
// a status file beside the log. The window polls both files and renders the log as a console would: CR returns to the
// start of the line (progress values overwrite each other), LF ends a line.
//
// A big book writes megabytes of progress values, so a poll renders only the
// bytes that are new: a stateful UTF-8 decoder (a character may be split
// between two reads), the current line and its column carry over, and the
// view replaces its last block (the current line) and appends the lines that
// ended. The first byte that is not UTF-8 turns the whole log to code page
// 866: it is rendered once from the start, later bytes go on incrementally.
#pragma once

#include <QByteArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace frontend {

// The console's view of `output`, the reference that the window's incremental
// rendering keeps to: CR moves back to the line's start, later
// characters overwrite earlier ones, LF ends the line. Bytes that are not
// UTF-8 are read as code page 866, the console code page of Cyrillic texts.
[[nodiscard]] QString RenderConsoleOutput(const QByteArray& output);

// The line that tells how a run ended, from the reader's status file.
[[nodiscard]] QString DescribeRunEnd(const QByteArray& status);

// The title of the console of the entry at `number` (counted from 1) whose
// file name is `book`: books of the same name in one list differ by number.
[[nodiscard]] QString ConsoleTitle(int number, const QString& book);

// Closes every console window whose run has ended; returns how many.
int CloseFinishedConsoles();

// A console opens beside the main window (the visible window named
// "fmMain"), cascaded with the others in the first free slot, without
// covering the main window where the screen has room (window_place.h).
// Escape and Ctrl+W close it; its button closes every finished console.
class ConsoleWindow : public QWidget {
  Q_OBJECT

 public:
  // Shows the run whose files are in `folder`.
  ConsoleWindow(const QString& title, const QString& folder, QWidget* parent = nullptr);

  [[nodiscard]] int Slot() const { return slot_; }
  QPushButton* CloseFinishedButton;

  [[nodiscard]] QString LogPath() const;
  [[nodiscard]] QString StatusPath() const;
  [[nodiscard]] QString FolderPath() const { return folder_; }
  // What the window shows now.
  [[nodiscard]] QString Shown() const;
  [[nodiscard]] bool Ended() const { return ended_; }

  // Reads what is new in the log and the status file (the timer calls it).
  void Poll();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Takes the first free cascade slot beside the main window.
  void Place();

  // Renders output_ from `from` on (the bytes that are new).
  void Render(qsizetype from);
  // Reads the whole log as code page 866 from now on and shows it anew.
  void SwitchToCp866();
  // Replaces the view's current line (and the end line, if shown) by
  // `finished` lines, the current line and the end line once there is one.
  void ShowTail(const QStringList& finished);
  void ScrollToBottom();

  QString folder_;
  QPlainTextEdit* text_;
  QTimer timer_;
  QByteArray output_;  // the whole log so far: the switch to 866 renders it again
  QStringDecoder utf8_{QStringDecoder::Utf8};
  bool cp866_ = false;
  QString line_;  // the current line: after output_'s last LF
  qsizetype column_ = 0;
  QString end_line_;
  bool ended_ = false;
  bool end_shown_ = false;  // the view's last block is end_line_
  int slot_ = -1;           // the cascade slot, once placed
};

}  // namespace frontend
