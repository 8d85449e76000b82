// The formatter's three text passes on arbitrary bytes and options: paragraph
// joining, the code page pass and line breaking, in the run's order. None may
// crash or hang, and each is bounded in time and memory by its input.
//
// The first kOptionBytes fuzz bytes are the options, the rest is the text:
//   byte 0      bit 0: join paragraphs; bits 1-2: recode mode 0..3 (3 is a
//               mode the pass leaves alone)
//   bytes 1-4   ParagraphIndent, any signed 32-bit value
//   bytes 5-6   line width (0: no line breaking)
// The width is kept at or below kMaxOutput / (text size + 1), so that even a
// text of one-byte paragraphs, each filled out to a whole line, stays within
// kMaxOutput bytes; run with -rss_limit_mb and -timeout to catch a pass that
// grows or loops past its input.
//
// What must hold whatever the input: the code page pass keeps the length,
// line breaking gives whole lines, an empty text gives no lines, line
// breaking keeps every byte that is not a blank, in order, apart from the
// hyphens it adds, and, in a text without zero bytes (a zero byte hides the
// line end behind it), no line holds a CR or an LF, whatever the line ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/convert_code_page.h"
#include "formatter/join_lines.h"
#include "formatter/progress.h"
#include "formatter/settings.h"

namespace {

constexpr std::size_t kOptionBytes = 7;
constexpr std::size_t kMaxOutput = std::size_t{1} << 22;
constexpr std::uint8_t kSpace = 32;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kHyphen = '-';

bool IsBlank(std::uint8_t b) { return b == kSpace || b == kCr || b == kLf; }

// Is every non-blank byte of `text` found, in order, in `lines`, where
// `lines` may hold hyphens of its own in between?
bool KeepsWords(std::span<const std::uint8_t> text, std::span<const std::uint8_t> lines) {
  std::size_t j = 0;
  for (const std::uint8_t b : text) {
    if (IsBlank(b)) continue;
    while (j < lines.size() && lines[j] != b) {
      if (!IsBlank(lines[j]) && lines[j] != kHyphen) return false;
      ++j;
    }
    if (j == lines.size()) return false;
    ++j;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kOptionBytes) return 0;
  const bool join = (data[0] & 1) != 0;
  const std::int32_t recode_mode = (data[0] >> 1) & 3;
  const std::int32_t indent = static_cast<std::int32_t>(
      std::uint32_t{data[1]} | std::uint32_t{data[2]} << 8 | std::uint32_t{data[3]} << 16 |
      std::uint32_t{data[4]} << 24);
  const std::span<const std::uint8_t> input(data + kOptionBytes, size - kOptionBytes);
  const std::size_t max_width = std::max<std::size_t>(
      formatter::kMinLineWidth, kMaxOutput / (input.size() + 1));
  const std::size_t width_byte = std::size_t{data[5]} | std::size_t{data[6]} << 8;
  const std::int32_t width =
      width_byte == 0
          ? 0
          : static_cast<std::int32_t>(formatter::kMinLineWidth +
                                      width_byte % (max_width - formatter::kMinLineWidth + 1));

  formatter::NoProgress quiet;
  std::vector<std::uint8_t> text(input.begin(), input.end());
  if (join) text = formatter::JoinLines(text, indent, quiet);

  const std::size_t joined_size = text.size();
  formatter::ConvertCodePage(text, recode_mode);
  if (text.size() != joined_size) std::abort();

  if (width > 0) {
    const std::vector<std::uint8_t> lines = formatter::BreakLines(text, width, quiet);
    if (lines.size() % static_cast<std::size_t>(width) != 0) std::abort();
    if (text.empty() && !lines.empty()) std::abort();
    if (!KeepsWords(text, lines)) std::abort();
    const bool has_zero = std::find(text.begin(), text.end(), 0) != text.end();
    if (!has_zero && std::find_if(lines.begin(), lines.end(), [](std::uint8_t b) {
                       return b == kCr || b == kLf;
                     }) != lines.end()) {
      std::abort();
    }
  }
  return 0;
}
