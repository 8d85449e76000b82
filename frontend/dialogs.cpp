#include "frontend/dialogs.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace frontend {

QtDialogs::~QtDialogs() { delete open_dialog_.data(); }

QStringList QtDialogs::PickFiles(QWidget* parent) {
  if (!open_dialog_) {
    open_dialog_ = new QFileDialog(parent);
    open_dialog_->setObjectName(QStringLiteral("OpenDialog1"));
    open_dialog_->setFileMode(QFileDialog::ExistingFiles);
    open_dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    open_dialog_->setNameFilters({QStringLiteral("TXT (*.txt)"), QStringLiteral("all (*)")});
    open_dialog_->selectNameFilter(QStringLiteral("TXT (*.txt)"));
  }
  if (open_dialog_->exec() != QDialog::Accepted) return {};
  const QStringList picked = open_dialog_->selectedFiles();
  if (!picked.isEmpty()) open_dialog_->selectFile(picked.front());
  return picked;
}

QString QtDialogs::PickFolder(QWidget* parent, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, QString(), start);
}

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
  if (box.clickedButton() == open) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool QtDialogs::Ask(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace frontend
