// Screens of fixed-width lines, and where chunk boundaries fall in them.
#include "viewer/pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_builder.h"

namespace viewer {
namespace {

using viewer_test::AsBytes;
using viewer_test::Bytes;

// Checks how a text of bytes is cut into screens of fixed-width lines, and how those screens are
// printed. The layout tests pass the text with the sizes of its chunks, which add up to the text's
// length, and compare numbers, lines and marks. The rendering tests hand the result on to
// RenderScreens with the same PageLayout and compare the whole string. Screens, lines, chunks and
// columns count from 1.
std::vector<std::string> LinesOf(const Screen& screen) {
  std::vector<std::string> lines;
  for (const auto line : screen.lines) lines.emplace_back(line.begin(), line.end());
  return lines;
}

TEST(LayOutScreens, CutsLinesAndScreensAndMarksChunks) {
  const Bytes text = AsBytes("abcdefghij");  // lines abc def ghi j
  const std::vector<std::size_t> sizes = {4, 6};  // chunk 2 begins at 'e'
  const auto screens = LayOutScreens(text, sizes, {.lines_per_screen = 2, .line_width = 3});
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].number, 1u);
  EXPECT_EQ(screens[0].first_line, 1u);
  EXPECT_EQ(LinesOf(screens[0]), (std::vector<std::string>{"abc", "def"}));
  EXPECT_EQ(screens[0].marks, (std::vector<ChunkMark>{{2, 2, 2}}));
  EXPECT_EQ(screens[1].number, 2u);
  // Line numbers run on through the text and do not restart with a screen.
  EXPECT_EQ(screens[1].first_line, 3u);
  EXPECT_EQ(LinesOf(screens[1]), (std::vector<std::string>{"ghi", "j"}));
  EXPECT_TRUE(screens[1].marks.empty());
}

TEST(LayOutScreens, MarksBoundariesAtLineStartsAndSeveralInOneLine) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::vector<ChunkMark> marks;  // over all screens
  };
  const Bytes text = AsBytes("abcdefghij");
  const Case cases[] = {
      {"one_chunk", {10}, {}},
      {"at_line_start", {6, 4}, {{2, 3, 1}}},
      {"last_byte_alone", {9, 1}, {{2, 4, 1}}},
      {"two_in_one_line", {4, 1, 5}, {{2, 2, 2}, {3, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ChunkMark> marks;
    for (const Screen& s : LayOutScreens(text, c.sizes, {.lines_per_screen = 2, .line_width = 3})) {
      marks.insert(marks.end(), s.marks.begin(), s.marks.end());
    }
    EXPECT_EQ(marks, c.marks);
  }
}

TEST(LayOutScreens, EmptyTextHasNoScreens) {
  // An empty text still has one chunk, of size 0.
  const std::vector<std::size_t> sizes = {0};
  EXPECT_TRUE(LayOutScreens({}, sizes, {.lines_per_screen = 4, .line_width = 25}).empty());
}

TEST(RenderScreens, HeadsScreensPadsLinesAndMarksChunks) {
  const Bytes text = AsBytes("abcdefghij");
  const std::vector<std::size_t> sizes = {6, 4};
  const PageLayout layout{.lines_per_screen = 2, .line_width = 3};
  const auto screens = LayOutScreens(text, sizes, layout);
  // The mark stands above the line it speaks of, and the short last line is padded to the full
  // width of 3.
  EXPECT_EQ(RenderScreens(screens, layout, CodePage::k866),
            "Screen 1\n"
            "|abc|\n"
            "|def|\n"
            "Screen 2\n"
            "-- chunk 2 begins in line 3, column 1 --\n"
            "|ghi|\n"
            "|j  |\n");
}

TEST(RenderScreens, DecodesTheCodePageAndShowsControlBytes) {
  // "Да" in 866 and in 1251, then CR LF, which would break the frame.
  const PageLayout layout{.lines_per_screen = 1, .line_width = 4};
  const struct {
    CodePage code_page;
    Bytes text;
  } cases[] = {{CodePage::k866, {0x84, 0xA0, 0x0D, 0x0A}},
               {CodePage::k1251, {0xC4, 0xE0, 0x0D, 0x0A}}};
  for (const auto& c : cases) {
    const std::vector<std::size_t> sizes = {c.text.size()};
    // Each control byte becomes one visible symbol, so the 4 bytes exactly fill a line of 4.
    EXPECT_EQ(RenderScreens(LayOutScreens(c.text, sizes, layout), layout, c.code_page),
              "Screen 1\n|Да\u240D\u240A|\n");
  }
}

}  // namespace
}  // namespace viewer
