#include "frontend/main_window.h"

#include "frontend/about_window.h"
#include "frontend/console_window.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/preview_window.h"
#include "frontend/window_place.h"
#include "platform/process.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLockFile>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <cmath>

namespace frontend {
namespace {

constexpr int kClientWidth = 441;
// The design's 416, and a strip below it for the phone names' controls.
constexpr int kClientHeight = 444;
constexpr int kDesignLeft = 279;
constexpr int kDesignTop = 133;
constexpr int kBaseFont = 11;     // 8 pt at 96 dpi
constexpr int kLabelFont = 15;    // 11 pt
constexpr int kCheckFont = 13;    // 10 pt
constexpr int kListRowHeight = 13;
constexpr int kMinCaptionStretch = 60;  // as FitCaption's narrowest
// What an entry keeps of its last run: the output path, and the line width
// and code page that the preview lays that container out with.
constexpr int kOutputPathRole = Qt::UserRole + 1;
constexpr int kRunWidthRole = Qt::UserRole + 2;
constexpr int kRunCodePageRole = Qt::UserRole + 3;
// The entry's key in the batch (BatchJob::id); whether a remembered book
// was gone at start; the running entry's percentage, which the list draws.
constexpr int kEntryIdRole = Qt::UserRole + 4;
constexpr int kMissingRole = Qt::UserRole + 5;
constexpr int kPercentRole = Qt::UserRole + 6;

// Draws a running entry's percentage at the right end of its row, and
// leaves the rest of the row (and the tooltip) to the list's own delegate,
// so that the entry's text stays the path.
class PercentDelegate final : public QStyledItemDelegate {
 public:
  PercentDelegate(QAbstractItemDelegate* inner, QObject* parent)
      : QStyledItemDelegate(parent), inner_(inner) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QVariant percent = index.data(kPercentRole);
    if (!percent.isValid()) {
      inner_->paint(painter, option, index);
      return;
    }
    const QString text = QStringLiteral(" %1%").arg(percent.toInt());
    const int width = option.fontMetrics.horizontalAdvance(text) + 4;
    QStyleOptionViewItem narrowed = option;
    narrowed.rect.setRight(option.rect.right() - width);
    inner_->paint(painter, narrowed, index);
    painter->save();
    QRect tail = option.rect;
    tail.setLeft(option.rect.right() - width);
    if (option.state & QStyle::State_Selected) {
      painter->fillRect(tail, option.palette.highlight());
      painter->setPen(option.palette.highlightedText().color());
    }
    painter->drawText(tail, Qt::AlignRight | Qt::AlignVCenter, text);
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return inner_->sizeHint(option, index);
  }
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    return inner_->helpEvent(event, view, option, index);
  }

 private:
  QAbstractItemDelegate* inner_;  // owned by the list
};

template <typename W, typename... Args>
W* Make(QWidget* parent, const char* name, QRect geometry, Args&&... args) {
  auto* w = new W(std::forward<Args>(args)..., parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect geometry, const QString& text,
                        bool is_default) {
  auto* b = Make<QPushButton>(parent, name, geometry, text);
  b->setFont(DesignFont(kBaseFont));
  // Enter on a focused button clicks that button; the default mark only
  // draws the frame, as the window has four of them.
  b->setAutoDefault(true);
  b->setDefault(is_default);
  return b;
}

// Gives every widget below `window` its design geometry and its own font's
// pixel size times `scale`; layouts inside controls (a spin box's edit, the
// folder edit's button) follow their control's new size.
void ScaleWidgets(QWidget* window, double scale) {
  const auto scaled = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };
  const auto scale_font = [&](QWidget* w) {
    if (!w->testAttribute(Qt::WA_SetFont) || w->font().pixelSize() <= 0) return;
    QFont f = w->font();
    f.setPixelSize(std::max(1, scaled(f.pixelSize())));
    w->setFont(f);
  };
  // Hinting does not scale exactly: a caption that no longer fits is
  // narrowed a little more, as FitCaption narrows it at 96 dpi.
  const auto refit = [](QWidget* w) {
    if (qobject_cast<QLabel*>(w) == nullptr && qobject_cast<QCheckBox*>(w) == nullptr &&
        qobject_cast<QRadioButton*>(w) == nullptr && qobject_cast<QGroupBox*>(w) == nullptr) {
      return;
    }
    QFont f = w->font();
    int stretch = f.stretch() > 0 ? f.stretch() : 100;
    while (w->sizeHint().width() > w->width() && stretch > kMinCaptionStretch) {
      f.setStretch(stretch -= 2);
      w->setFont(f);
    }
  };
  scale_font(window);
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (w->isWindow()) continue;
    const QRect r = w->geometry();
    w->setGeometry(scaled(r.x()), scaled(r.y()), scaled(r.width()), scaled(r.height()));
    scale_font(w);
    refit(w);
  }
}

// The frame around a window's client area before the window manager has
// drawn one: a title bar and thin borders, as the style would draw them.
QMargins EstimatedFrame(const QWidget* window) {
  const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
  const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  return QMargins(border, title + border, border, border);
}

}  // namespace

QString StartErrorMessage(const QString& entry) {
  // Spaces and long paths reach Paginor whole; only a double quote cannot
  // stand inside a quoted piece of its command line.
  return QStringLiteral("Файл '") + entry +
         QStringLiteral("' нельзя передать Paginor: в имени файла или в пути есть двойная "
                        "кавычка (\"), а она не может стоять внутри параметра командной строки.") +
         QLatin1Char('\r') +
         QStringLiteral("Уберите кавычку из имени файла или папки; остальные файлы конвертируются.");
}

TfmMain::TfmMain(Dialogs* dialogs, Launcher* launcher, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      launcher_(launcher),
      batch_(new BatchRun(launcher, this)) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(DesignFont(kBaseFont));
  setAcceptDrops(true);
  CreateControls();
  FitCaptions();
  FitToScreen();
  SetTabOrder();
  Connect();
  CreateListMenu();
  CreateShortcuts();
}

void TfmMain::FitToScreen() {
  // The screen that the user is looking at: the one with the cursor.
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    move(kDesignLeft, kDesignTop);
    return;
  }
  const QRect area = screen->availableGeometry();
  const QMargins frame = EstimatedFrame(this);
  const QSize design_frame = QSize(kClientWidth, kClientHeight).grownBy(frame);
  scale_ = WindowScale(screen->logicalDotsPerInch(), design_frame, area.size());
  if (std::abs(scale_ - 1.0) > 1e-3) {
    ScaleWidgets(this, scale_);
    setFixedSize(static_cast<int>(std::lround(kClientWidth * scale_)),
                 static_cast<int>(std::lround(kClientHeight * scale_)));
    ListBox1->setIconSize(ListBox1->iconSize() * scale_);
  } else {
    scale_ = 1.0;
  }
  move(CentredIn(area, size().grownBy(frame)));
}

void TfmMain::CreateShortcuts() {
  // Window-wide keys; each does what its button does, so a disabled button
  // (the run button during a batch) leaves its key dead too.
  struct Key {
    QKeySequence keys;
    QPushButton* button;
  };
  const Key keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_O), BitBtn3},
      {QKeySequence(Qt::Key_F1), BitBtn5},
      {QKeySequence(Qt::CTRL | Qt::Key_Q), BitBtn2},
      {QKeySequence(Qt::CTRL | Qt::Key_Return), BitBtn1},
      {QKeySequence(Qt::CTRL | Qt::Key_Enter), BitBtn1},
  };
  for (const Key& k : keys) {
    auto* shortcut = new QShortcut(k.keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, k.button, &QPushButton::click);
  }
  // Keys of the list alone (elsewhere Delete and Ctrl+arrows edit text),
  // shown in its menu.
  const std::pair<QAction*, QKeySequence> list_keys[] = {
      {RemoveAction, QKeySequence(Qt::Key_Delete)},
      {MoveUpAction, QKeySequence(Qt::CTRL | Qt::Key_Up)},
      {MoveDownAction, QKeySequence(Qt::CTRL | Qt::Key_Down)},
  };
  for (const auto& [action, keys] : list_keys) {
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
  }
}

void TfmMain::MoveEntries(int step) {
  QList<int> selected;
  for (int i = 0; i < ListBox1->count(); ++i) {
    if (ListBox1->item(i)->isSelected()) selected << i;
  }
  const std::vector<int> order = MoveSelected(ListBox1->count(), selected, step);
  bool moved = false;
  for (std::size_t i = 0; i < order.size(); ++i) moved = moved || order[i] != static_cast<int>(i);
  if (!moved) return;
  QListWidgetItem* const current = ListBox1->currentItem();
  QList<QListWidgetItem*> items;
  for (int i = 0; i < ListBox1->count(); ++i) items << ListBox1->item(i);
  const QList<QListWidgetItem*> chosen = ListBox1->selectedItems();
  while (ListBox1->count() > 0) ListBox1->takeItem(ListBox1->count() - 1);
  for (const int old_row : order) ListBox1->addItem(items[old_row]);
  if (current != nullptr) ListBox1->setCurrentItem(current, QItemSelectionModel::NoUpdate);
  for (QListWidgetItem* item : chosen) item->setSelected(true);
  ListBox1->scrollToItem(current != nullptr ? current : chosen.front());
  // An entry's place gives its output's number.
  ResetBar();
  SaveBooks();
}

void TfmMain::CreateListMenu() {
  // In a menu, not as new buttons: the window keeps its controls.
  OpenFolderAction = new QAction(QStringLiteral("Открыть папку результата"), ListBox1);
  OpenFolderAction->setObjectName(QStringLiteral("OpenFolderAction"));
  PreviewAction = new QAction(QStringLiteral("Показать в просмотре"), ListBox1);
  PreviewAction->setObjectName(QStringLiteral("PreviewAction"));
  RemoveAction = new QAction(QStringLiteral("Убрать из списка"), ListBox1);
  RemoveAction->setObjectName(QStringLiteral("RemoveAction"));
  StopAction = new QAction(QStringLiteral("Остановить конвертацию"), ListBox1);
  StopAction->setObjectName(QStringLiteral("StopAction"));
  StopAction->setEnabled(false);
  MoveUpAction = new QAction(QStringLiteral("Выше"), ListBox1);
  MoveUpAction->setObjectName(QStringLiteral("MoveUpAction"));
  MoveDownAction = new QAction(QStringLiteral("Ниже"), ListBox1);
  MoveDownAction->setObjectName(QStringLiteral("MoveDownAction"));
  ListBox1->addActions({OpenFolderAction, PreviewAction, RemoveAction, MoveUpAction, MoveDownAction,
                        StopAction});
  ListBox1->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(OpenFolderAction, &QAction::triggered, this, &TfmMain::OpenOutputFolder);
  connect(PreviewAction, &QAction::triggered, this, &TfmMain::BitBtn6Click);
  connect(RemoveAction, &QAction::triggered, this, &TfmMain::BitBtn4Click);
  connect(MoveUpAction, &QAction::triggered, this, [this] { MoveEntries(-1); });
  connect(MoveDownAction, &QAction::triggered, this, [this] { MoveEntries(+1); });
  connect(StopAction, &QAction::triggered, this, &TfmMain::StopBatch);
}

void TfmMain::OpenOutputFolder() {
  // The folder of the entry's last run, else the folder box's.
  const int row = SelectedRow();
  const QString container = row >= 0 ? ContainerPath(row) : QString();
  const QString folder = container.isEmpty() ? JvDirectoryEdit1->text()
                                             : QFileInfo(container).absolutePath();
  OpenFolderOrTell(*dialogs_, QString::fromLatin1(kApplicationTitle), folder);
}

void TfmMain::AddEntry(const QString& path) {
  auto* item = new QListWidgetItem(path, ListBox1);
  item->setSizeHint(QSize(0, static_cast<int>(std::lround(kListRowHeight * scale_))));
  item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);  // drops go between entries
  item->setData(kEntryIdRole, ++next_entry_id_);
  ShowEntry(item);
}

QStringList TfmMain::Books() const {
  QStringList books;
  for (int i = 0; i < ListBox1->count(); ++i) books << ListBox1->item(i)->text();
  return books;
}

void TfmMain::AddFiles(const QStringList& paths) { AddSorted(SortOutBooks(Books(), paths)); }

void TfmMain::AddSorted(const BookSorting& sorting) {
  for (const QString& path : sorting.added) AddEntry(path);
  if (!sorting.added.isEmpty()) SaveBooks();
  if (sorting.AnyRefused()) ShowMessage(RefusedBooksMessage(sorting));
}

void TfmMain::TakeFilesFromLaunch(const QStringList& paths) {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  AddFiles(paths);
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* event) {
  const QStringList files = DroppedFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  AddFiles(files);
}

namespace {

// The keys of the settings file.
constexpr char kFolderKey[] = "folder";
constexpr char kRecodeKey[] = "recode";
constexpr char kIndentGivenKey[] = "indent_given";
constexpr char kIndentKey[] = "indent";
constexpr char kWidthKey[] = "width";
constexpr char kConsoleKey[] = "show_console";
constexpr char kTypesetKey[] = "typeset";
constexpr char kDetectKey[] = "detect_encoding";
constexpr char kPositionKey[] = "position";
constexpr char kBooksKey[] = "books";
constexpr char kPhoneNamesKey[] = "phone_names";
// A launch that holds the list's lock longer than this has hung: write anyway.
constexpr int kListLockWaitMs = 2000;

}  // namespace

void TfmMain::SetSettingsStore(QSettings* store) {
  store_ = store;
  if (store_ == nullptr) return;
  const QSettings& s = *store_;
  if (s.contains(kFolderKey)) JvDirectoryEdit1->setText(s.value(kFolderKey).toString());
  QRadioButton* const recode[] = {RadioButton1, RadioButton2, RadioButton3};
  const int r = s.value(kRecodeKey, static_cast<int>(Recode::kWinToDos)).toInt();
  if (r >= 0 && r <= 2) recode[r]->setChecked(true);
  const bool indent = s.value(kIndentGivenKey, false).toBool();
  (indent ? RadioButton6 : RadioButton5)->setChecked(true);
  JvSpinEdit2->setEnabled(indent);
  if (s.contains(kIndentKey)) JvSpinEdit2->lineEdit()->setText(s.value(kIndentKey).toString());
  if (s.contains(kWidthKey)) JvSpinEdit1->lineEdit()->setText(s.value(kWidthKey).toString());
  CheckBox1->setChecked(s.value(kConsoleKey, true).toBool());
  CheckBox2->setChecked(s.value(kDetectKey, false).toBool());
  CheckBox3->setChecked(s.value(kTypesetKey, false).toBool());
  if (s.contains(kPositionKey)) {
    const QPoint at = s.value(kPositionKey).toPoint();
    // Only where a screen still shows it, and wholly on that screen.
    if (const QScreen* screen = QGuiApplication::screenAt(at + QPoint(width() / 2, 10))) {
      move(KeptIn(screen->availableGeometry(), QRect(at, size().grownBy(EstimatedFrame(this)))));
    }
  }
  books_base_ = s.value(kBooksKey).toStringList();
  for (const QString& book : books_base_) {
    AddEntry(book);
    if (!QFileInfo::exists(book)) {
      QListWidgetItem* item = ListBox1->item(ListBox1->count() - 1);
      item->setData(kMissingRole, true);
      ShowEntry(item);
    }
  }
  PhoneNamesBox->setChecked(s.value(kPhoneNamesKey, false).toBool());
  ProposePhoneNumber();
}

void TfmMain::SaveBooks() {
  if (store_ == nullptr) return;
  // One writer at a time between reading the stored list and writing the
  // merged one; QSettings locks each sync only.
  QLockFile lock(store_->fileName() + QStringLiteral(".list-lock"));
  const bool locked = lock.tryLock(kListLockWaitMs);
  store_->sync();
  const QStringList merged = MergeBookLists(Books(), books_base_, store_->value(kBooksKey).toStringList());
  store_->setValue(kBooksKey, merged);
  store_->sync();
  if (locked) lock.unlock();
  books_base_ = merged;
}

void TfmMain::SaveSettings() {
  if (store_ == nullptr) return;
  QSettings& s = *store_;
  const BatchSettings b = Settings();
  s.setValue(kFolderKey, b.folder);
  s.setValue(kRecodeKey, static_cast<int>(b.recode));
  s.setValue(kIndentGivenKey, RadioButton6->isChecked());
  s.setValue(kIndentKey, JvSpinEdit2->text());
  s.setValue(kWidthKey, JvSpinEdit1->text());
  s.setValue(kConsoleKey, CheckBox1->isChecked());
  s.setValue(kDetectKey, CheckBox2->isChecked());
  s.setValue(kTypesetKey, CheckBox3->isChecked());
  s.setValue(kPhoneNamesKey, PhoneNamesBox->isChecked());
  s.setValue(kPositionKey, pos());
  s.sync();
  SaveBooks();
}

void TfmMain::CreateControls() {
  // Created in the window's order; geometry as designed.
  Label1 = Make<QLabel>(this, "Label1", {64, 5, 225, 16}, QStringLiteral("Файлы с текстом для конвертации"));
  Label2 = Make<QLabel>(this, "Label2", {8, 232, 123, 16}, QStringLiteral("Результат в папку"));
  Label3 = Make<QLabel>(this, "Label3", {8, 256, 212, 16}, QStringLiteral("Разбить текст на строки длиной"));
  JvDirectoryEdit1 = Make<DirectoryEdit>(this, "JvDirectoryEdit1", {136, 232, 209, 21}, dialogs_);
  JvDirectoryEdit1->setText(QDir::homePath() + QStringLiteral("/SE_T310/texts"));
  GroupBox1 = Make<QGroupBox>(this, "GroupBox1", {8, 304, 137, 105}, QStringLiteral("Сменить кодировку"));
  RadioButton1 = Make<QRadioButton>(GroupBox1, "RadioButton1", {8, 24, 121, 17}, QStringLiteral("Не перекодировать"));
  RadioButton2 = Make<QRadioButton>(GroupBox1, "RadioButton2", {8, 48, 65, 17}, QStringLiteral("Dos2Win"));
  RadioButton3 = Make<QRadioButton>(GroupBox1, "RadioButton3", {8, 72, 73, 17}, QStringLiteral("Win2Dos"));
  RadioButton3->setChecked(true);
  GroupBox2 = Make<QGroupBox>(this, "GroupBox2", {152, 304, 281, 65}, QStringLiteral("Убрать разрывы строк в пределах абзаца"));
  RadioButton5 = Make<QRadioButton>(GroupBox2, "RadioButton5", {8, 16, 113, 17}, QStringLiteral("Убрать пробелы"));
  RadioButton5->setChecked(true);
  RadioButton6 = Make<QRadioButton>(GroupBox2, "RadioButton6", {8, 40, 193, 17}, QStringLiteral("Кол-во пробелов в начале абзаца"));
  JvSpinEdit2 = Make<SpinEdit>(GroupBox2, "JvSpinEdit2", {208, 36, 65, 21}, 0, 0, 100);
  JvSpinEdit2->setEnabled(false);
  JvSpinEdit1 = Make<SpinEdit>(this, "JvSpinEdit1", {224, 256, 65, 21}, 25, 0, 100);
  BitBtn1 = MakeButton(this, "BitBtn1", {320, 264, 113, 33}, QStringLiteral("Даёшь тексты! :)"), true);
  BitBtn2 = MakeButton(this, "BitBtn2", {320, 376, 113, 33}, QStringLiteral("&Закрыть"), false);
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  // Created here, between the close button and the list, so that the tab
  // order comes round from the last of them to the list.
  // The batch's stop, in the strip below the design's controls, under the
  // close button; live only while a batch runs.
  StopButton = MakeButton(this, "StopButton", {352, 419, 81, 25}, QStringLiteral("Стоп"), false);
  StopButton->setEnabled(false);
  StopButton->setToolTip(QStringLiteral("Остановить конвертацию (Esc): Paginor уберёт свои "
                                        "временные файлы и незаконченный результат"));
  // Names ready for the phone, in the strip below the design's controls.
  PhoneNamesBox = Make<QCheckBox>(this, "PhoneNamesBox", {8, 419, 150, 21},
                                  QStringLiteral("Имена для телефона"));
  PhoneNamesBox->setChecked(false);
  PhoneNamesBox->setToolTip(QStringLiteral("Называть результаты Scrollet_textN_dat.sqz, как их "
                                           "ищет телефон, с номерами по порядку списка; "
                                           "номер по умолчанию не занят в папке результата"));
  PhoneNumberLabel = Make<QLabel>(this, "PhoneNumberLabel", {164, 419, 84, 21},
                                  QStringLiteral("начиная с №"));
  PhoneNumberEdit = Make<SpinEdit>(this, "PhoneNumberEdit", {252, 419, 65, 24}, 1, 1, 999999);
  PhoneNumberLabel->setBuddy(PhoneNumberEdit);
  PhoneNumberEdit->setEnabled(false);
  PhoneNumberLabel->setEnabled(false);
  ListBox1 = Make<BookListBox>(this, "ListBox1", {8, 24, 337, 169});
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setSortingEnabled(false);
  ListBox1->setUniformItemSizes(true);
  ListBox1->setIconSize(QSize(kListRowHeight - 2, kListRowHeight - 2));
  ListBox1->setItemDelegate(new PercentDelegate(ListBox1->itemDelegate(), ListBox1));
  BitBtn3 = MakeButton(this, "BitBtn3", {352, 32, 81, 25}, QStringLiteral("Добавить"), true);
  BitBtn4 = MakeButton(this, "BitBtn4", {352, 64, 81, 25}, QStringLiteral("Удалить"), true);
  ProgressBar1 = Make<QProgressBar>(this, "ProgressBar1", {8, 200, 337, 20});
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  BitBtn5 = MakeButton(this, "BitBtn5", {352, 200, 81, 21}, QStringLiteral("О программе"), true);
  CheckBox1 = Make<QCheckBox>(this, "CheckBox1", {8, 280, 249, 17}, QStringLiteral("Отображать процесс конвертации"));
  CheckBox1->setChecked(true);
  // Added controls sit in space the window leaves free: the check box below
  // the paragraph group, left of the close button; the preview button below
  // the delete button.
  CheckBox2 = Make<QCheckBox>(this, "CheckBox2", {160, 376, 153, 32},
                              QStringLiteral("Определять кодировку\n(UTF-8, KOI8-R)"));
  CheckBox2->setChecked(false);
  CheckBox2->setToolTip(QStringLiteral("Paginor сам определит кодировку книги и переведёт её "
                                       "в 1251 перед обработкой (/e auto). Не вместе с Dos2Win: "
                                       "текст уже будет в 1251, и выбор одного снимает другое."));
  RadioButton2->setToolTip(QStringLiteral("Из 866 в 1251. Не вместе с «Определять кодировку»: "
                                          "та уже переводит текст в 1251, и выбор одного снимает "
                                          "другое."));
  BitBtn6 = MakeButton(this, "BitBtn6", {352, 96, 81, 25}, QStringLiteral("Просмотр"), false);
  BitBtn6->setToolTip(QStringLiteral("Показать результат выбранного файла так, как его покажет "
                                     "телефон (или двойной щелчок по файлу)"));
  // Typeset mode, in the free space right of the list, below the preview
  // button.
  CheckBox3 = Make<QCheckBox>(this, "CheckBox3", {346, 124, 94, 72},
                              QStringLiteral("Вёрстка по\nправилам\n(переносы по\nсловарю)"));
  CheckBox3->setChecked(false);
  CheckBox3->setToolTip(QStringLiteral("Переносы по словарю, знаки препинания и короткие слова "
                                       "по правилам вёрстки, ровные строки (/t)"));
}

void TfmMain::FitCaptions() {
  for (QLabel* label : {Label1, Label2, Label3}) FitCaption(label, kLabelFont);
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, RadioButton1, RadioButton2, RadioButton3,
                                                    GroupBox2, RadioButton5, RadioButton6}) {
    FitCaption(w, kBaseFont);
  }
  FitCaption(CheckBox1, kCheckFont);
  FitCaption(CheckBox2, kBaseFont);
  FitCaption(CheckBox3, kBaseFont);
  FitCaption(PhoneNamesBox, kBaseFont);
  FitCaption(PhoneNumberLabel, kBaseFont);
}

QList<QWidget*> TfmMain::TabChain() const {
  // As the window reads, top to bottom and left to right: the list and the
  // buttons beside it, the about button, the folder edit and its button,
  // the width, the run button, the console box, the two groups, the
  // encoding box and the close button. A control added to the window goes
  // in here at its place.
  return {ListBox1, BitBtn3, BitBtn4, BitBtn6, CheckBox3, BitBtn5, JvDirectoryEdit1->edit(),
          JvDirectoryEdit1->button(), JvSpinEdit1, BitBtn1, CheckBox1, RadioButton1,
          RadioButton2, RadioButton3, RadioButton5, RadioButton6, JvSpinEdit2, CheckBox2,
          BitBtn2, PhoneNamesBox, PhoneNumberEdit, StopButton};
}

void TfmMain::SetTabOrder() {
  const QList<QWidget*> chain = TabChain();
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  ProgressBar1->setFocusPolicy(Qt::NoFocus);
  // The design's first control takes the focus at start.
  JvDirectoryEdit1->edit()->setFocus();
}

void TfmMain::Connect() {
  connect(BitBtn1, &QPushButton::clicked, this, &TfmMain::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
  connect(BitBtn3, &QPushButton::clicked, this, &TfmMain::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TfmMain::BitBtn4Click);
  connect(BitBtn5, &QPushButton::clicked, this, &TfmMain::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TfmMain::BitBtn6Click);
  connect(StopButton, &QPushButton::clicked, this, &TfmMain::StopBatch);
  connect(PhoneNamesBox, &QCheckBox::toggled, this, [this](bool on) {
    PhoneNumberEdit->setEnabled(on);
    PhoneNumberLabel->setEnabled(on);
    if (on) ProposePhoneNumber();
  });
  connect(JvDirectoryEdit1->edit(), &QLineEdit::textChanged, this, &TfmMain::ProposePhoneNumber);
  connect(batch_, &BatchRun::EntryChanged, this, qOverload<quint64>(&TfmMain::ShowEntry));
  connect(batch_, &BatchRun::CountChanged, this, &TfmMain::ShowCount);
  connect(batch_, &BatchRun::Ended, this, &TfmMain::ShowBatchEnd);
  connect(batch_, &BatchRun::StartFailed, this, [this](const QString& program, const QString& reason) {
    ShowMessage(QStringLiteral("Не удалось запустить %1: %2.\nPaginor ищется в папке "
                               "Pagidesk, затем в папках PATH; держите три программы "
                               "в одной папке.")
                    .arg(program, reason));
  });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfmMain::ListBox1DblClick);
  connect(ListBox1, &BookListBox::FilesDropped, this, &TfmMain::AddFiles);
  // A drag within the list moves entries, and with them their numbers.
  connect(ListBox1->model(), &QAbstractItemModel::rowsMoved, this, [this] {
    ResetBar();
    SaveBooks();
  });
  connect(RadioButton5, &QRadioButton::clicked, this, &TfmMain::RadioButton4Click);
  connect(RadioButton6, &QRadioButton::clicked, this, &TfmMain::RadioButton6Click);
  // "/e" makes every input 1251, which Dos2Win would then read as 866 again:
  // choosing one clears the other. Dos2Win gives way to "no recoding", which
  // keeps the 1251 that the user wanted from it.
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
    if (on && RadioButton2->isChecked()) RadioButton1->setChecked(true);
  });
  connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
    if (on) CheckBox2->setChecked(false);
  });
}

BatchSettings TfmMain::Settings() const {
  BatchSettings s;
  s.folder = JvDirectoryEdit1->text();
  s.recode = RadioButton1->isChecked()   ? Recode::kNone
             : RadioButton2->isChecked() ? Recode::kDosToWin
                                         : Recode::kWinToDos;
  s.indent_given = !RadioButton5->isChecked() && RadioButton6->isChecked();
  s.indent_text = JvSpinEdit2->text();
  s.width_text = JvSpinEdit1->text();
  s.detect_encoding = CheckBox2->isChecked();
  s.typeset = CheckBox3->isChecked();
  s.phone_names = PhoneNamesBox->isChecked();
  s.first_number = std::max(1, PhoneNumberEdit->text().toInt());
  return s;
}

QString TfmMain::ContainerPath(int row) const {
  const QListWidgetItem* item = ListBox1->item(row);
  if (item == nullptr) return {};
  const QVariant recorded = item->data(kOutputPathRole);
  if (recorded.isValid()) return recorded.toString();
  return OutputPath(Settings(), item->text(), row + 1);
}

void TfmMain::ShowMessage(const QString& text) {
  dialogs_->ShowMessage(QString::fromLatin1(kApplicationTitle), text);
}

// The batch run, in the order a user meets its refusals: a batch already
// running, no files, a folder that cannot be passed or used, phone numbers
// that would replace books there; then one job per entry, which BatchRun
// starts.
void TfmMain::BitBtn1Click() {
  // A second start would put two writers on each container.
  if (batch_->Running()) return;
  ResetBar();
  if (ListBox1->count() == 0) {
    ShowMessage(QStringLiteral("Не выбраны файлы."));
    return;
  }
  const BatchSettings settings = Settings();
  if (!CanBeQuoted(settings.folder)) {
    ShowMessage(QStringLiteral("Путь к папке результата содержит двойную кавычку (\"), "
                               "которую нельзя передать Paginor. Уберите её из пути; "
                               "ни один файл не конвертирован."));
    return;
  }
  // The first run of a new user has no output folder yet: make it, and stop
  // before anything starts when it cannot be made or written.
  const platform::Result<void> folder_ready =
      platform::PrepareOutputFolder(QFile::encodeName(settings.folder).toStdString());
  if (!folder_ready) {
    ShowMessage(QStringLiteral("Папку результата «%1» нельзя использовать: %2.\r"
                               "Ни один файл не конвертирован.")
                    .arg(settings.folder,
                         QString::fromLocal8Bit(platform::SystemReason(folder_ready.error()))));
    return;
  }
  if (settings.phone_names) {
    // A start number typed by hand may reach books already there.
    QStringList taken;
    for (int i = 0; i < ListBox1->count(); ++i) {
      const QString out = OutputPath(settings, ListBox1->item(i)->text(), i + 1);
      if (QFileInfo::exists(out)) taken << QFileInfo(out).fileName();
    }
    if (!taken.isEmpty() &&
        !dialogs_->Ask(QString::fromLatin1(kApplicationTitle),
                       QStringLiteral("В папке результата уже есть %1. Заменить их?\n"
                                      "(Первый свободный номер: %2.)")
                           .arg(taken.join(QStringLiteral(", ")))
                           .arg(NextPhoneNumber(settings.folder)))) {
      return;
    }
  }
  SaveSettings();
  QList<BatchJob> jobs;
  for (int i = 0; i < ListBox1->count(); ++i) {
    QListWidgetItem* item = ListBox1->item(i);
    const QString entry = item->text();
    const BatchSettings entry_settings = Settings();
    BatchJob job;
    job.id = item->data(kEntryIdRole).toULongLong();
    job.input = entry;
    job.output = OutputPath(entry_settings, entry, i + 1);
    job.title = ConsoleTitle(i + 1, FileNamePart(entry));
    if (const std::optional<QString> line = BuildCommandLine(entry_settings, entry, i + 1)) {
      job.argv = SplitArguments(*line);
      // Numbers follow list positions, which a deletion shifts: the preview
      // opens what this run writes, wherever the entry moves to.
      item->setData(kOutputPathRole, job.output);
      item->setData(kRunWidthRole, PreviewLineWidth(entry_settings.width_text));
      item->setData(kRunCodePageRole, static_cast<int>(PreviewCodePage(entry_settings.recode)));
    } else {
      job.refusal = QStringLiteral("двойная кавычка в имени или пути");
    }
    jobs << job;
  }
  batch_folder_ = settings.folder;
  batch_phone_names_ = settings.phone_names;
  ProgressBar1->setMaximum(static_cast<int>(jobs.size()));
  SetRunning(true);
  for (int i = 0; i < ListBox1->count(); ++i) ListBox1->item(i)->setData(kMissingRole, QVariant());
  // The refusals are told before anything starts, one box per entry.
  for (const BatchJob& job : jobs) {
    if (job.argv.isEmpty()) ShowMessage(StartErrorMessage(job.input));
  }
  batch_->Start(jobs, CheckBox1->isChecked());
}

void TfmMain::StopBatch() {
  if (!batch_->Running()) return;
  batch_->Stop();
  ShowCount(batch_->Finished(), batch_->Total());
}

void TfmMain::SetRunning(bool running) {
  BitBtn1->setEnabled(!running);
  StopButton->setEnabled(running);
  StopAction->setEnabled(running);
}

void TfmMain::ProposePhoneNumber() {
  if (PhoneNamesBox->isChecked() && !batch_->Running()) {
    PhoneNumberEdit->lineEdit()->setText(QString::number(NextPhoneNumber(JvDirectoryEdit1->text())));
  }
}

void TfmMain::ResetBar() {
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
}

EntryState TfmMain::StateOf(int row) const {
  const QListWidgetItem* item = ListBox1->item(row);
  if (item == nullptr) return EntryState::kWaiting;
  if (item->data(kMissingRole).toBool()) return EntryState::kMissing;
  const BatchEntry* entry = batch_->Find(item->data(kEntryIdRole).toULongLong());
  return entry != nullptr ? entry->state : EntryState::kWaiting;
}

void TfmMain::ShowEntry(quint64 id) {
  for (int i = 0; i < ListBox1->count(); ++i) {
    QListWidgetItem* item = ListBox1->item(i);
    if (item->data(kEntryIdRole).toULongLong() == id) {
      ShowEntry(item);
      return;
    }
  }
}

void TfmMain::ShowEntry(QListWidgetItem* item) {
  const BatchEntry* entry = batch_->Find(item->data(kEntryIdRole).toULongLong());
  const EntryState state = StateOf(ListBox1->row(item));
  QStyle::StandardPixmap icon = QStyle::SP_FileIcon;
  QString tip;
  QVariant percent;
  switch (state) {
    case EntryState::kWaiting:
      tip = QStringLiteral("Ждёт конвертации");
      break;
    case EntryState::kRunning:
      icon = QStyle::SP_BrowserReload;
      tip = QStringLiteral("Идёт конвертация");
      if (entry->percent >= 0) {
        percent = entry->percent;
        tip += QStringLiteral(": %1%").arg(entry->percent);
      }
      break;
    case EntryState::kDone:
      icon = QStyle::SP_DialogApplyButton;
      tip = QStringLiteral("Готово: %1").arg(entry->job.output);
      break;
    case EntryState::kFailed:
      icon = QStyle::SP_MessageBoxCritical;
      tip = QStringLiteral("Ошибка: %1").arg(entry->failure);
      break;
    case EntryState::kStopped:
      icon = QStyle::SP_BrowserStop;
      tip = QStringLiteral("Остановлено: результат не записан");
      break;
    case EntryState::kMissing:
      icon = QStyle::SP_MessageBoxWarning;
      tip = QStringLiteral("Файл не найден: %1").arg(item->text());
      break;
  }
  item->setData(kPercentRole, percent);
  item->setIcon(style()->standardIcon(icon));
  item->setToolTip(tip);
}

void TfmMain::ShowCount(int finished, int total) {
  ProgressBar1->setMaximum(total);
  ProgressBar1->setValue(finished);
  if (batch_->Running()) {
    QString text = QStringLiteral("%1 из %2").arg(finished).arg(total);
    if (batch_->Stopping()) text += QStringLiteral(", остановка…");
    ProgressBar1->setFormat(text);
    ProgressBar1->setTextVisible(true);
  }
}

void TfmMain::ShowBatchEnd() {
  SetRunning(false);
  const BatchRun& b = *batch_;
  QString end = QStringLiteral("%1 из %2 готово").arg(b.Succeeded()).arg(b.Total());
  if (b.Failed() > 0) end += QStringLiteral(", не удалось: %1").arg(b.Failed());
  ProgressBar1->setFormat(end);
  ProgressBar1->setTextVisible(true);
  // With phone names, which number holds which book.
  QStringList numbers;
  if (batch_phone_names_) {
    for (const BatchEntry& e : b.Entries()) {
      if (e.state != EntryState::kDone) continue;
      numbers << QStringLiteral("%1 — %2").arg(QFileInfo(e.job.output).fileName(),
                                               QFileInfo(e.job.input).fileName());
    }
    ProposePhoneNumber();
  }
  const QString listing =
      numbers.isEmpty() ? QString()
                        : QStringLiteral("\n\nИмена для телефона:\n") + numbers.join(QLatin1Char('\n'));
  // Failed starts were told as they happened; the runs that failed are
  // told here, once.
  if (b.Failed() == 0) {
    if (!listing.isEmpty()) {
      ShowMessage(QStringLiteral("Готово: %1 из %2.").arg(b.Succeeded()).arg(b.Total()) + listing);
    }
    return;
  }
  dialogs_->ShowBatchFailures(
      QString::fromLatin1(kApplicationTitle),
      QStringLiteral("Готово: %1 из %2, не удалось: %3.\n\n%4")
              .arg(b.Succeeded())
              .arg(b.Total())
              .arg(b.Failed())
              .arg(b.FailureLines().join(QLatin1Char('\n'))) +
          listing,
      batch_folder_);
}

void TfmMain::BitBtn3Click() {
  ResetBar();
  // The dialog lets only existing files be picked: only repeats are refused.
  AddSorted(SortOutBooks(Books(), dialogs_->PickFiles(this), false));
}

QStringList FilesFromArguments(const QStringList& arguments, const QString& current_folder) {
  QStringList files;
  const QDir folder(current_folder);
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    // An empty argument names no file (it would stand for the folder itself).
    if (!arguments[i].isEmpty()) files << CleanBookPath(folder.absoluteFilePath(arguments[i]));
  }
  return files;
}

void TfmMain::BitBtn4Click() {
  ResetBar();
  // Backwards, so that the rows still to be visited keep their positions.
  bool removed = false;
  for (int i = ListBox1->count() - 1; i >= 0; --i) {
    if (ListBox1->item(i)->isSelected()) {
      delete ListBox1->takeItem(i);
      removed = true;
    }
  }
  if (removed) SaveBooks();
}

void TfmMain::BitBtn5Click() {
  if (about_ != nullptr) about_->exec();
}

TfmPreview* TfmMain::Preview() const { return preview_; }

int TfmMain::SelectedRow() const {
  const int row = ListBox1->currentRow();
  if (row >= 0 && ListBox1->item(row)->isSelected()) return row;
  const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
  return selected.isEmpty() ? -1 : ListBox1->row(selected.front());
}

void TfmMain::BitBtn6Click() {
  const int row = SelectedRow();
  if (row < 0) {
    ShowMessage(ListBox1->count() == 0 ? QStringLiteral("Не выбраны файлы.")
                                       : QStringLiteral("Выберите в списке файл, результат "
                                                        "которого нужно показать."));
    return;
  }
  PreviewEntry(row);
}

void TfmMain::ListBox1DblClick(QListWidgetItem* item) {
  if (item != nullptr) PreviewEntry(ListBox1->row(item));
}

void TfmMain::PreviewEntry(int row) {
  const QListWidgetItem* item = ListBox1->item(row);
  const QVariant width = item->data(kRunWidthRole);
  const QVariant code_page = item->data(kRunCodePageRole);
  if (preview_ == nullptr) preview_ = new TfmPreview(this);
  preview_->Open(ContainerPath(row),
                 width.isValid() ? width.toInt() : PreviewLineWidth(JvSpinEdit1->text()),
                 code_page.isValid() ? static_cast<viewer::CodePage>(code_page.toInt())
                                     : PreviewCodePage(Settings().recode));
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
}

void TfmMain::RadioButton4Click() {
  if (!RadioButton6->isChecked()) JvSpinEdit2->setEnabled(false);
}

void TfmMain::RadioButton6Click() {
  if (RadioButton6->isChecked()) JvSpinEdit2->setEnabled(true);
}

void TfmMain::keyPressEvent(QKeyEvent* event) {
  // Enter in a control that is not a button (the list, an edit, a spin box,
  // an option button) reaches the window and starts the batch run; a focused
  // button takes its own Enter. Escape stops a running batch.
  if (event->key() == Qt::Key_Escape && batch_->Running()) {
    StopBatch();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QWidget* focus = focusWidget();
    // The folder button is a button too: Enter on it opens the folder dialog.
    if (auto* tool = qobject_cast<QToolButton*>(focus)) {
      tool->click();
      event->accept();
      return;
    }
    if (qobject_cast<QPushButton*>(focus) == nullptr) {
      BitBtn1->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void TfmMain::closeEvent(QCloseEvent* event) {
  const int running = launcher_->RunsInProgress();
  if (running > 0 &&
      !dialogs_->Ask(QString::fromLatin1(kApplicationTitle),
                     QStringLiteral("Идёт конвертация (запущено: %1). Закрыть окно?\n"
                                    "Конвертация продолжится и без него, а окна консоли "
                                    "останутся открытыми.")
                         .arg(running))) {
    event->ignore();
    return;
  }
  SaveSettings();
  event->accept();
  emit Closed();
}

}  // namespace frontend
