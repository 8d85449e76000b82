// The bytes of a text that lie between words, as the typeset pass splits
// it, and the words of a long paragraph counted before it is split: sixteen
// bytes at a time where the processor has SSE2 and the bytes between words
// are the space, the control bytes and at most two others (in every code
// page the pass reads: the no-break space and the soft hyphen), one at a
// time through the table otherwise, with the same results.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formatter::internal {

class WordBytes {
 public:
  // between[b]: the byte b is no word's.
  explicit WordBytes(const std::array<bool, 256>& between) : between_(between) {
    std::size_t others = 0;
    bool blocks = true;
    for (int b = 0; b < 256; ++b) {
      if (b <= kLastBlank) {
        blocks = blocks && between[b];
      } else if (between[b]) {
        if (others < std::size(other_)) other_[others] = static_cast<std::uint8_t>(b);
        ++others;
      }
    }
    // The first two stand in for a missing one: they are in the set anyway.
    for (std::size_t k = others; k < std::size(other_); ++k) other_[k] = 0;
    blocks_ = blocks && others <= std::size(other_);
  }

  // Whether CountWords reads sixteen bytes at a time.
  [[nodiscard]] bool InBlocks() const { return blocks_; }

  // How many words (runs of bytes that are not between words) begin in the
  // n bytes at p.
  [[nodiscard]] std::size_t CountWords(const std::uint8_t* p, std::size_t n) const {
    std::size_t count = 0;
    std::size_t i = 0;
    bool in_word = false;
#if defined(__SSE2__)
    if (blocks_ && n >= 16) {
      // Per block: 0xFF in each lane where a word begins, subtracted from
      // 8-bit counters that take up to 255 blocks before they are summed.
      __m128i before = _mm_set1_epi8(-1);  // "between words" before the first byte
      while (i + 16 <= n) {
        __m128i sums = _mm_setzero_si128();
        for (std::size_t k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
          const __m128i gap = Gaps(Load(p + i));
          const __m128i gap_before = _mm_or_si128(_mm_slli_si128(gap, 1), _mm_srli_si128(before, 15));
          sums = _mm_sub_epi8(sums, _mm_andnot_si128(gap, gap_before));
          before = gap;
        }
        const __m128i wide = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(wide)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(wide, 8)));
      }
      in_word = !between_[p[i - 1]];
    }
#endif
    for (; i < n; ++i) {
      const bool word = !between_[p[i]];
      count += word && !in_word ? 1 : 0;
      in_word = word;
    }
    return count;
  }

 private:
  // The blanks: every byte up to the space.
  static constexpr int kLastBlank = 0x20;

#if defined(__SSE2__)
  static __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

  // 0xFF in each lane whose byte lies between words.
  [[nodiscard]] __m128i Gaps(__m128i block) const {
    const __m128i last_blank = _mm_set1_epi8(kLastBlank);
    const __m128i blank = _mm_cmpeq_epi8(_mm_min_epu8(block, last_blank), block);
    const __m128i first = _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(other_[0])));
    const __m128i second = _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(other_[1])));
    return _mm_or_si128(blank, _mm_or_si128(first, second));
  }
#endif

  std::array<bool, 256> between_;
  std::uint8_t other_[2] = {};
  bool blocks_ = false;
};

}  // namespace formatter::internal
