// Line breaking's justification of one line, open to tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formatter::internal {

// Writes the `len` bytes of src into dst, which holds len + missing spaces,
// with `missing` spaces added before the line's first spaces: up to the i-th
// of its n spaces min(R(2^(i-1) * missing / n), missing) have been added, R
// rounding halfway cases to even. A line without spaces is copied as it is
// (the spaces after it fill it). dst must already hold spaces: only the
// line's own bytes are written.
void Justify(const std::uint8_t* src, std::size_t len, std::int64_t missing, std::uint8_t* dst);

}  // namespace formatter::internal
