// The rules of the main window's list of books, without a window: which
// paths join it, how a list kept in the settings file is merged with one
// that another launch wrote meanwhile, and how selected entries move.
//
// A path joins the list cleaned ("books/../books/x.txt" becomes
// "books/x.txt"), and only when it names a file that is there and is not
// listed yet. "Listed" compares the files themselves where they exist (a
// link and its target are one book), else the cleaned paths.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace frontend {

// `path` without "." and ".." steps, doubled or trailing slashes.
[[nodiscard]] QString CleanBookPath(const QString& path);

// What a path names on disk.
enum class BookKind { kFile, kFolder, kMissing, kOther };
[[nodiscard]] BookKind KindOf(const QString& path);

// How a set of new paths was sorted out against the list.
struct BookSorting {
  QStringList added;       // cleaned, in the order given
  QStringList missing;     // no such file
  QStringList folders;     // a folder, not a book
  QStringList not_files;   // a device, FIFO or socket
  QStringList duplicates;  // listed already, or given twice
  [[nodiscard]] bool AnyRefused() const {
    return !missing.isEmpty() || !folders.isEmpty() || !not_files.isEmpty() ||
           !duplicates.isEmpty();
  }
};

// Sorts `candidates` against the paths `listed`. With `probe` each path is
// looked up on disk; without it (the open dialog, which lets only existing
// files be picked) only repeats are refused. Empty paths are dropped.
[[nodiscard]] BookSorting SortOutBooks(const QStringList& listed, const QStringList& candidates,
                                       bool probe = true);

// The one message that names every refused path with its reason; empty when
// none was refused. Long lists end with a count of the rest.
[[nodiscard]] QString RefusedBooksMessage(const BookSorting& sorting);

// The list to write when this window shows `ours`, it last read or wrote
// `base`, and the settings file now holds `theirs`: ours, then the books
// that another launch added meanwhile (in theirs, in neither of the others).
// A book removed here stays removed.
[[nodiscard]] QStringList MergeBookLists(const QStringList& ours, const QStringList& base,
                                         const QStringList& theirs);

// The new order of `count` entries after the selected ones moved one place
// up (step -1) or down (step +1); result[i] is the old row now at row i. A
// selected entry that is blocked by the list's end, or by a selected entry
// that cannot move, stays where it is.
[[nodiscard]] std::vector<int> MoveSelected(int count, const QList<int>& selected, int step);

}  // namespace frontend
