// A book's blocks (book/book.h) as the formatter's working text, and, for
// "/t", their lines as a book is set.
//
// LayOutBook gives the text the passes expect of a joined plain text: code
// page 1251 (by the UTF-8 rules of input_encoding.h, combining accents
// dropped), one line per block, each ended by CR LF, and beside it the style
// of each line. Headings stand between empty lines, as do epigraphs and
// citations, and poems between stanza breaks; an empty line is a no-break
// space (A0), which line breaking keeps as a line of its own where a line
// with nothing on it would vanish.
//
// A book's soft hyphens (U+00AD, AD in 1251) are break places for "/t"
// only: without it LayOutBook leaves them out, so that no line shows one
// inside a word (a book has no bytes of its own to keep).
//
// TypesetBook sets those lines (in the page `code_page` names: 1251, 866
// after the code page pass, or 1251 to be set as 866 lines) at
// `line_width`: running paragraphs through TypesetLines (typeset.h) one run
// of them at a time, epigraphs in a column indented by a quarter of
// the width and citations by kCitationIndent, both justified inside it;
// every other line is made here as a finished line: headings centred, author
// lines right-aligned, verse lines from kVerseMargin, neither justified nor
// hyphenated, a long one going on under a hanging indent of
// kHangingIndent, and empty lines as a line of spaces. A word longer than
// its line is cut with a hyphen in the line's last column. A finished line
// leaves a 1251 text's soft hyphens out, and is converted to 866 for
// k1251To866.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "book/book.h"
#include "formatter/hyphenation.h"
#include "formatter/output_feed.h"
#include "formatter/progress.h"
#include "formatter/typeset.h"

namespace formatter {

enum class BookLineStyle : std::uint8_t {
  kRunning,        // a paragraph of the text or of a note
  kEpigraph,       // a paragraph of an epigraph
  kCitation,       // a paragraph of a citation
  kHeading,
  kVerse,
  kIndentedVerse,  // a verse line of an epigraph or a citation
  kAuthor,         // an epigraph's or a citation's author line
  kBlank,          // an empty line, a stanza break, the space around headings
};

struct BookText {
  std::vector<std::uint8_t> text;     // 1251, a line per style, each ended by CR LF
  std::vector<BookLineStyle> styles;  // one per line
};

// The byte of an empty line in page 1251: the no-break space.
inline constexpr std::uint8_t kBlankLineByte = 0xA0;

// Columns, for widths of at least kIndentFromWidth; narrower lines keep
// every line at the left edge.
inline constexpr std::int32_t kIndentFromWidth = 16;
inline constexpr std::int32_t kCitationIndent = 2;
inline constexpr std::int32_t kVerseMargin = 2;
inline constexpr std::int32_t kHangingIndent = 3;

enum class SoftHyphens : std::uint8_t {
  kDrop,  // without "/t"
  kKeep,  // for TypesetBook
};

// Takes the book, and frees its blocks as it goes.
[[nodiscard]] BookText LayOutBook(book::Book book, SoftHyphens soft_hyphens = SoftHyphens::kDrop);

// LayOutBook a block at a time, for blocks that come while the book is
// still read: the lines of all blocks so far are those LayOutBook gives
// them. The caller may take the text and the styles made so far out of
// laid_out() between blocks.
class BookLayout {
 public:
  explicit BookLayout(SoftHyphens soft_hyphens = SoftHyphens::kDrop) : soft_hyphens_(soft_hyphens) {}
  // Appends the block's lines.
  void Add(const book::Block& block);
  [[nodiscard]] BookText& laid_out() { return laid_out_; }

 private:
  void Line(std::string_view utf8, BookLineStyle style);
  void Blank();

  SoftHyphens soft_hyphens_;
  BookText laid_out_;
  bool any_line_ = false;
  BookLineStyle last_style_ = BookLineStyle::kBlank;
  bool set_apart_ = false;
};

// `text` is BookText::text, maybe recoded in place; `styles` its styles.
// line_width >= kMinLineWidth. The result holds whole lines of line_width.
[[nodiscard]] std::vector<std::uint8_t> TypesetBook(std::span<const std::uint8_t> text,
                                                    std::span<const BookLineStyle> styles,
                                                    std::int32_t line_width,
                                                    TypesetCodePage code_page,
                                                    const Hyphenator& hyphenator,
                                                    ProgressSink& progress,
                                                    OutputFeed* feed = nullptr);

}  // namespace formatter
