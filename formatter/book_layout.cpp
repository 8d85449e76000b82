/*
 * Turns a book's blocks into styled lines of 1251 text and then sets such lines at a fixed width.
 * BookLayout remembers across blocks what the last line was and whether it stood in an epigraph or
 * citation, so blocks must come in reading order; LayOutBook drives it over a whole book.
 * TypesetBook pairs the k-th line of the text with the k-th style, so the two must stay in step.
 * It sends runs of paragraphs to TypesetLines and fills, places and, where asked, converts the
 * other lines here, appending both to one buffer.
 */
#include "formatter/book_layout.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <string>
#include <string_view>

#include "formatter/convert_code_page.h"
#include "formatter/input_encoding.h"
#include "formatter/settings.h"

namespace formatter {
namespace {

using book::Block;
using book::BlockKind;
using book::BlockPlace;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kUtf8NoBreakSpace = "\xC2\xA0";
constexpr std::uint8_t kSpace = ' ';
constexpr std::uint8_t kHyphen = '-';
constexpr std::string_view kUtf8SoftHyphen = "\xC2\xAD";
constexpr std::uint8_t kSoftHyphen1251 = 0xAD;

bool IsSetApart(BlockPlace place) {
  return place == BlockPlace::kEpigraph || place == BlockPlace::kCitation;
}

BookLineStyle ParagraphStyle(BlockPlace place) {
  switch (place) {
    case BlockPlace::kEpigraph: return BookLineStyle::kEpigraph;
    case BlockPlace::kCitation: return BookLineStyle::kCitation;
    case BlockPlace::kText:
    case BlockPlace::kNote: break;
  }
  return BookLineStyle::kRunning;
}

// Picks the path in TypesetBook: these styles go to TypesetLines, the rest to SetFixedLine, whose
// switch must cover each style refused here.
bool IsRunning(BookLineStyle style) {
  return style == BookLineStyle::kRunning || style == BookLineStyle::kEpigraph ||
         style == BookLineStyle::kCitation;
}

// Whole columns, rounded down: a width of 70 gives 17, and a width of 15 gives 0.
std::int32_t EpigraphIndent(std::int32_t width) { return width >= kIndentFromWidth ? width / 4 : 0; }

std::int32_t IndentOf(BookLineStyle style, std::int32_t width) {
  if (width < kIndentFromWidth) return 0;
  if (style == BookLineStyle::kEpigraph) return EpigraphIndent(width);
  if (style == BookLineStyle::kCitation) return kCitationIndent;
  return 0;
}

// The line's words, split at spaces.
std::vector<std::span<const std::uint8_t>> Words(std::span<const std::uint8_t> line) {
  // The words are views into `line` and live only as long as its bytes; a run of spaces makes no
  // empty word.
  std::vector<std::span<const std::uint8_t>> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && line[pos] == kSpace) ++pos;
    std::size_t end = pos;
    while (end < line.size() && line[end] != kSpace) ++end;
    if (end > pos) words.push_back(line.subspan(pos, end - pos));
    pos = end;
  }
  return words;
}

// The words filled into lines, the first at most `first` columns, the rest
// at most `rest`; a word longer than its line is cut where the line ends,
// with a hyphen in its last column (as line breaking cuts one), so that
// the pieces still read as one word.
std::vector<std::vector<std::uint8_t>> Fill(std::span<const std::uint8_t> line, std::size_t first,
                                            std::size_t rest) {
  // Starts with one empty line, so that a line without words still yields a line, which Put fills
  // with spaces.
  std::vector<std::vector<std::uint8_t>> lines(1);
  std::size_t room = first;
  for (std::span<const std::uint8_t> word : Words(line)) {
    while (!word.empty()) {
      std::vector<std::uint8_t>& current = lines.back();
      // Counts the space that joins the word to what the line already holds.
      const std::size_t need = current.empty() ? word.size() : current.size() + 1 + word.size();
      if (need <= room) {
        if (!current.empty()) current.push_back(kSpace);
        current.insert(current.end(), word.begin(), word.end());
        word = {};
      } else if (current.empty()) {
        // One column is kept for the hyphen. With 10 columns a word of 25 bytes becomes 9 and a
        // hyphen, 9 and a hyphen, then 7. The room must be at least 1, or the piece would be empty
        // and the loop would not end.
        const std::size_t piece = room >= 2 ? room - 1 : room;
        current.insert(current.end(), word.begin(), word.begin() + static_cast<std::ptrdiff_t>(piece));
        if (piece < room) current.push_back(kHyphen);
        word = word.subspan(piece);
        lines.emplace_back();
        room = rest;
      } else {
        // The word is not used up here: it is tried again on the new line, so a long word is cut
        // only from the start of a line.
        lines.emplace_back();
        room = rest;
      }
    }
  }
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// Appends one line of exactly `width` bytes. `left` and the text together must fit in it, because
// the resize would cut off what goes beyond.
void Put(std::vector<std::uint8_t>& out, std::size_t left, std::span<const std::uint8_t> text,
         std::size_t width) {
  const std::size_t start = out.size();
  out.insert(out.end(), left, kSpace);
  out.insert(out.end(), text.begin(), text.end());
  out.resize(start + width, kSpace);
}

// A heading, a verse line, an author line or an empty line as finished lines.
void SetFixedLine(std::span<const std::uint8_t> line, BookLineStyle style, std::size_t width,
                  std::vector<std::uint8_t>& out) {
  const bool indents = width >= static_cast<std::size_t>(kIndentFromWidth);
  switch (style) {
    case BookLineStyle::kBlank:
      out.insert(out.end(), width, kSpace);
      return;
    case BookLineStyle::kHeading:
      // An odd spare column goes to the right: 11 bytes at width 80 get 34 spaces before them and
      // 35 after.
      for (const auto& l : Fill(line, width, width)) Put(out, (width - l.size()) / 2, l, width);
      return;
    case BookLineStyle::kAuthor: {
      // Long author lines wrap within the right three quarters, 60 columns at width 80, and each
      // piece is right-aligned on its own.
      const std::size_t room = width - static_cast<std::size_t>(EpigraphIndent(static_cast<std::int32_t>(width)));
      for (const auto& l : Fill(line, room, room)) Put(out, width - l.size(), l, width);
      return;
    }
    case BookLineStyle::kVerse:
    case BookLineStyle::kIndentedVerse: {
      std::size_t margin = indents ? static_cast<std::size_t>(kVerseMargin) : 0;
      if (style == BookLineStyle::kIndentedVerse) {
        margin = static_cast<std::size_t>(EpigraphIndent(static_cast<std::int32_t>(width)));
      }
      const std::size_t hang = indents ? static_cast<std::size_t>(kHangingIndent) : 0;
      // Later lines are shorter by the hanging indent, so that they still end within the width: at
      // 80 an indented verse has 60 columns after 20 spaces, then 57 after 23.
      const auto lines = Fill(line, width - margin, width - margin - hang);
      for (std::size_t k = 0; k < lines.size(); ++k) {
        Put(out, margin + (k == 0 ? 0 : hang), lines[k], width);
      }
      return;
    }
    case BookLineStyle::kRunning:
    case BookLineStyle::kEpigraph:
    case BookLineStyle::kCitation:
      break;
  }
  assert(false && "running paragraphs go through TypesetLines");
}

// The line as a finished line shows it: in 1251 its soft hyphens left out
// (into `plain`), in 866 (where AD is a letter) as it is.
std::span<const std::uint8_t> WithoutSoftHyphens(std::span<const std::uint8_t> line,
                                                 TypesetCodePage code_page,
                                                 std::vector<std::uint8_t>& plain) {
  // The result views either `line` or `plain`, so `plain` must stay unchanged until the line is
  // set.
  if (code_page == TypesetCodePage::k866 ||
      std::find(line.begin(), line.end(), kSoftHyphen1251) == line.end()) {
    return line;
  }
  plain.clear();
  std::remove_copy(line.begin(), line.end(), std::back_inserter(plain), kSoftHyphen1251);
  return plain;
}

// The book's percentages, each shown once: a book has many short runs and
// fixed lines, and each would show its own.
class BookProgress {
 public:
  explicit BookProgress(ProgressSink& sink) : sink_(sink) {}
  void Show(std::uint64_t percent) {
    if (percent == shown_) return;
    shown_ = percent;
    sink_.Show(percent);
  }

 private:
  ProgressSink& sink_;
  // A value no percentage has, so that a first 0 is shown too.
  std::uint64_t shown_ = ~std::uint64_t{0};
};

// A run's percentages as shares of the whole book.
class RunProgress final : public ProgressSink {
 public:
  RunProgress(BookProgress& whole, std::uint64_t done, std::uint64_t run, std::uint64_t total)
      : whole_(whole), done_(done), run_(run), total_(total) {}
  void Show(std::uint64_t percent) override {
    // Scales the run's percentage to bytes and adds those before the run: halfway through 2000
    // bytes that begin at 5000 gives 6000 of the total.
    whole_.Show(Percent(done_ + percent * run_ / 100, total_));
  }

 private:
  BookProgress& whole_;
  std::uint64_t done_, run_, total_;
};

}  // namespace

void BookLayout::Line(std::string_view utf8, BookLineStyle style) {
  std::vector<std::uint8_t>& text = laid_out_.text;
  if (utf8 == kUtf8NoBreakSpace) {
    text.push_back(kBlankLineByte);
  } else {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t start = text.size();
    AppendUtf8As1251({bytes, utf8.size()}, text);
    // Only the bytes from `start` on are searched, as the earlier lines have already been through
    // this.
    if (soft_hyphens_ == SoftHyphens::kDrop && utf8.find(kUtf8SoftHyphen) != std::string_view::npos) {
      text.erase(std::remove(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                             kSoftHyphen1251),
                 text.end());
    }
  }
  text.insert(text.end(), kLineEnd.begin(), kLineEnd.end());
  laid_out_.styles.push_back(style);
  // Kept apart from the styles, since a caller may empty laid_out() between blocks and Blank must
  // still know what came before.
  any_line_ = true;
  last_style_ = style;
}

// Adds an empty line only after a line with another style, so the text does not open with one and
// neighbouring requests make one between them: two headings in a row are one empty line apart.
void BookLayout::Blank() {
  if (any_line_ && last_style_ != BookLineStyle::kBlank) Line(kUtf8NoBreakSpace, BookLineStyle::kBlank);
}

void BookLayout::Add(const Block& b) {
  // An epigraph followed directly by a citation gets no empty line here, since both are set apart.
  if (IsSetApart(b.place) != set_apart_) Blank();
  // Must be updated before the switch, where a verse line takes its style from it.
  set_apart_ = IsSetApart(b.place);
  switch (b.kind) {
    case BlockKind::kHeading:
      Blank();
      Line(b.text, BookLineStyle::kHeading);
      Blank();
      break;
    case BlockKind::kParagraph:
      Line(b.text, ParagraphStyle(b.place));
      break;
    case BlockKind::kVerse:
      Line(b.text, set_apart_ ? BookLineStyle::kIndentedVerse : BookLineStyle::kVerse);
      break;
    case BlockKind::kStanzaBreak:
      Blank();
      break;
    case BlockKind::kEmptyLine:
      // Goes past Blank on purpose of the block itself: each such block gives a line, even after
      // another empty one.
      Line(kUtf8NoBreakSpace, BookLineStyle::kBlank);
      break;
    case BlockKind::kAuthor:
      Line(b.text, BookLineStyle::kAuthor);
      break;
  }
}

BookText LayOutBook(book::Book book, SoftHyphens soft_hyphens) {
  std::size_t size = 0;
  // A block makes at most three lines, a heading between two empty ones: its text, three line ends
  // and two bytes of A0.
  for (const Block& b : book.blocks) size += b.text.size() + 3 * kLineEnd.size() + 2;
  BookLayout layout(soft_hyphens);
  // No character's 1251 form is longer than its UTF-8 one: the bound holds,
  // and only the pages written are touched.
  layout.laid_out().text.reserve(size);
  for (Block& b : book.blocks) {
    layout.Add(b);
    // Each block's text goes once converted, so that the book is held about
    // once while it is laid out.
    std::string().swap(b.text);
  }
  book.blocks = {};
  // laid_out() returns a reference, so without the move the text and styles would be copied.
  return std::move(layout.laid_out());
}

std::vector<std::uint8_t> TypesetBook(std::span<const std::uint8_t> text,
                                      std::span<const BookLineStyle> styles, std::int32_t line_width,
                                      TypesetCodePage code_page, const Hyphenator& hyphenator,
                                      ProgressSink& progress, OutputFeed* feed) {
  assert(line_width >= kMinLineWidth && "the typesetter's narrowest line");
  const auto width = static_cast<std::size_t>(line_width);
  // Where each line begins; the last entry is the end of the text.
  std::vector<std::size_t> starts;
  starts.reserve(styles.size() + 1);
  starts.push_back(0);
  // Stops at one start more than there are styles; missing starts are then filled with the text's
  // size, so starts[k + 1] exists for each style.
  for (std::size_t i = 0; i + 1 < text.size() && starts.size() <= styles.size(); ++i) {
    if (text[i] == '\r' && text[i + 1] == '\n') starts.push_back(i + 2);
  }
  while (starts.size() < styles.size() + 1) starts.push_back(text.size());
  const auto line_of = [&](std::size_t k) {
    // Leaves out the CR LF. A line of under two bytes, such as a filled-in one, counts as empty,
    // as its end would otherwise fall before its start.
    const std::size_t end = starts[k + 1] >= starts[k] + 2 ? starts[k + 1] - 2 : starts[k];
    return text.subspan(starts[k], end - starts[k]);
  };

  BookProgress shown(progress);
  std::vector<std::uint8_t> plain;  // a fixed line without its soft hyphens
  std::vector<std::uint8_t> out;
  out.reserve(text.size() + text.size() / 4 + width * 16);
  // At least 1, so that an empty text does not give a total of 0.
  const std::uint64_t total = std::max<std::size_t>(text.size(), 1);
  std::size_t k = 0;
  while (k < styles.size()) {
    const BookLineStyle style = styles[k];
    if (!IsRunning(style)) {
      const std::size_t start = out.size();
      SetFixedLine(WithoutSoftHyphens(line_of(k), code_page, plain), style, width, out);
      // Converts only the line just added, since earlier output is already in 866. It comes after
      // the soft hyphens are dropped, which are known by their 1251 byte.
      if (code_page == TypesetCodePage::k1251To866) {
        ConvertCodePage(std::span(out).subspan(start), kWin2Dos);
      }
      ++k;
    } else {
      // A run holds one style only, because its indent and column width apply to all of it.
      std::size_t end = k;
      while (end < styles.size() && styles[end] == style) ++end;
      const std::span<const std::uint8_t> run = text.subspan(starts[k], starts[end] - starts[k]);
      const auto indent = static_cast<std::size_t>(IndentOf(style, line_width));
      RunProgress run_progress(shown, starts[k], run.size(), total);
      // Set in the narrower column, 60 at width 80 for an epigraph. The code page goes along, as
      // these lines are not converted afterwards.
      const std::vector<std::uint8_t> lines =
          TypesetLines(run, static_cast<std::int32_t>(width - indent), code_page, hyphenator,
                       run_progress);
      const std::size_t inner = width - indent;
      // Puts the indent before each line, which brings it back to the full width; only whole lines
      // are taken.
      for (std::size_t at = 0; at + inner <= lines.size(); at += inner) {
        out.insert(out.end(), indent, kSpace);
        out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(at),
                   lines.begin() + static_cast<std::ptrdiff_t>(at + inner));
      }
      k = end;
    }
    // `k` is already past what was set, so its start is the number of bytes done.
    shown.Show(Percent(starts[k], total));
    // At this point `out` holds only finished lines, already converted where that is asked for.
    FeedIfWanted(feed, out);
  }
  return out;
}

}  // namespace formatter
