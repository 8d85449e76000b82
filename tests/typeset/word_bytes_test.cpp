// The word counts the typeset split reads sixteen bytes at a time against
// a byte-at-a-time walk of the same table, on bytes of every value, at
// every alignment, in the sets of bytes between words that the code pages
// give and in sets the blocks cannot take.
#include "formatter/word_bytes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace formatter::internal {
namespace {

std::array<bool, 256> Between(std::initializer_list<int> others, int no_blank = -1) {
  std::array<bool, 256> between{};
  for (int b = 0; b <= 0x20; ++b) between[b] = b != no_blank;
  for (const int b : others) between[b] = true;
  return between;
}

std::size_t PlainCount(const std::array<bool, 256>& between, const std::vector<std::uint8_t>& text,
                       std::size_t from, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    count += !between[text[i]] && (i == from || between[text[i - 1]]) ? 1 : 0;
  }
  return count;
}

// Texts of every byte value: uniform bytes; words of letters with the set's
// bytes between them (soft hyphens and no-break spaces among them); words
// one byte apart for more than 255 blocks (a start in every other lane of
// every block); one long word.
std::vector<std::vector<std::uint8_t>> Texts(const std::array<bool, 256>& between) {
  std::mt19937 random(29);
  std::vector<std::uint8_t> gaps;
  std::vector<std::uint8_t> words;
  for (int b = 0; b < 256; ++b) (between[b] ? gaps : words).push_back(static_cast<std::uint8_t>(b));
  std::vector<std::vector<std::uint8_t>> texts(4);
  for (int i = 0; i < 5000; ++i) texts[0].push_back(static_cast<std::uint8_t>(random() % 256));
  while (texts[1].size() < 5000) {
    const std::size_t word = random() % 40;
    for (std::size_t k = 0; k < word; ++k) texts[1].push_back(words[random() % words.size()]);
    const std::size_t gap = 1 + random() % 3;
    for (std::size_t k = 0; k < gap; ++k) texts[1].push_back(gaps[random() % gaps.size()]);
  }
  for (int i = 0; i < 16 * 300; ++i) texts[2].push_back(i % 2 == 0 ? words[i % words.size()] : gaps[i % gaps.size()]);
  texts[3].assign(20000, words.back());
  texts[3][17] = gaps.back();
  return texts;
}

TEST(WordBytes, CountsAsTheTableWalkDoes) {
  struct Case {
    const char* name;
    std::array<bool, 256> between;
    bool in_blocks;
  };
  const Case cases[] = {
      {"1251: no-break space and soft hyphen", Between({0xA0, 0xAD}), true},
      {"866: no-break space", Between({0xFF}), true},
      {"blanks alone", Between({}), true},
      {"three more bytes", Between({0xA0, 0xAD, 0x7F}), false},
      {"a blank inside words", Between({0xA0}, 0x09), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WordBytes words(c.between);
    EXPECT_EQ(words.InBlocks(), c.in_blocks);
    for (const std::vector<std::uint8_t>& text : Texts(c.between)) {
      for (std::size_t from = 0; from < 17; ++from) {
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16},
                                    std::size_t{17}, std::size_t{33}, std::size_t{100}, text.size() - from}) {
          ASSERT_EQ(words.CountWords(text.data() + from, n), PlainCount(c.between, text, from, n))
              << "from " << from << ", " << n << " bytes";
        }
      }
    }
  }
}

}  // namespace
}  // namespace formatter::internal
