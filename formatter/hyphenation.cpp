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
  // First pass: check every line and number the symbols, so that the rows
  // of the move table have their final length before the trie is built.
  std::size_t line_no = 0;
  for (std::string_view rest = patterns; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    ++line_no;
    if (line.empty()) continue;
    bool has_letter = false;
    std::size_t symbols = 0;
    for (const char ch : line) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (b >= '0' && b <= '9') continue;
      if (b != kEdge && !IsPatternLetter(b)) {
        throw Error(ErrorKind::kHyphenationError, "Hyphenation pattern " + std::to_string(line_no) +
                                             " holds a character that is no small letter");
      }
      has_letter = has_letter || b != kEdge;
      ++symbols;
      if (symbol_of_[b] == 0) symbol_of_[b] = static_cast<std::uint8_t>(++symbols_);
    }
    if (!has_letter || symbols > 250) {
      throw Error(ErrorKind::kHyphenationError,
                  "Hyphenation pattern " + std::to_string(line_no) + " is no pattern");
    }
  }
  moves_.assign(symbols_, 0);
  value_at_.assign(1, 0);
  value_count_.assign(1, 0);
  std::vector<std::uint8_t> digits;
  for (std::string_view rest = patterns; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    // digits[k]: the value of the gap before the pattern's k-th symbol.
    digits.assign(1, 0);
    std::int32_t node = 0;
    for (const char ch : line) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (b >= '0' && b <= '9') {
        digits.back() = static_cast<std::uint8_t>(b - '0');
        continue;
      }
      node = AddChild(node, b);
      digits.push_back(0);
    }
    // The last pattern with these letters wins, as libhyphen reads the files.
    value_at_[node] = static_cast<std::uint32_t>(values_.size());
    value_count_[node] = static_cast<std::uint8_t>(digits.size());
    values_.insert(values_.end(), digits.begin(), digits.end());
    ++patterns_;
  }
  NumberBreadthFirst();
}

// Renumbers the nodes level by level: the short prefixes that every walk
// passes then share a few kilobytes of rows, and stay in the cache.
void PatternSet::NumberBreadthFirst() {
  const std::size_t count = value_count_.size();
  std::vector<std::uint16_t> order;  // new number -> old
  std::vector<std::uint16_t> renamed(count, 0);  // old number -> new
  order.reserve(count);
  order.push_back(0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t row = std::size_t{order[k]} * symbols_;
    for (std::size_t s = 0; s < symbols_; ++s) {
      const std::uint16_t child = moves_[row + s];
      if (child == 0) continue;
      renamed[child] = static_cast<std::uint16_t>(order.size());
      order.push_back(child);
    }
  }
  // The first nodes keep their full rows; the rest, rarely reached, keep
  // only their moves, as (symbol, node) pairs.
  dense_ = std::min(order.size(), kDenseNodes);
  std::vector<std::uint16_t> moves(dense_ * symbols_, 0);
  std::vector<std::uint32_t> value_at(order.size());
  std::vector<std::uint8_t> value_count(order.size());
  edge_begin_.assign(1, 0);
  edges_.clear();
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t old = order[k];
    for (std::size_t s = 0; s < symbols_; ++s) {
      const std::uint16_t to = renamed[moves_[old * symbols_ + s]];
      if (k < dense_) {
        moves[k * symbols_ + s] = to;
      } else if (to != 0) {
        edges_.push_back(Edge{static_cast<std::uint8_t>(s), to});
      }
    }
    if (k >= dense_) edge_begin_.push_back(static_cast<std::uint32_t>(edges_.size()));
    value_at[k] = value_at_[old];
    value_count[k] = value_count_[old];
  }
  moves_ = std::move(moves);
  // Each node's values as (gap, digit) pairs of its non-zero digits only:
  // most patterns carry one or two, and the walk merges no zeros.
  std::vector<std::uint8_t> sparse;
  values_of_.assign(order.size(), 0);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t at = sparse.size();
    for (std::size_t g = 0; g < value_count[k]; ++g) {
      const std::uint8_t digit = values_[value_at[k] + g];
      if (digit == 0) continue;
      sparse.push_back(static_cast<std::uint8_t>(g));
      sparse.push_back(digit);
    }
    const std::size_t pairs = (sparse.size() - at) / 2;
    if (pairs == 0) continue;
    if (at > 0xFFFFFF || pairs > 0xFF) throw Error(ErrorKind::kHyphenationError, "Too many hyphenation patterns");
    values_of_[k] = static_cast<std::uint32_t>(at << 8 | pairs);
  }
  values_ = std::move(sparse);
  value_at_.clear();
  value_count_.clear();
}

// While the patterns are read (every node has its full row).
std::int32_t PatternSet::Child(std::int32_t node, std::uint8_t byte) const {
  const std::uint8_t s = symbol_of_[byte];
  if (s == 0) return -1;
  const std::uint16_t to = moves_[static_cast<std::size_t>(node) * symbols_ + (s - 1)];
  return to == 0 ? -1 : to;
}

std::int32_t PatternSet::AddChild(std::int32_t node, std::uint8_t byte) {
  if (const std::int32_t c = Child(node, byte); c >= 0) return c;
  const std::size_t c = value_count_.size();
  if (c > 0xFFFF) throw Error(ErrorKind::kHyphenationError, "Too many hyphenation patterns");
  moves_[static_cast<std::size_t>(node) * symbols_ + (symbol_of_[byte] - 1)] =
      static_cast<std::uint16_t>(c);
  moves_.resize(moves_.size() + symbols_, 0);
  value_at_.push_back(0);
  value_count_.push_back(0);
  return static_cast<std::int32_t>(c);
}

void PatternSet::FindBreaks(const std::uint8_t* letters, std::size_t n, std::uint8_t* breaks) const {
  std::fill(breaks, breaks + n, 0);
  if (n > kMaxPatternWord || n < static_cast<std::size_t>(left_min_ + right_min_)) return;
  if (symbols_ == 0) return;
  // The word as symbols, each minus one; a byte in no pattern ends every
  // walk, and one more after the word's end stops the last walks.
  std::uint8_t word[kMaxPatternWord + 3];
  std::uint8_t value[kMaxPatternWord + 3] = {};  // value[g]: the gap before word[g]
  const std::size_t m = n + 2;
  constexpr std::uint8_t kNone = 0xFF;
  const auto symbol = [&](std::uint8_t b) {
    return symbol_of_[b] == 0 ? kNone : static_cast<std::uint8_t>(symbol_of_[b] - 1);
  };
  word[0] = symbol(kEdge);
  for (std::size_t i = 0; i < n; ++i) word[i + 1] = symbol(letters[i]);
  word[m - 1] = word[0];
  word[m] = kNone;
  const std::uint16_t* const moves = moves_.data();
  const std::size_t symbols = symbols_;
  const std::size_t dense = dense_;
  const std::uint32_t* const edge_begin = edge_begin_.data();
  const Edge* const edges = edges_.data();
  const std::uint32_t* const values_of = values_of_.data();
  const std::uint8_t* const values = values_.data();
  for (std::size_t i = 0; i < m; ++i) {
    std::size_t node = 0;
    for (std::size_t j = i; word[j] != kNone; ++j) {
      if (node < dense) {
        node = moves[node * symbols + word[j]];
      } else {
        const std::size_t e = edge_begin[node - dense + 1];
        std::size_t k = edge_begin[node - dense];
        while (k < e && edges[k].symbol != word[j]) ++k;
        node = k < e ? edges[k].node : 0;
      }
      if (node == 0) break;
      const std::uint32_t found = values_of[node];
      if (found == 0) continue;
      const std::uint8_t* v = values + (found >> 8);
      for (std::size_t k = 0; k < (found & 0xFF); ++k, v += 2) {
        value[i + v[0]] = std::max(value[i + v[0]], v[1]);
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
    throw Error(ErrorKind::kHyphenationError,
                std::string("Typeset mode /t cannot run: the ") +
                    (kRussianFound ? "English" : "Russian") +
                    " hyphenation patterns were not built into the program (the build found no " +
                    (kRussianFound ? "hyph_en_US.dic of hyphen-en-us" : "hyph_ru_RU.dic of hyphen-ru") +
                    ")");
  }
  PatternSet russian(kRussianPatterns, kRussianLeftMin, kRussianRightMin);
  PatternSet english(kEnglishPatterns, kEnglishLeftMin, kEnglishRightMin);
  if (russian.size() == 0 || english.size() == 0) {
    throw Error(ErrorKind::kHyphenationError,
                "Typeset mode /t cannot run: the hyphenation patterns built into the program are empty");
  }
  return Hyphenator(std::move(russian), std::move(english));
}

}  // namespace formatter
