// Line breaking and justification: the text becomes lines of exactly
// `line_width` bytes, set one after another without separators.
//
// Going from the front, each cycle takes at most `line_width` bytes (after
// stepping over one leading space) and ends the line at a paragraph break,
// after the last whole word, inside a long word with a hyphen, or two bytes
// early so that a word does not keep too few letters on the line. A line cut
// out of a longer run of text is justified: spaces are added before its
// first spaces, the share doubling from space to space, until it fills the
// width. Every other short line is filled with spaces at its end. The cycle
// that takes the last bytes of the text ends the pass, so every byte reaches
// a line. A line end is a CR LF, a lone CR or an LF without a CR before it;
// the last bytes of the text end at their line ends like all others, so no
// line holds a line end (unless a zero byte hides it) and a line end that
// ends the text adds nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formatter/output_feed.h"
#include "formatter/progress.h"

namespace formatter {

// line_width >= kMinLineWidth (settings.h), of any size. Shows a percentage
// after every cycle: how much of the text the cycles have taken, the last
// one 100. An empty text gives an empty result and no percentage. A feed
// (output_feed.h) is handed the lines made so far whenever it wants them.
[[nodiscard]] std::vector<std::uint8_t> BreakLines(std::span<const std::uint8_t> text,
                                                   std::int32_t line_width,
                                                   ProgressSink& progress,
                                                   OutputFeed* feed = nullptr);

// At least as many bytes as BreakLines(text, line_width) gives, and seldom
// much more: every line but the last is cut out of a paragraph, taking at
// least line_width - 2 bytes, or ends at a line end of its own; each is
// line_width bytes. Counts the text's line ends and nothing else, so it is
// cheap enough to ask before the lines are made.
[[nodiscard]] std::uint64_t MaxBrokenSize(std::span<const std::uint8_t> text,
                                          std::int32_t line_width);
// The same for a text of `size` bytes holding `line_ends` line ends, as
// CountLineEnds (byte_scan.h) counts them.
[[nodiscard]] std::uint64_t MaxBrokenSizeOf(std::uint64_t size, std::uint64_t line_ends,
                                            std::int32_t line_width);

// BreakLines on a piece of a longer text, for a pass that has the text a
// piece at a time: when the piece (not empty) ends with a CR LF and holds no
// zero byte, its lines are those BreakLines makes of the whole text there.
// Instead of showing percentages it appends, for each cycle, the bytes of
// the piece taken so far to `taken`; BreakLines on the whole text shows the
// percentage of the same count from the piece's start, but for the piece's
// last cycle, which there takes one more (unless the piece ends the text).
[[nodiscard]] std::vector<std::uint8_t> BreakPiece(std::span<const std::uint8_t> piece,
                                                   std::int32_t line_width,
                                                   std::vector<std::uint32_t>& taken);

}  // namespace formatter
