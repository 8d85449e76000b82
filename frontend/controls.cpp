/*
 * Shortens, searches and accepts book paths, and supplies the windows' folder and number fields.
 * Drops from outside pass through one of two filters: DroppedFiles keeps the local files for the
 * book list, which only announces them by signal, and DroppedFolder turns the first url into a
 * folder for DirectoryEdit. List entries hold full paths, and the delegate shortens them only
 * while painting, so code that reads an entry gets the whole path.
 */
#include "frontend/controls.h"

#include "frontend/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QHelpEvent>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

namespace frontend {
namespace {

// Narrower than this the captions stop being pleasant to read.
constexpr int kMinStretch = 60;

// Only the first url counts: several files give the folder of the first, and a remote first url
// gives an empty result even if local ones follow. Callers take empty as a drop to leave alone.
QString DroppedFolder(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls() || mime->urls().isEmpty()) return {};
  const QUrl url = mime->urls().front();
  if (!url.isLocalFile()) return {};
  return FolderForDroppedPath(url.toLocalFile());
}

// Between a book's name and its folder.
constexpr char16_t kNameFolderGap[] = u"  \u2014  ";
// A folder elided to fewer characters than this tells nothing: left out.
constexpr int kMinFolderChars = 4;

// Paints an entry as BookShownText has it, in the room its row leaves
// beside the icon, and gives it BookToolTip.
class BookDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* view = opt.widget;
    QStyle* style = view != nullptr ? view->style() : QApplication::style();
    // Measured after initStyleOption, because the icon it fills in takes part of the row and
    // narrows the text's rectangle.
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).width();
    opt.text = BookShownText(opt.text, opt.fontMetrics, room);
    // The text already fits the room, so the style must not elide it a second time.
    opt.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // The entry's rectangle goes along so that the tip disappears once the mouse leaves that
    // entry.
    QToolTip::showText(event->globalPos(),
                       BookToolTip(index.data(Qt::DisplayRole).toString(),
                                   index.data(Qt::ToolTipRole).toString()),
                       view->viewport(), option.rect);
    return true;
  }
};

}  // namespace

// The name takes its width first and the folder gets the rest. With width 300, name 120 and gap
// 20, the folder has 160; at an average character of 8 the least is 32, so it is shown. A name of
// 260 leaves 20, so the name stands alone.
QString BookShownText(const QString& path, const QFontMetrics& metrics, int width) {
  const QFileInfo info(path);
  // A path that ends in "/" has no file name; the whole path then serves as the name.
  const QString name = info.fileName().isEmpty() ? path : info.fileName();
  const QString folder = info.path();
  const QString gap = QString::fromUtf16(kNameFolderGap);
  const int name_width = metrics.horizontalAdvance(name);
  const int folder_room = width - name_width - metrics.horizontalAdvance(gap);
  // QFileInfo gives "." as the path of a bare file name, which would tell the reader nothing.
  if (folder.isEmpty() || folder == QLatin1String(".") ||
      folder_room < kMinFolderChars * metrics.averageCharWidth()) {
    return metrics.elidedText(name, Qt::ElideMiddle, width);
  }
  return name + gap + metrics.elidedText(folder, Qt::ElideMiddle, folder_room);
}

QString BookToolTip(const QString& path, const QString& state_tip) {
  return state_tip.isEmpty() ? path : path + QLatin1Char('\n') + state_tip;
}

QStringList DroppedFiles(const QMimeData* mime) {
  QStringList files;
  if (mime == nullptr || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  return files;
}

BookListBox::BookListBox(QWidget* parent) : QListWidget(parent) {
  // setItemDelegate takes no ownership; the list as parent is what deletes the delegate.
  setItemDelegate(new BookDelegate(this));
  // Moves within the list; copies from elsewhere (the file manager).
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDragDropOverwriteMode(false);
  setDropIndicatorShown(true);
}

// Collects keys into typed_ and selects the first entry, wrapping at the end, whose file name
// starts with them in either case. Without a match the current row stays, and the typed keys still
// count towards the next one.
void BookListBox::keyboardSearch(const QString& search) {
  if (search.isEmpty()) return;
  // Keys typed in quick succession make one word, as in any item view.
  if (!since_typed_.isValid() || since_typed_.elapsed() > QApplication::keyboardInputInterval()) {
    typed_.clear();
  }
  // Restarted at each key, so the interval runs between two keys and not from the start of the
  // word.
  since_typed_.start();
  typed_ += search;
  const int rows = count();
  // With no current entry currentRow() is -1; raising it to 0 keeps the remainder below from going
  // negative.
  const int from = std::max(currentRow(), 0);
  // A first key looks from the next entry on, so that it steps through the
  // books that begin alike; a longer word may stay on the current one.
  for (int i = typed_.size() == 1 ? 1 : 0; i <= rows; ++i) {
    // With 5 rows and row 3 current, a first key tries 4, 0, 1, 2, 3, ending on the current row
    // itself. The max() prevents a division by zero in an empty list, where item(0) is then null.
    const int row = (from + i) % std::max(rows, 1);
    const QListWidgetItem* it = item(row);
    if (it != nullptr && QFileInfo(it->text()).fileName().startsWith(typed_, Qt::CaseInsensitive)) {
      setCurrentRow(row);
      return;
    }
  }
}

// Files from elsewhere are accepted here, because the base class judges a drag by the item model's
// own data types. Drags that start in this list, or hold no local file, go to the base class.
void BookListBox::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() != this && !DroppedFiles(event->mimeData()).isEmpty()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  QListWidget::dragEnterEvent(event);
}

// Must decide as dragEnterEvent does: the base class would judge each move anew by the model's
// types and could refuse the files.
void BookListBox::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() != this && !DroppedFiles(event->mimeData()).isEmpty()) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return;
  }
  QListWidget::dragMoveEvent(event);
}

void BookListBox::dropEvent(QDropEvent* event) {
  if (event->source() == this) {
    QListWidget::dropEvent(event);
    return;
  }
  const QStringList files = DroppedFiles(event->mimeData());
  if (files.isEmpty()) return;
  // Reporting a copy matters to the source: a file manager told of a move may remove its
  // originals.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  emit FilesDropped(files);
}

QFont DesignFont(int pixel_height) {
  QFont font(QStringLiteral("DejaVu Sans"));
  // Steers the choice of a substitute face where DejaVu Sans is not installed.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_height);
  return font;
}

// Set the widget's size before calling, since its current width is the limit.
void FitCaption(QWidget* widget, int pixel_height) {
  QFont font = DesignFont(pixel_height);
  widget->setFont(font);
  // sizeHint() follows the font, so each try is set on the widget before it is measured. The
  // stretch goes 100, 98, 96 and so on, at most 20 steps down to 60; a caption still too wide
  // there stays at 60.
  for (int stretch = 100; widget->sizeHint().width() > widget->width() && stretch > kMinStretch;) {
    stretch -= 2;
    font.setStretch(stretch);
    widget->setFont(font);
  }
  if (qobject_cast<QLabel*>(widget) == nullptr) return;
  const int height = widget->sizeHint().height();
  if (height > widget->height()) widget->resize(widget->width(), height);
}

// Call once per window: a second pair of the same keys makes them ambiguous, and Qt then no longer
// emits activated. The keys go through close(), so the window's closeEvent still has its say.
void AddCloseShortcuts(QWidget* window) {
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
  }
}

// "/a/b/" gives "/a/b", while "/a/b/c.txt" gives "/a/b/". A path that does not exist counts as a
// file.
QString FolderForDroppedPath(const QString& local_path) {
  const QFileInfo info(local_path);
  if (info.isDir()) return QDir::cleanPath(local_path);
  QString folder = info.absolutePath();
  // The folder of "/c.txt" is "/" already; the test keeps it from becoming "//".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

// The dialogs are borrowed, not owned, and must outlive this control, since PickFolder calls them
// on each click.
DirectoryEdit::DirectoryEdit(Dialogs* dialogs, QWidget* parent)
    : QWidget(parent),
      dialogs_(dialogs),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)) {
  setAcceptDrops(true);
  edit_->setAcceptDrops(false);  // drops go to the whole control
  button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  button_->setAutoRaise(false);
  // Reached by Tab only, so a click on the button does not take the focus from the line edit.
  button_->setFocusPolicy(Qt::TabFocus);
  button_->setToolTip(QStringLiteral("Выбрать папку"));
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &DirectoryEdit::PickFolder);
}

// There is no layout; the children are placed by hand. At 300 by 24 the button is a 24-pixel
// square at x 276 and the edit fills the 276 pixels before it.
void DirectoryEdit::resizeEvent(QResizeEvent*) {
  const int h = height();
  button_->setGeometry(width() - h, 0, h, h);
  edit_->setGeometry(0, 0, width() - h, h);
}

void DirectoryEdit::PickFolder() {
  const QString picked = dialogs_->PickFolder(window(), edit_->text());
  if (!picked.isEmpty()) edit_->setText(picked);
}

// Without acceptance here Qt would not deliver the drop to dropEvent.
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

// Steps from the text as it stands, with 0 for text that is no number, such as an empty field or
// "1-2". The bounds apply after the step: with 1 to 100, one step down from a typed 250 gives 249
// and so 100. Requires minimum <= maximum, as std::clamp does.
void SpinEdit::stepBy(int steps) {
  bool ok = false;
  const long long typed = lineEdit()->text().toLongLong(&ok);
  // The sum is made in long long, so a step up from 2147483647 does not overflow before it is
  // clamped.
  const long long base = ok ? typed : 0;
  const long long next = std::clamp<long long>(base + steps, minimum_, maximum_);
  lineEdit()->setText(QString::number(next));
  selectAll();
}

// Both directions stay enabled because typed text may lie outside the bounds; stepBy does the
// limiting.
QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
  return StepUpEnabled | StepDownEnabled;
}

// Judges characters, not the number: empty text, a lone "-" and "+-5" are all acceptable, so
// whoever reads the text must cope with them.
QValidator::State SpinEdit::validate(QString& input, int&) const {
  for (const QChar c : input) {
    if ((c < QLatin1Char('0') || c > QLatin1Char('9')) && c != QLatin1Char('+') && c != QLatin1Char('-')) return QValidator::Invalid;
  }
  return QValidator::Acceptable;
}

// Leaves the text alone: validate answers only Invalid or Acceptable, so there is no intermediate
// text to mend.
void SpinEdit::fixup(QString&) const {}

}  // namespace frontend
