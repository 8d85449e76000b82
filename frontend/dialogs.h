// The window program's dialogs and message boxes behind one interface, so
// that tests can answer them.
#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace frontend {

// The open dialog's filters, in order: the design's "TXT" (preselected) and
// "all", with the books that Paginor reads by content between them.
[[nodiscard]] QStringList OpenDialogFilters();

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The files picked in the open dialog, in its order; empty when cancelled.
  virtual QStringList PickFiles(QWidget* parent) = 0;
  // The folder picked, starting from `start`; empty when cancelled.
  virtual QString PickFolder(QWidget* parent, const QString& start) = 0;
  // A plain box: no icon, one OK button, centred on the screen. A lone CR in
  // `text` breaks the line, as the two-line start-error message has it.
  virtual void ShowMessage(const QString& title, const QString& text) = 0;
  // The end-of-batch report of failed runs: a warning box with OK and a
  // button that opens `folder` in the desktop's file manager.
  virtual void ShowBatchFailures(const QString& title, const QString& text,
                                 const QString& folder) = 0;
  // A yes/no question; true for yes.
  virtual bool Ask(const QString& title, const QString& text) = 0;
  // Opens `folder` in the desktop's file manager; false when no launcher
  // took it. The default asks the desktop services.
  virtual bool OpenFolder(const QString& folder);
  // Tells where `folder` is, for a user whose desktop could not open it: a
  // box with the path and a button that copies it. The default is a plain
  // ShowMessage.
  virtual void ShowFolderPath(const QString& title, const QString& text, const QString& folder);
};

// Opens `folder`, or where no launcher opens it, tells its path.
void OpenFolderOrTell(Dialogs& dialogs, const QString& title, const QString& folder);

// What ShowFolderPath says about `folder`.
[[nodiscard]] QString FolderPathMessage(const QString& folder);

class QtDialogs final : public Dialogs {
 public:
  QtDialogs() = default;
  ~QtDialogs() override;
  QtDialogs(const QtDialogs&) = delete;
  QtDialogs& operator=(const QtDialogs&) = delete;

  QStringList PickFiles(QWidget* parent) override;
  QString PickFolder(QWidget* parent, const QString& start) override;
  void ShowMessage(const QString& title, const QString& text) override;
  void ShowBatchFailures(const QString& title, const QString& text, const QString& folder) override;
  bool Ask(const QString& title, const QString& text) override;
  void ShowFolderPath(const QString& title, const QString& text, const QString& folder) override;

 private:
  // OpenDialog1: kept between picks, so that it proposes the first file of
  // the last pick the next time it opens.
  QPointer<QFileDialog> open_dialog_;
};

}  // namespace frontend
