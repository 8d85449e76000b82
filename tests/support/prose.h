// Generated texts for tests that need many bytes of something like a book.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/files.h"

namespace pagi_test {

// Text that looks a little like prose (words, spaces, CR LF, high bytes) so
// that a real packer has matches to find; the same seed gives the same text.
[[nodiscard]] Bytes MakeText(std::size_t size, std::uint32_t seed = 1);

// Bytes that every formatter pass keeps as they are: no space, CR or LF,
// so paragraph joining copies them unchanged and nothing else runs.
[[nodiscard]] Bytes MakeUnbrokenText(std::size_t size, std::uint32_t seed = 1);

}  // namespace pagi_test
