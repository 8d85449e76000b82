#include "formatter/break_lines.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "formatter/break_lines_internal.h"
#include "formatter/byte_scan.h"
#include "formatter/settings.h"
#include "platform/page_memory.h"


namespace formatter {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kSpace = 32;
constexpr std::uint8_t kHyphen = '-';
// Bytes from this value up stand for letters in the cut rules (the at sign
// itself is neither a letter nor a non-letter: the tests differ).
constexpr std::uint8_t kLetterEdge = 64;

// The position of the first `byte` at or after `from`, or n if none.
std::size_t FindByte(const std::uint8_t* p, std::size_t from, std::size_t n, std::uint8_t byte) {
  const void* const hit = std::memchr(p + from, byte, n - from);
  return hit == nullptr ? n : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
}

// Round to nearest, halfway to the even neighbour; 0 <= x < 2^62.
std::int64_t RoundHalfEven(double x) {
  const auto whole = static_cast<std::int64_t>(x);
  const double frac = x - static_cast<double>(whole);
  return whole + ((frac > 0.5 || (frac == 0.5 && (whole & 1) != 0)) ? 1 : 0);
}

// An upper bound on the lines of a text: a line cut inside a paragraph takes
// at least width - 2 bytes, every other line but the last ends at a line end
// (a CR or an LF) of its own.
std::size_t MaxLines(std::size_t size, std::size_t width, std::size_t line_ends) {
  return size / (width - 2) + line_ends + 1;
}

}  // namespace

namespace internal {

void Justify(const std::uint8_t* src, std::size_t len, std::int64_t missing, std::uint8_t* dst) {
  const std::size_t n = CountByte({src, len}, kSpace);
  if (n == 0 || missing <= 0) {
    std::memcpy(dst, src, len);  // filled at its end instead
    return;
  }
  double step = static_cast<double>(missing) / static_cast<double>(n);
  std::int64_t added = 0;
  std::size_t copied = 0;  // bytes of src written so far
  std::uint8_t* d = dst;
  // The step doubles from space to space, so all spaces are placed within
  // the first log2(n) + 2 spaces (by the n-th at the latest); the rest of the
  // line is one plain copy.
  for (std::size_t j = 0; added < missing; ++j) {
    while (src[j] != kSpace) ++j;
    std::int64_t d_add = RoundHalfEven(step) - added;
    if (d_add > missing - added) --d_add;
    if (d_add > 0) {
      const std::int64_t put = std::min(d_add, missing - added);
      std::memcpy(d, src + copied, j - copied);
      d += j - copied + static_cast<std::size_t>(put);  // dst already holds spaces
      copied = j;
      added += put;
    }
    step *= 2;
  }
  std::memcpy(d, src + copied, len - copied);
}

}  // namespace internal

namespace {

using internal::Justify;

// The result, line by line. Its room is reserved at once (never beyond
// MaxLines), but filled with spaces only a block of lines at a time, so that
// memory is touched only as far as lines are written; a text that needs more
// lines than reserved moves to a larger buffer.
class LineBuffer {
 public:
  // `expected`: about how many bytes the lines will take.
  LineBuffer(std::size_t width, std::size_t reserved_lines, std::size_t expected) : width_(width) {
    out_.reserve(reserved_lines * width_);
    platform::PrepareForWriting(out_.data(), std::min(out_.capacity(), expected));
  }

  // Room for one more line, filled with spaces.
  std::uint8_t* Next() {
    if (lines_ == filled_lines_) Fill();
    return out_.data() + lines_++ * width_;
  }

  // The lines written so far; they stay as they are.
  [[nodiscard]] std::span<const std::uint8_t> Written() const {
    return {out_.data(), lines_ * width_};
  }

  std::vector<std::uint8_t> Take() && {
    out_.resize(lines_ * width_);
    return std::move(out_);
  }

 private:
  // Lines filled with spaces ahead of use; about 16 KB at a time.
  static constexpr std::size_t kFillBytes = 1 << 14;

  void Fill() {
    std::size_t more = std::max<std::size_t>(1, kFillBytes / width_);
    const std::size_t room = out_.capacity() / width_ - filled_lines_;
    if (room == 0) {
      out_.reserve((filled_lines_ + filled_lines_ / 2 + more) * width_);
    } else {
      more = std::min(more, room);
    }
    filled_lines_ += more;
    out_.resize(filled_lines_ * width_, kSpace);
  }

  std::size_t width_;
  std::size_t lines_ = 0;
  std::size_t filled_lines_ = 0;
  std::vector<std::uint8_t> out_;
};

// One cycle: the bytes it takes from the text and the line they make.
struct Cycle {
  std::size_t len = 0;      // bytes of the segment in the line
  bool hyphen = false;      // a hyphen follows them
  bool has_line = true;     // false over the line end of a paragraph break
  bool in_paragraph = false;  // cut out of a longer run of text: justified
  bool last = false;        // took the last bytes of the text
};

// Decides the cycles from the front of the text. A line end is a CR LF, a
// lone CR or an LF without a CR before it. The next CR or LF and the next
// zero byte are found once and kept until the walk passes them, so that no
// segment is searched byte by byte.
class CycleFinder {
 public:
  CycleFinder(std::span<const std::uint8_t> text, std::size_t width)
      : t_(text.data()),
        size_(text.size()),
        width_(width),
        next_end_(FindLineEndByte(text, 0)) {}

  // The cycle that begins at `pos` (its one leading space already stepped
  // over); moves `pos` to the first byte the cycle does not take (the last
  // byte of the text for the last cycle).
  [[gnu::always_inline]] Cycle Take(std::size_t& pos) {
    const std::size_t remaining = size_ - pos;
    // A line inside the text when the segment is full and one byte follows
    // it; else the rest of the text, which ends at its line ends like any
    // other line, so that no line end is ever shown in a line.
    const bool inside = remaining > width_;
    const std::uint8_t* const seg = t_ + pos;
    const std::size_t r = FirstLineEnd(pos, inside ? width_ : remaining);
    Cycle cycle;
    if (r == 0 && !inside) {
      // The last line: all that is left.
      cycle.len = remaining;
      cycle.last = true;
      pos = size_ - 1;
    } else if (r == 0) {
      cycle.in_paragraph = true;
      CutInParagraph(seg, cycle);
      pos += cycle.len;
    } else if (r == 1) {
      // Over the line end of a paragraph break; no line. A CR LF is stepped
      // over whole, a lone CR or LF alone, so that the byte behind it is not
      // lost. A line end that ends the text adds nothing.
      pos += seg[0] == kCr && pos + 1 < size_ && seg[1] == kLf ? 2 : 1;
      cycle.has_line = false;
      if (pos >= size_) {
        cycle.last = true;
        pos = size_ - 1;
      }
    } else {
      cycle.len = r - 1;
      pos += cycle.len;  // the next cycle begins at the line end
    }
    return cycle;
  }

 private:
  // The first line end among the `len` bytes at pos, from 1, or 0 when there
  // is none among them or a zero byte before it hides it.
  std::size_t FirstLineEnd(std::size_t pos, std::size_t len) {
    if (next_end_ < pos) next_end_ = FindLineEndByte({t_, size_}, pos);
    const std::size_t next = next_end_;
    if (next >= pos + len) return 0;
    if (!zero_known_ || next_zero_ < pos) {
      next_zero_ = FindByte(t_, pos, size_, 0);
      zero_known_ = true;
    }
    return next_zero_ > next ? next - pos + 1 : 0;
  }

  // The cut rules inside a paragraph: after the last whole word, inside a
  // long word with a hyphen, or two bytes early.
  void CutInParagraph(const std::uint8_t* seg, Cycle& cycle) const {
    const std::uint8_t after = seg[width_];
    const std::uint8_t end = seg[width_ - 1];
    if (after < kLetterEdge || end < kLetterEdge) {
      cycle.len = width_;
    } else if (seg[width_ - 3] > kLetterEdge && seg[width_ - 2] > kLetterEdge &&
               end > kLetterEdge) {
      cycle.len = width_ - 1;
      cycle.hyphen = true;
    } else {
      cycle.len = width_ - 2;
    }
  }

  const std::uint8_t* t_;
  std::size_t size_;
  std::size_t width_;
  std::size_t next_end_;  // the next CR or LF
  std::size_t next_zero_ = 0;  // searched only when a line end is near
  bool zero_known_ = false;
};

// The bytes of the segment that the line shows: all but a trailing space.
std::size_t ShownBytes(const std::uint8_t* seg, Cycle cycle) {
  std::size_t len = cycle.len;
  if (!cycle.hyphen && len > 0 && seg[len - 1] == kSpace) --len;
  return len;
}

// Writes the cycle's line, when it shows anything: its trailing space goes,
// a line cut inside a paragraph is justified, any other is filled with the
// spaces the buffer holds.
void SetLine(const std::uint8_t* seg, Cycle cycle, std::size_t width, LineBuffer& out) {
  const std::size_t len = ShownBytes(seg, cycle);
  const std::size_t visible = len + (cycle.hyphen ? 1 : 0);
  if (visible == 0) return;
  std::uint8_t* const dst = out.Next();
  if (cycle.in_paragraph && visible < width) {
    Justify(seg, len, static_cast<std::int64_t>(width - visible), dst);
  } else {
    std::memcpy(dst, seg, len);
    if (cycle.hyphen) dst[len] = kHyphen;
  }
}

// Room for the result. Reserved room costs no memory until it is filled, so
// it may be generous: most lines take nearly the whole width, and each
// paragraph may add a short line. It never passes twice the text's size, so
// that a wide line width reserves nothing it has not got bytes for: lines
// of few bytes each are left to growth, as many as are made.
std::size_t ReservedLines(std::size_t size, std::size_t width, std::size_t line_ends) {
  const std::size_t generous = size / (width - 1) + size / (8 * (width - 1)) + line_ends + 16;
  const std::size_t modest = (2 * size) / width;
  return std::min({generous, modest, MaxLines(size, width, line_ends)});
}

// From this width on, the lines are counted before they are made, so that the
// result takes just the room it needs: each line then costs far more to fill
// than its cycle costs to decide, and a text of short paragraphs grows far
// beyond its own size.
constexpr std::size_t kCountedWidth = 256;

// The lines the cycles make, decided as RunCycles decides them.
std::size_t CountLines(std::span<const std::uint8_t> text, std::size_t width) {
  const std::uint8_t* const t = text.data();
  const std::size_t size = text.size();
  CycleFinder finder(text, width);
  std::size_t pos = 0;
  std::size_t lines = 0;
  while (true) {
    if (pos < size && t[pos] == kSpace) ++pos;
    const std::uint8_t* const seg = t + pos;
    const Cycle cycle = finder.Take(pos);
    if (cycle.has_line && (cycle.hyphen || ShownBytes(seg, cycle) > 0)) ++lines;
    if (cycle.last) break;
  }
  return lines;
}

// All cycles, one per line, in one walk; after each, `shown` is handed the
// bytes taken so far, of which a percentage is shown.
template <typename Shown>
std::vector<std::uint8_t> RunCycles(std::span<const std::uint8_t> text, std::size_t width,
                                    Shown shown, OutputFeed* feed) {
  const std::uint8_t* const t = text.data();
  const std::size_t size = text.size();
  // Most texts take about their own size and a little more.
  LineBuffer out(width,
                 width >= kCountedWidth
                     ? CountLines(text, width)
                     : ReservedLines(size, width, CountEitherByte(text, kCr, kLf)),
                 size + size / 8);
  CycleFinder finder(text, width);
  std::size_t pos = 0;  // the first byte not yet taken, from 0
  while (true) {
    if (pos < size && t[pos] == kSpace) ++pos;  // only this one space
    const std::uint8_t* const seg = t + pos;
    const Cycle cycle = finder.Take(pos);
    if (cycle.has_line) SetLine(seg, cycle, width, out);
    FeedIfWanted(feed, out.Written());
    shown(pos + 1);
    if (cycle.last) break;
  }
  return std::move(out).Take();
}

}  // namespace

std::uint64_t MaxBrokenSize(std::span<const std::uint8_t> text, std::int32_t line_width) {
  return MaxBrokenSizeOf(text.size(), text.empty() ? 0 : CountLineEnds(text), line_width);
}

std::uint64_t MaxBrokenSizeOf(std::uint64_t size, std::uint64_t line_ends,
                              std::int32_t line_width) {
  assert(line_width >= kMinLineWidth && "the cut rules shorten a line by up to two bytes");
  if (size == 0) return 0;
  const auto width = static_cast<std::uint64_t>(line_width);
  const std::uint64_t lines = line_ends + 1 + size / (width - 2);
  if (lines > std::numeric_limits<std::uint64_t>::max() / width) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return lines * width;
}

std::vector<std::uint8_t> BreakLines(std::span<const std::uint8_t> text, std::int32_t line_width,
                                     ProgressSink& progress, OutputFeed* feed) {
  assert(line_width >= kMinLineWidth && "the cut rules shorten a line by up to two bytes");
  if (text.empty()) return {};
  PercentCounter percent(text.size());
  return RunCycles(
      text, static_cast<std::size_t>(line_width),
      [&](std::size_t taken) { progress.Show(percent.At(taken)); }, feed);
}

std::vector<std::uint8_t> BreakPiece(std::span<const std::uint8_t> piece, std::int32_t line_width,
                                     std::vector<std::uint32_t>& taken) {
  assert(line_width >= kMinLineWidth && "the cut rules shorten a line by up to two bytes");
  assert(!piece.empty() && "a piece holds at least its line end");
  assert(piece.size() <= std::numeric_limits<std::uint32_t>::max() && "a text's size");
  return RunCycles(
      piece, static_cast<std::size_t>(line_width),
      [&](std::size_t part) { taken.push_back(static_cast<std::uint32_t>(part)); }, nullptr);
}

}  // namespace formatter
