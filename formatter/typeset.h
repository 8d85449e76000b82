// Typeset mode ("/t"): the text becomes lines of exactly `line_width` bytes,
// set one after another without separators, as line breaking gives them, but
// broken by the rules of Russian typesetting instead of at the width.
//
// Each paragraph (a run of text ended by CR LF, a CR or an LF; empty ones
// give no line) is cut into words at spaces; tabs and other control bytes
// are spaces, and a no-break space (A0 in 1251, FF in 866) is a space at
// which no line ends. The places where a line may end are the gaps between words,
// the points that Liang's patterns (hyphenation.h) allow inside a word, the
// hyphen a word has of its own, and the soft hyphens of the text (byte AD in
// code page 1251, also when the lines are made in 866; never shown). Gaps where Russian typesetting forbids a
// break (before closing punctuation or a spaced dash, after opening
// punctuation, after a one-letter word, between initials or abbreviations
// and what they belong to, inside a number and its unit) carry a penalty so
// high that they break only where a paragraph could not be set otherwise.
// A word longer than the line is cut at the width, with a hyphen between
// letters, as line breaking cuts it.
//
// Of all the ways to set a paragraph the one of least badness is chosen, by
// dynamic programming over the break places (Knuth and Plass's total fit):
// each justified line costs the sum over its gaps of the cube of the spaces
// added there, a line without gaps the cube of its free columns, and each
// break its penalty: a hyphen, more for hyphens on two lines in a row, a
// short preposition or conjunction left at a line's end. The extra spaces of
// a line are spread over its gaps as evenly as they go; the last line of a
// paragraph is not justified, and like every line shorter than the width it
// is filled with spaces at its end. A paragraph of more than 1 MB (or 16
// lines) is set in pieces of about that size, each ended at a blank where
// one is near, and the choice holds a bounded window of break places, so
// that the pass's memory stays a small multiple of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "formatter/hyphenation.h"
#include "formatter/output_feed.h"
#include "formatter/progress.h"
#include "formatter/stop_check.h"

namespace formatter {

// The code page of the text at line breaking, and of the lines.
enum class TypesetCodePage {
  k866,
  k1251,
  // A text in 1251 set as lines in 866, as "/r 2" asks: each byte is taken
  // through the code page pass's table as the words are read, so that the
  // text's soft hyphens (AD in 1251, a letter in 866) are still break
  // places. Gives the lines of k866 on the converted text wherever the text
  // holds no soft hyphen.
  k1251To866,
};

// The costs the paragraph's badness adds for its breaks.
struct TypesetPenalties {
  std::int64_t hyphen = 20;
  std::int64_t consecutive_hyphens = 100;  // added when the line before ends in a hyphen too
  // Added to that for a third line or more in a row that ends in a hyphen:
  // only where the paragraph cannot be set otherwise.
  std::int64_t third_hyphen = 1'000'000;
  std::int64_t short_word_at_end = 40;     // "на", "за", "по", "не", ... at a line's end
  // A paragraph's last line that fills the width hides the paragraph's end
  // on a screen without indents; one column left free shows it.
  std::int64_t full_last_line = 60;
  // A hyphen on the line before a paragraph's last: the last line would be
  // the end of a broken word.
  std::int64_t hyphen_before_last = 100;
  // Added to that where the last line would hold only the last one to three
  // letters of the broken word (and the signs after them).
  std::int64_t lone_fragment = 2000;
  // A justified line with a gap of three spaces or more reads as a hole.
  std::int64_t wide_gap = 3000;
  std::int64_t forbidden = 10'000'000;     // a gap the rules forbid
};

// line_width >= kMinLineWidth (settings.h). The result holds whole lines of
// line_width bytes; an empty text gives none and no progress. Progress is
// the share of the text done, shown once at each paragraph that raises it.
// A feed (output_feed.h) is handed the lines made so far whenever it wants
// them, at the end of a paragraph and, inside a long one, each time the
// break choice has written lines that no later break changes. A stop check
// (stop_check.h), when given, is asked every so often and may end the pass
// by throwing.
[[nodiscard]] std::vector<std::uint8_t> TypesetLines(std::span<const std::uint8_t> text,
                                                     std::int32_t line_width,
                                                     TypesetCodePage code_page,
                                                     const Hyphenator& hyphenator,
                                                     ProgressSink& progress,
                                                     const TypesetPenalties& penalties = {},
                                                     OutputFeed* feed = nullptr,
                                                     StopCheck* stop = nullptr);

// TypesetLines sets a text part by part: a part is a paragraph, or a piece
// of one too long to be set whole, and its lines depend on its own bytes and
// on how the text after it goes on, never on the parts before it. So the
// text's parts can be set apart (typeset_parallel.h):
//
// TypesetPartEnds gives the ends of runs of whole parts of about `target`
// bytes each: each end is the first part end at or after the run's start
// plus `target` (or the text's size, the last). A part end is just after a
// paragraph's CR LF, lone CR or LF, or where a piece ends.
// The room the lines of `text` take at `line_width`, as TypesetParts makes
// it at once: enough for most texts, so that the lines are seldom moved.
[[nodiscard]] std::size_t TypesetRoom(std::span<const std::uint8_t> text, std::int32_t line_width);

// The most bytes of a paragraph set as one part at `line_width`.
[[nodiscard]] std::size_t TypesetPieceSize(std::int32_t line_width);

[[nodiscard]] std::vector<std::size_t> TypesetPartEnds(std::span<const std::uint8_t> text,
                                                       std::int32_t line_width, std::size_t target);

// The lines TypesetLines gives for the parts of `text` in [begin, end),
// begin and end being 0, part ends or text.size(); the percentages it shows
// at those parts' ends (shares of the whole text), each one that differs
// from the one shown before in this call.
[[nodiscard]] std::vector<std::uint8_t> TypesetParts(std::span<const std::uint8_t> text,
                                                     std::size_t begin, std::size_t end,
                                                     std::int32_t line_width,
                                                     TypesetCodePage code_page,
                                                     const Hyphenator& hyphenator,
                                                     ProgressSink& progress,
                                                     const TypesetPenalties& penalties = {},
                                                     OutputFeed* feed = nullptr,
                                                     StopCheck* stop = nullptr);

// The pass of TypesetParts kept from one run of parts to the next: each run
// is set as TypesetParts sets it, byte for byte, and what the pass worked
// out of the words it met (their hyphenation points) is kept, so that the
// runs after the first cost less. The buffers sized to its longest part are
// kept too, until the pass ends. One pass belongs to one thread at a time.
class TypesetPass {
 public:
  TypesetPass(std::int32_t line_width, TypesetCodePage code_page, const Hyphenator& hyphenator,
              const TypesetPenalties& penalties = {}, StopCheck* stop = nullptr);
  ~TypesetPass();
  TypesetPass(const TypesetPass&) = delete;
  TypesetPass& operator=(const TypesetPass&) = delete;

  // TypesetParts(text, begin, end, ...) with this pass's settings.
  [[nodiscard]] std::vector<std::uint8_t> Parts(std::span<const std::uint8_t> text,
                                                std::size_t begin, std::size_t end,
                                                ProgressSink& progress, OutputFeed* feed = nullptr);

 private:
  class Impl;
  std::size_t width_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace formatter
