/*
 * Turns a code page's name into its enum value, and that value into the table used to decode
 * single bytes.
 */
#include "viewer/text_decode.h"

namespace viewer {

std::optional<CodePage> ParseCodePage(std::string_view name) {
  if (name == "866") return CodePage::k866;
  if (name == "1251") return CodePage::k1251;
  return std::nullopt;
}

const platform::CodePointTable& CodePoints(CodePage code_page) {
  // Any value but k866 gets the 1251 table.
  return code_page == CodePage::k866 ? platform::kCp866CodePoints : platform::kCp1251CodePoints;
}

std::string DecodeToUtf8(std::span<const std::uint8_t> text, CodePage code_page) {
  return platform::ToUtf8(text, CodePoints(code_page));
}

}  // namespace viewer
