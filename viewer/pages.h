// Screens as the phone's reader shows them.
//
// The formatter writes its text as fixed-width lines set one after another
// without separators, so cutting the joined text of a container every `width`
// bytes gives back the lines; the reader shows `lines` of them to a screen.
// Chunk boundaries fall wherever 45000 bytes end, also inside a line, so each
// one is recorded with the line and column in which the next chunk begins.
//
// The layout is kept apart from its rendering: the window program's preview
// draws the same screens in its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/text_decode.h"

namespace viewer {

// The window program's default line width.
inline constexpr int kDefaultLineWidth = 25;

struct PageLayout {
  int lines_per_screen = 0;  // >= 1
  int line_width = kDefaultLineWidth;  // >= 1
};

// Chunk `chunk` (numbered from 1) begins in this line, at this column; both
// numbered from 1 over the whole text.
struct ChunkMark {
  std::size_t chunk = 0;
  std::size_t line = 0;
  std::size_t column = 0;
  friend bool operator==(const ChunkMark&, const ChunkMark&) = default;
};

struct Screen {
  std::size_t number = 0;      // from 1
  std::size_t first_line = 0;  // number of its first line, from 1
  // The raw bytes of each line: `line_width` bytes, the last line of the text
  // possibly fewer.
  std::vector<std::span<const std::uint8_t>> lines;
  // Chunks that begin in one of this screen's lines, in order.
  std::vector<ChunkMark> marks;
};

// How control bytes are drawn.
enum class ControlGlyphs {
  // Unicode's "control pictures" block: U+2400 + c for the controls 0 to 31,
  // U+2421 for DEL; one symbol for each (Pagiview's console output).
  kPictures,
  // Symbols that common fixed-width fonts have (DejaVu Sans Mono has no
  // control pictures but ␣): ∅ NUL, ⇥ tab, ↓ LF, ↵ CR, ⎋ ESC, ⌦ DEL, and ¤
  // for the other controls, C1 controls (U+0080 to U+009F) included.
  kCommonFont,
};

// The character that shows `byte` of `code_page` on a screen: the byte's own
// character, or for a control byte a symbol that takes one column in a
// fixed-width font, so that no byte can break the layout. Pagiview and the
// window's preview both draw bytes with it.
[[nodiscard]] char32_t VisibleCodePoint(std::uint8_t byte, CodePage code_page,
                                        ControlGlyphs glyphs = ControlGlyphs::kPictures);

// `chunk_sizes` are the text sizes of the chunks in order; they add up to the
// size of `text`. The screens point into `text`. An empty text has no screens.
[[nodiscard]] std::vector<Screen> LayOutScreens(std::span<const std::uint8_t> text,
                                                std::span<const std::size_t> chunk_sizes,
                                                PageLayout layout);

// The screens as console text in UTF-8: each screen headed by "Screen N", each
// line between bars and padded to the line width, and a marker line before the
// line in which a chunk begins (the first chunk is not marked). Control bytes
// are shown as their visible symbols so that they cannot break the layout.
[[nodiscard]] std::string RenderScreens(std::span<const Screen> screens, PageLayout layout,
                                        CodePage code_page);

// The pieces of RenderScreens, for a caller that writes screens a line at a
// time: the heading of screen `number`, the marker line of a chunk, and one
// line (at most the width) between bars, padded to the width.
void AppendScreenHeading(std::string& out, std::size_t number);
void AppendChunkMark(std::string& out, const ChunkMark& mark);
void AppendScreenLine(std::string& out, std::span<const std::uint8_t> line, PageLayout layout,
                      CodePage code_page);

}  // namespace viewer
