#include "frontend/console_window.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace frontend {
namespace {

// Code page 866, bytes 128 to 255 (the IBM/Microsoft table).
constexpr std::array<char16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430,
    0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442,
    0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};

QString DecodeCp866(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    text += u < 128 ? QChar(u) : QChar(kCp866High[u - 128]);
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

}  // namespace

QString RenderConsoleOutput(const QByteArray& output) {
  QStringList lines;
  QString line;
  qsizetype column = 0;
  PutText(Decode(output), line, column, lines);
  lines << line;
  return lines.join(QLatin1Char('\n'));
}

QString DescribeRunEnd(const QByteArray& status) {
  const QString s = QString::fromUtf8(status).trimmed();
  if (s.startsWith(QLatin1String("exit "))) {
    return QStringLiteral("[Paginor завершился, код выхода %1]").arg(s.mid(5));
  }
  if (s == QLatin1String("crash")) return QStringLiteral("[Paginor прерван сигналом]");
  if (s.startsWith(QLatin1String("error "))) {
    return QStringLiteral("[Paginor не запустился: %1]").arg(s.mid(6));
  }
  return QStringLiteral("[Paginor завершился: %1]").arg(s);
}

ConsoleWindow::ConsoleWindow(const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window),
      folder_(QDir(QDir::tempPath()).filePath(QStringLiteral("pagidesk-XXXXXX"))),
      text_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("ConsoleWindow"));
  setWindowTitle(title);
  setAttribute(Qt::WA_DeleteOnClose);
  text_->setObjectName(QStringLiteral("ConsoleText"));
  text_->setReadOnly(true);
  // Each poll replaces the current line: no undo history to keep it all.
  text_->setUndoRedoEnabled(false);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(13);
  text_->setFont(mono);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  resize(640, 320);
  connect(&timer_, &QTimer::timeout, this, &ConsoleWindow::Poll);
  timer_.start(kPollMs);
}

QString ConsoleWindow::LogPath() const { return folder_.filePath(QStringLiteral("output.log")); }

QString ConsoleWindow::StatusPath() const { return folder_.filePath(QStringLiteral("status")); }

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

void ConsoleWindow::ScrollToBottom() {
  text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

}  // namespace frontend
