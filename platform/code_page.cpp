#include "platform/code_page.h"

namespace platform {

void ConvertBytes(std::span<std::uint8_t> text, const ByteTable& table) {
  for (std::uint8_t& b : text) b = table[b];
}

void AppendUtf8(char32_t c, std::string& out) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kNoCodePoint;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(std::span<const std::uint8_t> text, const CodePointTable& table) {
  std::string out;
  out.reserve(text.size() * 2);
  for (const std::uint8_t b : text) AppendUtf8(table[b], out);
  return out;
}

}  // namespace platform
