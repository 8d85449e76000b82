// EPUB 2 and 3: the package document (OPF) that META-INF/container.xml
// names, its metadata's title and creators, and the documents of its spine
// in order, the items marked linear="no" after the others; a document is
// read once, however often the spine names it, and the table of contents
// (the NCX, or a navigation document outside the spine) is never read as text.
//
// In the XHTML: p, div, h1 to h6, li, blockquote, pre, tr, dd (and their
// kin: dt, section, aside, figcaption, ...) are blocks; <br/> ends a line
// inside its block, whose pieces become verse lines; an element whose style
// says display:none, or that is hidden, is skipped; a note reference
// (epub:type="noteref", role="doc-noteref") keeps its mark, and the aside or
// li it points at (or any element that says it is a footnote or endnote) is
// taken out of the running text and put under "Примечания".
//
// Refused (EBookError): a META-INF/encryption.xml that covers a document of
// the spine or the package document, a missing container.xml rootfile or
// spine document.
#pragma once

#include <cstdint>
#include <span>

#include "book/book.h"
#include "book/zip_archive.h"

namespace book {

[[nodiscard]] Book ReadEpub(const ZipArchive& archive, const ReadOptions& options);

// `href` (percent-encoded, maybe with a fragment) taken from the document at
// `base` (an archive path), as an archive path: "." and ".." resolved, the
// fragment dropped. Empty for an address with a scheme ("http:") or one
// that climbs above the archive's root.
[[nodiscard]] std::string ResolveHref(std::string_view base, std::string_view href);

}  // namespace book
