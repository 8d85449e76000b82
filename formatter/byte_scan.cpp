/*
 * Scans whole 16-byte blocks through SSE2 compares, then lets a scalar loop go on from the same
 * index over the bytes left; without SSE2 that loop does all the work. The counters gather matches
 * in byte lanes and widen them through SumBytes before a lane can overflow, while the searches
 * turn a block's matches into a bit mask. No state is kept between calls.
 */
#include "formatter/byte_scan.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formatter {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;

#if defined(__SSE2__)
// Byte counters of 8 bits take up to 255 blocks before they are summed.
constexpr std::size_t kBlocksPerSum = 255;

// The sum against zero leaves one total in each 64-bit half, at most 8 * 255 = 2040, so the low 32
// bits of each hold it whole.
std::size_t SumBytes(__m128i sums) {
  const __m128i wide = _mm_sad_epu8(sums, _mm_setzero_si128());
  return static_cast<std::size_t>(_mm_cvtsi128_si32(wide)) +
         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(wide, 8)));
}

__m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

}  // namespace

std::size_t CountEitherByte(std::span<const std::uint8_t> text, std::uint8_t a, std::uint8_t b) {
  const std::uint8_t* const p = text.data();
  const std::size_t n = text.size();
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i wanted_a = _mm_set1_epi8(static_cast<char>(a));
  const __m128i wanted_b = _mm_set1_epi8(static_cast<char>(b));
  while (i + 16 <= n) {
    const std::size_t blocks = std::min((n - i) / 16, kBlocksPerSum);
    __m128i sums = _mm_setzero_si128();
    for (std::size_t k = 0; k < blocks; ++k, i += 16) {
      const __m128i block = Load(p + i);
      // A match is 0xFF, that is -1, so subtracting it adds 1. The OR counts a byte once even when
      // a and b are equal, as CountByte passes them.
      sums = _mm_sub_epi8(sums, _mm_or_si128(_mm_cmpeq_epi8(block, wanted_a),
                                             _mm_cmpeq_epi8(block, wanted_b)));
    }
    count += SumBytes(sums);
  }
#endif
  for (; i < n; ++i) count += p[i] == a || p[i] == b;
  return count;
}

std::size_t CountLineEnds(std::span<const std::uint8_t> text) {
  const std::uint8_t* const p = text.data();
  const std::size_t n = text.size();
  std::size_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  // The CR mask of the block before, whose last byte stands before this
  // block's first.
  __m128i cr_before = _mm_setzero_si128();
  while (i + 16 <= n) {
    const std::size_t blocks = std::min((n - i) / 16, kBlocksPerSum);
    __m128i sums = _mm_setzero_si128();
    for (std::size_t k = 0; k < blocks; ++k, i += 16) {
      const __m128i block = Load(p + i);
      const __m128i is_cr = _mm_cmpeq_epi8(block, cr);
      // Moves each CR flag onto the byte after it and brings the previous block's last flag in at
      // byte 0, so a CR LF split between two blocks still counts once.
      const __m128i after_cr = _mm_or_si128(_mm_slli_si128(is_cr, 1), _mm_srli_si128(cr_before, 15));
      const __m128i lone_lf = _mm_andnot_si128(after_cr, _mm_cmpeq_epi8(block, lf));
      sums = _mm_sub_epi8(sums, _mm_or_si128(is_cr, lone_lf));
      cr_before = is_cr;
    }
    count += SumBytes(sums);
  }
#endif
  // p[i - 1] may lie in the last block. The bytes 13 10 10 give 2: the CR and the second LF.
  for (; i < n; ++i) count += p[i] == kCr || (p[i] == kLf && (i == 0 || p[i - 1] != kCr));
  return count;
}

std::size_t FindLineEndByte(std::span<const std::uint8_t> text, std::size_t from) {
  const std::uint8_t* const p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(static_cast<char>(kCr));
  const __m128i lf = _mm_set1_epi8(static_cast<char>(kLf));
  for (; i + 16 <= n; i += 16) {
    const __m128i block = Load(p + i);
    const auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))));
    // Bit k stands for byte k, so the lowest set bit is the first hit. The zero test must stay, as
    // __builtin_ctz(0) is undefined.
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == kCr || p[i] == kLf) return i;
  }
  return n;
}

std::size_t FindByteAtMost(std::span<const std::uint8_t> text, std::size_t from, std::uint8_t most) {
  const std::uint8_t* const p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  // A byte is at most `most` where the lesser of the two is the byte.
  const __m128i bound = _mm_set1_epi8(static_cast<char>(most));
  for (; i + 16 <= n; i += 16) {
    const __m128i block = Load(p + i);
    // The minimum is unsigned because SSE2's ordered byte compares are signed and would take bytes
    // from 128 up as negative.
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, bound), block)));
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] <= most) return i;
  }
  // Also the result when `from` is at or past the end, as neither loop then runs.
  return n;
}

}  // namespace formatter
