// The reading rules of the words in typeset mode: where a word may be
// broken and which words a line may not end with, whatever the patterns
// and the costs would allow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formatter/typeset.h"
#include "typeset_text.h"

namespace formatter {
namespace {

using typeset_test::Cp1251;
using typeset_test::Utf8From1251;

struct WordRuleCase {
  const char* name;
  const char* text;  // UTF-8, set as 1251
  int width;
  std::vector<std::string> lines;
};

void PrintTo(const WordRuleCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> SetLines(const WordRuleCase& c) {
  static const Hyphenator patterns = Hyphenator::BuiltIn();
  const std::string bytes = Cp1251(c.text);
  const std::vector<std::uint8_t> in(bytes.begin(), bytes.end());
  NoProgress quiet;
  const std::vector<std::uint8_t> out = TypesetLines(in, c.width, TypesetCodePage::k1251, patterns, quiet);
  const auto width = static_cast<std::size_t>(c.width);
  EXPECT_EQ(out.size() % width, 0u);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + width <= out.size(); i += width) {
    lines.push_back(Utf8From1251(std::string(out.begin() + static_cast<std::ptrdiff_t>(i),
                                             out.begin() + static_cast<std::ptrdiff_t>(i + width))));
  }
  return lines;
}

class WordRules : public testing::TestWithParam<WordRuleCase> {};

TEST_P(WordRules, GiveTheLines) { EXPECT_EQ(SetLines(GetParam()), GetParam().lines); }

// The patterns allow "пь-ёт" and "кр-эк"; a part without a vowel is no
// syllable, so the word moves whole.
INSTANTIATE_TEST_SUITE_P(
    AVowelOnEitherSide, WordRules,
    testing::Values(
        WordRuleCase{"pjot", "Кто не работает, тот пьёт!", 25, {"Кто  не   работает,   тот", "пьёт!                    "}},
        WordRuleCase{"krek", "тот крэк.", 7, {"тот    ", "крэк.  "}},
        WordRuleCase{"english", "тут PCMCIA есть", 8, {"тут     ", "PCMCIA  ", "есть    "}},
        // Breaks with a vowel on each side stay.
        WordRuleCase{"kept", "Ужин сбылась", 9, {"Ужин сбы-", "лась     "}}),
    [](const auto& i) { return std::string(i.param.name); });

// An opening bracket or quote stays with what follows it: inside a run
// longer than the line no cut follows it, and where it stands apart before
// a word that fits a line only alone, that word is cut instead.
INSTANTIATE_TEST_SUITE_P(
    OpeningSignsStayWithTheirWord, WordRules,
    testing::Values(
        WordRuleCase{"bracket_in_a_long_run", "Смотри wiki.debian.org/systemd (https://wiki.debian.org/systemd) там", 25,
                     {"Смотри                   ", "wiki.debian.org/systemd  ", "(https://wiki.debian.org/",
                      "systemd) там             "}},
        WordRuleCase{"quotes_in_a_long_run", "он сказал \"(https://wiki.debian.org/systemd)\" там", 12,
                     {"он    сказал", "\"(https://w-", "iki.debian. ", "org/systemd)", "\" там       "}},
        WordRuleCase{"bracket_apart", "see ( strengths ) now", 10, {"see (  st-", "rengths  )", "now       "}},
        WordRuleCase{"guillemet_apart", "см. « strengths » тут", 10, {"см. «  st-", "rengths  »", "тут       "}},
        WordRuleCase{"straight_quote_apart", "он \" strengths \" тут", 10, {"он  \"  st-", "rengths  \"", "тут       "}}),
    [](const auto& i) { return std::string(i.param.name); });

// A one-letter word, or a sign that stands for a word, stays with the next
// word also where that word is longer than the line and its first piece
// does not fit beside it: the piece is cut shorter.
INSTANTIATE_TEST_SUITE_P(
    OneLetterWordsStayWithTheNext, WordRules,
    testing::Values(
        WordRuleCase{"before_a_long_word", "мы и strengthening тут", 10, {"мы и  str-", "engthening", "тут       "}},
        WordRuleCase{"sign", "см. § strengthening", 10, {"см. § str-", "engthening"}},
        WordRuleCase{"with_a_bracket", "был в «strengthening»", 10, {"был в  «s-", "trengthen-", "ing»      "}},
        WordRuleCase{"before_a_word_that_fits_alone", "мы и strengths тут", 10, {"мы и stre-", "ngths тут "}},
        // Where the next word's first piece fits beside it, nothing changes.
        WordRuleCase{"piece_fits", "слово в Шварценеггер", 10, {"слово     ", "в  Шварце-", "неггер    "}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace formatter
