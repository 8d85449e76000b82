// Paragraph joining: the first text pass. The line breaks inside a paragraph
// become spaces, each paragraph ends with one CR LF, runs of spaces inside a
// line shrink to one, and the indentation at the start of a line goes.
//
// A paragraph ends at the first blank byte (CR, LF, space) at which a CR has
// been met since the last ordinary byte, at least `paragraph_indent` spaces
// have been met since that byte, and the next byte is not a space. An LF
// without a CR before it counts as a CR LF, so that texts with Linux line
// ends (LF) keep their lines as those with CR LF do; a lone CR is a line end
// of its own, as ever. Every other byte value is ordinary and copied as it
// stands.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "formatter/progress.h"

namespace formatter {

// The joined text. Shows a percentage at every paragraph break: how far into
// the input the break lies.
[[nodiscard]] std::vector<std::uint8_t> JoinLines(std::span<const std::uint8_t> input,
                                                  std::int32_t paragraph_indent,
                                                  ProgressSink& progress);

}  // namespace formatter
