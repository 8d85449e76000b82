/*
 * Makes repeatable texts from a seeded 32-bit generator whose unsigned arithmetic wraps; the
 * unbroken text is the same one with its spacing bytes replaced.
 */
#include "support/prose.h"

#include <iterator>
#include <string>

namespace pagi_test {

Bytes MakeText(std::size_t size, std::uint32_t seed) {
  static const char* const kWords[] = {"\xEC\xE8\xF0", "\xE2\xEE\xE9\xED\xE0", "and", "the",
                                       "\xEA\xED\xE8\xE3\xE0", "phone", "\xF2\xE5\xEA\xF1\xF2"};
  Bytes text;
  text.reserve(size);
  std::uint32_t state = seed * 2654435761u + 1;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so the word is picked by higher ones.
    const char* word = kWords[(state >> 16) % std::size(kWords)];
    text.insert(text.end(), word, word + std::char_traits<char>::length(word));
    if ((state >> 8) % 11 == 0) {
      text.push_back('\r');
      text.push_back('\n');
    } else {
      text.push_back(' ');
    }
  }
  // The last word may overshoot; the cut can split it or a CR LF.
  text.resize(size);
  return text;
}

Bytes MakeUnbrokenText(std::size_t size, std::uint32_t seed) {
  Bytes text = MakeText(size, seed);
  for (auto& b : text) {
    // Seed 1 gives 'b'.
    if (b == ' ' || b == '\r' || b == '\n') b = static_cast<std::uint8_t>('a' + (seed % 26));
  }
  return text;
}

}  // namespace pagi_test
