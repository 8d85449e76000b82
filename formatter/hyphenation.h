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
#include <string_view>
#include <vector>

namespace formatter {

// Longer words are not hyphenated by patterns (no Russian or English word is
// this long; such a run is cut like any over-long word).
inline constexpr std::size_t kMaxPatternWord = 64;

// The least letters a hyphen may leave on either side, whatever a file says.
inline constexpr int kMinHyphenLetters = 2;

// One language's patterns.
class PatternSet {
 public:
  PatternSet() = default;
  // `patterns`: one pattern per line, '\n' after each, in the alphabet above
  // with '.' for a word's edge. left_min and right_min are raised to
  // kMinHyphenLetters. Throws Error(ErrorKind::kHyphenationError) for a line that is
  // no pattern (a character outside the alphabet, or no letter).
  PatternSet(std::string_view patterns, int left_min, int right_min);

  // letters: n small letters of one word. breaks[i] for 0 <= i < n becomes 1
  // when the word may be broken before letters[i], else 0 (breaks[0] is 0).
  // A word of more than kMaxPatternWord letters gets no break.
  void FindBreaks(const std::uint8_t* letters, std::size_t n, std::uint8_t* breaks) const;

  [[nodiscard]] std::size_t size() const { return patterns_; }
  [[nodiscard]] int left_min() const { return left_min_; }
  [[nodiscard]] int right_min() const { return right_min_; }

 private:
  // The trie's moves: while the patterns are read, one table with a row of
  // symbols per node (symbols are numbered over the letters the patterns
  // use, so a row is short); then full rows for the first nodes only.
  std::int32_t Child(std::int32_t node, std::uint8_t symbol) const;
  std::int32_t AddChild(std::int32_t node, std::uint8_t symbol);
  void NumberBreadthFirst();

  // Nodes, numbered level by level, with a full row of moves: they hold the
  // short prefixes nearly every walk passes.
  static constexpr std::size_t kDenseNodes = 2048;
  struct Edge {
    std::uint8_t symbol;
    std::uint16_t node;
  };
  std::size_t dense_ = 0;
  std::vector<std::uint32_t> edge_begin_;  // per node from dense_ on, and one past the last
  std::vector<Edge> edges_;
  std::uint8_t symbol_of_[256]{};           // byte to symbol + 1; 0: in no pattern
  std::size_t symbols_ = 0;
  std::vector<std::uint16_t> moves_;        // moves_[node * symbols_ + symbol]; 0: none
  // While the patterns are read: per node the offset of its digits in
  // values_ and their count (0 when no pattern ends there). After: per node
  // the offset of its (gap, digit) pairs in values_ << 8 | their count.
  std::vector<std::uint32_t> value_at_;
  std::vector<std::uint8_t> value_count_;
  std::vector<std::uint32_t> values_of_;
  std::vector<std::uint8_t> values_;
  std::size_t patterns_ = 0;
  int left_min_ = kMinHyphenLetters;
  int right_min_ = kMinHyphenLetters;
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
