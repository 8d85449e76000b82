#include "frontend/console_window.h"

#include "frontend/controls.h"
#include "frontend/window_place.h"
#include "platform/code_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QSet>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace frontend {
namespace {

// Every character of page 866 is one UTF-16 unit.
constexpr bool FitsOneUnit(const platform::CodePointTable& table) {
  for (const char32_t c : table) {
    if (c > 0xFFFF) return false;
  }
  return true;
}
static_assert(FitsOneUnit(platform::kCp866CodePoints));

QString DecodeCp866(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    text += QChar(static_cast<char16_t>(platform::kCp866CodePoints[static_cast<unsigned char>(c)]));
  }
  return text;
}

QString Decode(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return DecodeCp866(bytes);
}

// Puts `text` on the console whose current line is `line` with the cursor at
// `column`; every line that an LF ends goes to `finished`.
void PutText(QStringView text, QString& line, qsizetype& column, QStringList& finished) {
  for (const QChar c : text) {
    if (c == QLatin1Char('\r')) {
      column = 0;
    } else if (c == QLatin1Char('\n')) {
      finished << line;
      line.clear();
      column = 0;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
}

// Whether `bytes`, UTF-8 without an error so far, stop inside a character
// (the stateful decoder still holds its first bytes). A UTF-8 character has
// at most 4 bytes, and only its first is not of the form 10xxxxxx.
bool EndsInsideACharacter(QByteArrayView bytes) {
  const qsizetype stop = std::max<qsizetype>(0, bytes.size() - 4);
  for (qsizetype i = bytes.size() - 1; i >= stop; --i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) == 0x80) continue;
    const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return bytes.size() - i < length;
  }
  return false;
}

constexpr int kPollMs = 100;
constexpr int kConsoleFont = 13;
constexpr QSize kConsoleSize(640, 320);

QFont ConsoleFont() {
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(kConsoleFont);
  return mono;
}

}  // namespace

QString RenderConsoleOutput(const QByteArray& output) {
  QStringList lines;
  QString line;
  qsizetype column = 0;
  PutText(Decode(output), line, column, lines);
  lines << line;
  return lines.join(QLatin1Char('\n'));
}

QString ConsoleTitle(int number, const QString& book) {
  return QStringLiteral("%1. %2").arg(number).arg(book);
}

int CloseFinishedConsoles() {
  int closed = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* console = qobject_cast<ConsoleWindow*>(w);
    if (console != nullptr && console->isVisible() && console->Ended() && console->close()) ++closed;
  }
  return closed;
}

QString DescribeRunEnd(const QByteArray& status) {
  const QString s = QString::fromUtf8(status).trimmed();
  if (s.startsWith(QLatin1String("stopped"))) return QStringLiteral("[Paginor остановлен]");
  if (s.startsWith(QLatin1String("exit "))) {
    return QStringLiteral("[Paginor завершился, код выхода %1]").arg(s.mid(5));
  }
  if (s == QLatin1String("crash")) return QStringLiteral("[Paginor прерван сигналом]");
  if (s.startsWith(QLatin1String("error "))) {
    return QStringLiteral("[Paginor не запустился: %1]").arg(s.mid(6));
  }
  return QStringLiteral("[Paginor завершился: %1]").arg(s);
}

ConsoleWindow::ConsoleWindow(const QString& title, const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), folder_(folder), text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("ConsoleWindow"));
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  text_->setObjectName(QStringLiteral("ConsoleText"));
  text_->setReadOnly(true);
  // Each poll replaces the current line: no undo history to keep it all.
  text_->setUndoRedoEnabled(false);
  // A failure line names a long path: it wraps, anywhere if need be,
  // instead of running off the window's edge.
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setFont(ConsoleFont());
  CloseFinishedButton = new QPushButton(QStringLiteral("Закрыть завершённые"), this);
  CloseFinishedButton->setObjectName(QStringLiteral("CloseFinishedButton"));
  CloseFinishedButton->setToolTip(QStringLiteral("Закрыть окна всех завершённых конвертаций (Ctrl+Shift+W)"));
  CloseFinishedButton->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
  connect(CloseFinishedButton, &QPushButton::clicked, this, [] { CloseFinishedConsoles(); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(4);
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(4, 0, 4, 0);
  buttons->addStretch();
  buttons->addWidget(CloseFinishedButton);
  layout->addLayout(buttons);
  AddCloseShortcuts(this);
  resize(kConsoleSize);
  connect(&timer_, &QTimer::timeout, this, &ConsoleWindow::Poll);
  timer_.start(kPollMs);
}

QString ConsoleWindow::LogPath() const { return QDir(folder_).filePath(QStringLiteral("output.log")); }

QString ConsoleWindow::StatusPath() const { return QDir(folder_).filePath(QStringLiteral("status")); }

QString ConsoleWindow::Shown() const { return text_->toPlainText(); }

void ConsoleWindow::Poll() {
  const qsizetype old_size = output_.size();
  QFile log(LogPath());
  const bool log_open = log.open(QIODevice::ReadOnly);
  const auto read_new = [&] {
    if (log_open && log.size() > output_.size()) {
      log.seek(output_.size());
      output_ += log.readAll();
    }
  };
  read_new();
  bool ending = false;
  // The status is written (by rename) only after the formatter has ended,
  // so the log is complete once it is there; read the log first.
  if (!ended_) {
    QFile status(StatusPath());
    if (status.open(QIODevice::ReadOnly)) {
      read_new();
      end_line_ = DescribeRunEnd(status.readAll());
      ended_ = true;
      ending = true;
      timer_.stop();
    }
  }
  if (output_.size() == old_size && !ending) return;
  Render(old_size);
  ScrollToBottom();
}

void ConsoleWindow::Render(qsizetype from) {
  const QByteArrayView fresh = QByteArrayView(output_).sliced(from);
  QString text;
  if (cp866_) {
    text = DecodeCp866(fresh);
  } else {
    text = utf8_.decode(fresh);
    // A run that stopped inside a character did not write UTF-8 either.
    if (utf8_.hasError() || (ended_ && EndsInsideACharacter(output_))) {
      SwitchToCp866();
      return;
    }
  }
  QStringList finished;
  PutText(text, line_, column_, finished);
  ShowTail(finished);
}

void ConsoleWindow::SwitchToCp866() {
  cp866_ = true;
  // In a single-byte page the current line is what follows the last LF byte.
  line_.clear();
  column_ = 0;
  QStringList before;
  PutText(DecodeCp866(QByteArrayView(output_).sliced(output_.lastIndexOf('\n') + 1)), line_,
          column_, before);
  QString shown = RenderConsoleOutput(output_);
  if (ended_) shown += QLatin1Char('\n') + end_line_;
  text_->setPlainText(shown);
  end_shown_ = ended_;
}

void ConsoleWindow::ShowTail(const QStringList& finished) {
  QTextCursor cursor(text_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  if (end_shown_) {
    cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  }
  // The first finished line is the old current line, ended.
  QString tail = finished.join(QLatin1Char('\n'));
  if (!finished.isEmpty()) tail += QLatin1Char('\n');
  tail += line_;
  if (ended_) tail += QLatin1Char('\n') + end_line_;
  cursor.insertText(tail);
  end_shown_ = ended_;
}

void ConsoleWindow::showEvent(QShowEvent* event) {
  if (slot_ < 0) Place();
  QWidget::showEvent(event);
}

void ConsoleWindow::Place() {
  const QWidget* main = nullptr;
  QSet<int> taken;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (main == nullptr && w->objectName() == QLatin1String("fmMain")) main = w;
    const auto* console = qobject_cast<const ConsoleWindow*>(w);
    if (console != nullptr && console != this && console->slot_ >= 0) taken.insert(console->slot_);
  }
  slot_ = 0;
  while (taken.contains(slot_)) ++slot_;
  if (main == nullptr) return;  // placed by the window manager
  const QRect main_frame = main->frameGeometry();
  const QScreen* screen = main->screen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : main_frame;
  // The frame's margins, as the main window's show them.
  const QMargins margins(main->geometry().left() - main_frame.left(),
                         main->geometry().top() - main_frame.top(),
                         main_frame.right() - main->geometry().right(),
                         main_frame.bottom() - main->geometry().bottom());
  const QRect frame = ConsoleFrame(main_frame, area, size().grownBy(margins), slot_);
  resize(frame.size().shrunkBy(margins));
  move(frame.topLeft());
}

void ConsoleWindow::ScrollToBottom() {
  text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

}  // namespace frontend
