// The controls that Qt lacks in the form the windows need: the folder edit
// (a line edit with a folder button that also takes dropped files), the
// numeric spin box that hands on its text as typed, and the sizing of
// captions in DejaVu Sans at the windows' pixel heights.
#pragma once

#include <QAbstractSpinBox>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QMimeData;

namespace frontend {

class Dialogs;

// DejaVu Sans at `pixel_height`, the face that stands in for the windows'
// fonts (it has Cyrillic and ships with the system).
[[nodiscard]] QFont DesignFont(int pixel_height);

// Gives `widget` DejaVu Sans at `pixel_height`, narrowed just enough (by the
// font's horizontal stretch) for its caption to fit its current width. A
// label (which sizes itself to its text) also grows to the text's height.
void FitCaption(QWidget* widget, int pixel_height);

// What a path dropped on the folder edit gives: a folder as it is, a file as
// the folder that holds it with a trailing "/".
[[nodiscard]] QString FolderForDroppedPath(const QString& local_path);

// Escape and Ctrl+W close `window`, whatever control in it has the focus.
void AddCloseShortcuts(QWidget* window);

// How the list shows a book's `path` in `width` pixels: the file name
// first, then its folder elided in the middle; a name too long for the row
// is itself elided in the middle.
[[nodiscard]] QString BookShownText(const QString& path, const QFontMetrics& metrics, int width);

// A book's tooltip: its full path, then what its entry's state says.
[[nodiscard]] QString BookToolTip(const QString& path, const QString& state_tip);

// The local files among the urls of a drop, in their order.
[[nodiscard]] QStringList DroppedFiles(const QMimeData* mime);

// The list of books. An entry's text is the book's full path; it is shown
// by BookShownText and tooltipped by BookToolTip, and typing finds it by
// its file name. Entries are moved by drag and drop within the list; files
// dropped from elsewhere are handed on by FilesDropped, not added here.
class BookListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit BookListBox(QWidget* parent);
  void keyboardSearch(const QString& search) override;

 signals:
  void FilesDropped(const QStringList& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QString typed_;  // the keys typed within the keyboard interval
  QElapsedTimer since_typed_;
};

class DirectoryEdit : public QWidget {
  Q_OBJECT

 public:
  DirectoryEdit(Dialogs* dialogs, QWidget* parent);
  [[nodiscard]] QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  [[nodiscard]] QLineEdit* edit() const { return edit_; }
  [[nodiscard]] QToolButton* button() const { return button_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PickFolder();

  Dialogs* dialogs_;
  QLineEdit* edit_;
  QToolButton* button_;
};

// Whole numbers shown in plain decimal. Arrows, Up, Down and the wheel step
// by 1 within [minimum, maximum]; typing accepts digits and sign characters
// only, and a typed number is not checked against the bounds.
class SpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  SpinEdit(int value, int minimum, int maximum, QWidget* parent);
  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  using QAbstractSpinBox::lineEdit;  // tests and the window type into it

 protected:
  StepEnabled stepEnabled() const override;

 private:
  int minimum_;
  int maximum_;
};

}  // namespace frontend
