// A book file as its reader sees it: what kind of file it is, its title and
// authors, and its text as a list of blocks in reading order.
//
// Detection looks at the content, never at the name: an XML document whose
// root element is FictionBook (any prefix) is FB2; a ZIP archive holding
// META-INF/container.xml is EPUB (2 or 3), one holding a single .fb2 file is
// a zipped FB2. Anything else is no book, and the caller reads it as plain
// text. A ZIP archive that cannot be opened, or that holds several .fb2
// files, is a book that cannot be read (EBookError): packing its compressed
// bytes as text would only give the phone garbage.
//
// Block texts are UTF-8, with runs of white space made one space and no
// space at either end; a block never holds CR or LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace book {

enum class BookKind { kFb2, kFb2Zip, kEpub };

// "FB2", "FB2 (ZIP)", "EPUB".
[[nodiscard]] std::string_view BookKindName(BookKind kind);

enum class BlockKind : std::uint8_t {
  kHeading,      // a title or subtitle; `level` 0 for the book's own title lines
  kParagraph,    // running text
  kVerse,        // one line of a poem (or of a block cut by <br/>), never joined
  kStanzaBreak,  // between stanzas
  kEmptyLine,    // an empty line the book asks for
  kAuthor,       // the author line of an epigraph or a citation
};

// Where a block stands: epigraphs and citations are set apart, notes follow
// the book under their own heading.
enum class BlockPlace : std::uint8_t { kText, kEpigraph, kCitation, kNote };

struct Block {
  BlockKind kind = BlockKind::kParagraph;
  BlockPlace place = BlockPlace::kText;
  std::uint8_t level = 0;
  std::string text;
};

// In a deque: a book has tens of thousands of blocks, and a vector would
// hold its array twice over while it grows.
using Blocks = std::deque<Block>;

struct Book {
  BookKind kind = BookKind::kFb2;
  std::string title;
  std::vector<std::string> authors;
  Blocks blocks;
  // Set when the XML was not well-formed and was read again by the
  // recovering parser: where the first fatal error lies, and libxml2's words.
  struct Damage {
    int line = 0;
    std::string message;
  };
  std::optional<Damage> damage;
};

struct ReadOptions {
  // The most bytes an archive entry may inflate to, and the most text the
  // blocks may hold: the limit a plain text has.
  std::uint64_t max_size = 2147483647;
  // With a BlockSink: the bytes of block text gathered before they are
  // handed on (at least one block at a time).
  std::size_t hand_size = std::size_t{1} << 16;
};

// Where ReadBook hands the running text's first blocks while it still reads
// the rest, so that they can be laid out meanwhile. The blocks handed, in
// order, and then Book::blocks are the book's blocks, exactly those a read
// without a sink gives. An FB2 (plain or zipped) is handed from its first
// body on, beginning with its title lines; an EPUB is not handed at all.
class BlockSink {
 public:
  virtual ~BlockSink() = default;
  // The next blocks; the sink takes them out of `blocks`. An exception
  // thrown here stops the read and leaves ReadBook.
  virtual void Take(Blocks& blocks) = 0;
  // Every block handed so far is void: the book is read again from its
  // start, and all its blocks come in Book::blocks. That happens when the
  // XML is not well-formed (the recovering parser reads it again), or when
  // the title or the authors change after the text began (a description
  // behind a body).
  virtual void Restart() = 0;
};

// Whether `file` is a book (the kind), without reading it; std::nullopt for
// plain text. Cheap on plain text: a file that starts with neither '<' (after
// a byte order mark and white space) nor a ZIP signature is never parsed.
// Throws EBookError for a damaged archive.
[[nodiscard]] std::optional<BookKind> DetectBook(std::span<const std::uint8_t> file,
                                                 const ReadOptions& options = {});

// The book in `file`, of the kind DetectBook found. Throws EBookError
// (book_error.h) when it cannot be read: a damaged or encrypted archive, an
// entry larger than options.max_size, an FB2 without a body, an EPUB whose
// spine names a missing or protected document. With a sink, Book::blocks
// holds only the blocks that follow those handed to it.
[[nodiscard]] Book ReadBook(std::span<const std::uint8_t> file, BookKind kind,
                            const ReadOptions& options = {}, BlockSink* sink = nullptr);

// The mark a note reference shows: its text in square brackets, unless it
// has brackets of its own; "[*]" for a reference without text.
[[nodiscard]] std::string NoteMark(std::string_view text);

// The heading the notes follow.
inline constexpr std::string_view kNotesHeading = "Примечания";

}  // namespace book
