// Typeset mode at its limits: lines up to two million columns, runs longer
// than the line, paragraphs of megabytes, and a stop asked for in the middle.
// Every case checks that the words of the result, hyphens joined back, are
// the words of the text in order: nothing lost, nothing moved.
#include "formatter/typeset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace formatter {
namespace {

const Hyphenator& Patterns() {
  static const Hyphenator h = Hyphenator::BuiltIn();
  return h;
}

std::vector<std::uint8_t> Set(const std::string& text, int width, StopCheck* stop = nullptr) {
  const std::vector<std::uint8_t> in(text.begin(), text.end());
  NoProgress quiet;
  return TypesetLines(in, width, TypesetCodePage::k1251, Patterns(), quiet, {}, nullptr, stop);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The words of a result of letters-only words: a line that ends in "-" was
// hyphenated, and its last word goes on at the start of the next line.
std::vector<std::string> JoinedWords(const std::vector<std::uint8_t>& out, std::size_t width) {
  std::vector<std::string> words;
  bool glue = false;
  for (std::size_t at = 0; at + width <= out.size(); at += width) {
    std::string line(out.begin() + static_cast<std::ptrdiff_t>(at),
                     out.begin() + static_cast<std::ptrdiff_t>(at + width));
    line.erase(line.find_last_not_of(' ') + 1);
    const bool hyphenated = !line.empty() && line.back() == '-';
    if (hyphenated) line.pop_back();
    std::vector<std::string> in_line = Words(line);
    for (std::size_t k = 0; k < in_line.size(); ++k) {
      if (k == 0 && glue && !words.empty() && line.front() != ' ') {
        words.back() += in_line[k];
      } else {
        words.push_back(in_line[k]);
      }
    }
    glue = hyphenated;
  }
  return words;
}

std::string Letters(std::size_t n, char c = 'z') { return std::string(n, c); }

struct LimitCase {
  const char* name;
  int width;
  std::function<std::string(std::size_t)> text;  // of the width
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, KeepEveryWordInLinesOfTheWidth) {
  const LimitCase& c = GetParam();
  const auto width = static_cast<std::size_t>(c.width);
  const std::string text = c.text(width);
  const std::vector<std::uint8_t> out = Set(text, c.width);
  ASSERT_EQ(out.size() % width, 0u);
  for (const std::uint8_t b : out) ASSERT_TRUE(b != '\r' && b != '\n');
  const std::vector<std::string> expected = Words(text);
  const std::vector<std::string> got = JoinedWords(out, width);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    // The words are long: compare sizes first for a readable failure.
    ASSERT_EQ(got[k].size(), expected[k].size()) << "word " << k;
    ASSERT_TRUE(got[k] == expected[k]) << "word " << k;
  }
}

// Two runs of one byte less than the line between short words: once a
// line's badness of 2 x free^3 let the paragraph's cost reach "infinite",
// and the whole paragraph went into one line (most of it lost).
std::string TwoNearlyFullRuns(std::size_t w) { return "ab " + Letters(w - 1) + " ab " + Letters(w - 1) + " cd\r\n"; }
// Runs longer than the line, to be cut, after short lines.
std::string ShortLinesThenLongRuns(std::size_t w) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "ab cd\r\n";
  for (int i = 0; i < 3; ++i) text += "ab " + Letters(w + 5, static_cast<char>('p' + i)) + " cd\r\n";
  return text;
}
std::string LongerThanTwoLines(std::size_t w) { return "x " + Letters(2 * w + 7) + " y"; }
std::string OneLetterEverywhere(std::size_t w) { return Letters(3 * w + 1); }
// Many short words with a line-long run among them: dense and sparse breaks.
std::string WordsAroundARun(std::size_t w) {
  std::string text;
  for (std::size_t i = 0; text.size() < w; ++i) text += std::string(1 + i % 7, static_cast<char>('a' + i % 26)) + " ";
  return text + Letters(w) + " " + text;
}
// A paragraph of many times the breaks the choice holds at once: ways that
// meet (narrow lines) and ways that run beside each other (wide lines, one
// letter), so that lines are written and breaks dropped mid-paragraph.
std::string ManyWindowsOfWords(std::size_t) {
  std::string text;
  for (std::size_t i = 0; text.size() < 700'000; ++i) {
    text += std::string(1 + (i * 7) % 11, static_cast<char>('a' + i % 26)) + " ";
  }
  return text;
}
std::string ManyWindowsOfOneLetter(std::size_t w) { return Letters(std::max<std::size_t>(400'000, 40 * w)); }
// Runs longer than the line among many words, past the window too.
std::string RunsAmongManyWords(std::size_t w) {
  std::string text;
  for (std::size_t i = 0; text.size() < 300'000 + 60 * w; ++i) {
    text += std::string(1 + i % 9, static_cast<char>('a' + i % 26)) + " ";
    if (i % 2000 == 0) text += Letters(2 * w + i % 13, static_cast<char>('a' + i % 26)) + " ";
  }
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Limits,
    testing::Values(LimitCase{"repro_1200000", 1'200'000, TwoNearlyFullRuns},
                    LimitCase{"repro_2000000", 2'000'000, TwoNearlyFullRuns},
                    LimitCase{"repro_100000", 100'000, TwoNearlyFullRuns},
                    LimitCase{"repro_3", 3, TwoNearlyFullRuns},
                    LimitCase{"long_runs_1000000", 1'000'000, ShortLinesThenLongRuns},
                    LimitCase{"long_runs_10007", 10'007, ShortLinesThenLongRuns},
                    LimitCase{"long_runs_25", 25, ShortLinesThenLongRuns},
                    LimitCase{"two_lines_2000000", 2'000'000, LongerThanTwoLines},
                    LimitCase{"two_lines_4", 4, LongerThanTwoLines},
                    LimitCase{"one_letter_250000", 250'000, OneLetterEverywhere},
                    LimitCase{"one_letter_201", 201, OneLetterEverywhere},
                    LimitCase{"one_letter_3", 3, OneLetterEverywhere},
                    LimitCase{"words_and_run_5000", 5000, WordsAroundARun},
                    LimitCase{"words_and_run_200", 200, WordsAroundARun},
                    LimitCase{"words_and_run_40", 40, WordsAroundARun},
                    LimitCase{"windows_of_words_25", 25, ManyWindowsOfWords},
                    LimitCase{"windows_of_words_10000", 10'000, ManyWindowsOfWords},
                    LimitCase{"windows_of_one_letter_3", 3, ManyWindowsOfOneLetter},
                    LimitCase{"windows_of_one_letter_25", 25, ManyWindowsOfOneLetter},
                    LimitCase{"windows_of_one_letter_10000", 10'000, ManyWindowsOfOneLetter},
                    LimitCase{"runs_among_words_7", 7, RunsAmongManyWords},
                    LimitCase{"runs_among_words_40", 40, RunsAmongManyWords},
                    LimitCase{"runs_among_words_3000", 3000, RunsAmongManyWords}),
    [](const auto& i) { return std::string(i.param.name); });

// Runs longer than the line of letters and signs between them, where
// breaks without a hyphen (before and after a sign) and with one (between
// letters) alternate: at every width a run goes on to its end, whatever
// places of it are breaks, and no byte of it is lost or doubled.
TEST(TypesetRuns, KeepEveryByteOfRunsOfLettersAndSigns) {
  for (const int width : {3, 4, 5, 7, 25, 201, 1000, 10'007}) {
    SCOPED_TRACE(width);
    const auto w = static_cast<std::size_t>(width);
    std::string text;
    for (std::size_t i = 0; i < 6; ++i) {
      text += "ab cd ";
      std::string run;
      while (run.size() < (3 + i) * w + i) run += i % 2 == 0 ? "ab.c,d;" : "x.y";
      text += run + " ef " + run + run + " gh\r\n";
    }
    const std::vector<std::uint8_t> out = Set(text, width);
    ASSERT_EQ(out.size() % w, 0u);
    // The text holds no hyphen of its own: every one of the result was added.
    std::string kept;
    for (const std::uint8_t b : out) {
      if (b != ' ' && b != '-') kept += static_cast<char>(b);
    }
    std::string expected;
    for (const char c : text) {
      if (static_cast<unsigned char>(c) > ' ') expected += c;
    }
    ASSERT_EQ(kept.size(), expected.size());
    EXPECT_TRUE(kept == expected);
  }
}

// Paragraphs of megabytes are set in pieces: nothing of them may be lost at
// a piece's end, whether it ends at a blank (prose) or inside a run.
TEST(TypesetPieces, KeepEveryByteOfAParagraphOfMegabytes) {
  std::string prose;
  while (prose.size() < 5'000'000) prose += "abcd efghij klm nopqrstu vw xyz ";
  {
    const std::vector<std::uint8_t> out = Set(prose, 25);
    ASSERT_EQ(out.size() % 25, 0u);
    EXPECT_TRUE(JoinedWords(out, 25) == Words(prose));
  }
  const std::string letters = Letters(5'000'001);
  const std::vector<std::uint8_t> out = Set(letters, 25);
  ASSERT_EQ(out.size() % 25, 0u);
  std::size_t kept = 0;
  for (const std::uint8_t b : out) {
    ASSERT_TRUE(b == 'z' || b == '-' || b == ' ');
    kept += b == 'z';
  }
  EXPECT_EQ(kept, letters.size());
}

// A paragraph's lines never depend on the paragraphs before it, also where
// those wrote lines and dropped breaks mid-paragraph (they leave other
// breaks at the places the next paragraph's choice starts from), at narrow
// widths (badness looked up) and wide ones (counted).
TEST(TypesetPieces, AParagraphSetsAloneAsAfterALongOne) {
  std::string before;
  for (std::size_t i = 0; before.size() < 300'000; ++i) {
    before += std::string(1 + (i * 7) % 11, static_cast<char>('a' + i % 26)) + " ";
  }
  const std::string after = "abcd efghij klm nopqrstu vw xyz abcd efghij klm nopqrstu vw xyz";
  for (const int width : {25, 1000}) {
    SCOPED_TRACE(width);
    const std::vector<std::uint8_t> alone = Set(after, width);
    const std::vector<std::uint8_t> both = Set(before + "\r\n" + after, width);
    ASSERT_GE(both.size(), alone.size());
    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), both.end() - static_cast<std::ptrdiff_t>(alone.size())));
  }
}

// Throws once it has been asked `limit` times.
struct StopAfter final : StopCheck {
  explicit StopAfter(int limit) : limit(limit) {}
  void StopIfWanted() override {
    if (++asked >= limit) throw std::runtime_error("stopped");
  }
  int limit;
  int asked = 0;
};

TEST(TypesetStop, EndsThePassAmongManyParagraphs) {
  std::string text;
  while (text.size() < 4'000'000) text += "Раз два три четыре пять.\r\n";
  StopAfter stop(3);
  EXPECT_THROW((void)Set(text, 25, &stop), std::runtime_error);
  EXPECT_EQ(stop.asked, 3);
}

TEST(TypesetStop, EndsThePassInsideOneLongParagraph) {
  struct Shape {
    const char* name;
    std::string text;
    int width;
  };
  std::string prose;
  while (prose.size() < 2'000'000) prose += "abcd efghij klm nopqrstu vw xyz ";
  const Shape shapes[] = {{"one_letter", Letters(2'000'000), 10'000},
                          {"one_letter_narrow", Letters(2'000'000), 25},
                          {"prose", prose, 10'000},
                          {"prose_narrow", prose, 25}};
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    // Asked many times within the one paragraph, the pass ends at the 5th.
    StopAfter stop(5);
    EXPECT_THROW((void)Set(s.text, s.width, &stop), std::runtime_error);
    EXPECT_EQ(stop.asked, 5);
  }
}

// The word scan of a paragraph stops every 2^18 bytes to ask the stop
// check, inside a word too: a word, or a soft hyphen in it, across that
// place is kept whole, and asking changes nothing.
TEST(TypesetStop, KeepsAWordAcrossAPlaceTheCheckIsAsked) {
  constexpr std::size_t kAsked = std::size_t{1} << 18;
  const std::string filler = "abcd efghij klm nopqrstu vw xyz ";
  for (const int shift : {-5, -4, -3, -1, 0, 1, 2}) {
    SCOPED_TRACE(shift);
    // "prefix\xADsuffix" with its soft hyphen shift bytes from the place.
    std::string text;
    while (text.size() + filler.size() < kAsked - 8) text += filler;
    text.append(kAsked - 8 - text.size(), ' ');
    const std::string word = std::string(static_cast<std::size_t>(8 + shift), 'q') + "\xAD" + "rstuvw";
    text += word + " " + filler + filler;
    std::string expected = text;
    expected.erase(expected.find('\xAD'), 1);
    StopAfter never(1 << 30);
    const std::vector<std::uint8_t> out = Set(text, 25, &never);
    ASSERT_EQ(out.size() % 25, 0u);
    EXPECT_TRUE(JoinedWords(out, 25) == Words(expected));
    EXPECT_EQ(out, Set(text, 25));
  }
}

TEST(TypesetStop, AStopNotWantedChangesNothing) {
  std::string prose;
  while (prose.size() < 600'000) prose += "abcd efghij klm nopqrstu vw xyz ";
  StopAfter never(1 << 30);
  EXPECT_EQ(Set(prose, 30, &never), Set(prose, 30));
  EXPECT_GT(never.asked, 2);
}

}  // namespace
}  // namespace formatter
