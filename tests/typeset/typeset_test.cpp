#include "formatter/typeset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "typeset_text.h"

namespace formatter {
namespace {

using typeset_test::Cp1251;
using typeset_test::Cp866;
using typeset_test::Utf8From1251;

const Hyphenator& Patterns() {
  static const Hyphenator h = Hyphenator::BuiltIn();
  return h;
}

std::vector<std::uint8_t> Set(const std::string& bytes, int width,
                              TypesetCodePage cp = TypesetCodePage::k1251,
                              const TypesetPenalties& penalties = {}) {
  const std::vector<std::uint8_t> in(bytes.begin(), bytes.end());
  NoProgress quiet;
  return TypesetLines(in, width, cp, Patterns(), quiet, penalties);
}

// The lines of a 1251 result, in UTF-8.
std::vector<std::string> Lines(const std::vector<std::uint8_t>& out, int width) {
  EXPECT_EQ(out.size() % static_cast<std::size_t>(width), 0u);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + static_cast<std::size_t>(width) <= out.size(); i += static_cast<std::size_t>(width)) {
    lines.push_back(Utf8From1251(std::string(out.begin() + static_cast<std::ptrdiff_t>(i),
                                             out.begin() + static_cast<std::ptrdiff_t>(i) + width)));
  }
  return lines;
}

struct RuleCase {
  const char* name;
  const char* text;  // UTF-8, set as 1251
  int width;
  std::vector<std::string> lines;
};

class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, GiveTheLines) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(Lines(Set(Cp1251(c.text), c.width), c.width), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    ClosingPunctuation, Rules,
    testing::Values(
        // The spaced comma and full stop stay with the word before them.
        RuleCase{"comma_and_stop", "Он сказал , что придёт .", 10,
                 {"Он    ска-", "зал ,  что", "придёт .  "}},
        RuleCase{"ellipsis", "Он шёл … и пел", 12, {"Он   шёл   …", "и пел       "}},
        RuleCase{"closing_bracket", "Мы видели ( или нет ) это", 12,
                 {"Мы    видели", "( или нет  )", "это         "}},
        // A straight quote that closes: the second one of the paragraph.
        RuleCase{"straight_quote", "Он сказал \"да \" и ушёл", 10,
                 {"Он    ска-", "зал \"да  \"", "и ушёл    "}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    OpeningPunctuation, Rules,
    testing::Values(RuleCase{"bracket", "Мы видели ( или нет ) это", 12,
                             {"Мы    видели", "( или нет  )", "это         "}},
                    RuleCase{"guillemet", "Он сказал « да » всем", 12,
                             {"Он    сказал", "« да » всем "}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ShortWords, Rules,
    testing::Values(
        RuleCase{"one_letter_words", "Я был в Москве и в Туле", 12,
                 {"Я        был", "в     Москве", "и в Туле    "}},
        RuleCase{"preposition_k", "Он пришёл к нам домой.", 12, {"Он    пришёл", "к нам домой."}},
        RuleCase{"signs", "Смотри § 5 и № 7 там", 8, {"Смот-   ", "ри  §  5", "и  №   7", "там     "}},
        // Particles stay with the word before.
        RuleCase{"particle_li", "Нет ли у вас", 10, {"Нет     ли", "у вас     "}},
        RuleCase{"particle_by", "пришёл бы он сюда", 13, {"пришёл бы  он", "сюда         "}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Dashes, Rules,
    testing::Values(
        RuleCase{"em_dash", "Стоит дом — большой и светлый", 14,
                 {"Стоит         ", "дом —  большой", "и светлый     "}},
        RuleCase{"hyphen_as_dash", "Стоит дом - большой и светлый", 12,
                 {"Стоит дом  -", "большой     ", "и светлый   "}},
        // The dialogue dash opens the paragraph's first line, with its word.
        RuleCase{"dialogue", "— Привет, — сказал он.", 12, {"— Привет,  —", "сказал он.  "}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    InitialsAndNumbers, Rules,
    testing::Values(
        RuleCase{"initials", "Писал А. С. Пушкин давно", 14,
                 {"Писал         ", "А.  С.  Пушкин", "давно         "}},
        RuleCase{"abbreviations", "То есть т. е. так и т. д. было", 16,
                 {"То  есть  т.  е.", "так и т. д. было"}},
        RuleCase{"units_and_years", "весом 5 кг и 1999 г. было", 14,
                 {"весом   5   кг", "и 1999 г. было"}},
        RuleCase{"money", "вот 10 руб. и 20 кг муки", 12, {"вот 10  руб.", "и 20 кг муки"}},
        // A number is never cut while it fits on a line.
        RuleCase{"number", "число 1234567 тут", 9, {"число    ", "1234567  ", "тут      "}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    WordsOfTheirOwn, Rules,
    testing::Values(
        // Only after the word's own hyphen, and no second hyphen.
        RuleCase{"own_hyphen", "кто-нибудь придёт", 8, {"кто-    ", "нибудь  ", "придёт  "}},
        RuleCase{"own_hyphen_in_a_line", "Рубашка по-прежнему висела на стуле у окна, а он всё не приходил домой к семье.", 25,
                 {"Рубашка  по-прежнему  ви-", "села  на  стуле  у  окна,", "а он всё не приходил  до-",
                  "мой к семье.             "}},
        // Soft hyphens are break places, never shown.
        RuleCase{"soft_hyphen", "пере\u00ADносы", 6, {"пере- ", "носы  "}},
        RuleCase{"soft_hyphen_unused", "пере\u00ADносы", 8, {"переносы"}},
        // Tabs and other control bytes are spaces.
        // No-break spaces: one space, and no line ends there.
        RuleCase{"no_break_space", "Он сказал 10\u00A0\u00A0000 раз", 10, {"Он  сказал", "10 000 раз"}},
        RuleCase{"control_bytes", "a\tb\x01\x02" "c\x1f" "d", 10, {"a b c d   "}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Hyphenation, Rules,
    testing::Values(
        // Only where the patterns allow: сбы-лась, not сб-ылась.
        RuleCase{"valid_points", "Ужин сбылась свойство уходит", 9,
                 {"Ужин сбы-", "лась     ", "свойство ", "уходит   "}},
        RuleCase{"english", "The hyphenation of a paragraph", 12,
                 {"The  hyphen-", "ation  of  a", "paragraph   "}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    LongWords, Rules,
    testing::Values(
        // Longer than the line: cut at the patterns' points where the pieces
        // fit, at the width where they do not.
        // (Not before "клмн": it has no vowel.)
        RuleCase{"pattern_points", "абвгдежзиклмн", 5, {"абв- ", "гдеж-", "зикл-", "мн   "}},
        RuleCase{"own_hyphen_piece_too_long", "кто-нибудь", 5, {"кто- ", "нибу-", "дь   "}},
        RuleCase{"long_number", "ab 1234567890 c", 5, {"ab  1", "23456", "7890 ", "c    "}},
        RuleCase{"narrowest", "абвгд", 3, {"аб-", "вгд"}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, Rules,
    testing::Values(
        // CR LF, a lone CR and a lone LF end paragraphs; empty ones give no
        // line; each last line is filled with spaces, not justified.
        RuleCase{"line_ends", "Раз два\r\nтри\rчетыре\nпять\r\n\r\n\n шесть \r\n ", 8,
                 {"Раз два ", "три     ", "четыре  ", "пять    ", "шесть   "}},
        RuleCase{"last_line_not_justified", "Rain fell on the old stone bridge all night.", 10,
                 {"Rain  fell", "on     the", "old  stone", "bridge all", "night.    "}},
        RuleCase{"only_spaces", "   \r\n \t ", 5, {}},
        // A full last line would hide the paragraph's end where the next
        // line then seems to break a rule: before a dialogue dash, or after
        // a one-letter word; elsewhere it may stay full.
        RuleCase{"full_last_line_before_dash", "Раз два аб\r\n— Да.", 10,
                 {"Раз    два", "аб        ", "— Да.     "}},
        RuleCase{"full_last_line", "Раз два аб\r\nНет.", 10, {"Раз два аб", "Нет.      "}},
        RuleCase{"full_last_line_one_letter", "Он был у я\r\nНет.", 10,
                 {"Он     был", "у я       ", "Нет.      "}},
        RuleCase{"spaces_collapse", "a    b     c", 5, {"a b c"}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Typeset, ShortWordsAtLineEndsCostAPenalty) {
  const std::string text = Cp1251("Мы сели на пол");
  TypesetPenalties high;
  high.short_word_at_end = 100'000;
  EXPECT_EQ(Lines(Set(text, 10, TypesetCodePage::k1251, high), 10),
            (std::vector<std::string>{"Мы    сели", "на пол    "}));
  TypesetPenalties none;
  none.short_word_at_end = 0;
  EXPECT_EQ(Lines(Set(text, 10, TypesetCodePage::k1251, none), 10),
            (std::vector<std::string>{"Мы сели на", "пол       "}));
}

TEST(Typeset, CodePage866GivesTheSameLines) {
  const char* const texts[] = {"Я был в Москве и в Туле, а он - нет.",
                               "Рубашка по-прежнему висела на стуле у окна, а он всё не приходил.",
                               "Ужин сбылась свойство уходит ( да ) \"так\" ."};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    for (const int w : {8, 13, 25}) {
      const std::vector<std::uint8_t> a = Set(Cp866(t), w, TypesetCodePage::k866);
      const std::vector<std::uint8_t> b = Set(Cp1251(t), w);
      // The 1251 result in 866: letters map one to one, the rest is ASCII.
      EXPECT_EQ(std::string(a.begin(), a.end()), Cp866(Utf8From1251(std::string(b.begin(), b.end()))));
    }
  }
}

// "/r 2" with "/t": the pass reads 1251 and makes 866 lines. Without soft
// hyphens they are the lines of the text converted first; with them (and
// only letters, spaces and ASCII signs, which mean the same in both pages)
// the lines of 1251, converted.
TEST(Typeset, ConvertingWhileReadingGivesThe866Lines) {
  std::mt19937 random(25);
  const std::string pieces[] = {Cp1251("слово"), Cp1251("высококачественный"), Cp1251("«Да»"),
                                Cp1251("— "), Cp1251("…"), Cp1251("в"), "\"", "(", ") ", ". ",
                                " ", " ", "\xA0", "\r\n", "-", "1999", "word"};
  const auto convert = [](std::vector<std::uint8_t> bytes) {
    for (auto& b : bytes) b = platform::kCp1251To866[b];
    return bytes;
  };
  for (int round = 0; round < 200; ++round) {
    std::string text;
    std::string plain;  // letters, ASCII and soft hyphens only
    for (int k = static_cast<int>(random() % 60); k > 0; --k) {
      text += random() % 8 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                : pieces[random() % std::size(pieces)];
      plain += random() % 3 == 0 ? " " : random() % 2 ? Cp1251("пере\u00ADносы") : Cp1251("при\u00ADмер");
    }
    text.erase(std::remove(text.begin(), text.end(), '\xAD'), text.end());
    const int width = 3 + static_cast<int>(random() % 30);
    SCOPED_TRACE(testing::Message() << "round " << round << ", width " << width);
    const std::vector<std::uint8_t> in(text.begin(), text.end());
    const std::vector<std::uint8_t> in866 = convert(in);
    EXPECT_EQ(Set(text, width, TypesetCodePage::k1251To866),
              Set(std::string(in866.begin(), in866.end()), width, TypesetCodePage::k866));
    EXPECT_EQ(Set(plain, width, TypesetCodePage::k1251To866), convert(Set(plain, width)));
  }
}

TEST(Typeset, SpreadsExtraSpacesEvenly) {
  // Five gaps, width 20: 14 bytes of words and 6 free columns, one more
  // space in every gap but one.
  const auto lines = Lines(Set("aa bb cc dd ee ff gg hh", 18), 18);
  ASSERT_GE(lines.size(), 1u);
  std::vector<int> gaps;
  int run = 0;
  for (const char c : lines[0]) {
    if (c == ' ') {
      ++run;
    } else if (run > 0) {
      gaps.push_back(run);
      run = 0;
    }
  }
  ASSERT_FALSE(gaps.empty());
  const auto [lo, hi] = std::minmax_element(gaps.begin(), gaps.end());
  EXPECT_LE(*hi - *lo, 1) << lines[0];
}

// The badness of a set paragraph: over its lines but the last, the cube of
// each gap's added spaces, or of the free columns of a line without gaps.
long long Badness(const std::vector<std::string>& lines) {
  long long sum = 0;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    std::size_t end = l.find_last_not_of(' ') + 1;
    if (end < l.size()) {
      const long long free = static_cast<long long>(l.size() - end);
      sum += 2 * free * free * free;
      continue;
    }
    int run = 0;
    for (const char c : l) {
      if (c == ' ') {
        ++run;
      } else {
        if (run > 1) sum += static_cast<long long>(run - 1) * (run - 1) * (run - 1);
        run = 0;
      }
    }
  }
  return sum;
}

// Only the cubes of the added spaces count, as in Badness above.
TypesetPenalties CubesOnly() {
  TypesetPenalties p;
  p.full_last_line = 0;
  p.wide_gap = 0;
  p.hyphen = 0;  // a line without gaps then costs just twice its cube
  return p;
}

// Line by line: as many words as fit, then the next line.
std::vector<std::string> Greedy(const std::vector<std::string>& words, std::size_t width) {
  std::vector<std::vector<std::string>> lines(1);
  std::size_t len = 0;
  for (const std::string& w : words) {
    if (!lines.back().empty() && len + 1 + w.size() > width) {
      lines.emplace_back();
      len = 0;
    }
    len += (lines.back().empty() ? 0 : 1) + w.size();
    lines.back().push_back(w);
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t used = 0;
    for (const auto& w : lines[i]) used += w.size();
    const std::size_t gaps = lines[i].size() - 1;
    const std::size_t free = width - used - gaps;
    std::string l;
    for (std::size_t k = 0; k < lines[i].size(); ++k) {
      l += lines[i][k];
      if (k < gaps) {
        const bool justified = i + 1 < lines.size();
        l += std::string(1 + (justified ? free / gaps + (k < free % gaps ? 1 : 0) : 0), ' ');
      }
    }
    l.resize(width, ' ');
    out.push_back(l);
  }
  return out;
}

// Words of digits: no hyphenation and no rule, only the fit.
TEST(Typeset, TotalFitNeverLosesToLineByLine) {
  std::mt19937 random(12);
  int better = 0;
  for (int round = 0; round < 300; ++round) {
    const std::size_t width = 8 + random() % 20;
    std::vector<std::string> words;
    std::string text;
    const int count = 3 + static_cast<int>(random() % 20);
    for (int i = 0; i < count; ++i) {
      words.push_back(std::string(1 + random() % 7, static_cast<char>('1' + random() % 9)));
      text += (i ? " " : "") + words.back();
    }
    SCOPED_TRACE(text);
    const auto ours = Lines(Set(text, static_cast<int>(width), TypesetCodePage::k1251, CubesOnly()),
                            static_cast<int>(width));
    const auto greedy = Greedy(words, width);
    EXPECT_LE(Badness(ours), Badness(greedy));
    better += Badness(ours) < Badness(greedy);
  }
  EXPECT_GT(better, 30);
}

// The least Badness any breaking of `words` gives at `width`, found over
// every breaking (each word fits a line).
long long LeastBadness(const std::vector<std::string>& words, std::size_t width) {
  const std::size_t n = words.size();
  constexpr long long kNone = std::numeric_limits<long long>::max();
  std::vector<long long> least(n + 1, kNone);  // least[k]: the words before k set, a line ending at k
  least[0] = 0;
  long long best = kNone;
  for (std::size_t from = 0; from < n; ++from) {
    if (least[from] == kNone) continue;
    std::size_t used = 0;
    for (std::size_t to = from; to < n; ++to) {
      used += words[to].size();
      const std::size_t gaps = to - from;
      if (used + gaps > width) break;
      if (to + 1 == n) {
        best = std::min(best, least[from]);  // the last line costs nothing
        break;
      }
      const auto free = static_cast<long long>(width - used - gaps);
      long long bad = 2 * free * free * free;
      if (gaps > 0) {
        const auto g = static_cast<long long>(gaps);
        const long long q = free / g;
        const long long r = free % g;
        bad = (g - r) * q * q * q + r * (q + 1) * (q + 1) * (q + 1);
      }
      least[to + 1] = std::min(least[to + 1], least[from] + bad);
    }
  }
  return best;
}

// Lines wider than the badness table: where a line has more gaps than
// free columns its badness is those columns, elsewhere the cubes; both
// give the least badness the words allow.
TEST(Typeset, WideLinesGetTheLeastBadness) {
  std::mt19937 random(7);
  for (const std::size_t width : {201u, 260u, 1000u}) {
    for (int round = 0; round < 8; ++round) {
      std::vector<std::string> words;
      std::string text;
      const int count = 200 + static_cast<int>(random() % 800);
      const std::size_t longest = round % 2 == 0 ? 4 : 40;
      for (int i = 0; i < count; ++i) {
        words.push_back(std::string(1 + random() % longest, static_cast<char>('1' + random() % 9)));
        text += (i ? " " : "") + words.back();
      }
      SCOPED_TRACE(testing::Message() << "width " << width << ", round " << round);
      const int w = static_cast<int>(width);
      const auto ours = Lines(Set(text, w, TypesetCodePage::k1251, CubesOnly()), w);
      EXPECT_EQ(Badness(ours), LeastBadness(words, width));
    }
  }
}

TEST(Typeset, TotalFitChoosesTheEvenerParagraph) {
  // Line by line: "1111 111 77" fills the first line and leaves 4 spaces to
  // add in the one gap of "33333 4" (cube 64); the whole paragraph costs 28
  // with "77" moved down.
  const std::vector<std::string> words = {"1111", "111", "77", "33333", "4", "44444"};
  const auto greedy = Greedy(words, 11);
  EXPECT_EQ(greedy, (std::vector<std::string>{"1111 111 77", "33333     4", "44444      "}));
  const auto ours = Lines(Set("1111 111 77 33333 4 44444", 11, TypesetCodePage::k1251, CubesOnly()), 11);
  EXPECT_EQ(ours, (std::vector<std::string>{"1111    111", "77 33333  4", "44444      "}));
  EXPECT_EQ(Badness(greedy), 64);
  EXPECT_EQ(Badness(ours), 28);
}

TEST(Typeset, ShowsGrowingPercentagesUpTo100) {
  struct Recorder final : ProgressSink {
    std::vector<std::uint64_t> shown;
    void Show(std::uint64_t percent) override { shown.push_back(percent); }
  } recorder;
  std::vector<std::uint64_t>& shown = recorder.shown;
  const std::string text = Cp1251("Раз два три.\r\nЧетыре пять.\r\nШесть.\r\n");
  const std::vector<std::uint8_t> in(text.begin(), text.end());
  const auto out = TypesetLines(in, 10, TypesetCodePage::k1251, Patterns(), recorder);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 100u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
  shown.clear();
  EXPECT_TRUE(TypesetLines({}, 10, TypesetCodePage::k1251, Patterns(), recorder).empty());
  EXPECT_TRUE(shown.empty());
}

// Every byte value in any place: whole lines, no CR or LF, nothing shown
// from a soft hyphen.
TEST(Typeset, AnyBytesGiveWholeLines) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text(random() % 400, ' ');
    for (char& c : text) c = static_cast<char>(random() % 4 == 0 ? ' ' : random() % 256);
    const int width = 3 + static_cast<int>(random() % 30);
    for (const auto cp : {TypesetCodePage::k1251, TypesetCodePage::k866, TypesetCodePage::k1251To866}) {
      const auto out = Set(text, width, cp);
      ASSERT_EQ(out.size() % static_cast<std::size_t>(width), 0u);
      for (const std::uint8_t b : out) {
        ASSERT_GE(b, 32) << "control byte in the result";
        if (cp == TypesetCodePage::k1251) {
          ASSERT_NE(b, 0xAD) << "a soft hyphen shown";
        }
      }
    }
  }
}

}  // namespace
}  // namespace formatter
