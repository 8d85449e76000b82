#include "formatter/hyphenation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formatter/error.h"

namespace formatter {
namespace {

constexpr std::uint8_t kEdge = '.';

// A pattern's letters, at most (see the first pass below); its values then
// take a row of at most kMaxValueWidth digits.
constexpr std::size_t kMaxPatternSymbols = 250;
constexpr std::size_t kMaxValueWidth = 256;

bool IsPatternLetter(std::uint8_t b) {
  return (b >= 'a' && b <= 'z') || b >= 0xE0 || b == 0xB8;
}

[[noreturn]] void TooMany() {
  throw Error(ErrorKind::kHyphenationError, "Too many hyphenation patterns");
}

}  // namespace

struct PatternSet::Owned {
  std::vector<PatternSlot> slots;
  std::vector<PatternSlot> pairs;
  std::vector<std::uint8_t> values;
  std::array<std::uint8_t, 256> symbol_of{};
};

PatternSet::PatternSet(std::string_view patterns, int left_min, int right_min) {
  auto owned = std::make_shared<Owned>();
  // While the patterns are read: byte to symbol + 1 (0: in no pattern), and
  // a trie with a full row of moves per node (rows are short, as symbols are
  // numbered over the letters the patterns use).
  std::uint8_t symbol_of[256]{};
  std::size_t symbols_count = 0;
  // First pass: check every line and number the symbols, so that the rows
  // of the move table have their final length before the trie is built.
  std::size_t line_no = 0;
  std::size_t longest = 0;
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
      if (symbol_of[b] == 0) symbol_of[b] = static_cast<std::uint8_t>(++symbols_count);
    }
    if (!has_letter || symbols > kMaxPatternSymbols) {
      throw Error(ErrorKind::kHyphenationError,
                  "Hyphenation pattern " + std::to_string(line_no) + " is no pattern");
    }
    longest = std::max(longest, symbols);
  }
  const std::size_t row = symbols_count;
  std::vector<std::uint16_t> moves(row, 0);    // moves[node * row + symbol]; 0: none
  std::vector<std::uint32_t> value_at(1, 0);   // per node: its digits in `digits_of`
  std::vector<std::uint8_t> value_count(1, 0);  // and their count; 0: no pattern ends there
  std::vector<std::uint8_t> digits_of;
  std::vector<std::uint8_t> digits;
  std::uint32_t pattern_count = 0;
  for (std::string_view rest = patterns; !rest.empty();) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    // digits[k]: the value of the gap before the pattern's k-th symbol.
    digits.assign(1, 0);
    std::size_t node = 0;
    for (const char ch : line) {
      const auto b = static_cast<std::uint8_t>(ch);
      if (b >= '0' && b <= '9') {
        digits.back() = static_cast<std::uint8_t>(b - '0');
        continue;
      }
      std::uint16_t& to = moves[node * row + (symbol_of[b] - 1)];
      if (to == 0) {
        const std::size_t c = value_count.size();
        if (c > 0xFFFF) TooMany();
        to = static_cast<std::uint16_t>(c);
        moves.resize(moves.size() + row, 0);
        value_at.push_back(0);
        value_count.push_back(0);
      }
      node = moves[node * row + (symbol_of[b] - 1)];
      digits.push_back(0);
    }
    // The last pattern with these letters wins, as libhyphen reads the files.
    value_at[node] = static_cast<std::uint32_t>(digits_of.size());
    value_count[node] = static_cast<std::uint8_t>(digits.size());
    digits_of.insert(digits_of.end(), digits.begin(), digits.end());
    ++pattern_count;
  }

  // The rows of digits, each kept once: patterns of different letters often
  // put the same digits at the same gaps. Row 0 is the node with none.
  const std::size_t width = std::max<std::size_t>(16, (longest + 1 + 15) / 16 * 16);
  std::vector<std::uint8_t>& values = owned->values;
  values.assign(width, 0);
  std::map<std::vector<std::uint8_t>, std::uint16_t> row_of;
  std::vector<std::uint16_t> values_of(value_count.size(), 0);
  std::vector<std::uint8_t> digit_row(width);
  for (std::size_t node = 0; node < value_count.size(); ++node) {
    std::fill(digit_row.begin(), digit_row.end(), 0);
    std::copy_n(digits_of.begin() + value_at[node], value_count[node], digit_row.begin());
    if (std::all_of(digit_row.begin(), digit_row.end(), [](std::uint8_t d) { return d == 0; })) continue;
    const auto [it, added] = row_of.try_emplace(digit_row, static_cast<std::uint16_t>(row_of.size() + 1));
    if (added) {
      if (row_of.size() > 0xFFFF) TooMany();
      values.insert(values.end(), digit_row.begin(), digit_row.end());
    }
    values_of[node] = it->second;
  }

  // The double array, filled level by level: the short prefixes every walk
  // passes then share the first few kilobytes. Base 0 is left to the nodes
  // without moves, whose every step then fails its check; the symbol of a
  // byte in no pattern (row) fails every check too.
  std::vector<PatternSlot>& slots = owned->slots;
  slots.assign(row + 1, PatternSlot{0, 0, 0, 0});
  std::vector<bool> base_taken(row + 1, false);
  base_taken[0] = true;
  std::size_t first_free = 1;
  std::vector<std::uint8_t> children;
  // Places the moves of `node`; returns its base (0 when it has none).
  const auto place = [&](std::size_t node) -> std::uint32_t {
    children.clear();
    for (std::size_t s = 0; s < row; ++s) {
      if (moves[node * row + s] != 0) children.push_back(static_cast<std::uint8_t>(s));
    }
    if (children.empty()) return 0;
    while (first_free < slots.size() && slots[first_free].check != 0) ++first_free;
    const std::size_t lowest = first_free > children[0] ? first_free - children[0] : 1;
    for (std::size_t base = std::max<std::size_t>(1, lowest);; ++base) {
      if (base < base_taken.size() && base_taken[base]) continue;
      const bool fits = std::all_of(children.begin(), children.end(), [&](std::uint8_t s) {
        return base + s >= slots.size() || slots[base + s].check == 0;
      });
      if (!fits) continue;
      if (base > 0xFFFFFFFFu - row - 1) TooMany();
      // Every base + symbol up to the symbol of no pattern stays inside.
      if (slots.size() < base + row + 1) slots.resize(base + row + 1, PatternSlot{0, 0, 0, 0});
      if (base_taken.size() <= base) base_taken.resize(base + 1, false);
      base_taken[base] = true;
      for (const std::uint8_t s : children) {
        slots[base + s].check = static_cast<std::uint8_t>(s + 1);
        slots[base + s].values = values_of[moves[node * row + s]];
      }
      return static_cast<std::uint32_t>(base);
    }
  };
  const std::uint32_t root_base = place(0);
  // (node, its slot) in the order of levels.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> queue;
  const auto enqueue_children = [&](std::size_t node, std::uint32_t base) {
    if (base == 0) return;
    for (std::size_t s = 0; s < row; ++s) {
      if (const std::uint16_t child = moves[node * row + s]; child != 0) {
        queue.emplace_back(child, static_cast<std::uint32_t>(base + s));
      }
    }
  };
  enqueue_children(0, root_base);
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const auto [node, slot] = queue[k];
    const std::uint32_t base = place(node);
    slots[slot].base = base;
    enqueue_children(node, base);
  }

  // The first two steps, their rows merged and kept once with the others.
  const std::size_t side = row + 1;
  owned->pairs.assign(side * side, PatternSlot{0, 0, 0, 0});
  for (std::size_t s0 = 0; s0 < row && root_base != 0; ++s0) {
    const PatternSlot& first = slots[root_base + s0];
    if (first.check != s0 + 1) continue;
    for (std::size_t s1 = 0; s1 < side; ++s1) {
      PatternSlot& pair = owned->pairs[s0 * side + s1];
      pair.values = first.values;
      if (first.base == 0 || s1 == row) continue;
      const PatternSlot& second = slots[first.base + s1];
      if (second.check != s1 + 1) continue;
      pair.base = second.base;
      if (second.values == 0 || second.values == first.values) {
        pair.values = std::max(first.values, second.values);
        continue;
      }
      for (std::size_t k = 0; k < width; ++k) {
        digit_row[k] = std::max(values[first.values * width + k], values[second.values * width + k]);
      }
      const auto [it, added] = row_of.try_emplace(digit_row, static_cast<std::uint16_t>(row_of.size() + 1));
      if (added) {
        if (row_of.size() > 0xFFFF) TooMany();
        values.insert(values.end(), digit_row.begin(), digit_row.end());
      }
      pair.values = it->second;
    }
  }

  for (std::size_t b = 0; b < 256; ++b) {
    owned->symbol_of[b] = symbol_of[b] == 0 ? static_cast<std::uint8_t>(row) : symbol_of[b] - 1;
  }
  tables_.slots = slots;
  tables_.values = values;
  tables_.pairs = owned->pairs;
  tables_.symbol_of = owned->symbol_of;
  tables_.root_base = root_base;
  tables_.symbols = static_cast<std::uint32_t>(row);
  tables_.value_width = static_cast<std::uint32_t>(width);
  tables_.patterns = pattern_count;
  tables_.left_min = std::max(left_min, kMinHyphenLetters);
  tables_.right_min = std::max(right_min, kMinHyphenLetters);
  owned_ = std::move(owned);
}

// One walk from every symbol of word[0, m) (word[m] is the symbol of no
// pattern, which ends the last walks); value[g] becomes the largest digit
// any pattern found puts on the gap before word[g].
//
// kRows 1 or 2 (rows of 16 or 32 digits, as in the sets of real patterns):
// the digits the walks so far put on the next 16 * kRows gaps ride in
// registers, shifted a gap on after each walk, so the walk's merges never
// wait on memory. kRows 0: any width, each row merged into `value` in place.
template <std::size_t kRows>
void PatternSet::Walk(const std::uint8_t* word, std::size_t m, std::uint8_t* value) const {
  const PatternSlot* const slots = tables_.slots.data();
  const std::uint8_t* const rows = tables_.values.data();
  const PatternSlot* const pairs = tables_.pairs.data();
  const std::size_t side = tables_.symbols + 1;
  if constexpr (kRows > 0) {
    constexpr std::size_t kWidth = 16 * kRows;
#if defined(__SSE2__)
    __m128i ahead[kRows];  // byte k of ahead[r]: the gap before word[i + 16 * r + k]
    for (__m128i& a : ahead) a = _mm_setzero_si128();
    for (std::size_t i = 0; i < m; ++i) {
      const PatternSlot* t = &pairs[word[i] * side + word[i + 1]];
      for (const std::uint8_t* w = word + i + 2;; ++w) {
        const std::uint8_t* const row = rows + std::size_t{t->values} * kWidth;
        for (std::size_t r = 0; r < kRows; ++r) {
          ahead[r] = _mm_max_epu8(ahead[r], _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16 * r)));
        }
        t = &slots[t->base + *w];
        if (t->check != *w + 1) break;
      }
      value[i] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(ahead[0]));
      for (std::size_t r = 0; r + 1 < kRows; ++r) {
        ahead[r] = _mm_or_si128(_mm_srli_si128(ahead[r], 1), _mm_slli_si128(ahead[r + 1], 15));
      }
      ahead[kRows - 1] = _mm_srli_si128(ahead[kRows - 1], 1);
    }
#else
    std::uint8_t ahead[kWidth + 1] = {};  // byte k: the gap before word[i + k]; the last stays 0
    for (std::size_t i = 0; i < m; ++i) {
      const PatternSlot* t = &pairs[word[i] * side + word[i + 1]];
      for (const std::uint8_t* w = word + i + 2;; ++w) {
        const std::uint8_t* const row = rows + std::size_t{t->values} * kWidth;
        for (std::size_t k = 0; k < kWidth; ++k) ahead[k] = std::max(ahead[k], row[k]);
        t = &slots[t->base + *w];
        if (t->check != *w + 1) break;
      }
      value[i] = ahead[0];
      std::memmove(ahead, ahead + 1, kWidth);
    }
#endif
  } else {
    const std::size_t width = tables_.value_width;
    std::memset(value, 0, m + width);
    for (std::size_t i = 0; i < m; ++i) {
      const PatternSlot* t = &pairs[word[i] * side + word[i + 1]];
      for (const std::uint8_t* w = word + i + 2;; ++w) {
        const std::uint8_t* const row = rows + std::size_t{t->values} * width;
        for (std::size_t k = 0; k < width; ++k) value[i + k] = std::max(value[i + k], row[k]);
        t = &slots[t->base + *w];
        if (t->check != *w + 1) break;
      }
    }
  }
}

void PatternSet::FindBreaks(const std::uint8_t* letters, std::size_t n, std::uint8_t* breaks) const {
  std::fill(breaks, breaks + n, 0);
  const auto left = static_cast<std::size_t>(tables_.left_min);
  const auto right = static_cast<std::size_t>(tables_.right_min);
  if (n > kMaxPatternWord || n < left + right || tables_.slots.empty()) return;
  // ".word." as symbols, then the symbol of no pattern twice to end the
  // walks (the last one's first two steps read both).
  std::uint8_t word[kMaxPatternWord + 4];
  const std::uint8_t* const symbol_of = tables_.symbol_of.data();
  const std::size_t m = n + 2;
  word[0] = symbol_of[kEdge];
  for (std::size_t i = 0; i < n; ++i) word[i + 1] = symbol_of[letters[i]];
  word[m - 1] = word[0];
  word[m] = static_cast<std::uint8_t>(tables_.symbols);
  word[m + 1] = word[m];
  std::uint8_t value[kMaxPatternWord + 2 + kMaxValueWidth];  // value[g]: the gap before word[g]
  switch (tables_.value_width) {
    case 16:
      Walk<1>(word, m, value);
      break;
    case 32:
      Walk<2>(word, m, value);
      break;
    default:
      Walk<0>(word, m, value);
  }
  // A break before letters[p] is the gap before word[p + 1].
  for (std::size_t p = left; p + right <= n; ++p) breaks[p] = value[p + 1] & 1;
}

}  // namespace formatter
