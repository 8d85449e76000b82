/*
 * Turns a batch entry and the settings into the text of a formatter call, and splits such a line
 * into its arguments. BuildCommandLine refuses what cannot be quoted, then quotes the entry and
 * the path OutputPath makes for it and adds the options. NextPhoneNumber finds the number after
 * the highest in a folder, reading the name pattern that OutputPath writes for phone names.
 */
#include "frontend/batch_command.h"

#include "platform/command_line.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <string>

namespace frontend {

// Without a "/" lastIndexOf gives -1, and mid(0) returns the whole entry.
QString FileNamePart(const QString& entry) {
  return entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
}

bool CanBeQuoted(const QString& text) { return !text.contains(QLatin1Char('"')); }

int NextPhoneNumber(const QString& folder) {
  // At most nine digits, so that neither toInt nor the + 1 at the end can overflow; files with
  // longer numbers are passed over.
  static const QRegularExpression name(QStringLiteral("^Scrollet_text([0-9]{1,9})_dat\\.sqz$"));
  int highest = 0;
  const QStringList files = QDir(folder).entryList({QStringLiteral("Scrollet_text*_dat.sqz")},
                                                   QDir::Files | QDir::System | QDir::Hidden);
  for (const QString& file : files) {
    const QRegularExpressionMatch m = name.match(file);
    if (m.hasMatch()) highest = std::max(highest, m.captured(1).toInt());
  }
  return highest + 1;
}

QString OutputPath(const BatchSettings& settings, const QString& entry, int position) {
  if (settings.phone_names) {
    // Positions count from 1: with first_number 5, position 1 gives 5 and position 3 gives 7.
    return settings.folder + QLatin1Char('/') + QStringLiteral("Scrollet_text") +
           QString::number(settings.first_number + position - 1) + QStringLiteral("_dat.sqz");
  }
  // The "/" is always added, also behind a folder text that ends with one.
  return settings.folder + QLatin1Char('/') + FileNamePart(entry) +
         QStringLiteral("_Scrollet_text") + QString::number(position) + QStringLiteral("_dat.sqz");
}

std::optional<QString> BuildCommandLine(const BatchSettings& settings, const QString& entry,
                                        int position) {
  // The output path needs no check of its own, as it adds only fixed text and digits to these two.
  if (!CanBeQuoted(entry) || !CanBeQuoted(settings.folder)) return std::nullopt;
  QString line = QStringLiteral("Paginor ");
  line += QLatin1Char('"') + entry + QLatin1Char('"');
  line += QLatin1Char(' ');
  line += QLatin1Char('"') + OutputPath(settings, entry, position) + QLatin1Char('"');
  line += QLatin1Char(' ');
  line += QStringLiteral("/r %1 ").arg(static_cast<int>(settings.recode));
  line += settings.indent_given ? QStringLiteral("/p ") + settings.indent_text + QLatin1Char(' ')
                                : QStringLiteral("/p 0 ");
  line += QStringLiteral("/l ") + settings.width_text;
  // Last, so that the line without it is the one it always was.
  if (settings.detect_encoding) line += QStringLiteral(" /e auto");
  if (settings.typeset) line += QStringLiteral(" /t");
  return line;
}

QStringList SplitArguments(const QString& line) {
  // Kept in a variable because the string_view below points into it.
  const QByteArray bytes = QFile::encodeName(line);
  QStringList out;
  for (const std::string& piece :
       platform::SplitCommandLine(std::string_view(bytes.constData(), bytes.size()))) {
    out << QFile::decodeName(QByteArray(piece.data(), static_cast<qsizetype>(piece.size())));
  }
  return out;
}

}  // namespace frontend
