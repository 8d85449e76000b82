// The reading rules of the break choice: what the total fit weighs beside
// the spaces of a line. Each case gives the lines with the rule and, where
// the rule changes them, the lines its penalty set to 0 gives, so that the
// case shows the rule at work and not only a layout.
#include "formatter/typeset.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "typeset_text.h"

namespace formatter {
namespace {

const Hyphenator& Patterns() {
  static const Hyphenator h = Hyphenator::BuiltIn();
  return h;
}

// The lines of `utf8` set in 1251 at `width`, back in UTF-8.
std::vector<std::string> SetLines(const char* utf8, int width, const TypesetPenalties& penalties) {
  const std::string bytes = typeset_test::Cp1251(utf8);
  const std::vector<std::uint8_t> in(bytes.begin(), bytes.end());
  NoProgress quiet;
  const std::vector<std::uint8_t> out = TypesetLines(in, width, TypesetCodePage::k1251, Patterns(), quiet, penalties);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i + static_cast<std::size_t>(width) <= out.size(); i += static_cast<std::size_t>(width)) {
    lines.push_back(typeset_test::Utf8From1251(
        std::string(out.begin() + static_cast<std::ptrdiff_t>(i), out.begin() + static_cast<std::ptrdiff_t>(i) + width)));
  }
  return lines;
}

struct ReadingCase {
  const char* name;
  const char* text;
  int width;
  std::int64_t TypesetPenalties::*rule;
  std::vector<std::string> with_rule;
  std::vector<std::string> without_rule;  // empty: the same lines
};

void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }

class Reading : public testing::TestWithParam<ReadingCase> {};

TEST_P(Reading, GivesTheLines) {
  const ReadingCase& c = GetParam();
  EXPECT_EQ(SetLines(c.text, c.width, {}), c.with_rule);
  TypesetPenalties off;
  off.*c.rule = 0;
  EXPECT_EQ(SetLines(c.text, c.width, off), c.without_rule.empty() ? c.with_rule : c.without_rule);
}

INSTANTIATE_TEST_SUITE_P(
    LoneFragment, Reading,
    testing::Values(
        // "подозри-|телен." rather than "подозрите-|лен.".
        ReadingCase{"three_letters", "Кто делает много добра, всегда немного подозрителен.", 25,
                    &TypesetPenalties::lone_fragment,
                    {"Кто делает  много  добра,", "всегда  немного  подозри-", "телен.                   "},
                    {"Кто делает  много  добра,", "всегда немного подозрите-", "лен.                     "}},
        // A fragment stays where the only other way is a gap of three spaces.
        ReadingCase{"kept_against_a_wide_gap", "Утопия всегда имеет место.", 25,
                    &TypesetPenalties::lone_fragment, {"Утопия всегда  имеет  ме-", "сто.                     "}, {}},
        // Four letters are no lone fragment.
        ReadingCase{"four_letters", "Ужин сбылась", 9, &TypesetPenalties::lone_fragment,
                    {"Ужин сбы-", "лась     "}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(
    HyphensInARow, Reading,
    testing::Values(
        // A third hyphen in a row would keep "сти." off the last line; two
        // hyphens apart and the fragment cost less.
        ReadingCase{"third_hyphen_avoided",
                    "Жизнь слишком короткий промежуток времени для подготовки к вечности.", 25,
                    &TypesetPenalties::third_hyphen,
                    {"Жизнь     слишком     ко-", "роткий промежуток времени", "для подготовки  к  вечно-",
                     "сти.                     "},
                    {"Жизнь     слишком     ко-", "роткий промежуток  време-", "ни для подготовки к  веч-",
                     "ности.                   "}},
        // The rule outranks a gap of three spaces: where a wide line is the
        // only way to keep a third hyphen off, the wide line is taken.
        ReadingCase{"kept_against_a_wide_gap",
                    "Репутацию проститутке создают знаменитости, которые пользуются её услугами.", 25,
                    &TypesetPenalties::third_hyphen,
                    {"Репутацию проститутке со-", "здают  знаменитости,  ко-", "торые    пользуются    её",
                     "услугами.                "},
                    {"Репутацию проститутке со-", "здают знаменитости, кото-", "рые пользуются  её  услу-",
                     "гами.                    "}},
        // A word longer than the line is set with as many as it takes (no
        // break before "клмн", which has no vowel: the width cuts it).
        ReadingCase{"unavoidable", "абвгдежзиклмн", 5, &TypesetPenalties::third_hyphen,
                    {"абв- ", "гдеж-", "зикл-", "мн   "}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace formatter
