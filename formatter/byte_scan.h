// The byte scanners the text passes share: counts of bytes and of line ends,
// and the searches for the next line end and the next blank (a byte at or
// below a bound), sixteen bytes at a time where the processor has SSE2, one
// at a time otherwise (with the same results).
//
// A line end is a CR LF, a lone CR or an LF without a CR before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace formatter {

// How often `a` or `b` occurs in `text`, in one walk.
[[nodiscard]] std::size_t CountEitherByte(std::span<const std::uint8_t> text, std::uint8_t a,
                                          std::uint8_t b);

// How often `byte` occurs in `text`.
[[nodiscard]] inline std::size_t CountByte(std::span<const std::uint8_t> text,
                                           std::uint8_t byte) {
  return CountEitherByte(text, byte, byte);
}

// The line ends of `text`: every CR, and every LF without a CR before it,
// counted in one walk.
[[nodiscard]] std::size_t CountLineEnds(std::span<const std::uint8_t> text);

// The position of the first CR or LF at or after `from`, or text.size().
[[nodiscard]] std::size_t FindLineEndByte(std::span<const std::uint8_t> text, std::size_t from);

// The position of the first byte at or below `most` at or after `from`, or
// text.size().
[[nodiscard]] std::size_t FindByteAtMost(std::span<const std::uint8_t> text, std::size_t from,
                                         std::uint8_t most);

}  // namespace formatter
