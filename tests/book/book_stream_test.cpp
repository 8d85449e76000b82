// A book read while its lines are made (formatter/book_stream.h) against the
// same book read whole and then laid out, recoded and broken: the lines, the
// percentages and the laid-out text must be the same for every batch size,
// through restarts of the reader, and a failure on either side must end the
// read.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/book_error.h"
#include "book/book_files.h"
#include "formatter/book_layout.h"
#include "formatter/book_stream.h"
#include "formatter/break_lines.h"
#include "formatter/convert_code_page.h"

namespace book_test {
namespace {

using formatter::StreamedBook;
using formatter::StreamSettings;

constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

class Shown final : public formatter::ProgressSink {
 public:
  void Show(std::uint64_t percent) override { percents.push_back(percent); }
  std::vector<std::uint64_t> percents;
};

// What the run made of a book before it was streamed: read whole, laid out,
// recoded and broken.
struct Whole {
  formatter::BookText laid_out;
  Bytes lines;
  std::vector<std::uint64_t> percents;
};

Whole ReadWhole(const Bytes& file, const StreamSettings& settings) {
  const auto kind = book::DetectBook(file);
  EXPECT_TRUE(kind.has_value());
  Whole whole;
  whole.laid_out = formatter::LayOutBook(book::ReadBook(file, *kind));
  if (settings.break_width > 0) {
    Bytes text = whole.laid_out.text;
    if (settings.recode_mode > 0) formatter::ConvertCodePage(text, settings.recode_mode);
    Shown shown;
    whole.lines = formatter::BreakLines(text, settings.break_width, shown);
    whole.percents = shown.percents;
  }
  return whole;
}

// Records what it is handed, checking that each result so far begins as the
// one before did; wants every piece.
class Recorder final : public formatter::OutputFeed {
 public:
  Recorder() { Want(1); }
  void Made(std::span<const std::uint8_t> result) override {
    ASSERT_GE(result.size(), last.size());
    EXPECT_TRUE(std::equal(last.begin(), last.end(), result.begin())) << "a byte handed changed";
    last.assign(result.begin(), result.end());
    ++calls;
    Want(result.size() + 1);
  }
  Bytes last;
  int calls = 0;
};

StreamedBook Stream(const Bytes& file, std::size_t hand_size, const StreamSettings& settings,
                    Recorder* feed = nullptr, int* renewed = nullptr, Recorder* renewal = nullptr) {
  const auto kind = book::DetectBook(file);
  book::ReadOptions options;
  options.hand_size = hand_size;
  return formatter::ReadBookStreamed(file, *kind, options, settings, feed, [&]() -> formatter::OutputFeed* {
    if (renewed != nullptr) ++*renewed;
    return renewal;
  });
}

void ExpectSame(const Bytes& file, std::size_t hand_size, const StreamSettings& settings,
                const std::string& what) {
  SCOPED_TRACE(what + ", batches of " + std::to_string(hand_size) + " bytes, width " +
               std::to_string(settings.break_width) + ", recode " + std::to_string(settings.recode_mode));
  const Whole whole = ReadWhole(file, settings);
  Recorder feed;
  StreamedBook streamed = Stream(file, hand_size, settings, &feed);
  EXPECT_TRUE(streamed.book.blocks.empty());
  if (settings.break_width <= 0) {
    EXPECT_EQ(streamed.laid_out.text, whole.laid_out.text);
    EXPECT_EQ(streamed.laid_out.styles, whole.laid_out.styles);
    EXPECT_FALSE(streamed.broken.has_value());
    return;
  }
  ASSERT_TRUE(streamed.broken.has_value());
  EXPECT_EQ(streamed.broken->lines, whole.lines);
  EXPECT_EQ(streamed.broken->text_size, whole.laid_out.text.size());
  Shown shown;
  streamed.broken->ShowProgress(shown);
  EXPECT_EQ(shown.percents, whole.percents);
  EXPECT_TRUE(std::equal(feed.last.begin(), feed.last.end(), whole.lines.begin()));
}

// Everything a book's text can hold: headings, an epigraph with its author,
// verse, a citation, a table, a picture, empty lines, a note and its link,
// long and short paragraphs, a line end in the text and a word longer than
// any line.
std::string RichBody(int chapters) {
  std::string body = "<body><title><p>Книга первая</p></title>";
  for (int c = 1; c <= chapters; ++c) {
    const std::string n = std::to_string(c);
    body += "<section><title><p>Глава " + n + "</p></title><epigraph><p>Эпиграф главы " + n +
            ", довольно длинный, чтобы занять строки.</p><text-author>Автор</text-author></epigraph>"
            "<p>Первый абзац главы " + n + " со сноской<a l:href=\"#n" + n + "\" type=\"note\">" + n +
            "</a> и   лишними\n   пробелами, переносом строки и словом "
            "Превысокомногорассмотрительствующий.</p><empty-line/><p/>"
            "<poem><stanza><v>Мороз и солнце; день чудесный!</v><v>Ещё ты дремлешь, друг прелестный</v>"
            "</stanza><stanza><v>Пора</v></stanza><text-author>Пушкин</text-author></poem>"
            "<cite><p>Цитата " + n + ".</p><text-author>Кто-то</text-author></cite>"
            "<table><tr><td>A</td><td>B</td></tr></table><image l:href=\"#p\"/>"
            "<subtitle>* * *</subtitle><p>Короткий.</p><p>Ещё один абзац — с тире и «кавычками».</p>"
            "</section>";
  }
  body += "</body><body name=\"notes\">";
  for (int c = 1; c <= chapters; ++c) {
    const std::string n = std::to_string(c);
    body += "<section id=\"n" + n + "\"><title><p>" + n + "</p></title><p>Текст примечания " + n +
            ".</p></section>";
  }
  return body + "</body>";
}

TEST(BookStream, GivesWhatTheBookReadWholeGives) {
  const std::vector<std::pair<std::string, Bytes>> books = {
      {"a rich book", AsBytes(Fb2(RichBody(12)))},
      {"a poem first", AsBytes(Fb2("<body><poem><stanza><v>Строка</v></stanza></poem><p>Текст.</p></body>"))},
      {"an empty body", AsBytes(Fb2("<body></body>"))},
      {"a zipped book", MakeZip({{"b.fb2", Fb2(RichBody(3))}})},
  };
  const std::vector<StreamSettings> settings = {
      {25, 2, kNoLimit}, {40, 0, kNoLimit}, {3, 0, kNoLimit}, {0, 0, 0}};
  for (const auto& [what, file] : books) {
    for (const std::size_t hand_size : {std::size_t{1}, std::size_t{50}, std::size_t{700}, std::size_t{1} << 16}) {
      for (const StreamSettings& s : settings) ExpectSame(file, hand_size, s, what);
    }
  }
}

TEST(BookStream, FeedsLinesWhileTheBookIsRead) {
  Recorder feed;
  const StreamedBook streamed = Stream(AsBytes(Fb2(RichBody(40))), 200, {25, 2, kNoLimit}, &feed);
  EXPECT_GT(feed.calls, 10);
  EXPECT_EQ(feed.last, streamed.broken->lines);
}

// A reader that starts again makes the lines void: they are made anew, and
// the feed that was handed them is replaced before anything more is fed.
TEST(BookStream, RestartsDropWhatWasMade) {
  const std::string chapters = RichBody(6);
  const std::string body_end = "</body>";
  const std::vector<std::pair<std::string, Bytes>> books = {
      // The first body is whole; the damage is in the notes.
      {"damaged XML", AsBytes(Fb2(chapters.substr(0, chapters.rfind("</section>")) + "</p>" + body_end))},
      {"a description behind the text",
       AsBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/"
               "fictionbook/2.0\">" + RichBody(6) +
               "<description><title-info><book-title>Поздно</book-title></title-info></description>"
               "</FictionBook>")},
  };
  for (const auto& [what, file] : books) {
    SCOPED_TRACE(what);
    const StreamSettings settings{25, 2, kNoLimit};
    const Whole whole = ReadWhole(file, settings);
    Recorder first;
    Recorder second;
    int renewed = 0;
    const StreamedBook streamed = Stream(file, 100, settings, &first, &renewed, &second);
    EXPECT_EQ(renewed, 1);
    EXPECT_GT(first.calls, 0);
    EXPECT_GT(second.calls, 0);
    ASSERT_TRUE(streamed.broken.has_value());
    EXPECT_EQ(streamed.broken->lines, whole.lines);
    Shown shown;
    streamed.broken->ShowProgress(shown);
    EXPECT_EQ(shown.percents, whole.percents);
    EXPECT_TRUE(std::equal(second.last.begin(), second.last.end(), whole.lines.begin()));
  }
}

// Lines that could pass the limit are no longer made; the size still counts
// the whole text, for the refusal.
TEST(BookStream, StopsMakingLinesPastTheLimit) {
  const Bytes file = AsBytes(Fb2(RichBody(20)));
  const Whole whole = ReadWhole(file, {25, 0, kNoLimit});
  const StreamedBook streamed = Stream(file, 100, {25, 0, 2000});
  ASSERT_TRUE(streamed.broken.has_value());
  EXPECT_TRUE(streamed.broken->lines.empty());
  EXPECT_EQ(streamed.broken->text_size, whole.laid_out.text.size());
  EXPECT_GT(formatter::MaxBrokenSizeOf(streamed.broken->text_size, streamed.broken->line_ends, 25),
            2000u);
}

// A failure on either side ends the read with it: the reader's (its text
// too long) after blocks were handed, and the feed's (a stop) while the
// reader still has blocks to hand.
TEST(BookStream, AFailureEndsTheRead) {
  const Bytes file = AsBytes(Fb2(RichBody(60)));
  const auto kind = book::DetectBook(file);
  book::ReadOptions small;
  small.hand_size = 50;
  small.max_size = 4000;
  Recorder fed;
  EXPECT_THROW((void)formatter::ReadBookStreamed(file, *kind, small, {25, 0, kNoLimit}, &fed, {}),
               book::BookError);
  EXPECT_GT(fed.calls, 0);

  class Stopping final : public formatter::OutputFeed {
   public:
    Stopping() { Want(1); }
    void Made(std::span<const std::uint8_t>) override { throw std::runtime_error("stopped"); }
  } stopping;
  book::ReadOptions batches;
  batches.hand_size = 10;
  EXPECT_THROW((void)formatter::ReadBookStreamed(file, *kind, batches, {25, 0, kNoLimit}, &stopping, {}),
               std::runtime_error);
}

}  // namespace
}  // namespace book_test
