// Container text to UTF-8. The text is single-byte, in code page 866 (what the
// window's default options produce) or 1251; each byte is one character and is
// converted on its own, CR and LF included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace viewer {

enum class CodePage { k866, k1251 };

// "866" or "1251"; nothing for any other name.
[[nodiscard]] std::optional<CodePage> ParseCodePage(std::string_view name);

[[nodiscard]] const platform::CodePointTable& CodePoints(CodePage code_page);

// U+FFFD for a byte without a character (0x98 of page 1251).
[[nodiscard]] inline char32_t ByteToUnicode(std::uint8_t byte, CodePage code_page) {
  return CodePoints(code_page)[byte];
}

[[nodiscard]] std::string DecodeToUtf8(std::span<const std::uint8_t> text, CodePage code_page);

}  // namespace viewer
