// The break choice's shortcuts against the weighing of every start: where
// no penalty is below 0 the choice stops weighing a line's starts early
// (at a line too bad, and after the last break without a hyphen, inside a
// run longer than the line); with a penalty below 0 it weighs them all. A
// penalty below 0 for a break these texts never have gives the same costs,
// so the lines must be the same.
#include "formatter/typeset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace formatter {
namespace {

const Hyphenator& Patterns() {
  static const Hyphenator h = Hyphenator::BuiltIn();
  return h;
}

std::vector<std::uint8_t> Set(const std::string& text, int width, const TypesetPenalties& penalties) {
  const std::vector<std::uint8_t> in(text.begin(), text.end());
  NoProgress quiet;
  return TypesetLines(in, width, TypesetCodePage::k1251, Patterns(), quiet, penalties);
}

std::string Repeat(const std::string& s, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

struct ChoiceText {
  const char* name;
  std::string text;  // no short word ("на", "не", ...) that short_word_at_end would cost
};

std::vector<ChoiceText> Texts() {
  // Latin words of a few letters each, broken by the English patterns.
  const std::string words = "typesetting paragraphs requires patience because hyphenation ";
  return {
      {"one_letter", std::string(3000, 'z') + "\r\n"},
      {"letters_after_words", Repeat(words, 3) + std::string(2500, 'q') + "\r\n"},
      {"run_between_words", Repeat(words, 4) + std::string(1800, 'x') + " " + Repeat(words, 4) + "\r\n"},
      {"runs_of_letters_and_signs", Repeat(words, 2) + Repeat("ab.c,d;", 300) + " " + words + Repeat("xy", 700) +
                                        " " + Repeat(words, 2) + "\r\n"},
      {"paragraphs_with_runs", Repeat(words + std::string(90, 'k') + " " + words + "\r\n", 12)},
  };
}

TEST(TypesetChoice, ShortcutsKeepTheLinesOfTheWholeWeighing) {
  TypesetPenalties free_hyphens;  // starts after hyphens that cost nothing: ties at every cost
  free_hyphens.hyphen = 0;
  free_hyphens.consecutive_hyphens = 0;
  free_hyphens.third_hyphen = 0;
  for (const TypesetPenalties& penalties : {TypesetPenalties{}, free_hyphens}) {
    TypesetPenalties whole = penalties;
    whole.short_word_at_end = -1;
    for (const ChoiceText& t : Texts()) {
      for (const int width : {5, 7, 25, 40, 200, 201, 1000, 3000}) {
        SCOPED_TRACE(std::string(t.name) + " at " + std::to_string(width) +
                     (penalties.hyphen == 0 ? ", free hyphens" : ""));
        const std::vector<std::uint8_t> shortcut = Set(t.text, width, penalties);
        ASSERT_FALSE(shortcut.empty());
        EXPECT_TRUE(shortcut == Set(t.text, width, whole));
      }
    }
  }
}

}  // namespace
}  // namespace formatter
