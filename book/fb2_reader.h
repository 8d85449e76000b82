// FictionBook 2 (FB2): its description's authors and title, its bodies as
// blocks, its notes after them. Elements are matched by local name, so any
// prefix (or an undeclared one, which the recovering parser accepts) reads.
//
// What becomes what: title and subtitle are headings; p a paragraph (an
// empty one, like empty-line, an empty line); epigraph and cite set their
// paragraphs apart, with text-author as their author line; poem, stanza and
// v give a verse line per v and a stanza break between stanzas; a table a
// paragraph per row, its cells joined by " | "; an image between paragraphs
// "[Рисунок]", one inside a paragraph nothing; a link of type "note" its
// mark ("[1]"). The bodies named "notes" or "comments" follow the book, each
// section a note that opens with the mark of its title. binary, stylesheet
// and the description's other parts are skipped unread (base64 is never
// decoded). Any other element is read for its text.
#pragma once

#include <cstdint>
#include <span>

#include "book/book.h"

namespace book {

// Throws EBookError for a book without a body. XML that is not well-formed
// is read again by libxml2's recovering parser, and Book::damage says where.
// A sink is handed the text's blocks from the first body on (book.h).
[[nodiscard]] Book ReadFb2(std::span<const std::uint8_t> xml, const ReadOptions& options,
                           BlockSink* sink = nullptr);

}  // namespace book
