#include "frontend/main_window.h"

#include "frontend/about_window.h"
#include "frontend/dialogs.h"
#include "frontend/launcher.h"
#include "frontend/preview_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QStyle>

namespace frontend {
namespace {

constexpr int kClientWidth = 441;
constexpr int kClientHeight = 416;
constexpr int kDesignLeft = 279;
constexpr int kDesignTop = 133;
constexpr int kBaseFont = 11;     // 8 pt at 96 dpi
constexpr int kLabelFont = 15;    // 11 pt
constexpr int kCheckFont = 13;    // 10 pt
constexpr int kListRowHeight = 13;
// What an entry keeps of its last run: the output path, and the line width
// and code page that the preview lays that container out with.
constexpr int kOutputPathRole = Qt::UserRole + 1;
constexpr int kRunWidthRole = Qt::UserRole + 2;
constexpr int kRunCodePageRole = Qt::UserRole + 3;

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

}  // namespace

QString StartErrorMessage(const QString& entry) {
  return QStringLiteral("Файл '") + entry +
         QStringLiteral("' имеет недопуситмое название (пробелы в имени)") + QLatin1Char('\r') +
         QStringLiteral("или слишком длинный путь. Дайте ему короткое название или "
                        "переместите в другой каталог.");
}

TfmMain::TfmMain(Dialogs* dialogs, Launcher* launcher, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      launcher_(launcher) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setFixedSize(kClientWidth, kClientHeight);
  move(kDesignLeft, kDesignTop);
  setFont(DesignFont(kBaseFont));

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
  ListBox1 = Make<QListWidget>(this, "ListBox1", {8, 24, 337, 169});
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox1->setSortingEnabled(false);
  ListBox1->setUniformItemSizes(true);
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
                                       "в 1251 перед обработкой (/e auto)"));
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

  for (QLabel* label : {Label1, Label2, Label3}) FitCaption(label, kLabelFont);
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, RadioButton1, RadioButton2, RadioButton3,
                                                    GroupBox2, RadioButton5, RadioButton6}) {
    FitCaption(w, kBaseFont);
  }
  FitCaption(CheckBox1, kCheckFont);
  FitCaption(CheckBox2, kBaseFont);
  FitCaption(CheckBox3, kBaseFont);

  // Tab order: folder edit, the two groups, spin box, run and close buttons,
  // list, add, delete, about, check box (the progress bar takes no focus);
  // then the added encoding check box and preview button.
  const QList<QWidget*> chain = {JvDirectoryEdit1->edit(), RadioButton1, RadioButton2, RadioButton3,
                                 RadioButton5, RadioButton6, JvSpinEdit2, JvSpinEdit1, BitBtn1,
                                 BitBtn2, ListBox1, BitBtn3, BitBtn4, BitBtn5, CheckBox1,
                                 CheckBox2, BitBtn6, CheckBox3};
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  ProgressBar1->setFocusPolicy(Qt::NoFocus);
  JvDirectoryEdit1->edit()->setFocus();

  connect(BitBtn1, &QPushButton::clicked, this, &TfmMain::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);
  connect(BitBtn3, &QPushButton::clicked, this, &TfmMain::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TfmMain::BitBtn4Click);
  connect(BitBtn5, &QPushButton::clicked, this, &TfmMain::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TfmMain::BitBtn6Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfmMain::ListBox1DblClick);
  connect(RadioButton5, &QRadioButton::clicked, this, &TfmMain::RadioButton4Click);
  connect(RadioButton6, &QRadioButton::clicked, this, &TfmMain::RadioButton6Click);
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

void TfmMain::BitBtn1Click() {
  ProgressBar1->setValue(0);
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
  ProgressBar1->setMaximum(ListBox1->count());
  bool start_failure_shown = false;
  for (int i = 0; i < ListBox1->count(); ++i) {
    const QString entry = ListBox1->item(i)->text();
    const BatchSettings entry_settings = Settings();
    const std::optional<QString> line = BuildCommandLine(entry_settings, entry, i + 1);
    if (!line) {
      ShowMessage(StartErrorMessage(entry));
    } else {
      const StartFailure failure =
          launcher_->Start(SplitArguments(*line), FileNamePart(entry), CheckBox1->isChecked());
      // Numbers follow list positions, which a deletion shifts: the preview
      // opens what this run writes, wherever the entry moves to.
      if (!failure.failed()) {
        QListWidgetItem* item = ListBox1->item(i);
        item->setData(kOutputPathRole, OutputPath(entry_settings, entry, i + 1));
        item->setData(kRunWidthRole, PreviewLineWidth(entry_settings.width_text));
        item->setData(kRunCodePageRole, static_cast<int>(PreviewCodePage(entry_settings.recode)));
      }
      // One box per run: a missing formatter fails every entry alike.
      if (failure.failed() && !start_failure_shown) {
        start_failure_shown = true;
        ShowMessage(QStringLiteral("Не удалось запустить %1: %2.\nPaginor ищется в папке "
                                   "Pagidesk, затем в папках PATH; держите три программы "
                                   "в одной папке.")
                        .arg(failure.program, failure.reason));
      }
    }
    ProgressBar1->setValue(ProgressBar1->value() + 1);
  }
}

void TfmMain::BitBtn3Click() {
  ProgressBar1->setValue(0);
  for (const QString& path : dialogs_->PickFiles(this)) {
    auto* item = new QListWidgetItem(path, ListBox1);
    item->setSizeHint(QSize(0, kListRowHeight));
  }
}

void TfmMain::BitBtn4Click() {
  ProgressBar1->setValue(0);
  // Backwards, so that the rows still to be visited keep their positions.
  for (int i = ListBox1->count() - 1; i >= 0; --i) {
    if (ListBox1->item(i)->isSelected()) delete ListBox1->takeItem(i);
  }
}

void TfmMain::BitBtn5Click() {
  if (about_ != nullptr) about_->exec();
}

TfmPreview* TfmMain::Preview() const { return preview_; }

void TfmMain::BitBtn6Click() {
  int row = ListBox1->currentRow();
  if (row < 0 || !ListBox1->item(row)->isSelected()) {
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    row = selected.isEmpty() ? -1 : ListBox1->row(selected.front());
  }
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
  // button takes its own Enter. Escape does nothing.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (qobject_cast<QPushButton*>(focusWidget()) == nullptr) {
      BitBtn1->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void TfmMain::closeEvent(QCloseEvent* event) {
  event->accept();
  emit Closed();
}

}  // namespace frontend
