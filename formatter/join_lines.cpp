#include "formatter/join_lines.h"

#include <array>
#include <cstring>

#include "formatter/byte_scan.h"
#include "platform/page_memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace formatter {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kSpace = 32;

// The text moves into the finished front part at a paragraph break once its
// open part is longer than this; the CR LF of a break is only added while the
// open part is not empty, so the threshold shows in the result.
constexpr std::size_t kOpenPartLimit = 1000;

constexpr std::array<bool, 256> MakeOrdinaryTable() {
  std::array<bool, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = b != kCr && b != kLf && b != kSpace;
  return table;
}
constexpr std::array<bool, 256> kOrdinary = MakeOrdinaryTable();

// One walk over the text, writing into room sized by the caller. Inside a
// line bytes are copied with runs of spaces shrunk to one (sixteen at a time
// where the processor allows); the blank bytes after a CR decide whether a
// paragraph ends. Its steps are forced inline: only then does the compiler
// keep the walk's state in registers instead of reloading it after every
// byte stored (measured with bench_passes: 14% slower without).
class Joiner {
 public:
  Joiner(std::span<const std::uint8_t> input, std::int32_t paragraph_indent, std::uint8_t* out,
         ProgressSink& progress)
      : in_(input.data()),
        n_(input.size()),
        paragraph_indent_(paragraph_indent),
        w_(out),
        open_part_(out),
        progress_(progress),
        percent_(n_ > 1 ? n_ - 1 : 1) {}

  // The end of what was written.
  [[gnu::always_inline]] std::uint8_t* Run() {
    while (i_ < n_) {
#if defined(__SSE2__)
      if (!line_break_seen_ && i_ + 16 <= n_ && CopyPlainBlock()) continue;
#endif
      const std::uint8_t c = in_[i_];
      if (!line_break_seen_ && c != kCr && c != kLf) {
        TakeInLine(c);
      } else {
        TakeAfterBreak(c);
      }
      ++i_;
    }
    return w_;
  }

 private:
#if defined(__SSE2__)
  // Sixteen bytes at a time inside a line: up to the first CR or LF, or the
  // first space that follows a space, they are copied as they stand. The
  // whole block is stored; only its plain front part counts. There is room
  // for it: the first m bytes give at most m + 2 (line ends + 1). True when all
  // sixteen were plain; otherwise the byte at i_ is a CR, an LF or a
  // repeated space, for the steps one byte at a time.
  [[gnu::always_inline]] bool CopyPlainBlock() {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in_ + i_));
    const unsigned breaks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(kCr)),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8(kLf)))));
    const auto spaces =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(kSpace))));
    const unsigned repeated = spaces & ((spaces << 1) | (space_run_ > 0 ? 1u : 0u));
    const unsigned stops = breaks | repeated;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w_), block);
    if (stops == 0) {
      w_ += 16;
      i_ += 16;
      space_run_ = (spaces & 0x8000u) != 0 ? 1 : 0;
      return true;
    }
    const auto plain = static_cast<unsigned>(__builtin_ctz(stops));
    if (plain > 0) {
      w_ += plain;
      i_ += plain;
      space_run_ = (spaces >> (plain - 1)) & 1u;
    }
    return false;
  }
#endif

  // Inside a line: an ordinary byte is copied and ends a run of spaces; of
  // a run of spaces only the first is copied. Without a CR since the last
  // ordinary byte no paragraph can end here.
  [[gnu::always_inline]] void TakeInLine(std::uint8_t c) {
    const bool space = c == kSpace;
    space_run_ = space ? space_run_ + 1 : 0;
    *w_ = c;
    w_ += !space || space_run_ == 1;
  }

  // A CR or an LF, or any byte after a CR: an LF becomes a space, and a
  // blank byte may end the paragraph. An LF without a CR before it (a text
  // with Linux line ends) ends its line as a CR LF does: it is taken as a
  // CR followed by that LF.
  [[gnu::always_inline]] void TakeAfterBreak(std::uint8_t c) {
    if (kOrdinary[c]) {
      line_break_seen_ = false;
      space_run_ = 0;
      *w_++ = c;
      return;
    }
    if (c == kLf && (i_ == 0 || in_[i_ - 1] != kCr)) TakeBlank(kCr, kLf);
    TakeBlank(c, i_ + 1 < n_ ? in_[i_ + 1] : 0);
  }

  // A blank byte `c`, with `next` the byte that follows it.
  [[gnu::always_inline]] void TakeBlank(std::uint8_t c, std::uint8_t next) {
    if (c == kCr) line_break_seen_ = true;
    if (c == kSpace) ++space_run_;
    if (c == kLf) *w_++ = kSpace;
    if (!line_break_seen_ && space_run_ > 1) return;
    if (line_break_seen_ && space_run_ >= paragraph_indent_ && next != kSpace) {
      EndParagraph();
    } else if (c == kSpace && space_run_ == 1 && !line_break_seen_) {
      *w_++ = kSpace;
    }
  }

  [[gnu::always_inline]] void EndParagraph() {
    if (w_ != open_part_) {
      *w_++ = kCr;
      *w_++ = kLf;
    }
    // A one-byte input has no divisor: it is wholly done.
    progress_.Show(n_ == 1 ? 100 : percent_.At(i_));
    if (static_cast<std::size_t>(w_ - open_part_) > kOpenPartLimit) open_part_ = w_;
    line_break_seen_ = false;
    space_run_ = 0;
  }

  const std::uint8_t* const in_;
  const std::size_t n_;
  const std::int32_t paragraph_indent_;
  std::uint8_t* w_;
  std::uint8_t* open_part_;  // start of the part not yet moved to the front part
  ProgressSink& progress_;
  PercentCounter percent_;
  std::size_t i_ = 0;
  bool line_break_seen_ = true;
  std::int64_t space_run_ = 0;
};

}  // namespace

std::vector<std::uint8_t> JoinLines(std::span<const std::uint8_t> input,
                                    std::int32_t paragraph_indent, ProgressSink& progress) {
  const std::size_t n = input.size();
  // Every byte gives at most one byte, and each paragraph break adds CR LF.
  // A break needs a line end (a CR, or an LF without one) since the last one
  // (or the start of the text), so there are at most (CRs + LFs + 1) of them.
  const std::size_t line_ends = CountEitherByte(input, kCr, kLf);
  const std::size_t room = n + 2 * (line_ends + 1);
  std::vector<std::uint8_t> out;
  out.reserve(room);
  platform::PrepareForWriting(out.data(), room);
  out.resize(room);
  std::uint8_t* const end = Joiner(input, paragraph_indent, out.data(), progress).Run();
  out.resize(static_cast<std::size_t>(end - out.data()));
  // Only a text of many CRs leaves much room unused.
  if (out.capacity() - out.size() > out.size() / 8) out.shrink_to_fit();
  return out;
}

}  // namespace formatter
