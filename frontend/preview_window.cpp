/*
 * Shows a container's text as numbered screens of fixed-width lines and searches it. Reload reads
 * the file on a worker thread into a PreviewBook, LoadEnded takes the book over on the window's
 * thread, and LayOut builds a ScreenIndex over it, which works out lines, screens and marker rows
 * by arithmetic instead of storing them. ScreensArea asks that index for the screens in sight and
 * has RenderPreview turn them into rows at each paint. The index views the book's bytes and the
 * area points to the index, so Release lets go of all three together. Search works on byte offsets
 * into the whole text, which stay valid when the layout changes.
 */
#include "frontend/preview_window.h"

#include "frontend/controls.h"
#include "viewer/viewer_error.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QShortcut>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>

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
  return QChar(static_cast<char16_t>(
      viewer::VisibleCodePoint(byte, code_page, viewer::ControlGlyphs::kCommonFont)));
}

// Row colours: the heading, the marker lines, a chunk's first character.
const QColor kHeadingColor(0x1f, 0x3a, 0x93);
const QColor kMarkColor(0xa0, 0x20, 0x20);
const QColor kChunkStartColor(0xff, 0xd8, 0x4d);
// Laid behind the word found. A chunk's first character is filled later in paintEvent, so its
// colour covers this one where both fall on the same character.
const QColor kFoundColor(0x9c, 0xd5, 0xff);

// 1 часть, 2 части, 5 частей; 11 to 14 take the third form.
QString Count(std::size_t n, const char* one, const char* few, const char* many) {
  // The last two digits are tested first, since 11 to 14 would otherwise go by their last digit:
  // 112 has last_two 12 and takes `many`, 21 has last 1 and takes `one`, 0 falls through to
  // `many`.
  const std::size_t last_two = n % 100;
  const std::size_t last = n % 10;
  const char* form = (last_two >= 11 && last_two <= 14) ? many
                     : last == 1                        ? one
                     : (last >= 2 && last <= 4)         ? few
                                                        : many;
  return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(form);
}

// The style hint asks for another fixed-width face where the named one is not installed; with a
// proportional one the closing bars would not line up.
QFont ScreenFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(kScreenFont);
  return font;
}

}  // namespace

// Text that is no number or lies outside the range gives the default width; it is not moved to the
// nearest limit.
int PreviewLineWidth(const QString& width_text) {
  bool ok = false;
  const int width = width_text.toInt(&ok);
  if (!ok || width < kPreviewMinLineWidth || width > kPreviewMaxValue) {
    return viewer::kDefaultLineWidth;
  }
  return width;
}

// Only kWinToDos is shown in code page 866; every other recoding value is shown in 1251.
viewer::CodePage PreviewCodePage(Recode recode) {
  return recode == Recode::kWinToDos ? viewer::CodePage::k866 : viewer::CodePage::k1251;
}

namespace {

// Atomic, because a book is created on the worker thread and may be destroyed on the window's.
std::atomic<int> live_books{0};

// The byte of each character of a code page, and each byte's small letter.
struct SearchTables {
  // Indexed by byte: the byte of the same character's small letter, or the byte itself where the
  // page has no such letter.
  std::array<std::uint8_t, 256> fold{};
  std::vector<std::pair<char32_t, std::uint8_t>> bytes;  // sorted by character
};

// The character list must be complete and sorted before the second loop, which searches it for
// each small letter. For 'A', byte 0x41, the small letter is found at byte 0x61, so fold[0x41] is
// 0x61.
SearchTables MakeSearchTables(viewer::CodePage code_page) {
  SearchTables t;
  for (int b = 0; b < 256; ++b) {
    t.bytes.emplace_back(viewer::ByteToUnicode(static_cast<std::uint8_t>(b), code_page),
                         static_cast<std::uint8_t>(b));
  }
  std::sort(t.bytes.begin(), t.bytes.end());
  for (int b = 0; b < 256; ++b) {
    const char32_t c = viewer::ByteToUnicode(static_cast<std::uint8_t>(b), code_page);
    // A QChar holds one UTF-16 unit, so a character above 0xFFFF is kept as it is instead of being
    // cut.
    const char32_t lower = c > 0xFFFF ? c : QChar(static_cast<char16_t>(c)).toLower().unicode();
    // Pairs sort by character and then by byte, so searching with byte 0 lands on the first pair
    // of that character, if there is one.
    const auto at = std::lower_bound(t.bytes.begin(), t.bytes.end(), std::make_pair(lower, std::uint8_t{0}));
    t.fold[static_cast<std::size_t>(b)] =
        at != t.bytes.end() && at->first == lower ? at->second : static_cast<std::uint8_t>(b);
  }
  return t;
}

// Both tables are built at the first call, whichever page is asked for, and live until the program
// ends; the returned reference stays valid.
const SearchTables& TablesOf(viewer::CodePage code_page) {
  static const SearchTables k866 = MakeSearchTables(viewer::CodePage::k866);
  static const SearchTables k1251 = MakeSearchTables(viewer::CodePage::k1251);
  return code_page == viewer::CodePage::k866 ? k866 : k1251;
}

// The container's whole text needs (count - 1) * 45000 bytes and the last
// chunk's share: reserving that once keeps the peak at the text and one
// chunk. Pages never written are never made present, so the last chunk's
// unused room costs nothing; a forged count that cannot be reserved only
// loses the reservation (the chunks' own checks refuse the file).
void ReserveText(std::vector<std::uint8_t>& text, std::size_t chunks) {
  try {
    text.reserve(chunks * viewer::kChunkSize);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

}  // namespace

PreviewBook::PreviewBook() { ++live_books; }
PreviewBook::~PreviewBook() { --live_books; }
int PreviewBook::Live() { return live_books.load(); }

// Joins the chunks into one text and keeps their sizes, which add up to the text's length;
// ScreenIndex finds the chunk starts from them. Chunks are numbered from 1. What the reader throws
// passes through to the caller, and the half-built book is freed on the way.
std::unique_ptr<PreviewBook> ReadPreviewBook(const std::string& path) {
  viewer::ContainerReader reader = viewer::ContainerReader::Open(path);
  auto book = std::make_unique<PreviewBook>();
  book->chunk_sizes.reserve(reader.count());
  ReserveText(book->text, reader.count());
  for (std::size_t k = 1; k <= reader.count(); ++k) {
    const std::vector<std::uint8_t> chunk = reader.ReadChunk(k);
    book->text.insert(book->text.end(), chunk.begin(), chunk.end());
    book->chunk_sizes.push_back(chunk.size());
  }
  return book;
}

// Gives nullopt as soon as one character is not in the page, since such a word cannot occur in the
// text. An empty word gives an empty vector, not nullopt. Case is kept here; FindInText folds both
// sides.
std::optional<std::vector<std::uint8_t>> EncodeForSearch(const QString& word,
                                                         viewer::CodePage code_page) {
  const SearchTables& t = TablesOf(code_page);
  std::vector<std::uint8_t> out;
  // Goes by whole code points, so a surrogate pair is looked up as one character.
  for (const char32_t c : word.toUcs4()) {
    const auto at = std::lower_bound(t.bytes.begin(), t.bytes.end(), std::make_pair(c, std::uint8_t{0}));
    if (at == t.bytes.end() || at->first != c) return std::nullopt;
    out.push_back(at->second);
  }
  return out;
}

// Returns the start of a match, or text.size() for none, also for an empty or overlong needle.
// Forwards it takes the first start at or after `from`, backwards the last start strictly below
// it. In "abcabc" with needle "abc", forwards from 1 gives 3 and backwards from 3 gives 0. Lines
// play no part, so a word broken across two of them is found.
std::size_t FindInText(std::span<const std::uint8_t> text, std::span<const std::uint8_t> needle,
                       std::size_t from, bool backwards, viewer::CodePage code_page) {
  if (needle.empty() || needle.size() > text.size()) return text.size();
  const std::array<std::uint8_t, 256>& fold = TablesOf(code_page).fold;
  const auto same = [&fold](std::uint8_t a, std::uint8_t b) { return fold[a] == fold[b]; };
  const std::size_t last_start = text.size() - needle.size();
  if (!backwards) {
    if (from > last_start) return text.size();
    const auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                needle.begin(), needle.end(), same);
    // std::search returns the end when nothing matches, which makes this text.size(), the value
    // for not found.
    return static_cast<std::size_t>(at - text.begin());
  }
  // The last start below `from`: a forward search of the reversed bytes.
  const std::size_t end = std::min(from, last_start + 1) + needle.size() - 1;
  if (from == 0) return text.size();
  const auto rbegin = std::make_reverse_iterator(text.begin() + static_cast<std::ptrdiff_t>(end));
  const auto at = std::search(rbegin, text.rend(), needle.rbegin(), needle.rend(), same);
  if (at == text.rend()) return text.size();
  // The distance from `at` to rend is the index just behind the match counted from the front, so
  // taking off the needle's length gives its start.
  return static_cast<std::size_t>(text.rend() - at) - needle.size();
}

// Writes the screens as plain text and records which rows are headings, marker lines and text
// lines, counted from 0. With three lines per screen and no marks, the first heading is row 0, its
// lines are rows 1 to 3, row 4 is empty and the second heading is row 5. ScreenIndex::FirstRow and
// RowsFrom count by the same scheme, so a change of the rows here must be made there too.
PreviewText RenderPreview(std::span<const viewer::Screen> screens, viewer::PageLayout layout,
                          viewer::CodePage code_page) {
  PreviewText out;
  const auto width = static_cast<std::size_t>(layout.line_width);
  const auto per_screen = static_cast<std::size_t>(layout.lines_per_screen);
  // Heading, lines, an empty row, and a little for the marker lines.
  out.text.reserve(static_cast<qsizetype>(screens.size() * (per_screen * (width + 3) + 40)));
  int row = 0;
  // Ends each row, so that `row` equals the number of newlines written and the recorded rows match
  // the text once it is split.
  const auto end_row = [&] {
    out.text += QLatin1Char('\n');
    ++row;
  };
  for (const viewer::Screen& screen : screens) {
    if (row > 0) end_row();  // an empty row between screens
    // Needs at least one line in the screen; ScreenIndex::At gives that for every screen below
    // ScreenCount().
    const std::size_t last_line = screen.first_line + screen.lines.size() - 1;
    out.heading_rows.push_back(row);
    out.text += QStringLiteral("Экран %1 · ").arg(screen.number);
    out.text += screen.lines.size() == 1
                    ? QStringLiteral("строка %1").arg(screen.first_line)
                    : QStringLiteral("строки %1–%2").arg(screen.first_line).arg(last_line);
    end_row();
    // Moves forward only, so the marks must come sorted by line and belong to this screen: one
    // that matches no line would hold back those after it.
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
      // Recorded after the marker lines are written, because only now is `row` the row of the text
      // line itself. Several chunks starting in one line each get their marker line above it and
      // share this row.
      for (const int column : starts) out.chunk_starts.push_back({row, column});
      out.line_rows.push_back({row, line});
      out.text += QChar(kBar);
      for (const std::uint8_t byte : screen.lines[i]) out.text += VisibleChar(byte, code_page);
      // Fills a short last line so that its closing bar stands under the others. A line must not
      // be longer than the width, as the unsigned difference would wrap round.
      out.text += QString(static_cast<qsizetype>(width - screen.lines[i].size()), QLatin1Char(' '));
      out.text += QChar(kBar);
      end_row();
    }
  }
  return out;
}

// The signals are connected after the controls have their first values, so filling the boxes lays
// nothing out.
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
  connect(ScreenBox, &QSpinBox::valueChanged, this, &TfmPreview::GoToScreen);
  connect(FindEdit, &QLineEdit::returnPressed, this, &TfmPreview::FindNext);
  // A changed word makes the old hit meaningless as a starting point: the next search begins at
  // the screen in sight.
  connect(FindEdit, &QLineEdit::textChanged, this, [this] { found_size_ = 0; });
  connect(FindNextButton, &QPushButton::clicked, this, &TfmPreview::FindNext);
  connect(FindPreviousButton, &QPushButton::clicked, this, &TfmPreview::FindPrevious);
  // Scrolling updates ScreenBox and ScreenBox scrolls; ScreenShown blocks the box's signals, which
  // breaks the circle.
  connect(ScreensView->verticalScrollBar(), &QScrollBar::valueChanged, this, &TfmPreview::ScreenShown);
  const auto shortcut = [this](QKeySequence keys, auto slot) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, this, slot);
  };
  shortcut(QKeySequence::Find, [this] {
    FindEdit->setFocus();
    FindEdit->selectAll();
  });
  shortcut(QKeySequence::FindNext, [this] { FindNext(); });
  shortcut(QKeySequence::FindPrevious, [this] { FindPrevious(); });
  AddCloseShortcuts(this);
  // Page keys and Home/End belong to the screens from the start; the boxes
  // take numbers only once clicked or tabbed to.
  QWidget* const order[] = {ScreensView, FindEdit,    FindPreviousButton, FindNextButton,
                                  ScreenBox,   LinesBox,    WidthBox,           CodePageBox,
                                  ReloadButton};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(order[i], order[i + 1]);
  }
  ScreensView->setFocus();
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
  // The enum value travels as the item's data. Open selects by it and SelectedCodePage reads it
  // back, so the items' order and wording may change freely.
  CodePageBox->addItem(QStringLiteral("866 (DOS)"), static_cast<int>(viewer::CodePage::k866));
  CodePageBox->addItem(QStringLiteral("1251 (Windows)"), static_cast<int>(viewer::CodePage::k1251));
  CodePageBox->setToolTip(QStringLiteral("Кодировка текста в контейнере"));

  ReloadButton = new QPushButton(QStringLiteral("Обновить"), this);
  ReloadButton->setObjectName(QStringLiteral("ReloadButton"));
  ReloadButton->setToolTip(QStringLiteral("Прочитать контейнер заново"));

  ScreenLabel = new QLabel(QStringLiteral("Экран"), this);
  ScreenBox = new QSpinBox(this);
  ScreenBox->setObjectName(QStringLiteral("ScreenBox"));
  // One screen until LayOut knows how many there are.
  ScreenBox->setRange(1, 1);
  ScreenBox->setKeyboardTracking(false);
  ScreenBox->setToolTip(QStringLiteral("Перейти к экрану с этим номером"));
  ScreenLabel->setBuddy(ScreenBox);

  FindLabel = new QLabel(QStringLiteral("Найти"), this);
  FindEdit = new QLineEdit(this);
  FindEdit->setObjectName(QStringLiteral("FindEdit"));
  FindEdit->setClearButtonEnabled(true);
  FindEdit->setToolTip(QStringLiteral("Слово или часть слова; Enter или F3 — дальше, Shift+F3 — назад"));
  FindLabel->setBuddy(FindEdit);
  FindPreviousButton = new QPushButton(QStringLiteral("Назад"), this);
  FindPreviousButton->setObjectName(QStringLiteral("FindPreviousButton"));
  FindNextButton = new QPushButton(QStringLiteral("Дальше"), this);
  FindNextButton->setObjectName(QStringLiteral("FindNextButton"));
  FindResultLabel = new QLabel(this);
  FindResultLabel->setObjectName(QStringLiteral("FindResultLabel"));

  ScreensView = new ScreensArea(this);
  ScreensView->setObjectName(QStringLiteral("ScreensView"));
  ScreensView->setFont(ScreenFont());

  MessageLabel = new QLabel(this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setWordWrap(true);
  MessageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  MessageLabel->setMargin(8);

  Pages = new QStackedWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  // Inserted in the order of the page constants, because insertWidget appends when the index is
  // beyond the pages already there.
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

  auto* moves = new QHBoxLayout;
  moves->addWidget(FindLabel);
  moves->addWidget(FindEdit, 1);
  moves->addWidget(FindPreviousButton);
  moves->addWidget(FindNextButton);
  moves->addSpacing(6);
  moves->addWidget(ScreenLabel);
  moves->addWidget(ScreenBox);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(SummaryLabel);
  layout->addLayout(controls);
  layout->addLayout(moves);
  layout->addWidget(FindResultLabel);
  layout->addWidget(Pages, 1);
}

// One read of a container: done on the worker thread, taken over by the
// window on its own thread. A newer read makes an older one stale.
struct TfmPreview::Load {
  // Copied from the window, so that the worker does not touch the window's members. The worker
  // fills the other two fields; the window reads them after the thread has finished. A null
  // container means the read failed and `failure` holds the message.
  QString path;
  std::shared_ptr<const PreviewBook> container;
  QString failure;
};

TfmPreview::~TfmPreview() {
  // The worker only holds its Load; it is let finish before the window goes.
  if (thread_ != nullptr) {
    thread_->wait();
    delete thread_;
  }
}

// Takes width and code page from the caller but leaves the lines per screen as the user set them.
// WidthBox limits the width to its own range.
void TfmPreview::Open(const QString& container_path, int line_width, viewer::CodePage code_page) {
  path_ = container_path;
  setWindowTitle(QStringLiteral("Просмотр — ") + QFileInfo(path_).fileName());
  // Set quietly: the read lays the text out once.
  const QSignalBlocker block_width(WidthBox);
  const QSignalBlocker block_page(CodePageBox);
  WidthBox->setValue(line_width);
  CodePageBox->setCurrentIndex(CodePageBox->findData(static_cast<int>(code_page)));
  Reload();
}

namespace {

// Reads and checks the container at `path`; runs on the worker thread.
QString ReadContainer(const QString& path, std::shared_ptr<const PreviewBook>& out) {
  // Returns an empty string and fills `out` on success; on failure `out` stays as it was and the
  // string is the message to show. The errors are caught here because an exception must not leave
  // the thread's function.
  try {
    out = ReadPreviewBook(QFile::encodeName(path).toStdString());
    return {};
  } catch (const viewer::Error& e) {
    const QString reason = QString::fromUtf8(e.what());
    // Asked only after the read has failed, and before the kind of error, so that a file that is
    // not there gets the hint to run the conversion instead of a bare read error.
    if (!QFileInfo::exists(path)) {
      return QStringLiteral("Контейнер не найден:\n%1\n\n(%2)\n\nКонвертация этого файла ещё не "
                            "запускалась или не закончилась: нажмите «Даёшь тексты! :)», "
                            "дождитесь конца и нажмите «Обновить».")
          .arg(path, reason);
    }
    if (e.kind == viewer::ErrorKind::kCannotRead) {
      return QStringLiteral("Не удалось прочитать контейнер:\n%1\n\n(%2)").arg(path, reason);
    }
    return QStringLiteral("Контейнер повреждён, на телефоне он не откроется:\n%1\n\n%2")
        .arg(path, reason);
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Не хватило памяти, чтобы прочитать контейнер:\n%1").arg(path);
  }
}

}  // namespace

// Starts a read of path_ and returns; LoadEnded completes it. If an earlier read is still running,
// the call blocks the window until that one is done.
void TfmPreview::Reload() {
  // One worker at a time: a read still running is waited for (it is the
  // older one, and stale), then the new one starts.
  if (thread_ != nullptr) {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
  }
  // Override cursors stack, and one finished read takes off one. When this read replaces one still
  // pending, the busy cursor is already up, and the replaced read will not take it off.
  if (loading_ == nullptr) QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  // The text shown so far goes first, so that a new read never holds two.
  Release();
  // Shared by the thread's function and the finished handler, so the record lives until the last
  // of them is gone, even when loading_ has moved on.
  auto load = std::make_shared<Load>();
  load->path = path_;
  loading_ = load;
  ReloadButton->setEnabled(false);
  thread_ = QThread::create([load] { load->failure = ReadContainer(load->path, load->container); });
  // Connected before the start, so a quick read cannot finish unnoticed. With the window as
  // context, the handler runs on the window's thread although the worker ends elsewhere.
  connect(thread_, &QThread::finished, this, [this, load] { LoadEnded(load); });
  thread_->start();
}

void TfmPreview::LoadEnded(const std::shared_ptr<Load>& load) {
  // Compares the records themselves, not their paths: reading the same file again makes a new
  // record, and the older one is dropped. A dropped read leaves the cursor, the button and the
  // view alone and emits no LoadFinished.
  if (load != loading_) {
    load->container.reset();  // a newer read is under way, or the window closed
    return;
  }
  loading_.reset();
  QGuiApplication::restoreOverrideCursor();
  ReloadButton->setEnabled(true);
  // Taken, not shared: the worker's record must not keep the text alive.
  container_ = std::move(load->container);
  if (!container_) {
    index_ = ScreenIndex();
    ScreensView->SetScreens(nullptr, {}, viewer::CodePage::k866);
    SummaryLabel->setText(QFileInfo(path_).fileName());
    MessageLabel->setText(load->failure);
    Pages->setCurrentIndex(kMessagePage);
  } else {
    LayOut();
  }
  // Emitted after the view or the message is in place, for a failed read as well as a good one.
  emit LoadFinished();
}

viewer::CodePage TfmPreview::SelectedCodePage() const {
  return static_cast<viewer::CodePage>(CodePageBox->currentData().toInt());
}

viewer::PageLayout TfmPreview::SelectedLayout() const {
  return {LinesBox->value(), WidthBox->value()};
}

// Rebuilds everything that depends on the layout from the bytes already in memory, without reading
// the file. Runs after a read and at each change of lines, width or code page; without a book it
// does nothing.
void TfmPreview::LayOut() {
  if (!container_) return;
  const viewer::PageLayout layout = SelectedLayout();
  // The index views the book's bytes and copies none, so container_ must stay as it is while the
  // index is in use.
  index_ = ScreenIndex(container_->text, container_->chunk_sizes, layout);
  SummaryLabel->setText(QStringLiteral("%1: %2, %3 текста, %4")
                            .arg(QFileInfo(path_).fileName(),
                                 Count(container_->chunk_sizes.size(), "часть", "части", "частей"),
                                 Count(container_->text.size(), "байт", "байта", "байт"),
                                 Count(index_.ScreenCount(), "экран", "экрана", "экранов")));
  if (index_.ScreenCount() == 0) {
    ScreensView->SetScreens(nullptr, layout, SelectedCodePage());
    MessageLabel->setText(QStringLiteral("Контейнер цел, но текста в нём нет:\n%1").arg(path_));
    Pages->setCurrentIndex(kMessagePage);
    return;
  }
  ScreensView->SetScreens(&index_, layout, SelectedCodePage());
  {
    // Without the block, setting the range or the value would call GoToScreen and scroll the view.
    const QSignalBlocker block(ScreenBox);
    ScreenBox->setRange(1, static_cast<int>(std::min<std::size_t>(
                               index_.ScreenCount(), std::numeric_limits<int>::max())));
    ScreenBox->setValue(1);
  }
  if (found_size_ > 0) {
    // A new layout moves the word found: show it where it now is.
    ScreensView->ScrollToScreen(found_ / static_cast<std::size_t>(layout.line_width) /
                                static_cast<std::size_t>(layout.lines_per_screen));
    ScreensView->MarkText(found_, found_size_);
  }
  Pages->setCurrentIndex(kScreensPage);
  ScreensView->setFocus();
}

// ScreenBox counts from 1, the index from 0.
void TfmPreview::GoToScreen(int number) {
  if (index_.ScreenCount() == 0 || number < 1) return;
  ScreensView->ScrollToScreen(static_cast<std::size_t>(number) - 1);
}

void TfmPreview::ScreenShown() {
  if (index_.ScreenCount() == 0) return;
  // Otherwise setValue would call GoToScreen, and each step of scrolling into a new screen would
  // jump to its heading.
  const QSignalBlocker block(ScreenBox);
  ScreenBox->setValue(static_cast<int>(ScreensView->TopScreen() + 1));
}

void TfmPreview::FindNext() { Find(false); }
void TfmPreview::FindPrevious() { Find(true); }

// Searches from the last hit or the screen in sight, goes round the end of the book once, then
// scrolls to the hit and marks it. found_ counts only while found_size_ is above 0.
void TfmPreview::Find(bool backwards) {
  if (!container_ || index_.ScreenCount() == 0 || FindEdit->text().isEmpty()) return;
  const std::optional<std::vector<std::uint8_t>> needle =
      EncodeForSearch(FindEdit->text(), SelectedCodePage());
  if (!needle) {
    FindResultLabel->setText(QStringLiteral("В кодировке текста нет таких букв"));
    return;
  }
  const viewer::PageLayout layout = SelectedLayout();
  const auto width = static_cast<std::size_t>(layout.line_width);
  const auto per_screen = static_cast<std::size_t>(layout.lines_per_screen);
  const std::span<const std::uint8_t> text(container_->text);
  // From the word found last, else from the screen in sight.
  const std::size_t top = ScreensView->TopScreen() * per_screen * width;
  // Forwards starts one byte behind the last hit, or the same hit would be found again. Backwards
  // needs no step, since FindInText looks strictly below `from`.
  const std::size_t from = found_size_ > 0 ? (backwards ? found_ : found_ + 1) : top;
  std::size_t at = FindInText(text, *needle, from, backwards, SelectedCodePage());
  bool wrapped = false;
  if (at == text.size()) {
    // Round the end of the book, once.
    at = FindInText(text, *needle, backwards ? text.size() : 0, backwards, SelectedCodePage());
    wrapped = true;
  }
  if (at == text.size()) {
    found_size_ = 0;
    ScreensView->MarkText(0, 0);
    FindResultLabel->setText(QStringLiteral("«%1» не найдено").arg(FindEdit->text()));
    return;
  }
  found_ = at;
  found_size_ = needle->size();
  const std::size_t screen = at / width / per_screen;
  ScreensView->ScrollToScreen(screen);
  ScreensView->MarkText(found_, found_size_);
  FindResultLabel->setText(QStringLiteral("Найдено на экране %1, строка %2%3")
                               .arg(screen + 1)
                               .arg(at / width + 1)
                               .arg(wrapped ? (backwards ? QStringLiteral(" (с конца книги)")
                                                         : QStringLiteral(" (с начала книги)"))
                                            : QString()));
}

// The window's index is emptied before the view is told: SetScreens moves the scroll bar, which
// may call ScreenShown, and that leaves at once when there are no screens.
void TfmPreview::Release() {
  container_.reset();
  index_ = ScreenIndex();
  ScreensView->SetScreens(nullptr, {}, viewer::CodePage::k866);
  found_size_ = 0;
}

void TfmPreview::closeEvent(QCloseEvent* event) {
  // A read under way is stale once the window is closed: its text is let go
  // when it ends.
  if (loading_ != nullptr) {
    // Makes LoadEnded drop the result. Since that path does not restore the cursor and the button,
    // both are put back here. The thread itself runs on and is waited for by the next Reload or
    // the destructor.
    loading_.reset();
    QGuiApplication::restoreOverrideCursor();
    ReloadButton->setEnabled(true);
  }
  Release();
  QWidget::closeEvent(event);
}

// The message when it is in front, otherwise every screen of the book rendered into one string,
// not just the rows in sight.
QString TfmPreview::Shown() const {
  if (Pages->currentIndex() != kScreensPage || !container_) return MessageLabel->text();
  std::vector<viewer::Screen> screens;
  screens.reserve(index_.ScreenCount());
  for (std::size_t s = 0; s < index_.ScreenCount(); ++s) screens.push_back(index_.At(s));
  return RenderPreview(screens, SelectedLayout(), SelectedCodePage()).text;
}

// ---- ScreenIndex ----

ScreenIndex::ScreenIndex(std::span<const std::uint8_t> text,
                         std::span<const std::size_t> chunk_sizes, viewer::PageLayout layout)
    : text_(text), layout_(layout) {
  const auto width = static_cast<std::size_t>(layout.line_width);
  const auto per_screen = static_cast<std::size_t>(layout.lines_per_screen);
  // Both divisions round up: 95 bytes at width 30 make 4 lines, and 4 lines at 10 per screen make
  // 1 screen. An empty text gives 0 of both. Width and lines per screen must be at least 1, as
  // both are divisors here.
  lines_ = (text.size() + width - 1) / width;
  screens_ = (lines_ + per_screen - 1) / per_screen;
  // The first chunk is not marked, nor one of zero bytes (an empty text's).
  std::size_t start = chunk_sizes.empty() ? 0 : chunk_sizes[0];
  for (std::size_t k = 1; k < chunk_sizes.size(); ++k) {
    if (chunk_sizes[k] > 0) marks_.push_back({k + 1, start / width + 1, start % width + 1});
    start += chunk_sizes[k];
  }
}

std::size_t ScreenIndex::MarksBefore(std::size_t line) const {
  // Marks of lines numbered below `line` + 1 (lines counted from 0 here).
  return static_cast<std::size_t>(
      std::lower_bound(marks_.begin(), marks_.end(), line + 1,
                       [](const viewer::ChunkMark& m, std::size_t l) { return m.line < l; }) -
      marks_.begin());
}

std::size_t ScreenIndex::FirstRow(std::size_t s) const {
  const auto per_screen = static_cast<std::size_t>(layout_.lines_per_screen);
  // Each screen before it: an empty row (but the first), the heading, its
  // lines and marks.
  if (s == 0) return 0;
  // With 10 lines per screen and no marks, screen 0 takes rows 0 to 10 and screen 1 rows 11 to 22,
  // so screen 2 begins at 2 * 12 - 1 = 23, its empty row. The - 1 is the empty row that the first
  // screen lacks. Every screen before another one is full, so per_screen is exact.
  return s * (per_screen + 2) - 1 + MarksBefore(s * per_screen);
}

std::size_t ScreenIndex::RowCount() const {
  if (screens_ == 0) return 0;
  const std::size_t last = screens_ - 1;
  const auto per_screen = static_cast<std::size_t>(layout_.lines_per_screen);
  // The last screen may be short, so its lines are counted from lines_. 25 lines at 10 per screen
  // without marks give 23 + 1 + 1 + 5 = 30 rows. Marks of earlier screens are already in FirstRow.
  return FirstRow(last) + (last > 0 ? 1 : 0) + 1 + (lines_ - last * per_screen) +
         (marks_.size() - MarksBefore(last * per_screen));
}

// Halves the range down to the last screen whose first row is not below `row` on the page;
// FirstRow(low) <= row holds throughout. With 10 lines per screen and no marks, row 10 gives
// screen 0 and row 11, an empty row, gives screen 1. A row past the end gives the last screen, and
// an index without screens gives 0.
std::size_t ScreenIndex::ScreenOfRow(std::size_t row) const {
  std::size_t low = 0;
  std::size_t high = screens_;  // FirstRow(high) > row, as far as known
  while (high - low > 1) {
    const std::size_t mid = low + (high - low) / 2;
    if (FirstRow(mid) <= row) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

// `s` must be below ScreenCount(). The lines are views into the book's text and must not outlive
// it.
viewer::Screen ScreenIndex::At(std::size_t s) const {
  const auto width = static_cast<std::size_t>(layout_.line_width);
  const auto per_screen = static_cast<std::size_t>(layout_.lines_per_screen);
  viewer::Screen screen;
  screen.number = s + 1;
  screen.first_line = s * per_screen + 1;
  const std::size_t end_line = std::min(lines_, (s + 1) * per_screen);
  for (std::size_t line = s * per_screen; line < end_line; ++line) {
    const std::size_t from = line * width;
    screen.lines.push_back(text_.subspan(from, std::min(width, text_.size() - from)));
  }
  // end_line is the first line left out when counting from 0, which is the number of the last line
  // shown when counting from 1 as the marks do; hence <=.
  for (std::size_t m = MarksBefore(s * per_screen); m < marks_.size() && marks_[m].line <= end_line; ++m) {
    screen.marks.push_back(marks_[m]);
  }
  return screen;
}

// ---- ScreensArea ----

ScreensArea::ScreensArea(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  // The viewport is filled before each paint, so paintEvent draws only what lies on top.
  viewport()->setAutoFillBackground(true);
}

// Keeps the pointer and copies nothing: the caller must pass another index or nullptr before this
// one goes. nullptr shows an empty area. The layout must be the one the index was built with, as
// rendering and marking use it.
void ScreensArea::SetScreens(const ScreenIndex* index, viewer::PageLayout layout,
                             viewer::CodePage code_page) {
  index_ = index;
  layout_ = layout;
  code_page_ = code_page;
  mark_size_ = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

int ScreensArea::RowHeight() const { return QFontMetrics(font()).lineSpacing(); }

void ScreensArea::UpdateScrollBars() {
  const std::size_t rows = index_ == nullptr ? 0 : index_->RowCount();
  // At least one row, even in a window lower than a row, so that the page step does not become 0.
  const int in_sight = std::max(1, viewport()->height() / RowHeight());
  // A scroll bar counts in int: rows beyond its range are not reachable, far
  // beyond any book (2^31 rows).
  const auto max_row = static_cast<int>(
      std::min<std::size_t>(rows > static_cast<std::size_t>(in_sight) ? rows - in_sight : 0,
                            std::numeric_limits<int>::max()));
  verticalScrollBar()->setRange(0, max_row);
  verticalScrollBar()->setPageStep(in_sight);
  verticalScrollBar()->setSingleStep(1);
  const QFontMetrics metrics(font());
  // The widest row: a line between bars, or a marker line.
  const int widest = metrics.horizontalAdvance(QLatin1Char('M')) * (layout_.line_width + 40);
  horizontalScrollBar()->setRange(0, std::max(0, widest - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void ScreensArea::ScrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

// Screens are counted from 0 and a number past the end is ignored. The scroll bar limits the
// value, so a screen near the end may stop with its heading below the top; TopScreen then names an
// earlier one.
void ScreensArea::ScrollToScreen(std::size_t s) {
  if (index_ == nullptr || s >= index_->ScreenCount()) return;
  // Its heading on top: the empty row before it stays above.
  const std::size_t heading = index_->FirstRow(s) + (s > 0 ? 1 : 0);
  verticalScrollBar()->setValue(
      static_cast<int>(std::min<std::size_t>(heading, std::numeric_limits<int>::max())));
}

std::size_t ScreensArea::TopScreen() const {
  if (index_ == nullptr || index_->ScreenCount() == 0) return 0;
  // The screen whose heading is at the top or above it: the empty row
  // before a screen already belongs to it.
  return index_->ScreenOfRow(static_cast<std::size_t>(verticalScrollBar()->value()));
}

// Start and size are bytes of the whole text, not of the screens in sight; size 0 removes the
// mark.
void ScreensArea::MarkText(std::size_t start, std::size_t size) {
  mark_start_ = start;
  mark_size_ = size;
  viewport()->update();
}

void ScreensArea::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home:
      verticalScrollBar()->setValue(0);
      horizontalScrollBar()->setValue(0);
      return;
    case Qt::Key_End:
      ScrollToEnd();
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

// Gives the rows from `first` on with their records counted from there. `count` must be at least
// 1. Since whole screens are rendered, more than `count` rows may come back, and records of rows
// cut off at the top are left with negative numbers; callers have to allow for both.
ScreensArea::Rows ScreensArea::RowsFrom(std::size_t first, std::size_t count) const {
  Rows out;
  if (index_ == nullptr || first >= index_->RowCount()) return out;
  std::size_t s = index_->ScreenOfRow(first);
  const std::size_t skip = first - index_->FirstRow(s);
  // Screens are rendered whole, each after an empty row (but the first);
  // the rows before `first` are dropped afterwards.
  std::vector<viewer::Screen> screens;
  std::size_t rows = 0;
  for (; s < index_->ScreenCount() && rows < skip + count; ++s) {
    screens.push_back(index_->At(s));
    // The heading, the lines, the marker lines and the empty row: the same sum as in FirstRow and
    // RenderPreview.
    rows += 1 + screens.back().lines.size() + screens.back().marks.size() + (s > 0 ? 1 : 0);
  }
  const bool leading_blank = screens.front().number > 1;
  out.text = RenderPreview(screens, layout_, code_page_);
  out.rows = out.text.text.split(QLatin1Char('\n'));
  // The text ends with a newline, so the split leaves one empty string too many.
  if (out.rows.size() > 0 && out.rows.back().isEmpty()) out.rows.removeLast();
  // RenderPreview puts no empty row before its first screen.
  const auto drop = static_cast<qsizetype>(skip) - (leading_blank ? 1 : 0);
  // The view begins exactly on the empty row, which is put back, and each record moves down by
  // one. With skip 1 the heading is first and neither branch is needed.
  if (leading_blank && skip == 0) {
    out.rows.prepend(QString());
    for (int& r : out.text.heading_rows) ++r;
    for (int& r : out.text.mark_rows) ++r;
    for (PreviewText::ChunkStart& c : out.text.chunk_starts) ++c.row;
    for (PreviewText::LineRow& l : out.text.line_rows) ++l.row;
  } else if (drop > 0) {
    out.rows.remove(0, std::min(drop, out.rows.size()));
    const auto shift = [drop](int& r) { r -= static_cast<int>(drop); };
    for (int& r : out.text.heading_rows) shift(r);
    for (int& r : out.text.mark_rows) shift(r);
    for (PreviewText::ChunkStart& c : out.text.chunk_starts) shift(c.row);
    for (PreviewText::LineRow& l : out.text.line_rows) shift(l.row);
  }
  return out;
}

QStringList ScreensArea::VisibleRows() const {
  const int in_sight = std::max(1, viewport()->height() / RowHeight());
  QStringList rows = RowsFrom(static_cast<std::size_t>(verticalScrollBar()->value()),
                              static_cast<std::size_t>(in_sight))
                         .rows;
  // RowsFrom may return more, as it renders whole screens.
  if (rows.size() > in_sight) rows.resize(in_sight);
  return rows;
}

void ScreensArea::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QFontMetrics metrics(font());
  const int height = RowHeight();
  // One row more than fits, for the row cut off at the bottom edge.
  const int in_sight = viewport()->height() / height + 1;
  const Rows shown = RowsFrom(static_cast<std::size_t>(verticalScrollBar()->value()),
                              static_cast<std::size_t>(in_sight));
  // A margin of 4 pixels that scrolls away with the text.
  const int x0 = 4 - horizontalScrollBar()->value();
  const auto is_in = [](const std::vector<int>& rows, int r) {
    return std::find(rows.begin(), rows.end(), r) != rows.end();
  };
  QFont bold = font();
  bold.setBold(true);
  // The word found, behind the characters of each line it covers (it may
  // run on into the next line); a line's first byte stands behind its bar.
  if (mark_size_ > 0) {
    const auto width = static_cast<std::size_t>(layout_.line_width);
    for (const PreviewText::LineRow& l : shown.text.line_rows) {
      // Passes over lines dropped above the view, whose rows are negative, and lines rendered
      // below it.
      if (l.row < 0 || l.row >= in_sight || l.row >= static_cast<int>(shown.rows.size())) continue;
      const std::size_t line_start = (l.line - 1) * width;
      const std::size_t from = std::max(line_start, mark_start_);
      const std::size_t to = std::min(line_start + width, mark_start_ + mark_size_);
      if (from >= to) continue;
      const QString& row = shown.rows[l.row];
      const auto column = static_cast<qsizetype>(from - line_start + 1);
      const int x = x0 + metrics.horizontalAdvance(row.left(column));
      const int w = metrics.horizontalAdvance(row.mid(column, static_cast<qsizetype>(to - from)));
      painter.fillRect(QRect(x, l.row * height, w, height), kFoundColor);
    }
  }
  for (int r = 0; r < std::min<int>(in_sight, static_cast<int>(shown.rows.size())); ++r) {
    const int y = r * height;
    const QString& row = shown.rows[r];
    for (const PreviewText::ChunkStart& c : shown.text.chunk_starts) {
      if (c.row != r) continue;
      const int x = x0 + metrics.horizontalAdvance(row.left(c.column));
      // The colours go down before the row's text, which would otherwise be covered.
      painter.fillRect(QRect(x, y, metrics.horizontalAdvance(row.at(c.column)), height),
                       kChunkStartColor);
    }
    if (is_in(shown.text.heading_rows, r)) {
      painter.setFont(bold);
      painter.setPen(kHeadingColor);
    } else if (is_in(shown.text.mark_rows, r)) {
      painter.setFont(font());
      painter.setPen(kMarkColor);
    } else {
      // The painter keeps font and pen from the row before, so each kind of row sets both.
      painter.setFont(font());
      painter.setPen(palette().color(QPalette::Text));
    }
    // drawText takes the baseline, hence the ascent added to the row's top.
    painter.drawText(x0, y + metrics.ascent(), row);
  }
}

void ScreensArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The number of rows in sight and the width left over depend on the viewport, so both ranges are
  // worked out again.
  UpdateScrollBars();
}

}  // namespace frontend
