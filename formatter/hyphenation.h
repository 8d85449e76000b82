// Hyphenation by Liang's pattern algorithm (F. M. Liang, "Word Hy-phen-a-tion
// by Com-put-er", 1983), over the pattern files of Debian's hyphen-ru and
// hyphen-en-us, compiled in at build time (formatter/hyphen_gen/).
//
// A pattern is letters with digits between them ("1ба", "уш1ла", ".аб1р").
// Every pattern found anywhere in ".word." puts its digits on the gaps it
// covers; each gap keeps the largest digit put on it, and an odd one allows a
// break. The patterns sit in a trie walked once from every letter of the
// word. Of patterns that spell the same letters the last one read wins, as in
// libhyphen, which reads the same files: the Russian file lists some words
// again without digits after its first patterns, to forbid their breaks.
//
// The alphabet is one for every code page: small letters of code page 1251
// (Cyrillic E0..FF and ё B8) and Latin a..z; callers fold their text into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace formatter {

// Longer words are not hyphenated by patterns (no Russian or English word is
// this long; such a run is cut like any over-long word).
inline constexpr std::size_t kMaxPatternWord = 64;

// The least letters a hyphen may leave on either side, whatever a file says.
inline constexpr int kMinHyphenLetters = 2;

// The finished trie is a double array: a node with moves owns a base, and
// its move by symbol s sits in slot base + s, whose check holds s + 1 (no two
// nodes share a base, so a slot that checks names its node). A slot also
// holds the values of the node it leads to, as the number of a row of gap
// digits, and that node's own base; one slot read per letter does a step.
struct PatternSlot {
  std::uint32_t base;    // first slot of the node's moves; 0 for a node with none
  std::uint16_t values;  // row in PatternTables::values; row 0 is all zeros
  std::uint8_t check;    // symbol + 1 of the move that lands here; 0: free
  std::uint8_t unused;
};

// A PatternSet's tables. The constructor from pattern text builds them, and
// make_hyphen_tables writes those of the built-in patterns out as constant
// data, which BuiltIn points at.
struct PatternTables {
  // base + symbols stays inside for every base.
  std::span<const PatternSlot> slots;
  // Rows of value_width digits; digit g is for the gap g symbols after the
  // start of the walk that found the node.
  std::span<const std::uint8_t> values;
  // The first two steps of every walk at once: for symbols s0, s1 (either
  // up to `symbols`), pairs[s0 * (symbols + 1) + s1] holds the base of the
  // node they reach, or 0 when the walk ends in them, and a row of the
  // digits of the nodes on the way; check is not used.
  std::span<const PatternSlot> pairs;
  // 256 bytes: byte to symbol; `symbols` for a byte in no pattern.
  std::span<const std::uint8_t> symbol_of;
  std::uint32_t root_base = 0;
  std::uint32_t symbols = 0;
  std::uint32_t value_width = 16;  // a multiple of 16, at least a pattern's letters + 1
  std::uint32_t patterns = 0;
  int left_min = kMinHyphenLetters;
  int right_min = kMinHyphenLetters;
};

// One language's patterns.
class PatternSet {
 public:
  PatternSet() = default;
  // `patterns`: one pattern per line, '\n' after each, in the alphabet above
  // with '.' for a word's edge. left_min and right_min are raised to
  // kMinHyphenLetters. Throws Error(ErrorKind::kHyphenationError) for a line that is
  // no pattern (a character outside the alphabet, or no letter).
  PatternSet(std::string_view patterns, int left_min, int right_min);
  // Tables as tables() gave them, kept by the caller for the set's life.
  explicit PatternSet(const PatternTables& tables) : tables_(tables) {}

  // letters: n small letters of one word. breaks[i] for 0 <= i < n becomes 1
  // when the word may be broken before letters[i], else 0 (breaks[0] is 0).
  // A word of more than kMaxPatternWord letters gets no break.
  void FindBreaks(const std::uint8_t* letters, std::size_t n, std::uint8_t* breaks) const;

  [[nodiscard]] std::size_t size() const { return tables_.patterns; }
  [[nodiscard]] int left_min() const { return tables_.left_min; }
  [[nodiscard]] int right_min() const { return tables_.right_min; }
  [[nodiscard]] const PatternTables& tables() const { return tables_; }

 private:
  struct Owned;
  template <std::size_t kRows>
  void Walk(const std::uint8_t* word, std::size_t m, std::uint8_t* value) const;

  std::shared_ptr<const Owned> owned_;  // the tables when built from text; shared by copies
  PatternTables tables_;
};

// The Russian and English patterns together.
class Hyphenator {
 public:
  Hyphenator(PatternSet russian, PatternSet english)
      : russian_(std::move(russian)), english_(std::move(english)) {}

  // The patterns compiled into the program. Throws Error(ErrorKind::kHyphenationError)
  // with a clear report when they were not built in or cannot be read.
  [[nodiscard]] static Hyphenator BuiltIn();

  [[nodiscard]] const PatternSet& russian() const { return russian_; }
  [[nodiscard]] const PatternSet& english() const { return english_; }

 private:
  PatternSet russian_;
  PatternSet english_;
};

}  // namespace formatter
