// Typeset mode on several threads, with the bytes of one.
//
// TypesetLines sets a text part by part, a part being a paragraph or a
// piece of one too long to be set whole, and a part's lines depend only on
// its own bytes and on how the text after it goes on (typeset.h). The text
// is cut into ranges of whole parts (never between the CR and the LF of a
// pair), and each range is set as TypesetParts sets it on a worker thread,
// reading the text after it where its last part needs to; the lines of the
// ranges, joined in order, are those of TypesetLines on the whole text. A
// worker keeps one TypesetPass for the ranges it sets, so that the words it
// met in one are known in the next.
//
// Finished ranges are joined in order by the calling thread, which hands the
// result so far to the feed and shows the percentages the ranges' passes
// showed, each that differs from the one shown before: those TypesetLines
// shows on the whole text, so that the console is the same for any number
// of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formatter/hyphenation.h"
#include "formatter/output_feed.h"
#include "formatter/progress.h"
#include "formatter/stop_check.h"
#include "formatter/typeset.h"

namespace formatter {

// TypesetLines(text, line_width, code_page, hyphenator, progress, penalties,
// feed, stop) on up to `threads` threads (at least 1; fewer when the system
// gives no more threads, the calling thread alone when it gives none). `stop`
// is asked from every thread, and between ranges; a failure in any range
// (the stop's among them, or out of memory) ends the others and is thrown,
// the first one in text order.
[[nodiscard]] std::vector<std::uint8_t> TypesetInRanges(
    std::span<const std::uint8_t> text, std::int32_t line_width, TypesetCodePage code_page,
    const Hyphenator& hyphenator, ProgressSink& progress, std::size_t threads,
    const TypesetPenalties& penalties = {}, OutputFeed* feed = nullptr, StopCheck* stop = nullptr);

// The ranges TypesetInRanges cuts `text` into for `threads` threads, as the
// positions where each ends (the last is text.size()); for tests.
[[nodiscard]] std::vector<std::size_t> TypesetRangeEnds(std::span<const std::uint8_t> text,
                                                        std::int32_t line_width,
                                                        std::size_t threads);

}  // namespace formatter
