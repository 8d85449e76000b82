#include "formatter/hyphenation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formatter/error.h"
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
