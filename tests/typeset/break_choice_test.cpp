// The break choice's shortcuts against the weighing of every start: where
// no penalty is below 0 the choice stops weighing a line's starts early
// (at a line too bad, and after the last break without a hyphen, inside a
// run longer than the line) and weighs a place inside such a run, once
// every start before it ends in a hyphen, by a way of its own; with a
// penalty below 0 it weighs them all. A
// penalty below 0 for a break these texts never have gives the same costs,
// so the lines must be the same.
#include "formatter/typeset.h"
#include "typeset_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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
      // Places after the run's own hyphens end in one without adding it.
      {"run_with_own_hyphens", Repeat(words, 2) + Repeat("abc-de", 150) + " " + words + "\r\n"},
      // Soft hyphens between pieces longer than the line: breaks of the run
      // that are no places inside a piece.
      {"run_with_soft_hyphens", Repeat(std::string(60, 'z') + "\xAD", 30) + "\r\n"},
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
      for (const int width : {3, 4, 5, 7, 25, 40, 200, 201, 1000, 3000}) {
        SCOPED_TRACE(std::string(t.name) + " at " + std::to_string(width) +
                     (penalties.hyphen == 0 ? ", free hyphens" : ""));
        const std::vector<std::uint8_t> shortcut = Set(t.text, width, penalties);
        ASSERT_FALSE(shortcut.empty());
        EXPECT_TRUE(shortcut == Set(t.text, width, whole));
      }
    }
  }
}

// FNV-1a, 64 bits: the lines of a case in one number.
std::uint64_t Fingerprint(const std::vector<std::uint8_t>& lines) {
  std::uint64_t h = 14695981039346656037u;
  for (const std::uint8_t b : lines) h = (h ^ b) * 1099511628211u;
  return h;
}

// Inside a run longer than the line only a few places are weighed, and the
// places between them are passed over at once: these are the lines of every
// place being asked about, at widths where the slack is 0 (3 columns) to 32,
// after words (breaks outside the run, whose lines reach into it with free
// columns) and with signs and hyphens in the run (places with no hyphen
// added, a column later). Passing over one place too many changes them.
TEST(TypesetChoice, PlacesInsideLongRunsKeepTheirLines) {
  const std::string words = "typesetting paragraphs requires patience because hyphenation ";
  const std::vector<std::string> texts = {
      std::string(700, 'z') + "\r\n",
      Repeat(words, 2) + std::string(900, 'q') + " " + words + "\r\n",
      Repeat(words, 2) + Repeat("abc-de", 120) + " " + Repeat("ab.c,d;", 90) + " " + words + "\r\n",
      Repeat("go " + std::string(41, 'k') + " ", 9) + "\r\n",
  };
  struct Case {
    int width;
    std::uint64_t fingerprints[4];
  };
  // The lines as every place asked about gave them.
  const Case cases[] = {
      {3, {0x9575844a72022428u, 0x717de0762d4ba2ebu, 0x9aa1e43ce0507cacu, 0xba14d9a814054c3bu}},
      {4, {0x0e356e286c7a1165u, 0x5db0cc8d8b0c90a2u, 0x8b7b157a0f7bba72u, 0xb03f031a9ea4a7f7u}},
      {5, {0xbfdf47718eb63261u, 0x95b4377cca782e85u, 0x050152ef5ee85439u, 0x95191125738e081du}},
      {7, {0xcff2a555492485cbu, 0x083fb0ee44166088u, 0xff16dfe7fcdcce22u, 0xb8801ec5b001e760u}},
      {9, {0x9a5f4c3176fdb40eu, 0x0ead4e31f7821626u, 0xfbccda8163408e0bu, 0x10df0fb7afc144f2u}},
      {13, {0x9351a95aba8280adu, 0x615fcb59caa54dacu, 0x19d57394befbefdfu, 0x93ef7a6af49d1395u}},
      {25, {0xb7c0e2ecc0119edcu, 0xabbffaed47a070eeu, 0x517ab200628d05b4u, 0xb88a7351ef92b14bu}},
      {40, {0x1ba82b8a6ede6912u, 0x6100f35f4a6b88c4u, 0x9dc617465484936bu, 0x45caa500d6a2da91u}},
      {130, {0x88dab3f3d0ec29c6u, 0xf1c41b441ae08ff2u, 0x2ddff30b32eaef23u, 0xd92ae9bc21df1b64u}},
      {201, {0x37edbb857e3276cau, 0x3a189c3db31ec0d4u, 0xed22e4c2f294ca97u, 0xcc484812b303eec8u}},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      SCOPED_TRACE("text " + std::to_string(k) + " at " + std::to_string(c.width));
      EXPECT_EQ(Fingerprint(Set(texts[k], c.width, TypesetPenalties{})), c.fingerprints[k]);
    }
  }
}

// A break keeps its own penalty, whatever the others are: a short word
// ends the first line (which it fills exactly) when its penalty is 0, also
// beside a high hyphen's or forbidden gap's, and moves down when it costs
// more than stretching the line, also past the largest cost.
TEST(TypesetChoice, EachBreakCostsItsOwnPenalty) {
  constexpr std::int64_t kHigh = 100'000;
  // Past the largest cost, and two of them still add up without wrapping.
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() / 2;
  struct Case {
    std::int64_t short_word, hyphen, forbidden;
    bool short_word_ends_line;
  };
  // Stretching the line by the short word's 3 columns costs 3.
  const Case cases[] = {
      {0, 20, 10'000'000, true}, {1, kHigh, kHuge, true}, {2, kHuge, kHuge, true},
      {kHigh, 1, 2, false},      {kHuge, 20, 0, false},   {kHigh, kHigh, 10'000'000, false},
  };
  const std::string short_word = typeset_test::Cp1251("на");
  for (const std::size_t numbers : {4u, 25u, 125u}) {  // lines of 34, 202 and 1002 columns
    std::string first;
    for (std::size_t i = 0; i < numbers; ++i) first += (i == 0 ? "" : " ") + std::string("1234567");
    first += " " + short_word;
    const int width = static_cast<int>(first.size());
    for (const Case& c : cases) {
      SCOPED_TRACE("width " + std::to_string(width) + ", short word " + std::to_string(c.short_word) +
                   ", hyphen " + std::to_string(c.hyphen));
      TypesetPenalties penalties;
      penalties.short_word_at_end = c.short_word;
      penalties.hyphen = c.hyphen;
      penalties.forbidden = c.forbidden;
      const std::vector<std::uint8_t> lines = Set(first + " " + typeset_test::Cp1251("пол") + "\r\n", width, penalties);
      ASSERT_GE(lines.size(), static_cast<std::size_t>(width));
      const std::string line(lines.begin(), lines.begin() + width);
      EXPECT_EQ(line == first, c.short_word_ends_line) << line;
    }
  }
}

}  // namespace
}  // namespace formatter
