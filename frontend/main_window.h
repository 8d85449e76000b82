// The main window fmMain: the list of books, the output folder, the options
// and the batch run that starts the formatter once per listed file.
//
// All state lives in the controls. A batch run builds each entry's command
// line from the controls as they stand (batch_command.h), splits it into the
// argument vector and hands it to the launcher; it does not wait. Each entry
// handed on keeps the output path of its run, which the preview window
// (preview_window.h) opens from BitBtn6 or a double click on the entry.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "frontend/batch_command.h"
#include "frontend/controls.h"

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

  // The controls' state as a batch run reads it.
  [[nodiscard]] BatchSettings Settings() const;
  // The container of the entry at `row`: where its last run wrote it, or,
  // for an entry not run yet, where a run would write it now. The preview
  // takes the width and code page from that run too, or from the controls.
  [[nodiscard]] QString ContainerPath(int row) const;
  // The preview window, once opened.
  [[nodiscard]] TfmPreview* Preview() const;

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
  QListWidget* ListBox1;
  QPushButton* BitBtn3;
  QPushButton* BitBtn4;
  QProgressBar* ProgressBar1;
  QPushButton* BitBtn5;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;   // "/e auto": the formatter guesses the input's encoding
  QPushButton* BitBtn6;   // opens the selected entry's container in the preview
  QCheckBox* CheckBox3;   // "/t": typeset mode, hyphenation by the patterns

 public slots:
  void BitBtn1Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void ListBox1DblClick(QListWidgetItem* item);
  void RadioButton4Click();
  void RadioButton6Click();

 signals:
  void Closed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowMessage(const QString& text);
  void PreviewEntry(int row);

  Dialogs* dialogs_;
  Launcher* launcher_;
  TfmAbout* about_ = nullptr;
  QPointer<TfmPreview> preview_;
};

// The message for an entry that cannot be handed to the formatter.
[[nodiscard]] QString StartErrorMessage(const QString& entry);

}  // namespace frontend
