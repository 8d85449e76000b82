/*
 * Puts the program's questions and messages on the screen through Qt, behind an interface whose
 * base class already supplies the folder fallbacks. The boxes run modally, so each call returns
 * only after the user has answered. OpenFolderOrTell links the parts: it tries the desktop first
 * and shows the path if that fails, using virtual calls so that a substitute Dialogs can answer
 * both steps.
 */
#include "frontend/dialogs.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace frontend {

// PickFiles preselects the first entry, so the order matters and the list must not be empty.
QStringList OpenDialogFilters() {
  return {QStringLiteral("TXT (*.txt)"), QStringLiteral("Книги FB2 и EPUB (*.fb2 *.fb2.zip *.epub)"),
          QStringLiteral("all (*)")};
}

bool Dialogs::OpenFolder(const QString& folder) {
  // fromLocalFile escapes characters such as "#" and "?", which would otherwise be read as parts
  // of a url.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The folder can go unused here because FolderPathMessage has already put it into the text.
void Dialogs::ShowFolderPath(const QString& title, const QString& text, const QString&) {
  ShowMessage(title, text);
}

QString FolderPathMessage(const QString& folder) {
  return QStringLiteral("Не удалось открыть папку: на этом компьютере нет программы, "
                        "которая открывает папки.\n\nПапка с результатами:\n%1")
      .arg(folder);
}

void OpenFolderOrTell(Dialogs& dialogs, const QString& title, const QString& folder) {
  if (!dialogs.OpenFolder(folder)) dialogs.ShowFolderPath(title, FolderPathMessage(folder), folder);
}

// The parent given to the first PickFiles may have deleted the dialog already; the QPointer is
// then null and the delete does nothing.
QtDialogs::~QtDialogs() { delete open_dialog_.data(); }

QStringList QtDialogs::PickFiles(QWidget* parent) {
  // Built at the first pick and again only if it was destroyed with its parent; a different parent
  // in a later call has no effect while it lives.
  if (!open_dialog_) {
    open_dialog_ = new QFileDialog(parent);
    open_dialog_->setObjectName(QStringLiteral("OpenDialog1"));
    open_dialog_->setFileMode(QFileDialog::ExistingFiles);
    open_dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = OpenDialogFilters();
    open_dialog_->setNameFilters(filters);
    open_dialog_->selectNameFilter(filters.front());
  }
  if (open_dialog_->exec() != QDialog::Accepted) return {};
  const QStringList picked = open_dialog_->selectedFiles();
  if (!picked.isEmpty()) open_dialog_->selectFile(picked.front());
  return picked;
}

QString QtDialogs::PickFolder(QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, QString(), start);
}

// Works on a copy of the text. Each CR becomes a line feed, so a CR LF pair would give two line
// breaks.
void QtDialogs::ShowMessage(const QString& title, const QString& text) {
  // No parent: the box is centred on the screen, not on the window.
  QMessageBox box(QMessageBox::NoIcon, title, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void QtDialogs::ShowBatchFailures(const QString& title, const QString& text,
                                  const QString& folder) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("BatchFailures"));
  QPushButton* open = box.addButton(QStringLiteral("Открыть папку"), QMessageBox::ActionRole);
  box.setDefaultButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // The button belongs to the box, so the comparison must come while the box still exists. OK or
  // Escape leaves the folder unopened.
  if (box.clickedButton() == open) OpenFolderOrTell(*this, title, folder);
}

void QtDialogs::ShowFolderPath(const QString& title, const QString& text, const QString& folder) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok);
  box.setObjectName(QStringLiteral("FolderPath"));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPushButton* copy = box.addButton(QStringLiteral("Копировать путь"), QMessageBox::ActionRole);
  copy->setObjectName(QStringLiteral("CopyPath"));
  box.setDefaultButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // Copies the bare folder, not the message around it, so that it can be pasted as a path.
  if (box.clickedButton() == copy) QGuiApplication::clipboard()->setText(folder);
}

bool QtDialogs::Ask(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
  // No is the default and also the Escape button, so only a deliberate Yes returns true.
  box.setDefaultButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace frontend
