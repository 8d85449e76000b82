#include "frontend/dialogs.h"

#include <QMessageBox>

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

}  // namespace frontend
