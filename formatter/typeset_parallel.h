// Typeset mode on several threads, with the bytes of one.
//
// The text is cut into ranges of whole paragraphs (a range ends just after a
// CR LF, a lone CR or a lone LF, never between the CR and the LF of a pair),
// and each range is set by TypesetLines on a worker thread. A paragraph's
// layout depends on its own bytes and on how the text after it goes on (the
// next paragraph's opening), never on what came before; so each range is set
// with kLookAhead bytes of the text after it appended, and the lines of
// those bytes set alone are taken off its end again. The lines of the ranges,
// joined in order, are then those of TypesetLines on the whole text, and
// TypesetInRanges checks that each range's tail agrees.
//
// Finished ranges are joined in order by the calling thread, which hands the
// result so far to the feed and shows the percentages that TypesetLines
// shows on the whole text: at each paragraph end that raises floor(100 * end
// / size), so that the console is the same for any number of threads.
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
                                                        std::size_t threads);

}  // namespace formatter
