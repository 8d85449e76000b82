// Pieces of the text passes shared between them and open to tests: byte
// counting and justification of one line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formatter::internal {

// How often `byte` occurs in [p, p + n).
[[nodiscard]] std::size_t CountByte(const std::uint8_t* p, std::size_t n, std::uint8_t byte);
// How often `a` or `b` occurs in [p, p + n), in one walk.
[[nodiscard]] std::size_t CountEitherByte(const std::uint8_t* p, std::size_t n, std::uint8_t a,
                                          std::uint8_t b);

// Writes the `len` bytes of src into dst, which holds len + missing spaces,
// with `missing` spaces added before the line's first spaces: up to the i-th
// of its n spaces min(R(2^(i-1) * missing / n), missing) have been added, R
// rounding halfway cases to even. A line without spaces is copied as it is
// (the spaces after it fill it). dst must already hold spaces: only the
// line's own bytes are written.
void Justify(const std::uint8_t* src, std::size_t len, std::int64_t missing, std::uint8_t* dst);

}  // namespace formatter::internal
