#include "frontend/controls.h"

#include "frontend/dialogs.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QShortcut>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace frontend {
namespace {

// Narrower than this the captions stop being pleasant to read.
constexpr int kMinStretch = 60;

QString DroppedFolder(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls() || mime->urls().isEmpty()) return {};
  const QUrl url = mime->urls().front();
  if (!url.isLocalFile()) return {};
  return FolderForDroppedPath(url.toLocalFile());
}

}  // namespace

QFont DesignFont(int pixel_height) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_height);
  return font;
}

void FitCaption(QWidget* widget, int pixel_height) {
  QFont font = DesignFont(pixel_height);
  widget->setFont(font);
  for (int stretch = 100; widget->sizeHint().width() > widget->width() && stretch > kMinStretch;) {
    stretch -= 2;
    font.setStretch(stretch);
    widget->setFont(font);
  }
  if (qobject_cast<QLabel*>(widget) == nullptr) return;
  const int height = widget->sizeHint().height();
  if (height > widget->height()) widget->resize(widget->width(), height);
}

void AddCloseShortcuts(QWidget* window) {
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
  }
}

QString FolderForDroppedPath(const QString& local_path) {
  const QFileInfo info(local_path);
  if (info.isDir()) return QDir::cleanPath(local_path);
  QString folder = info.absolutePath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

DirectoryEdit::DirectoryEdit(Dialogs* dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)) {
  setAcceptDrops(true);
  edit_->setAcceptDrops(false);  // drops go to the whole control
  button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  button_->setAutoRaise(false);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setToolTip(QStringLiteral("Выбрать папку"));
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &DirectoryEdit::PickFolder);
}

void DirectoryEdit::resizeEvent(QResizeEvent*) {
  const int h = height();
  button_->setGeometry(width() - h, 0, h, h);
  edit_->setGeometry(0, 0, width() - h, h);
}

void DirectoryEdit::PickFolder() {
  const QString picked = dialogs_->PickFolder(window(), edit_->text());
  if (!picked.isEmpty()) edit_->setText(picked);
}

void DirectoryEdit::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFolder(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void DirectoryEdit::dropEvent(QDropEvent* event) {
  const QString folder = DroppedFolder(event->mimeData());
  if (folder.isEmpty()) return;
  edit_->setText(folder);
  event->acceptProposedAction();
}

SpinEdit::SpinEdit(int value, int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
  lineEdit()->setText(QString::number(value));
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
}

void SpinEdit::stepBy(int steps) {
  bool ok = false;
  const long long typed = lineEdit()->text().toLongLong(&ok);
  const long long base = ok ? typed : 0;
  const long long next = std::clamp<long long>(base + steps, minimum_, maximum_);
  lineEdit()->setText(QString::number(next));
  selectAll();
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

QValidator::State SpinEdit::validate(QString& input, int&) const {
  for (const QChar c : input) {
    if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('+') && c != QLatin1Char('-')) return QValidator::Invalid;
  }
  return QValidator::Acceptable;
}

void SpinEdit::fixup(QString&) const {}

}  // namespace frontend
