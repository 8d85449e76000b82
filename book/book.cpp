/*
 * Tells from a file's bytes what kind of book it is and passes it to the reader for that kind.
 * DetectBook looks at the names in a ZIP archive or at the root element of an XML document, and
 * its answer is the kind a caller gives to ReadBook. ReadBook keeps nothing from detection: it
 * opens the archive again and counts the FB2 entries anew. NoteMark stands apart and gives the
 * marks of notes one form.
 */
#include "book/book.h"

#include <cstring>

#include "book/block_builder.h"
#include "book/book_error.h"
#include "book/epub_reader.h"
#include "book/fb2_reader.h"
#include "book/xml_walk.h"
#include "book/zip_archive.h"

namespace book {
namespace {

constexpr std::string_view kContainerXml = "META-INF/container.xml";
constexpr std::string_view kFb2Suffix = ".fb2";

// ASCII case is ignored, so "A.FB2" passes; a bare ".fb2" fails on its length.
bool IsFb2Name(const std::string& name) {
  if (name.size() <= kFb2Suffix.size() || name.back() == '/') return false;
  // The view looks into name itself; a substr of the string would leave it pointing into a
  // temporary.
  const std::string_view tail = std::string_view(name).substr(name.size() - kFb2Suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != kFb2Suffix[i]) return false;
  }
  return true;
}

std::vector<std::string> Fb2Entries(const ZipArchive& archive) {
  std::vector<std::string> names;
  for (std::string& name : archive.Names()) {
    if (IsFb2Name(name)) names.push_back(std::move(name));
  }
  return names;
}

// An XML document starts with '<' after a byte order mark and white space;
// one in UTF-16 starts with that encoding's byte order mark.
bool MayBeXml(std::span<const std::uint8_t> file) {
  constexpr std::uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};
  // The byte test below would stop at this mark, so such a file goes straight on to
  // RootElementName.
  if (file.size() >= 2 && ((file[0] == 0xFF && file[1] == 0xFE) || (file[0] == 0xFE && file[1] == 0xFF))) {
    return true;
  }
  std::size_t i = 0;
  if (file.size() >= 3 && std::memcmp(file.data(), kUtf8Bom, 3) == 0) i = 3;
  while (i < file.size() && (file[i] == ' ' || file[i] == '\t' || file[i] == '\r' || file[i] == '\n')) ++i;
  return i < file.size() && file[i] == '<';
}

}  // namespace

std::string_view BookKindName(BookKind kind) {
  switch (kind) {
    case BookKind::kFb2: return "FB2";
    case BookKind::kFb2Zip: return "FB2 (ZIP)";
    case BookKind::kEpub: return "EPUB";
  }
  return "";
}

std::optional<BookKind> DetectBook(std::span<const std::uint8_t> file, const ReadOptions& options) {
  if (HasZipSignature(file)) {
    const ZipArchive archive(file, options.max_size);
    // Asked first, so an archive with both the container and .fb2 entries is an EPUB.
    if (archive.Has(std::string(kContainerXml))) return BookKind::kEpub;
    const std::vector<std::string> books = Fb2Entries(archive);
    if (books.size() > 1) {
      FailBook("the ZIP archive holds " + std::to_string(books.size()) +
               " FB2 books; unpack it and give them one at a time");
    }
    if (books.size() == 1) return BookKind::kFb2Zip;
    return std::nullopt;
  }
  if (MayBeXml(file)) {
    const std::optional<std::string> root = RootElementName(file);
    if (root && *root == "FictionBook") return BookKind::kFb2;
  }
  return std::nullopt;
}

Book ReadBook(std::span<const std::uint8_t> file, BookKind kind, const ReadOptions& options,
              BlockSink* sink) {
  switch (kind) {
    case BookKind::kFb2:
      return ReadFb2(file, options, sink);
    case BookKind::kFb2Zip: {
      const ZipArchive archive(file, options.max_size);
      const std::vector<std::string> books = Fb2Entries(archive);
      // The kind comes from the caller, so the count is checked here too: books[0] below needs it.
      if (books.size() != 1) FailBook("the ZIP archive holds no single FB2 book");
      const std::optional<std::vector<std::uint8_t>> xml = archive.Read(books[0]);
      if (!xml) FailBook("the ZIP entry " + books[0] + " cannot be read");
      Book book = ReadFb2(*xml, options, sink);
      book.kind = BookKind::kFb2Zip;
      return book;
    }
    case BookKind::kEpub: {
      const ZipArchive archive(file, options.max_size);
      return ReadEpub(archive, options);
    }
  }
  FailBook("unknown kind of book");
}

std::string NoteMark(std::string_view text) {
  const std::string mark = CollapseSpaces(text);
  if (mark.empty()) return "[*]";
  const char first = mark.front();
  // "1" becomes "[1]", while "(1)", "{1}" and "1]" stay as they are. The mark is not empty here,
  // so front and back are valid.
  if (first == '[' || first == '{' || first == '(' || mark.back() == ']') return mark;
  return "[" + mark + "]";
}

}  // namespace book
