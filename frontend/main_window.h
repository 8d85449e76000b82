// The main window fmMain: the list of books, the output folder, the options
// and the batch run that starts the formatter once per listed file.
//
// The options live in the controls. A batch run first makes sure the output
// folder exists and takes files, then builds each entry's command line from
// the controls as they stand (batch_command.h), splits it into the argument
// vector and hands the jobs to a BatchRun (batch_run.h), which starts them
// and keeps their states; the window only shows them: each entry's state
// (waiting, running with its percentage, done, failed, stopped, or missing
// for a remembered book that is gone) by icon and tooltip, "k из N" on the
// bar, and the batch's end once. While a batch runs the run button is off
// and StopButton, Escape or the list's menu stops it. Each entry handed on
// keeps the output path of its run, which the preview window
// (preview_window.h) opens from BitBtn6 or a double click on the entry.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QSettings>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "frontend/batch_command.h"
#include "frontend/batch_run.h"
#include "frontend/book_list.h"
#include "frontend/controls.h"
#include "frontend/launcher.h"

namespace frontend {

class Dialogs;
class Launcher;
class TfmAbout;
class TfmPreview;

// The application title: the caption and the message boxes' title.
inline constexpr char kApplicationTitle[] = "Pagidesk";

class TfmMain : public QWidget {
  Q_OBJECT

 public:
  TfmMain(Dialogs* dialogs, Launcher* launcher, QWidget* parent = nullptr);
  void SetAboutWindow(TfmAbout* about) { about_ = about; }
  // Where the folder, the options, the window's position and the list are
  // kept between starts. Restores them now (a book that is gone is listed as
  // missing); they are written at each batch and when the window closes.
  void SetSettingsStore(QSettings* store);
  void SaveSettings();
  // Appends the books among `paths` (command line, drops, a second launch)
  // to the list: cleaned, and only files that are there and not listed yet;
  // one message names the paths refused. The list is written at once.
  void AddFiles(const QStringList& paths);

  // The controls' state as a batch run reads it.
  [[nodiscard]] BatchSettings Settings() const;
  // The container of the entry at `row`: where its last run wrote it, or,
  // for an entry not run yet, where a run would write it now. The preview
  // takes the width and code page from that run too, or from the controls.
  [[nodiscard]] QString ContainerPath(int row) const;
  // The preview window, once opened.
  [[nodiscard]] TfmPreview* Preview() const;
  [[nodiscard]] EntryState StateOf(int row) const;
  // The batch the window shows (the last one started).
  [[nodiscard]] const BatchRun& Batch() const { return *batch_; }

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  DirectoryEdit* JvDirectoryEdit1;
  QGroupBox* GroupBox1;
  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QRadioButton* RadioButton3;
  QGroupBox* GroupBox2;
  QRadioButton* RadioButton5;
  QRadioButton* RadioButton6;
  SpinEdit* JvSpinEdit2;
  SpinEdit* JvSpinEdit1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  BookListBox* ListBox1;
  QPushButton* BitBtn3;
  QPushButton* BitBtn4;
  QProgressBar* ProgressBar1;
  QPushButton* BitBtn5;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;   // "/e auto": the formatter guesses the input's encoding
  QPushButton* BitBtn6;   // opens the selected entry's container in the preview
  QCheckBox* CheckBox3;   // "/t": typeset mode, hyphenation by the patterns
  QPushButton* StopButton;       // stops the running batch
  QCheckBox* PhoneNamesBox;      // outputs named Scrollet_textN_dat.sqz
  QLabel* PhoneNumberLabel;
  SpinEdit* PhoneNumberEdit;     // N of the first entry with phone names
  // The list's context menu.
  QAction* OpenFolderAction;
  QAction* PreviewAction;
  QAction* RemoveAction;
  QAction* StopAction;
  QAction* MoveUpAction;
  QAction* MoveDownAction;

 public slots:
  void BitBtn1Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void ListBox1DblClick(QListWidgetItem* item);
  void RadioButton4Click();
  void RadioButton6Click();
  void OpenOutputFolder();
  void StopBatch();
  // Proposes the first free phone number of the output folder.
  void ProposePhoneNumber();
  // The files a second launch handed over: added, and the window raised.
  void TakeFilesFromLaunch(const QStringList& paths);
  // Moves the selected entries one place up (-1) or down (+1).
  void MoveEntries(int step);

 signals:
  void Closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The constructor's steps.
  void CreateControls();
  void FitCaptions();
  // The controls in keyboard order, as the window lays them out.
  [[nodiscard]] QList<QWidget*> TabChain() const;
  void SetTabOrder();
  void Connect();
  void CreateListMenu();
  void CreateShortcuts();
  void FitToScreen();
  void AddEntry(const QString& path);
  // Adds the books of `sorting` and tells what was refused.
  void AddSorted(const BookSorting& sorting);
  [[nodiscard]] QStringList Books() const;
  // Writes the list now, merged with what another launch wrote meanwhile.
  void SaveBooks();
  [[nodiscard]] int SelectedRow() const;

  void ShowMessage(const QString& text);
  void ResetBar();
  void ShowEntry(QListWidgetItem* item);
  void ShowEntry(quint64 id);
  void ShowCount(int finished, int total);
  void ShowBatchEnd();
  void SetRunning(bool running);
  void PreviewEntry(int row);

  Dialogs* dialogs_;
  Launcher* launcher_;
  TfmAbout* about_ = nullptr;
  QPointer<TfmPreview> preview_;
  QSettings* store_ = nullptr;
  BatchRun* batch_;
  QString batch_folder_;
  bool batch_phone_names_ = false;
  quint64 next_entry_id_ = 0;
  QStringList books_base_;  // the list as last read from or written to store_
  double scale_ = 1.0;      // of the design's pixels (FitToScreen)
};

// The files that Pagidesk's command line names (`arguments` as
// QCoreApplication::arguments() gives them, the program first), in their
// order, each made absolute against `current_folder` as the list shows paths.
[[nodiscard]] QStringList FilesFromArguments(const QStringList& arguments,
                                             const QString& current_folder);

// The message for an entry that cannot be handed to the formatter.
[[nodiscard]] QString StartErrorMessage(const QString& entry);

}  // namespace frontend
