// Small books made in the tests: FB2 documents around a body, ZIP archives
// built with libzip in memory (stored, deflated or encrypted entries) and
// EPUBs from a few XHTML documents, so that no binary fixture is kept.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace book_test {

using pagi_test::Bytes;

// An FB2 document in UTF-8: the author "Иван Петров", the title "Книга", and
// `rest` (bodies, binaries) after the description.
[[nodiscard]] std::string Fb2(std::string_view rest);

inline Bytes AsBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct ZipEntry {
  std::string name;
  std::string content;
  bool encrypted = false;  // AES-256 with the password "secret"
};
[[nodiscard]] Bytes MakeZip(const std::vector<ZipEntry>& entries);

struct EpubDocument {
  std::string path;   // below OEBPS/
  std::string xhtml;  // the whole document
  bool in_spine = true;
  bool linear = true;
  std::string properties = {};  // of the manifest item ("nav")
};
// container.xml, OEBPS/content.opf (title "Книга", creator "Иван Петров")
// and the documents; with `ncx` an EPUB 2 with its toc.ncx, else EPUB 3.
[[nodiscard]] std::vector<ZipEntry> EpubEntries(const std::vector<EpubDocument>& documents,
                                                bool ncx = false);
[[nodiscard]] Bytes MakeEpub(const std::vector<EpubDocument>& documents, bool ncx = false);

// An XHTML document with `body` inside its body element.
[[nodiscard]] std::string Xhtml(std::string_view body);

}  // namespace book_test
