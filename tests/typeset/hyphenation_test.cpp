#include "formatter/hyphenation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/error.h"
#include "hyphen_patterns.inc"  // generated beside the tables: kRussianPatterns, ...
#include "typeset_text.h"

namespace formatter {
namespace {

using typeset_test::Cp1251;

// The word with "=" at every break the patterns allow.
std::string Marked(const PatternSet& set, const std::string& word) {
  std::vector<std::uint8_t> breaks(word.size());
  set.FindBreaks(reinterpret_cast<const std::uint8_t*>(word.data()), word.size(), breaks.data());
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (breaks[i]) out += '=';
    out += word[i];
  }
  return out;
}

// The lines of a pattern text, one pattern each ('\n' after each).
std::vector<std::string_view> PatternLines(std::string_view patterns) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < patterns.size();) {
    const std::size_t end = std::min(patterns.find('\n', at), patterns.size());
    lines.push_back(patterns.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Liang's algorithm as it reads, pattern by pattern over ".word.", for the
// trie's walk to be checked against.
std::vector<std::uint8_t> ReferenceBreaks(std::string_view patterns, int left_min, int right_min,
                                          const std::string& word) {
  std::map<std::string, std::vector<std::uint8_t>> digits_of;  // letters -> gap digits; the last wins
  for (const std::string_view pattern : PatternLines(patterns)) {
    std::string letters;
    std::vector<std::uint8_t> digits(1, 0);
    for (const char ch : pattern) {
      if (ch >= '0' && ch <= '9') {
        digits.back() = static_cast<std::uint8_t>(ch - '0');
      } else {
        letters += ch;
        digits.push_back(0);
      }
    }
    if (!letters.empty()) digits_of[letters] = digits;
  }
  std::vector<std::uint8_t> breaks(word.size(), 0);
  const auto left = static_cast<std::size_t>(std::max(left_min, kMinHyphenLetters));
  const auto right = static_cast<std::size_t>(std::max(right_min, kMinHyphenLetters));
  if (word.size() > kMaxPatternWord || word.size() < left + right) return breaks;
  const std::string edged = "." + word + ".";
  std::vector<std::uint8_t> value(edged.size() + 1, 0);
  for (const auto& [letters, digits] : digits_of) {
    for (std::size_t i = 0; i + letters.size() <= edged.size(); ++i) {
      if (edged.compare(i, letters.size(), letters) != 0) continue;
      for (std::size_t g = 0; g < digits.size(); ++g) value[i + g] = std::max(value[i + g], digits[g]);
    }
  }
  for (std::size_t p = left; p + right <= word.size(); ++p) breaks[p] = value[p + 1] & 1;
  return breaks;
}

std::vector<std::uint8_t> Breaks(const PatternSet& set, const std::string& word) {
  std::vector<std::uint8_t> breaks(word.size(), 7);
  set.FindBreaks(reinterpret_cast<const std::uint8_t*>(word.data()), word.size(), breaks.data());
  return breaks;
}

// Words that reach deep into a set's trie: each pattern's letters alone and
// run on into the next pattern's, both without their edges.
std::vector<std::string> WordsOfPatterns(std::string_view patterns) {
  std::vector<std::string> bare;
  for (const std::string_view pattern : PatternLines(patterns)) {
    std::string letters;
    for (const char ch : pattern) {
      if ((ch < '0' || ch > '9') && ch != '.') letters += ch;
    }
    bare.push_back(letters);
  }
  std::vector<std::string> words = bare;
  for (std::size_t k = 0; k + 1 < bare.size(); ++k) words.push_back(bare[k] + bare[k + 1]);
  return words;
}

std::string Unmarked(std::string s) {
  std::erase(s, '=');
  return s;
}

// Expected points: libhyphen 2.8.8 (hnj_hyphen_hyphenate3, least letters 2
// and 2 for Russian, 2 and 3 for English) on Debian's hyph_ru_RU.dic and
// hyph_en_US.dic after libhyphen's own substrings.pl, the preparation its
// state machine needs. bench/hyphen_reference.sh repeats the comparison on
// every word of a book.
TEST(BuiltInPatterns, GiveTheSecondReadersPoints) {
  const Hyphenator h = Hyphenator::BuiltIn();
  const char* const russian[] = {
      "або=нент", "аби=ту=ри=ент", "сбы=лась", "свой=ство", "ухо=дит", "пуш=кин", "хо=ро=шо",
      "здрав=ствуй=те", "пе=ре=но=сы", "вёрст=ка", "пред=ло=же=ние",
      "до=сто=при=ме=ча=тель=ность", "объ=яв=ле=ние", "подъ=езд", "разъ=еди=не=ние",
      "взрос=лый", "про=грам=ми=ро=ва=ние", "рос=сия", "ёл=ка", "пти=ца", "уш=ла",
      "бой=цов=ский", "вось=ми=класс=ник", "ин=тел=ли=ген=ция", "сверхъ=есте=ствен=ный",
      "ма=ма"};
  for (const char* w : russian) {
    SCOPED_TRACE(w);
    const std::string word = Cp1251(w);
    EXPECT_EQ(Marked(h.russian(), Unmarked(word)), word);
  }
  const char* const english[] = {"hy=phen=ation", "type=set=ting", "com=puter",  "al=go=rithm",
                                 "para=graph",    "jus=ti=fi=ca=tion", "win=dow", "ta=ble"};
  for (const char* w : english) {
    SCOPED_TRACE(w);
    EXPECT_EQ(Marked(h.english(), Unmarked(w)), w);
  }
}

TEST(BuiltInPatterns, KeepTheFilesLeastLetters) {
  const Hyphenator h = Hyphenator::BuiltIn();
  EXPECT_EQ(h.russian().left_min(), 2);
  EXPECT_EQ(h.russian().right_min(), 2);
  EXPECT_EQ(h.english().left_min(), 2);
  EXPECT_EQ(h.english().right_min(), 3);
  EXPECT_GT(h.russian().size(), 4000u);
  EXPECT_GT(h.english().size(), 9000u);
}

// The tables compiled in are those the constructor builds from the same
// text, field by field, and they give the same breaks: over every pattern's
// letters (and two run together), and over random words of the alphabet.
TEST(BuiltInPatterns, AreThoseTheirTextBuilds) {
  const Hyphenator h = Hyphenator::BuiltIn();
  const struct {
    const char* name;
    const PatternSet& built_in;
    std::string_view text;
    int left_min;
    int right_min;
    std::string_view alphabet;
  } languages[] = {
      {"russian", h.russian(), kRussianPatterns, kRussianLeftMin, kRussianRightMin,
       "\xE0\xE1\xE2\xE3\xE4\xE5\xB8\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
       "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"},
      {"english", h.english(), kEnglishPatterns, kEnglishLeftMin, kEnglishRightMin,
       "abcdefghijklmnopqrstuvwxyz"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.name);
    const PatternSet from_text(l.text, l.left_min, l.right_min);
    const PatternTables& a = l.built_in.tables();
    const PatternTables& b = from_text.tables();
    ASSERT_EQ(a.slots.size(), b.slots.size());
    EXPECT_EQ(std::memcmp(a.slots.data(), b.slots.data(), a.slots.size_bytes()), 0);
    ASSERT_EQ(a.values.size(), b.values.size());
    EXPECT_TRUE(std::equal(a.values.begin(), a.values.end(), b.values.begin()));
    ASSERT_EQ(a.pairs.size(), b.pairs.size());
    EXPECT_EQ(std::memcmp(a.pairs.data(), b.pairs.data(), a.pairs.size_bytes()), 0);
    ASSERT_EQ(a.symbol_of.size(), 256u);
    EXPECT_TRUE(std::equal(a.symbol_of.begin(), a.symbol_of.end(), b.symbol_of.begin()));
    EXPECT_EQ(a.root_base, b.root_base);
    EXPECT_EQ(a.symbols, b.symbols);
    EXPECT_EQ(a.value_width, b.value_width);
    EXPECT_EQ(a.patterns, b.patterns);
    EXPECT_EQ(a.left_min, b.left_min);
    EXPECT_EQ(a.right_min, b.right_min);

    std::vector<std::string> words = WordsOfPatterns(l.text);
    std::mt19937 random(7);
    for (int k = 0; k < 20000; ++k) {
      std::string w(4 + random() % 12, ' ');
      for (char& ch : w) ch = l.alphabet[random() % l.alphabet.size()];
      words.push_back(w);
    }
    std::size_t broken = 0;
    for (const std::string& w : words) {
      const std::vector<std::uint8_t> breaks = Breaks(l.built_in, w);
      ASSERT_EQ(breaks, Breaks(from_text, w)) << w;
      broken += std::count(breaks.begin(), breaks.end(), 1);
    }
    EXPECT_GT(broken, words.size());  // the words do reach the patterns' values
  }
}

// The walk against Liang's algorithm as it reads, on sets small enough to
// hit every branch of the trie: random patterns over four letters, with
// digits anywhere, edges, the same letters again (the last wins), and
// patterns of 16 symbols and more, whose values take two rows of 16 or more.
TEST(PatternSet, WalksAsTheAlgorithmReads) {
  std::mt19937 random(11);
  const std::string_view letters = "abc\xE0";
  for (int set_no = 0; set_no < 60; ++set_no) {
    const std::size_t longest = set_no % 3 == 0 ? 5 : set_no % 3 == 1 ? 20 : 40;
    std::string text;
    for (int p = 0; p < 40; ++p) {
      const std::size_t size = 1 + random() % longest;
      if (random() % 4 == 0) text += '.';
      for (std::size_t k = 0; k < size; ++k) {
        if (random() % 3 == 0) text += static_cast<char>('0' + random() % 10);
        text += letters[random() % letters.size()];
      }
      if (random() % 3 == 0) text += static_cast<char>('0' + random() % 10);
      if (random() % 4 == 0) text += '.';
      text += '\n';
    }
    const int left = 1 + static_cast<int>(random() % 3);
    const int right = 1 + static_cast<int>(random() % 3);
    const PatternSet set(text, left, right);
    SCOPED_TRACE(text);
    for (int k = 0; k < 300; ++k) {
      std::string w(random() % 70, ' ');
      for (char& ch : w) ch = random() % 50 == 0 ? 'z' : letters[random() % letters.size()];
      ASSERT_EQ(Breaks(set, w), ReferenceBreaks(text, left, right, w)) << w;
    }
  }
}

TEST(PatternSet, CopiesAndDefaultsWalk) {
  std::vector<PatternSet> sets;
  sets.push_back(PatternSet("b1a\n", 2, 2));
  const PatternSet copy = sets.front();
  sets.clear();  // the copy keeps the tables alive
  EXPECT_EQ(Marked(copy, "abab"), "ab=ab");
  EXPECT_EQ(Marked(PatternSet(), "abab"), "abab");
  EXPECT_EQ(Marked(PatternSet("", 2, 2), "abab"), "abab");
}

// Liang's own example: hy3ph he2n hena4 hen5at 1na n2at 1tio 2io o2n.
TEST(PatternSet, TakesTheLargestValueOfEveryPattern) {
  const PatternSet set("hy3ph\nhe2n\nhena4\nhen5at\n1na\nn2at\n1tio\n2io\no2n\n", 1, 1);
  EXPECT_EQ(Marked(set, "hyphenation"), "hy=phen=ation");  // 1 and 1 raised to 2 and 2
  EXPECT_EQ(set.size(), 9u);
}

TEST(PatternSet, LastPatternOfTheSameLettersWins) {
  EXPECT_EQ(Marked(PatternSet("ab1cd\nabcd\n", 2, 2), "abcd"), "abcd");
  EXPECT_EQ(Marked(PatternSet("abcd\nab1cd\n", 2, 2), "abcd"), "ab=cd");
}

TEST(PatternSet, KeepsTheLeastLettersOnEachSide) {
  const PatternSet set("1b\n1c\n1d\n1e\n1f\n", 3, 2);
  EXPECT_EQ(Marked(set, "abcdef"), "abc=d=ef");
  // Right at the limits: four letters with 2 and 2 break once, three never.
  const PatternSet two("1c\n1b\n", 2, 2);
  EXPECT_EQ(Marked(two, "abcd"), "ab=cd");
  EXPECT_EQ(Marked(two, "abc"), "abc");
}

TEST(PatternSet, EdgesMatchOnlyAtTheWordsEnds) {
  const PatternSet set(".ab1c\nd1ef.\n", 2, 2);
  EXPECT_EQ(Marked(set, "abcdef"), "ab=cd=ef");
  EXPECT_EQ(Marked(set, "xabcdefx"), "xabcdefx");
}

TEST(PatternSet, LongWordsGetNoBreak) {
  const PatternSet set("a1b\n", 2, 2);
  std::string word;
  while (word.size() < kMaxPatternWord) word += "ab";
  EXPECT_NE(Marked(set, word), word);
  EXPECT_EQ(Marked(set, word + "ab"), word + "ab");
}

TEST(PatternSet, RefusesWhatIsNoPattern) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"ab1c\nAB1C\n", "Hyphenation pattern 2 holds a character that is no small letter"},
      {"a-b\n", "Hyphenation pattern 1 holds a character that is no small letter"},
      {"12\n", "Hyphenation pattern 1 is no pattern"},
      {"ab\n..\n", "Hyphenation pattern 2 is no pattern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      const PatternSet set(c.text, 2, 2);
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, platform::ErrorKind::kHyphenationError);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace formatter
