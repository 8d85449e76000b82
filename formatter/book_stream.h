// A book read on a thread of its own while the blocks it has read already
// are laid out here, and, when line breaking follows, converted to their
// code page and broken into lines, a piece at a time, their lines handed to
// an output feed so that packing begins while the book is still read.
//
// The result is exactly what reading the book whole, LayOutBook, the code
// page step and BreakLines give: the reader hands its blocks a batch at a
// time (book::BlockSink), LayOutBook's lines do not depend on how the blocks
// were cut, and each piece of lines ends at a CR LF, where BreakLines' cycles
// on the whole text end too (break_lines.h, BreakPiece). A piece that holds a
// zero byte, which can hide a line end from BreakLines, is kept with all
// that follows it and broken at the end in one piece. The percentages line
// breaking shows are of the whole text, which only the end of the read
// knows: each cycle's count is kept and shown then (StreamedLines).
//
// When the reader starts again (damaged XML, a description behind the
// text), all that was made is dropped and the feed renewed, so that no chunk
// of the void lines is packed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "book/book.h"
#include "formatter/book_layout.h"
#include "formatter/output_feed.h"
#include "formatter/progress.h"

namespace formatter {

struct StreamSettings {
  // Above 0: line breaking at this width follows, and is done here.
  std::int32_t break_width = 0;
  // With break_width: the code page step's mode, applied to each piece
  // before it is broken (convert_code_page.h); 0 for none.
  std::int32_t recode_mode = 0;
  // With break_width: once the lines could pass this size (MaxBrokenSizeOf)
  // no more are made; the caller refuses the run when the book is read.
  std::uint64_t max_lines_size = 0;
  // What the layout does with the book's soft hyphens (book_layout.h).
  SoftHyphens soft_hyphens = SoftHyphens::kDrop;
};

// The lines a book's text was broken into as it came.
struct StreamedLines {
  std::vector<std::uint8_t> lines;
  std::uint64_t text_size = 0;  // of the laid-out text
  std::uint64_t line_ends = 0;  // in it
  // For each cycle, the bytes of the text taken, as BreakLines counts them.
  std::vector<std::uint32_t> taken;
  // Shows the percentages BreakLines on the whole text would have shown.
  void ShowProgress(ProgressSink& progress) const;
};

struct StreamedBook {
  book::Book book;    // its kind, title, authors and damage; no blocks
  BookText laid_out;  // without break_width: the whole text and its styles
  std::optional<StreamedLines> broken;  // with break_width
};

// Reads the book in `file` (of `kind`, as book::DetectBook found it) and lays
// it out; throws what book::ReadBook throws, and whatever the feed throws
// (a stop signal), once the reader has stopped. `renew` is called when the
// reader starts again and gives the feed that replaces `feed` (whose owner
// drops all it was handed). Without threads to spare, the book is read here
// first and then laid out.
[[nodiscard]] StreamedBook ReadBookStreamed(std::span<const std::uint8_t> file, book::BookKind kind,
                                            const book::ReadOptions& options,
                                            const StreamSettings& settings, OutputFeed* feed,
                                            const std::function<OutputFeed*()>& renew);

}  // namespace formatter
