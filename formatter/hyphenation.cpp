#include "formatter/hyphenation.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "formatter/error.h"
#include "hyphen_patterns.inc"  // generated: kRussianPatterns, kEnglishPatterns, ...

namespace formatter {
namespace {

constexpr std::uint8_t kEdge = '.';

bool IsPatternLetter(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') || b >= 0xE0 || b == 0xB8;
}

}  // namespace

PatternSet::PatternSet(std::string_view patterns, int left_min, int right_min)
    : left_min_(std::max(left_min, kMinHyphenLetters)),
      right_min_(std::max(right_min, kMinHyphenLetters)) {
  nodes_.emplace_back();
  std::vector<std::uint8_t> digits;
  std::size_t line_no = 0;
  while (!patterns.empty()) {
    const std::size_t end = std::min(patterns.find('\n'), patterns.size());
    const std::string_view line = patterns.substr(0, end);
    patterns.remove_prefix(std::min(end + 1, patterns.size()));
    ++line_no;
    if (line.empty()) continue;
    // digits[k]: the value of the gap before the pattern's k-th symbol.
    digits.assign(1, 0);
    std::int32_t node = 0;
    bool has_letter = false;
    for (const char ch : line) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (b >= '0' && b <= '9') {
        digits.back() = static_cast<std::uint8_t>(b - '0');
        continue;
      }
      if (b != kEdge && !IsPatternLetter(b)) {
        throw Error("EHyphenationError", "Hyphenation pattern " + std::to_string(line_no) +
                                             " holds a character that is no small letter");
      }
      has_letter = has_letter || b != kEdge;
      node = AddChild(node, b);
      digits.push_back(0);
    }
    if (!has_letter || digits.size() > 255) {
      throw Error("EHyphenationError",
                  "Hyphenation pattern " + std::to_string(line_no) + " is no pattern");
    }
    // The last pattern with these letters wins, as libhyphen reads the files.
    nodes_[node].values = static_cast<std::uint32_t>(values_.size());
    nodes_[node].value_count = static_cast<std::uint8_t>(digits.size());
    values_.insert(values_.end(), digits.begin(), digits.end());
    ++patterns_;
  }
}

std::int32_t PatternSet::Child(std::int32_t node, std::uint8_t symbol) const {
  if (node == 0) return root_children_[symbol] == 0 ? -1 : root_children_[symbol];
  for (std::int32_t c = nodes_[node].first_child; c >= 0; c = nodes_[c].next_sibling) {
    if (nodes_[c].symbol == symbol) return c;
  }
  return -1;
}

std::int32_t PatternSet::AddChild(std::int32_t node, std::uint8_t symbol) {
  if (const std::int32_t c = Child(node, symbol); c >= 0) return c;
  const auto c = static_cast<std::int32_t>(nodes_.size());
  Node n;
  n.symbol = symbol;
  n.next_sibling = nodes_[node].first_child;
  nodes_.push_back(n);
  nodes_[node].first_child = c;
  if (node == 0) root_children_[symbol] = c;
  return c;
}

void PatternSet::FindBreaks(const std::uint8_t* letters, std::size_t n, std::uint8_t* breaks) const {
  std::fill(breaks, breaks + n, 0);
  if (n > kMaxPatternWord || n < static_cast<std::size_t>(left_min_ + right_min_)) return;
  std::uint8_t word[kMaxPatternWord + 2];
  std::uint8_t value[kMaxPatternWord + 3] = {};  // value[g]: the gap before word[g]
  const std::size_t m = n + 2;
  word[0] = kEdge;
  std::copy(letters, letters + n, word + 1);
  word[m - 1] = kEdge;
  for (std::size_t i = 0; i < m; ++i) {
    std::int32_t node = 0;
    for (std::size_t j = i; j < m; ++j) {
      node = Child(node, word[j]);
      if (node < 0) break;
      const Node& at = nodes_[node];
      for (std::size_t k = 0; k < at.value_count; ++k) {
        value[i + k] = std::max(value[i + k], values_[at.values + k]);
      }
    }
  }
  // A break before letters[p] is the gap before word[p + 1].
  const auto left = static_cast<std::size_t>(left_min_);
  const auto right = static_cast<std::size_t>(right_min_);
  for (std::size_t p = left; p + right <= n; ++p) breaks[p] = value[p + 1] & 1;
}

Hyphenator Hyphenator::BuiltIn() {
  if (!kRussianFound || !kEnglishFound) {
    throw Error("EHyphenationError",
                std::string("Typeset mode /t cannot run: the ") +
                    (kRussianFound ? "English" : "Russian") +
                    " hyphenation patterns were not built into the program (the build found no " +
                    (kRussianFound ? "hyph_en_US.dic of hyphen-en-us" : "hyph_ru_RU.dic of hyphen-ru") +
                    ")");
  }
  PatternSet russian(kRussianPatterns, kRussianLeftMin, kRussianRightMin);
  PatternSet english(kEnglishPatterns, kEnglishLeftMin, kEnglishRightMin);
  if (russian.size() == 0 || english.size() == 0) {
    throw Error("EHyphenationError",
                "Typeset mode /t cannot run: the hyphenation patterns built into the program are empty");
  }
  return Hyphenator(std::move(russian), std::move(english));
}

}  // namespace formatter
