// UTF-8 source text to and from the code pages the typesetter works in, for
// tests: Cyrillic letters, ASCII and the signs of print that 1251 has.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace typeset_test {

// Converts test text between UTF-8 and the single-byte pages 1251 and 866. Both encoders run their
// input through Decode and map one code point at a time; a character with no byte throws
// std::invalid_argument, so a mistyped test text stops the test instead of changing silently.
// Utf8From1251 goes the other way and puts '?' for a byte it can't map. kSigns serves both
// directions of 1251, so one entry there is enough for a new sign.
struct Sign {
  char32_t code;
  std::uint8_t cp1251;
};
inline constexpr Sign kSigns[] = {
    {U'—', 0x97}, {U'–', 0x96}, {U'«', 0xAB}, {U'»', 0xBB}, {U'„', 0x84}, {U'“', 0x93},
    {U'”', 0x94}, {U'…', 0x85}, {U'№', 0xB9}, {U'§', 0xA7}, {U'\u00AD', 0xAD}, {U'\u00A0', 0xA0},
    {U'ё', 0xB8}, {U'Ё', 0xA8}, {U'‘', 0x91}, {U'’', 0x92}};

// Needs whole, well-formed sequences: the lead byte alone decides how many bytes are read.
inline std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The dash E2 80 94 has length 3: 0xE2 & 0x0F gives 2, and two shifts by six bits give 0x2014.
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

inline std::uint8_t To1251(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  // The 64 letters from А to я are consecutive in both codes, so я becomes 0xC0 + 0x3F = 0xFF. Ё
  // and ё lie outside that range and come from kSigns.
  if (c >= U'А' && c <= U'я') return static_cast<std::uint8_t>(0xC0 + (c - U'А'));
  for (const Sign& s : kSigns) {
    if (s.code == c) return s.cp1251;
  }
  throw std::invalid_argument("no 1251 byte for a character of the test text");
}

// UTF-8 to 1251 bytes.
inline std::string Cp1251(std::string_view utf8) {
  std::string out;
  for (const char32_t c : Decode(utf8)) out += static_cast<char>(To1251(c));
  return out;
}

// UTF-8 to 866 bytes (Cyrillic letters and ASCII only).
inline std::string Cp866(std::string_view utf8) {
  std::string out;
  for (const char32_t c : Decode(utf8)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= U'А' && c <= U'п') {
      out += static_cast<char>(0x80 + (c - U'А'));
    } else if (c >= U'р' && c <= U'я') {
      out += static_cast<char>(0xE0 + (c - U'р'));
    } else if (c == U'Ё' || c == U'ё') {
      out += static_cast<char>(c == U'Ё' ? 0xF0 : 0xF1);
    } else {
      throw std::invalid_argument("no 866 byte for a character of the test text");
    }
  }
  return out;
}

// 1251 bytes back to UTF-8, for readable failures.
inline std::string Utf8From1251(std::string_view bytes) {
  std::string out;
  auto put = [&](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (const char ch : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII without this
    // cast.
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      put(b);
    } else if (b >= 0xC0) {
      put(U'А' + (b - 0xC0));
    } else {
      char32_t c = U'?';
      for (const Sign& s : kSigns) {
        if (s.cp1251 == b) c = s.code;
      }
      put(c);
    }
  }
  return out;
}

}  // namespace typeset_test
