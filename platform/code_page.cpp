#include "platform/code_page.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// The bare letters of Latin-1's and Latin Extended-A's letters with accents,
// U+00C0 to U+017F, read off the Unicode names ("LATIN SMALL LETTER E WITH
// ACUTE" is "e"); "?" where the character is no letter (the multiplication
// and division signs) or has no Latin base (thorn).
constexpr char32_t kLatinBegin = 0x00C0;
constexpr std::string_view kBareLatin[] = {
    // U+00C0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "?", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "?", "o", "u", "u", "u", "u", "y", "?", "y",
    // U+0100
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s",
};
constexpr char32_t kLatinEnd = kLatinBegin + std::size(kBareLatin);
static_assert(kLatinEnd == 0x0180, "one entry for each of U+00C0 to U+017F");

FitBytes Fit(std::string_view text) {
  FitBytes fit;
  for (const char ch : text) fit.bytes[fit.size++] = static_cast<std::uint8_t>(ch);
  return fit;
}

FitBytes FitByte(std::uint8_t byte) {
  FitBytes fit;
  fit.bytes[0] = byte;
  fit.size = 1;
  return fit;
}

}  // namespace

FitBytes BestFitTo1251(char32_t c) {
  if (c >= kLatinBegin && c < kLatinEnd) return Fit(kBareLatin[c - kLatinBegin]);
  switch (c) {
    // Cyrillic letters with a grave accent, used to mark stress.
    case 0x0400: return FitByte(0xC5);  // Ѐ to Е
    case 0x040D: return FitByte(0xC8);  // Ѝ to И
    case 0x0450: return FitByte(0xE5);  // ѐ to е
    case 0x045D: return FitByte(0xE8);  // ѝ to и
    case 0x2024: return Fit(".");       // one dot leader
    case 0x2025: return Fit("..");      // two dot leader
    case 0x2026:                        // horizontal ellipsis
    case 0x22EF:                        // midline horizontal ellipsis
      return Fit("...");
    case 0x2032: return Fit("'");       // prime
    case 0x2033: return Fit("\"");      // double prime
    case 0x202F:                        // narrow no-break space
    case 0x205F:                        // medium mathematical space
    case 0x3000:                        // ideographic space
      return Fit(" ");
    case 0x200B: case 0x200C: case 0x200D:  // zero width space, non-joiner, joiner
    case 0x2060:                            // word joiner
    case 0xFEFF:                            // zero width no-break space
      return Fit("");
    default:
      break;
  }
  if (c >= 0x2000 && c <= 0x200A) return Fit(" ");  // en quad to hair space
  if (c >= 0x0300 && c <= 0x036F) return Fit("");   // combining accents: the bare letter stays
  return FitByte(BestFitByte(c));
}

namespace {

// Byte for byte through the table, eight bytes to a load and a store: the
// lookups of one word do not wait on each other's stores.
void ConvertByWords(std::uint8_t* p, std::size_t n, const ByteTable& table) {
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    std::uint64_t converted = 0;
    for (int k = 0; k < 8; ++k) {
      converted |= std::uint64_t{table[(word >> (8 * k)) & 0xFF]} << (8 * k);
    }
    std::memcpy(p, &converted, 8);
  }
  for (; n > 0; --n, ++p) *p = table[*p];
}

// Texts from this size on are converted two bytes to a lookup, through a
// table of all byte pairs (128 KB) built for the call; below it building the
// table would cost more than it saves.
constexpr std::size_t kPairTableFrom = 1 << 18;

void ConvertByPairs(std::uint8_t* p, std::size_t n, const ByteTable& table) {
  std::vector<std::uint16_t> pairs(1 << 16);
  for (std::size_t hi = 0; hi < 256; ++hi) {
    for (std::size_t lo = 0; lo < 256; ++lo) {
      // The pair as a little-endian 16-bit load sees it.
      pairs[hi << 8 | lo] = static_cast<std::uint16_t>(table[hi] << 8 | table[lo]);
    }
  }
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // Written out: at -O2 the compiler leaves a loop of four in place.
    const std::uint64_t converted = std::uint64_t{pairs[word & 0xFFFF]} |
                                    std::uint64_t{pairs[(word >> 16) & 0xFFFF]} << 16 |
                                    std::uint64_t{pairs[(word >> 32) & 0xFFFF]} << 32 |
                                    std::uint64_t{pairs[word >> 48]} << 48;
    std::memcpy(p, &converted, 8);
  }
  ConvertByWords(p, n, table);
}

}  // namespace

void ConvertBytes(std::span<std::uint8_t> text, const ByteTable& table) {
  if (text.size() < kPairTableFrom) {
    ConvertByWords(text.data(), text.size(), table);
  } else {
    ConvertByPairs(text.data(), text.size(), table);
  }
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
