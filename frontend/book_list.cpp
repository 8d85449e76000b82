/*
 * Decides which paths may join the list and how its rows are merged and reordered, working on
 * plain values and keeping no state between calls. New paths are cleaned, optionally looked up on
 * disk, then compared by key in SortOutBooks, whose result RefusedBooksMessage turns into text.
 * MergeBookLists and MoveSelected stand apart from that path: one compares strings exactly as
 * given, the other handles row numbers alone.
 */
#include "frontend/book_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <numeric>
#include <utility>

namespace frontend {
namespace {

// More lines than this make a message box taller than a small screen.
constexpr qsizetype kMaxNamedPaths = 15;

// What makes two paths one book: the file itself where it is there.
QString BookKey(const QString& cleaned) {
  // canonicalFilePath resolves links and is empty for a file that does not exist. Without a file
  // the cleaned text decides, so a relative and an absolute path to the same missing book count as
  // two.
  const QString canonical = QFileInfo(cleaned).canonicalFilePath();
  return canonical.isEmpty() ? cleaned : canonical;
}

}  // namespace

QString CleanBookPath(const QString& path) { return QDir::cleanPath(path); }

BookKind KindOf(const QString& path) {
  const QFileInfo info(path);
  // exists() follows links, so a link whose target is gone counts as missing.
  if (!info.exists()) return BookKind::kMissing;
  if (info.isDir()) return BookKind::kFolder;
  return info.isFile() ? BookKind::kFile : BookKind::kOther;
}

BookSorting SortOutBooks(const QStringList& listed, const QStringList& candidates, bool probe) {
  QSet<QString> keys;
  for (const QString& entry : listed) keys.insert(BookKey(CleanBookPath(entry)));
  BookSorting sorting;
  for (const QString& candidate : candidates) {
    if (candidate.isEmpty()) continue;
    const QString path = CleanBookPath(candidate);
    if (probe) {
      switch (KindOf(path)) {
        case BookKind::kFile:
          break;
        case BookKind::kMissing:
          sorting.missing << path;
          // Inside the switch, `continue` goes to the next candidate, while `break` leads on to
          // the duplicate check. A path refused here leaves no key, so a missing one given twice
          // is reported twice as missing.
          continue;
        case BookKind::kFolder:
          sorting.folders << path;
          continue;
        case BookKind::kOther:
          sorting.not_files << path;
          continue;
      }
    }
    const QString key = BookKey(path);
    if (keys.contains(key)) {
      sorting.duplicates << path;
      continue;
    }
    // The key joins the set at once, so a second mention among the candidates is a duplicate too:
    // with "a.txt" listed, "./a.txt", "b.txt", "b.txt" add one "b.txt" and report "a.txt" and
    // "b.txt".
    keys.insert(key);
    sorting.added << path;
  }
  return sorting;
}

QString RefusedBooksMessage(const BookSorting& sorting) {
  if (!sorting.AnyRefused()) return {};
  const std::pair<const QStringList*, QString> groups[] = {
      {&sorting.missing, QStringLiteral("нет такого файла")},
      {&sorting.folders, QStringLiteral("это папка, а не книга")},
      {&sorting.not_files, QStringLiteral("это не обычный файл")},
      {&sorting.duplicates, QStringLiteral("уже в списке")},
  };
  QStringList lines;
  qsizetype total = 0;
  for (const auto& [paths, reason] : groups) {
    for (const QString& path : *paths) {
      // The count runs on past the limit: 18 refused paths give 15 lines, a closing line with 3,
      // and 18 in the heading.
      if (++total <= kMaxNamedPaths) lines << QStringLiteral("%1: %2").arg(reason, path);
    }
  }
  if (total > kMaxNamedPaths) lines << QStringLiteral("и ещё %1").arg(total - kMaxNamedPaths);
  return QStringLiteral("Не добавлено в список (%1):\n\n").arg(total) +
         lines.join(QLatin1Char('\n'));
}

QStringList MergeBookLists(const QStringList& ours, const QStringList& base,
                           const QStringList& theirs) {
  QStringList merged = ours;
  const QSet<QString> known(ours.begin(), ours.end());
  const QSet<QString> seen(base.begin(), base.end());
  for (const QString& book : theirs) {
    // A book in `base` but not in `ours` was removed here and is not brought back. With ours a, c,
    // base a, b and theirs a, b, d the result is a, c, d. The last test catches repeats within
    // `theirs`.
    if (!known.contains(book) && !seen.contains(book) && !merged.contains(book)) merged << book;
  }
  return merged;
}

std::vector<int> MoveSelected(int count, const QList<int>& selected, int step) {
  Q_ASSERT((step == -1 || step == 1) && "entries move one place at a time");
  std::vector<int> order(static_cast<std::size_t>(std::max(count, 0)));
  std::iota(order.begin(), order.end(), 0);
  std::vector<bool> is_selected(order.size(), false);
  for (const int row : selected) {
    // Rows outside the list are ignored and a repeated row has no further effect.
    if (row >= 0 && row < count) is_selected[static_cast<std::size_t>(row)] = true;
  }
  // From the end the entries move towards, so that a run of selected entries
  // moves as one and an entry blocked at the end blocks those behind it.
  const auto sel = [&](int i) { return is_selected[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]; };
  const auto swap = [&](int a, int b) {
    std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
  };
  if (step < 0) {
    // Moving rows 1 and 2 of four up gives 1, 0, 2, 3 and then 1, 2, 0, 3. The pass goes away from
    // the moved entry, so none moves twice.
    for (int i = 1; i < count; ++i) {
      if (sel(i) && !sel(i - 1)) swap(i, i - 1);
    }
  } else {
    for (int i = count - 2; i >= 0; --i) {
      if (sel(i) && !sel(i + 1)) swap(i, i + 1);
    }
  }
  return order;
}

}  // namespace frontend
