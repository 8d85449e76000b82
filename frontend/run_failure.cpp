#include "frontend/run_failure.h"

#include "frontend/console_window.h"
#include "platform/desk_signals.h"
#include "platform/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <iterator>
#include <optional>

namespace frontend {
namespace {

// The system's texts come in this locale where it is installed.
constexpr char kRussianLocale[] = "ru_RU.UTF-8";
constexpr char kPackerName[] = "cmdSquozen";
// errno values are small; glibc's largest is below 140.
constexpr int kMaxErrno = 200;

struct ReasonRow {
  int error;
  const char* text;
};

// Our own Russian texts for the errno values a run meets most, for systems
// without the Russian locale.
constexpr ReasonRow kReasons[] = {
    {ENOENT, "нет такого файла или папки"},
    {EACCES, "нет прав доступа"},
    {EPERM, "операция не разрешена"},
    {ENOSPC, "на диске не осталось места"},
    {EDQUOT, "исчерпана дисковая квота"},
    {EISDIR, "это папка"},
    {ENOTDIR, "часть пути не является папкой"},
    {EROFS, "файловая система доступна только для чтения"},
    {EMFILE, "открыто слишком много файлов"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {EAGAIN, "ресурс временно недоступен (слишком много процессов)"},
    {ENOMEM, "не хватает памяти"},
    {EIO, "ошибка ввода-вывода"},
    {EEXIST, "файл уже существует"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ELOOP, "слишком много символических ссылок"},
    {EFBIG, "файл слишком велик"},
    {ETXTBSY, "файл занят"},
    {EBUSY, "устройство или ресурс заняты"},
    {ENXIO, "нет такого устройства"},
};

// The report's first line: "Exception <Kind> in module <file> at <address>."
const QRegularExpression& ReportLine() {
  static const QRegularExpression re(
      QStringLiteral("^Exception (\\S+) in module .* at [0-9A-Fa-f]+\\.$"));
  return re;
}

QString StripPeriod(QString text) {
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return text;
}

// The reason for a book that cannot be opened, from a look at it.
RunFailure LookAtInput(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return {FailureKind::kCannotOpen, path, ENOENT, {}};
  if (info.isDir()) return {FailureKind::kFolder, path, EISDIR, {}};
  if (!info.isFile()) return {FailureKind::kNotRegular, path, 0, {}};
  if (!info.isReadable()) return {FailureKind::kCannotOpen, path, EACCES, {}};
  return {FailureKind::kCannotOpen, path, 0, {}};
}

// The reason for a container that cannot be made, from a look at its folder.
int LookAtOutput(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return EISDIR;
  const QFileInfo folder(info.absolutePath());
  if (!folder.exists()) return ENOENT;
  if (!folder.isDir()) return ENOTDIR;
  if (!folder.isWritable()) return EACCES;
  return 0;
}

// The kind a report names, through the one table of the kinds' names.
std::optional<platform::ErrorKind> KindNamed(const QString& name) {
  const QByteArray latin = name.toLatin1();
  for (std::size_t k = 0; k < platform::kErrorKindCount; ++k) {
    if (platform::kErrorKindNames[k] == std::string_view(latin.constData(), latin.size())) {
      return static_cast<platform::ErrorKind>(k);
    }
  }
  return std::nullopt;
}

// The book reader's reports of a damaged book (EBookError), and kinds a
// later reader may add for the same.
bool NamesADamagedBook(const QString& kind) {
  return kind.contains(QLatin1String("Book")) || kind.contains(QLatin1String("Damaged")) ||
         kind.contains(QLatin1String("Corrupt"));
}

bool IsTemporaryName(const QString& name) {
  return name.startsWith(QLatin1String("$lz$.")) || name.startsWith(QLatin1String("$txt$."));
}

// Longer than a screen because it is the table: one case per kind of report.
RunFailure FromReport(const QString& kind_name, const QString& message, const RunContext& context) {
  using platform::ErrorKind;
  const QString text = StripPeriod(message);
  const int error = ErrorFromEnglishText(text);
  static const QString kOpen = QStringLiteral("Cannot open file ");
  static const QString kCreate = QStringLiteral("Cannot create file ");
  static const QString kRead = QStringLiteral("Cannot read file ");
  // The file a message names: after its opening words, before any ": reason".
  const auto named = [&text](const QString& opening) {
    return text.mid(opening.size()).section(QStringLiteral(": "), 0, 0);
  };
  const std::optional<ErrorKind> kind = KindNamed(kind_name);
  switch (kind.value_or(ErrorKind::kException)) {
    case ErrorKind::kAbort:
      return {FailureKind::kStopped, {}, 0, {}};
    case ErrorKind::kOutOfMemory:
      return {FailureKind::kOutOfMemory, {}, ENOMEM, {}};
    case ErrorKind::kWriteError:
      // A write that failed: the disk, or the quota, is full.
      return {FailureKind::kDiskFull, context.output, error != 0 ? error : ENOSPC, {}};
    case ErrorKind::kPackError:
      return {FailureKind::kPackerFailed, {}, 0, {}};
    case ErrorKind::kFOpenError: {
      if (!text.startsWith(kOpen)) break;
      const QString name = named(kOpen);
      if (IsTemporaryName(name)) {
        // No packed file: no process could be had for the packer, the
        // packer is missing, or it ran and failed.
        if (text.contains(QLatin1String("could not be started"))) {
          return {FailureKind::kPackerFailed, {}, text.contains(QLatin1String("no more processes")) ? EAGAIN : 0, {}};
        }
        const QString packer = QDir(context.formatter_folder).filePath(QLatin1String(kPackerName));
        return QFileInfo(packer).isExecutable()
                   ? RunFailure{FailureKind::kPackerFailed, {}, 0, {}}
                   : RunFailure{FailureKind::kPackerMissing, packer, ENOENT, {}};
      }
      if (text.contains(QLatin1String(": it holds "))) return {FailureKind::kCannotOpen, name, EFBIG, {}};
      RunFailure f = LookAtInput(name);
      if (error != 0) f.error = error;
      return f;
    }
    case ErrorKind::kReadError:
      if (!text.startsWith(kRead)) break;
      return {FailureKind::kCannotOpen, named(kRead), error != 0 ? error : EIO, {}};
    case ErrorKind::kFCreateError: {
      if (!text.startsWith(kCreate)) break;
      const QString name = named(kCreate);
      if (text.endsWith(QLatin1String(": it is the input file"))) return {FailureKind::kIsInput, name, 0, {}};
      if (name == context.output) {
        return {FailureKind::kCannotCreate, name, error != 0 ? error : LookAtOutput(name), {}};
      }
      // A working file or the private folder of the run.
      return {FailureKind::kCannotCreate, name, error, {}};
    }
    case ErrorKind::kEncodingError:
      return {FailureKind::kDamagedBook, context.input, 0, text};
    case ErrorKind::kConvertError: {
      // "'VALUE' is not a valid integer value"
      static const QRegularExpression value(QStringLiteral("^'([^']*)' is not a valid integer"));
      const QRegularExpressionMatch m = value.match(text);
      if (m.hasMatch()) return {FailureKind::kBadNumber, {}, 0, m.captured(1)};
      break;
    }
    case ErrorKind::kRangeError: {
      // "Line width W is too small: the least line width is L"
      static const QRegularExpression width(
          QStringLiteral("^Line width (-?[0-9]+) is too small: the least line width is ([0-9]+)"));
      const QRegularExpressionMatch m = width.match(text);
      if (m.hasMatch()) {
        return {FailureKind::kWidthTooSmall, {}, 0, m.captured(1) + QLatin1Char(' ') + m.captured(2)};
      }
      if (text.contains(QLatin1String("a container can hold")) ||
          text.contains(QLatin1String("it can hold"))) {
        return {FailureKind::kTooLarge, context.input, 0, {}};
      }
      break;
    }
    default:
      break;
  }
  if (NamesADamagedBook(kind_name)) return {FailureKind::kDamagedBook, context.input, 0, text};
  if (error == ENOSPC || error == EDQUOT) return {FailureKind::kDiskFull, context.output, error, {}};
  if (error == ENOMEM) return {FailureKind::kOutOfMemory, {}, error, {}};
  return {FailureKind::kOther, {}, error, text};
}

}  // namespace

int ErrorFromEnglishText(const QString& message) {
  // The longest text that ends the message wins ("Permission denied" within
  // a longer text cannot be taken for another).
  int best = 0;
  qsizetype best_size = 0;
  for (int e = 1; e < kMaxErrno; ++e) {
    const QString english = QString::fromStdString(platform::ErrorTextIn(e, "C"));
    if (english.isEmpty() || english.startsWith(QLatin1String("Unknown error"))) continue;
    if (english.size() > best_size && message.endsWith(QLatin1String(": ") + english)) {
      best = e;
      best_size = english.size();
    }
  }
  return best;
}

QString RussianReason(int error) {
  const QString system = QString::fromStdString(platform::ErrorTextIn(error, kRussianLocale));
  // Only a translated text: a locale without the messages gives English.
  if (!system.isEmpty() && system != QString::fromStdString(platform::ErrorTextIn(error, "C"))) {
    return system.left(1).toLower() + system.mid(1);
  }
  for (const ReasonRow& row : kReasons) {
    if (row.error == error) return QString::fromUtf8(row.text);
  }
  return QStringLiteral("системная ошибка %1").arg(error);
}

RunFailure ClassifyFailure(const QByteArray& log, const QByteArray& status,
                           const RunContext& context) {
  const QString end = QString::fromUtf8(status).trimmed();
  const QStringList lines = RenderConsoleOutput(log).split(QLatin1Char('\n'));
  // The last report in the output: its kind, and its message on the lines
  // that follow up to the next empty one.
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QRegularExpressionMatch m = ReportLine().match(lines[i].trimmed());
    if (!m.hasMatch()) continue;
    QStringList message;
    for (qsizetype j = i + 1; j < lines.size() && !lines[j].trimmed().isEmpty(); ++j) {
      message << lines[j].trimmed();
    }
    return FromReport(m.captured(1), message.join(QLatin1Char(' ')), context);
  }
  if (end.startsWith(QLatin1String("stopped"))) return {FailureKind::kStopped, {}, 0, {}};
  if (end.startsWith(QLatin1String("error ")) || end == QLatin1String("crash")) {
    return {FailureKind::kNotStarted, {}, 0, end};
  }
  return {FailureKind::kOther, {}, 0, {}};
}

QString FailureSentence(const RunFailure& f) {
  const QString reason = f.error != 0 ? QStringLiteral(": ") + RussianReason(f.error) : QString();
  switch (f.kind) {
    case FailureKind::kCannotOpen:
      return QStringLiteral("Не удалось открыть книгу «%1»%2.").arg(f.path, reason);
    case FailureKind::kNotRegular:
      return QStringLiteral("«%1» — не обычный файл (устройство, канал или сокет); "
                            "Paginor читает только обычные файлы.").arg(f.path);
    case FailureKind::kFolder:
      return QStringLiteral("«%1» — это папка, а не книга.").arg(f.path);
    case FailureKind::kIsInput:
      return QStringLiteral("Результат записался бы поверх самой книги «%1»; "
                            "выберите другую папку результата.").arg(f.path);
    case FailureKind::kCannotCreate:
      return QStringLiteral("Не удалось создать файл «%1»%2.").arg(f.path, reason);
    case FailureKind::kDiskFull:
      return QStringLiteral("Не удалось записать результат «%1»%2; ничего не записано.")
          .arg(f.path, reason);
    case FailureKind::kPackerMissing:
      return QStringLiteral("Не найден упаковщик cmdSquozen (%1); он должен лежать в одной "
                            "папке с Paginor.").arg(f.path);
    case FailureKind::kPackerFailed:
      if (f.error != 0) {
        return QStringLiteral("Не удалось запустить упаковщик cmdSquozen%1; результат не записан.")
            .arg(reason);
      }
      return QStringLiteral("Упаковщик cmdSquozen не справился с частью текста; "
                            "результат не записан.");
    case FailureKind::kStopped:
      return QStringLiteral("Остановлено: конвертация прервана, результат не записан.");
    case FailureKind::kOutOfMemory:
      return QStringLiteral("Не хватило памяти для этой книги; результат не записан.");
    case FailureKind::kDamagedBook:
      return QStringLiteral("Книга «%1» повреждена или записана не в той кодировке, "
                            "которую указали.").arg(f.path);
    case FailureKind::kBadNumber:
      return f.detail.isEmpty()
                 ? QStringLiteral("Не задано число: заполните ширину строки и отступ абзаца.")
                 : QStringLiteral("«%1» — не число: проверьте ширину строки и отступ абзаца.")
                       .arg(f.detail);
    case FailureKind::kWidthTooSmall:
      return QStringLiteral("Ширина строки %1 слишком мала: наименьшая — %2.")
          .arg(f.detail.section(QLatin1Char(' '), 0, 0), f.detail.section(QLatin1Char(' '), 1, 1));
    case FailureKind::kTooLarge:
      return QStringLiteral("Книга «%1» слишком велика для одного файла телефона; "
                            "разделите её на части.").arg(f.path);
    case FailureKind::kNotStarted:
      return QStringLiteral("Paginor не запустился или был прерван системой.");
    case FailureKind::kOther:
      break;
  }
  return QStringLiteral("Paginor не смог конвертировать книгу%1; подробности в окне консоли.")
      .arg(reason);
}

}  // namespace frontend
