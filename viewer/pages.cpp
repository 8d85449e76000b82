/*
 * Cuts a text into fixed-width lines grouped into screens, and renders such screens as UTF-8
 * between bars. LayOutScreens only computes offsets and keeps spans into the caller's text, so
 * that text must outlive the screens. RenderScreens walks them in order and builds its output from
 * the Append functions, which hold no state and only add to the string they are given. Bytes are
 * drawn through VisibleCodePoint, one character for each, which keeps the columns aligned.
 */
#include "viewer/pages.h"

#include <cassert>
#include <numeric>

namespace viewer {
namespace {

// Unicode's "control pictures" block: U+2400 + c for the controls 0 to 31,
// U+2421 for DEL. Each takes one column in a fixed-width font.
constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;

void AppendVisibleLine(std::string& out, std::span<const std::uint8_t> line,
                       CodePage code_page) {
  for (const std::uint8_t byte : line) platform::AppendUtf8(VisibleCodePoint(byte, code_page), out);
}

}  // namespace

char32_t VisibleCodePoint(std::uint8_t byte, CodePage code_page, ControlGlyphs glyphs) {
  // The tests below look at the decoded character, not the byte: 0x80 in page 866 is a letter and
  // stays one.
  const char32_t c = ByteToUnicode(byte, code_page);
  if (glyphs == ControlGlyphs::kPictures) {
    if (c < 0x20) return kControlPictures + c;
    if (c == 0x7F) return kDeletePicture;
    return c;
  }
  switch (c) {
    case 0x00: return U'\u2205';  // ∅
    case 0x09: return U'\u21E5';  // ⇥
    case 0x0A: return U'\u2193';  // ↓
    case 0x0D: return U'\u21B5';  // ↵
    case 0x1B: return U'\u238B';  // ⎋
    case 0x7F: return U'\u2326';  // ⌦
    default: break;
  }
  if (c < 0x20 || (c >= 0x80 && c <= 0x9F)) return U'\u00A4';  // ¤
  return c;
}

std::vector<Screen> LayOutScreens(std::span<const std::uint8_t> text,
                                  std::span<const std::size_t> chunk_sizes,
                                  PageLayout layout) {
  assert(layout.lines_per_screen >= 1 && layout.line_width >= 1 && "layout checked by caller");
  assert(std::accumulate(chunk_sizes.begin(), chunk_sizes.end(), std::size_t{0}) == text.size() &&
         "chunk sizes cover the text");
  const auto width = static_cast<std::size_t>(layout.line_width);
  const auto per_screen = static_cast<std::size_t>(layout.lines_per_screen);

  std::vector<Screen> screens;
  std::size_t chunk_index = 1;  // the next chunk whose start is to be marked
  // Offset at which chunk number chunk_index + 1 begins. Chunk 1 begins at 0 and gets no mark, so
  // the search starts with the second.
  std::size_t chunk_start = chunk_sizes.empty() ? text.size() : chunk_sizes[0];
  for (std::size_t pos = 0, line = 0; pos < text.size(); pos += width, ++line) {
    if (line % per_screen == 0) {
      Screen& screen = screens.emplace_back();
      screen.number = screens.size();
      screen.first_line = line + 1;
    }
    Screen& screen = screens.back();
    const std::size_t end = std::min(text.size(), pos + width);
    screen.lines.push_back(text.subspan(pos, end - pos));
    // A chunk of zero bytes (only an empty text has one) starts nowhere.
    while (chunk_index < chunk_sizes.size() && chunk_start < end) {
      if (chunk_sizes[chunk_index] > 0) {
        screen.marks.push_back({chunk_index + 1, line + 1, chunk_start - pos + 1});
      }
      chunk_start += chunk_sizes[chunk_index];
      ++chunk_index;
    }
  }
  return screens;
}

void AppendScreenHeading(std::string& out, std::size_t number) {
  out += "Screen " + std::to_string(number) + "\n";
}

void AppendChunkMark(std::string& out, const ChunkMark& mark) {
  out += "-- chunk " + std::to_string(mark.chunk) + " begins in line " +
         std::to_string(mark.line) + ", column " + std::to_string(mark.column) + " --\n";
}

void AppendScreenLine(std::string& out, std::span<const std::uint8_t> line, PageLayout layout,
                      CodePage code_page) {
  const auto width = static_cast<std::size_t>(layout.line_width);
  assert(line.size() <= width && "a line holds at most the width");
  out += '|';
  AppendVisibleLine(out, line, code_page);
  // Bytes count as columns because each is drawn as one character: 20 bytes at width 25 get 5
  // spaces.
  out.append(width - line.size(), ' ');
  out += "|\n";
}

std::string RenderScreens(std::span<const Screen> screens, PageLayout layout,
                          CodePage code_page) {
  std::string out;
  for (const Screen& screen : screens) {
    AppendScreenHeading(out, screen.number);
    std::size_t next_mark = 0;
    for (std::size_t i = 0; i < screen.lines.size(); ++i) {
      const std::size_t line = screen.first_line + i;
      // Marks are in line order, so one cursor serves the whole screen; several chunks beginning
      // in one line each get a marker.
      for (; next_mark < screen.marks.size() && screen.marks[next_mark].line == line;
           ++next_mark) {
        AppendChunkMark(out, screen.marks[next_mark]);
      }
      AppendScreenLine(out, screen.lines[i], layout, code_page);
    }
  }
  return out;
}

}  // namespace viewer
