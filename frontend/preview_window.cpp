#include "frontend/preview_window.h"

#include "frontend/controls.h"
#include "viewer/viewer_error.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>

#include <new>
#include <unordered_map>
#include <unordered_set>

namespace frontend {
namespace {

constexpr int kBaseFont = 11;    // the main window's 8 pt at 96 dpi
constexpr int kScreenFont = 13;  // the screens' fixed-width face
constexpr QSize kStartSize(440, 560);

constexpr char16_t kBar = 0x2502;  // "│", the screen's edges

// Pages 0 and 1 of the stack.
constexpr int kScreensPage = 0;
constexpr int kMessagePage = 1;

QChar VisibleChar(std::uint8_t byte, viewer::CodePage code_page) {
  // Both pages and the symbols for controls lie in the Basic Multilingual Plane.
  return QChar(static_cast<char16_t>(viewer::VisibleCodePoint(byte, code_page)));
}

// 1 часть, 2 части, 5 частей; 11 to 14 take the third form.
QString Count(std::size_t n, const char* one, const char* few, const char* many) {
  const std::size_t last_two = n % 100;
  const std::size_t last = n % 10;
  const char* form = (last_two >= 11 && last_two <= 14) ? many
                     : last == 1                        ? one
                     : (last >= 2 && last <= 4)         ? few
                                                        : many;
  return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(form);
}

QFont ScreenFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(kScreenFont);
  return font;
}

// A 3 MB book takes most of a second to read and lay out.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// Draws the headings, the marker lines and each chunk's first character in
// their own way; the rows come from RenderPreview.
class PreviewHighlighter final : public QSyntaxHighlighter {
 public:
  explicit PreviewHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    heading_.setFontWeight(QFont::Bold);
    heading_.setForeground(QColor(0x1f, 0x3a, 0x93));
    mark_.setForeground(QColor(0xa0, 0x20, 0x20));
    chunk_start_.setBackground(QColor(0xff, 0xd8, 0x4d));
    chunk_start_.setForeground(Qt::black);
  }

  void SetRows(const PreviewText& text) {
    headings_ = {text.heading_rows.begin(), text.heading_rows.end()};
    marks_ = {text.mark_rows.begin(), text.mark_rows.end()};
    starts_.clear();
    for (const PreviewText::ChunkStart& s : text.chunk_starts) starts_[s.row].push_back(s.column);
  }

 protected:
  void highlightBlock(const QString& text) override {
    const int row = currentBlock().blockNumber();
    if (headings_.contains(row)) {
      setFormat(0, static_cast<int>(text.size()), heading_);
    } else if (marks_.contains(row)) {
      setFormat(0, static_cast<int>(text.size()), mark_);
    } else if (const auto it = starts_.find(row); it != starts_.end()) {
      for (const int column : it->second) setFormat(column, 1, chunk_start_);
    }
  }

 private:
  QTextCharFormat heading_;
  QTextCharFormat mark_;
  QTextCharFormat chunk_start_;
  std::unordered_set<int> headings_;
  std::unordered_set<int> marks_;
  std::unordered_map<int, std::vector<int>> starts_;
};

int PreviewLineWidth(const QString& width_text) {
  bool ok = false;
  const int width = width_text.toInt(&ok);
  if (!ok || width < kPreviewMinLineWidth || width > kPreviewMaxValue) {
    return viewer::kDefaultLineWidth;
  }
  return width;
}

viewer::CodePage PreviewCodePage(Recode recode) {
  return recode == Recode::kWinToDos ? viewer::CodePage::k866 : viewer::CodePage::k1251;
}

PreviewText RenderPreview(std::span<const viewer::Screen> screens, viewer::PageLayout layout,
                          viewer::CodePage code_page) {
  PreviewText out;
  const auto width = static_cast<std::size_t>(layout.line_width);
  const auto per_screen = static_cast<std::size_t>(layout.lines_per_screen);
  // Heading, lines, an empty row, and a little for the marker lines.
  out.text.reserve(static_cast<qsizetype>(screens.size() * (per_screen * (width + 3) + 40)));
  int row = 0;
  const auto end_row = [&] {
    out.text += QLatin1Char('\n');
    ++row;
  };
  for (const viewer::Screen& screen : screens) {
    if (row > 0) end_row();  // an empty row between screens
    const std::size_t last_line = screen.first_line + screen.lines.size() - 1;
    out.heading_rows.push_back(row);
    out.text += QStringLiteral("Экран %1 · ").arg(screen.number);
    out.text += screen.lines.size() == 1
                    ? QStringLiteral("строка %1").arg(screen.first_line)
                    : QStringLiteral("строки %1–%2").arg(screen.first_line).arg(last_line);
    end_row();
    std::size_t next_mark = 0;
    for (std::size_t i = 0; i < screen.lines.size(); ++i) {
      const std::size_t line = screen.first_line + i;
      std::vector<int> starts;
      for (; next_mark < screen.marks.size() && screen.marks[next_mark].line == line; ++next_mark) {
        const viewer::ChunkMark& mark = screen.marks[next_mark];
        out.mark_rows.push_back(row);
        out.text += QStringLiteral("── часть %1: строка %2, столбец %3 ──")
                        .arg(mark.chunk)
                        .arg(mark.line)
                        .arg(mark.column);
        end_row();
        // Behind the opening bar.
        starts.push_back(static_cast<int>(mark.column));
      }
      for (const int column : starts) out.chunk_starts.push_back({row, column});
      out.text += QChar(kBar);
      for (const std::uint8_t byte : screen.lines[i]) out.text += VisibleChar(byte, code_page);
      out.text += QString(static_cast<qsizetype>(width - screen.lines[i].size()), QLatin1Char(' '));
      out.text += QChar(kBar);
      end_row();
    }
  }
  return out;
}

TfmPreview::TfmPreview(QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("fmPreview"));
  setWindowTitle(QStringLiteral("Просмотр"));
  setFont(DesignFont(kBaseFont));
  resize(kStartSize);
  CreateControls();
  LayOutControls();
  connect(LinesBox, &QSpinBox::valueChanged, this, &TfmPreview::LayOut);
  connect(WidthBox, &QSpinBox::valueChanged, this, &TfmPreview::LayOut);
  connect(CodePageBox, &QComboBox::currentIndexChanged, this, &TfmPreview::LayOut);
  connect(ReloadButton, &QPushButton::clicked, this, &TfmPreview::Reload);
  AddCloseShortcuts(this);
}

void TfmPreview::CreateControls() {
  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
  SummaryLabel->setWordWrap(true);
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

  LinesLabel = new QLabel(QStringLiteral("Строк на экране"), this);
  LinesBox = new QSpinBox(this);
  LinesBox->setObjectName(QStringLiteral("LinesBox"));
  LinesBox->setRange(1, kPreviewMaxValue);
  LinesBox->setValue(kPreviewLinesPerScreen);
  // A long book takes a moment to lay out: typed numbers count once typed.
  LinesBox->setKeyboardTracking(false);
  LinesLabel->setBuddy(LinesBox);

  WidthLabel = new QLabel(QStringLiteral("Длина строки"), this);
  WidthBox = new QSpinBox(this);
  WidthBox->setObjectName(QStringLiteral("WidthBox"));
  WidthBox->setRange(kPreviewMinLineWidth, kPreviewMaxValue);
  WidthBox->setValue(viewer::kDefaultLineWidth);
  WidthBox->setKeyboardTracking(false);
  WidthLabel->setBuddy(WidthBox);

  CodePageBox = new QComboBox(this);
  CodePageBox->setObjectName(QStringLiteral("CodePageBox"));
  CodePageBox->addItem(QStringLiteral("866 (DOS)"), static_cast<int>(viewer::CodePage::k866));
  CodePageBox->addItem(QStringLiteral("1251 (Windows)"), static_cast<int>(viewer::CodePage::k1251));
  CodePageBox->setToolTip(QStringLiteral("Кодировка текста в контейнере"));

  ReloadButton = new QPushButton(QStringLiteral("Обновить"), this);
  ReloadButton->setObjectName(QStringLiteral("ReloadButton"));
  ReloadButton->setToolTip(QStringLiteral("Прочитать контейнер заново"));

  ScreensView = new QPlainTextEdit(this);
  ScreensView->setObjectName(QStringLiteral("ScreensView"));
  ScreensView->setReadOnly(true);
  ScreensView->setLineWrapMode(QPlainTextEdit::NoWrap);
  ScreensView->setFont(ScreenFont());
  ScreensView->setUndoRedoEnabled(false);
  highlighter_ = new PreviewHighlighter(ScreensView->document());

  MessageLabel = new QLabel(this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setWordWrap(true);
  MessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  MessageLabel->setMargin(8);

  Pages = new QStackedWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  Pages->insertWidget(kScreensPage, ScreensView);
  Pages->insertWidget(kMessagePage, MessageLabel);
}

void TfmPreview::LayOutControls() {
  auto* controls = new QHBoxLayout;
  controls->addWidget(LinesLabel);
  controls->addWidget(LinesBox);
  controls->addSpacing(6);
  controls->addWidget(WidthLabel);
  controls->addWidget(WidthBox);
  controls->addSpacing(6);
  controls->addWidget(CodePageBox);
  controls->addStretch(1);
  controls->addWidget(ReloadButton);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(SummaryLabel);
  layout->addLayout(controls);
  layout->addWidget(Pages, 1);
}

TfmPreview::~TfmPreview() = default;

void TfmPreview::Open(const QString& container_path, int line_width, viewer::CodePage code_page) {
  path_ = container_path;
  setWindowTitle(QStringLiteral("Просмотр — ") + QFileInfo(path_).fileName());
  // Set quietly: Reload lays the text out once.
  const QSignalBlocker block_width(WidthBox);
  const QSignalBlocker block_page(CodePageBox);
  WidthBox->setValue(line_width);
  CodePageBox->setCurrentIndex(CodePageBox->findData(static_cast<int>(code_page)));
  Reload();
}

void TfmPreview::Reload() {
  const WaitCursor wait;
  container_.reset();
  QString failure;
  try {
    container_ = viewer::ParseContainer(viewer::ReadWholeFile(QFile::encodeName(path_).toStdString()));
  } catch (const viewer::Error& e) {
    const QString reason = QString::fromUtf8(e.what());
    if (!QFileInfo::exists(path_)) {
      failure = QStringLiteral("Контейнер не найден:\n%1\n\n(%2)\n\nКонвертация этого файла ещё не "
                               "запускалась или не закончилась: нажмите «Даёшь тексты! :)», "
                               "дождитесь конца и нажмите «Обновить».")
                    .arg(path_, reason);
    } else if (e.kind == "cannot read") {
      failure = QStringLiteral("Не удалось прочитать контейнер:\n%1\n\n(%2)").arg(path_, reason);
    } else {
      failure = QStringLiteral("Контейнер повреждён, на телефоне он не откроется:\n%1\n\n%2")
                    .arg(path_, reason);
    }
  } catch (const std::bad_alloc&) {
    failure = QStringLiteral("Не хватило памяти, чтобы прочитать контейнер:\n%1").arg(path_);
  }
  if (!container_) {
    SummaryLabel->setText(QFileInfo(path_).fileName());
    ScreensView->clear();
    MessageLabel->setText(failure);
    Pages->setCurrentIndex(kMessagePage);
    return;
  }
  LayOut();
}

viewer::CodePage TfmPreview::SelectedCodePage() const {
  return static_cast<viewer::CodePage>(CodePageBox->currentData().toInt());
}

void TfmPreview::LayOut() {
  if (!container_) return;
  const WaitCursor wait;
  const viewer::PageLayout layout{LinesBox->value(), WidthBox->value()};
  const std::vector<std::size_t> sizes = container_->ChunkTextSizes();
  const std::vector<viewer::Screen> screens = viewer::LayOutScreens(container_->text, sizes, layout);
  const PreviewText shown = RenderPreview(screens, layout, SelectedCodePage());
  SummaryLabel->setText(QStringLiteral("%1: %2, %3 текста, %4")
                            .arg(QFileInfo(path_).fileName(),
                                 Count(container_->chunks.size(), "часть", "части", "частей"),
                                 Count(container_->text.size(), "байт", "байта", "байт"),
                                 Count(screens.size(), "экран", "экрана", "экранов")));
  if (screens.empty()) {
    MessageLabel->setText(QStringLiteral("Контейнер цел, но текста в нём нет:\n%1").arg(path_));
    Pages->setCurrentIndex(kMessagePage);
    return;
  }
  highlighter_->SetRows(shown);
  ScreensView->setPlainText(shown.text);
  Pages->setCurrentIndex(kScreensPage);
}

QString TfmPreview::Shown() const {
  return Pages->currentIndex() == kScreensPage ? ScreensView->toPlainText() : MessageLabel->text();
}

}  // namespace frontend
