// Typeset mode on several threads against the same build on one: the lines,
// the percentages shown and what the feed is handed, for 1, 2, 3 and 16
// threads on generated texts whose paragraphs are very short, very long, or
// open with signs that change how the paragraph before them ends; where the
// ranges are cut; a pass kept over several texts and ranges; and failures
// and stops in a worker or between ranges.
#include "formatter/typeset_parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "formatter/error.h"
#include "formatter/run_stop.h"
#include "platform/stop_signal.h"
#include "support/prose.h"

namespace formatter {
namespace {

using pagi_test::Bytes;

// Every percentage shown, in order.
class RecordedProgress final : public ProgressSink {
 public:
  void Show(std::uint64_t percent) override { shown.push_back(percent); }
  std::vector<std::uint64_t> shown;
};

// Keeps the size and the last bytes of the result each time it is handed
// one, some 10 KB on.
class RecordedFeed final : public OutputFeed {
 public:
  static constexpr std::size_t kKept = 256;
  RecordedFeed() { Want(10000); }
  void Made(std::span<const std::uint8_t> result) override {
    const std::size_t kept = std::min(result.size(), kKept);
    seen.push_back({result.size(), Bytes(result.end() - static_cast<std::ptrdiff_t>(kept), result.end())});
    Want(result.size() + 10000);
  }
  struct Seen {
    std::size_t size;
    Bytes last;
  };
  std::vector<Seen> seen;
};

const Hyphenator& Patterns() {
  static const Hyphenator hyphenator = Hyphenator::BuiltIn();
  return hyphenator;
}

// Prose whose paragraphs all open with a dash, a closing sign or a one-letter
// word: how each paragraph ends depends on the next one.
Bytes OpeningSigns(std::size_t size) {
  const Bytes prose = pagi_test::MakeText(size, 7);
  Bytes text;
  const char* const openings[] = {"\x97 ", ") ", "- ", "\xBB ", "\xE2 "};
  std::size_t k = 0;
  for (std::size_t i = 0; i < prose.size(); ++i) {
    text.push_back(prose[i]);
    if (prose[i] == '\n') {
      const std::string_view o = openings[k++ % std::size(openings)];
      text.insert(text.end(), o.begin(), o.end());
    }
  }
  return text;
}

// Paragraphs of a few bytes and none, ended by CR LF, a lone CR and a lone
// LF in turn, with runs of empty ones.
Bytes ShortParagraphs(std::size_t size) {
  Bytes text = pagi_test::MakeText(size, 3);
  std::size_t k = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != ' ' || ++k % 2 != 0) continue;
    switch (k % 7) {
      case 0: text[i] = '\r'; break;
      case 2: text[i] = '\n'; break;
      case 4: text[i] = '\r'; text[i + 1] = '\n'; break;
      case 6: text[i] = '\n'; text[i + 1] = '\r'; break;
      default: break;
    }
  }
  return text;
}

// Paragraphs of some 150 KB, longer than a range, and a word longer than the
// line.
Bytes LongParagraphs(std::size_t size) {
  Bytes text = pagi_test::MakeText(size, 11);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = ' ';
    if (i % 150000 == 149998) {
      text[i] = '\r';
      text[i + 1] = '\n';
    }
  }
  for (std::size_t i = 20000; i < 23000; ++i) text[i] = 'z';
  return text;
}

// Prose in one paragraph of some pieces (typeset.h).
Bytes OneParagraph(std::size_t size) {
  Bytes text = pagi_test::MakeText(size, 13);
  for (std::uint8_t& b : text) {
    if (b == '\r' || b == '\n') b = ' ';
  }
  return text;
}

struct TextCase {
  const char* name;
  Bytes (*make)(std::size_t);
};
const TextCase kTexts[] = {
    {"prose", [](std::size_t n) { return pagi_test::MakeText(n, 5); }},
    {"opening_signs", OpeningSigns},
    {"short_paragraphs", ShortParagraphs},
    {"long_paragraphs", LongParagraphs},
};

TEST(TypesetInRanges, GivesTheLinesPercentagesAndFeedOfOneThread) {
  for (const TextCase& c : kTexts) {
    const Bytes text = c.make(400000);
    for (const std::int32_t width : {25, 40, 300}) {
      SCOPED_TRACE(std::string(c.name) + " at width " + std::to_string(width));
      RecordedProgress one_progress;
      RecordedFeed one_feed;
      const std::vector<std::uint8_t> one =
          TypesetInRanges(text, width, TypesetCodePage::k1251, Patterns(), one_progress, 1, {},
                          &one_feed);
      ASSERT_FALSE(one.empty());
      for (const std::size_t threads : {2u, 3u, 16u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        RecordedProgress progress;
        RecordedFeed feed;
        const std::vector<std::uint8_t> lines = TypesetInRanges(
            text, width, TypesetCodePage::k1251, Patterns(), progress, threads, {}, &feed);
        ASSERT_EQ(lines.size(), one.size());
        EXPECT_TRUE(lines == one);
        EXPECT_EQ(progress.shown, one_progress.shown);
        // The feed was handed final bytes, as the lines grew.
        ASSERT_FALSE(feed.seen.empty());
        for (const RecordedFeed::Seen& seen : feed.seen) {
          ASSERT_LE(seen.size, lines.size());
          EXPECT_TRUE(std::equal(seen.last.begin(), seen.last.end(),
                                 lines.begin() + static_cast<std::ptrdiff_t>(seen.size - seen.last.size())));
        }
      }
    }
  }
}

// A text of one part, a paragraph with no blank to end a piece at or one
// under a piece's size, is set on one thread; its lines are handed to the
// feed as the break choice writes them, long before the paragraph ends,
// and each time final.
TEST(TypesetInRanges, HandsTheFeedTheLinesOfOneLongParagraphWhileItIsSet) {
  struct OnePart {
    const char* name;
    Bytes text;
  };
  const OnePart cases[] = {
      {"one letter", Bytes(1'000'000, 'z')},
      {"prose under a piece", OneParagraph(200'000)},
  };
  for (const OnePart& c : cases) {
    SCOPED_TRACE(c.name);
    RecordedProgress progress;
    RecordedFeed feed;
    const std::vector<std::uint8_t> lines =
        TypesetInRanges(c.text, 25, TypesetCodePage::k1251, Patterns(), progress, 4, {}, &feed);
    ASSERT_FALSE(feed.seen.empty());
    EXPECT_LT(feed.seen.front().size, lines.size() * 3 / 4);
    for (const RecordedFeed::Seen& seen : feed.seen) {
      ASSERT_LE(seen.size, lines.size());
      EXPECT_TRUE(std::equal(seen.last.begin(), seen.last.end(),
                             lines.begin() + static_cast<std::ptrdiff_t>(seen.size - seen.last.size())));
    }
    NoProgress quiet;
    EXPECT_TRUE(lines == TypesetLines(c.text, 25, TypesetCodePage::k1251, Patterns(), quiet));
  }
}

// A pass kept over texts and ranges of texts in turn, as a worker keeps one
// over its ranges, sets each as a pass of its own does: nothing it keeps of
// the ones before (the words it met, the buffers of its longest part, how
// far it has read) changes the next. The ranges are taken out of order,
// the last first, as a worker takes them; a long paragraph's pieces among
// them, and the texts twice, so that every word is known the second time.
TEST(TypesetPass, SetsEachRangeAfterOthersAsAFreshPassDoes) {
  std::vector<TextCase> texts(std::begin(kTexts), std::end(kTexts));
  texts.push_back({"one_paragraph", OneParagraph});
  for (const TypesetCodePage cp : {TypesetCodePage::k1251, TypesetCodePage::k1251To866}) {
    for (const std::int32_t width : {25, 300}) {
      TypesetPass pass(width, cp, Patterns());
      for (int round = 0; round < 2; ++round) {
        for (const TextCase& c : texts) {
          SCOPED_TRACE(std::string(c.name) + " at width " + std::to_string(width) + ", round " +
                       std::to_string(round));
          const Bytes text = c.make(c.make == OneParagraph ? 700000 : 300000);
          const std::vector<std::size_t> ends = TypesetPartEnds(text, width, 40000);
          ASSERT_GT(ends.size(), 2u);
          for (std::size_t k = ends.size(); k-- > 0;) {
            const std::size_t begin = k == 0 ? 0 : ends[k - 1];
            RecordedProgress fresh_progress;
            const std::vector<std::uint8_t> fresh =
                TypesetParts(text, begin, ends[k], width, cp, Patterns(), fresh_progress);
            RecordedProgress kept_progress;
            const std::vector<std::uint8_t> kept = pass.Parts(text, begin, ends[k], kept_progress);
            ASSERT_EQ(kept.size(), fresh.size()) << "range " << k;
            EXPECT_TRUE(kept == fresh) << "range " << k;
            EXPECT_EQ(kept_progress.shown, fresh_progress.shown) << "range " << k;
          }
          NoProgress quiet;
          const std::vector<std::uint8_t> whole = TypesetLines(text, width, cp, Patterns(), quiet);
          EXPECT_TRUE(pass.Parts(text, 0, text.size(), quiet) == whole);
        }
      }
    }
  }
}

TEST(TypesetInRanges, CutsRangesAtParagraphEndsWherePiecesAreNone) {
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.name);
    const Bytes text = c.make(400000);
    const std::vector<std::size_t> ends = TypesetRangeEnds(text, 25, 16);
    ASSERT_GT(ends.size(), 1u);
    EXPECT_EQ(ends.back(), text.size());
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
      const std::size_t e = ends[k];
      ASSERT_TRUE(e > 0 && e < text.size() && (k == 0 || e > ends[k - 1]));
      // After a line end, and never between the CR and the LF of a pair.
      EXPECT_TRUE(text[e - 1] == '\r' || text[e - 1] == '\n') << "at " << e;
      EXPECT_FALSE(text[e - 1] == '\r' && text[e] == '\n') << "at " << e;
    }
  }
}

// A paragraph longer than a piece (1 MB) is set piece by piece, and its
// pieces are ranges of their own: prose of 2.2 MB, a run of one letter of
// 1.5 MB (pieces cut without a blank), short paragraphs around them.
TEST(TypesetInRanges, SetsThePiecesOfALongParagraphApartWithTheBytesOfOneThread) {
  Bytes text = pagi_test::MakeText(60000, 3);
  Bytes prose = pagi_test::MakeText(2200000, 13);
  for (std::uint8_t& b : prose) {
    if (b == '\r' || b == '\n') b = ' ';
  }
  text.insert(text.end(), prose.begin(), prose.end());
  text.insert(text.end(), {'\r', '\n'});
  text.insert(text.end(), 1500000, 'z');
  text.insert(text.end(), {'\r', '\n'});
  const Bytes tail = pagi_test::MakeText(60000, 4);
  text.insert(text.end(), tail.begin(), tail.end());
  const std::vector<std::size_t> ends = TypesetRangeEnds(text, 25, 16);
  const bool cut_inside = std::any_of(ends.begin(), ends.end() - 1, [&](std::size_t e) {
    return text[e - 1] != '\r' && text[e - 1] != '\n';
  });
  EXPECT_TRUE(cut_inside) << "no range ends inside the long paragraphs";
  for (const std::int32_t width : {25, 300}) {
    SCOPED_TRACE("width " + std::to_string(width));
    RecordedProgress one_progress;
    const std::vector<std::uint8_t> one =
        TypesetLines(text, width, TypesetCodePage::k1251, Patterns(), one_progress);
    for (const std::size_t threads : {3u, 16u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      RecordedProgress progress;
      const std::vector<std::uint8_t> lines =
          TypesetInRanges(text, width, TypesetCodePage::k1251, Patterns(), progress, threads);
      ASSERT_EQ(lines.size(), one.size());
      EXPECT_TRUE(lines == one);
      EXPECT_EQ(progress.shown, one_progress.shown);
    }
  }
}

// Throws from the n-th call on, from whichever thread asks.
class StopAfter final : public StopCheck {
 public:
  explicit StopAfter(int calls) : left_(calls) {}
  void StopIfWanted() override {
    if (left_.fetch_sub(1) <= 0) throw Error(ErrorKind::kAbort, "stopped here");
  }

 private:
  std::atomic<int> left_;
};

TEST(TypesetInRanges, AFailureInAnyRangeEndsThePassWithThatFailure) {
  const Bytes text = pagi_test::MakeText(400000, 5);
  // The driver asks before each range and after joining each; one thread
  // asks at the end at least.
  const auto stops_for = [&](std::size_t threads) {
    const int asked = static_cast<int>(2 * TypesetRangeEnds(text, 25, threads).size());
    return std::vector<int>{0, 1, asked / 2, asked - 1};
  };
  const std::vector<std::pair<std::size_t, std::vector<int>>> runs = {
      {1, {0}}, {2, stops_for(2)}, {16, stops_for(16)}};
  for (const auto& [threads, stops] : runs) {
    for (const int calls : stops) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stop after " + std::to_string(calls));
      StopAfter stop(calls);
      NoProgress progress;
      try {
        (void)TypesetInRanges(text, 25, TypesetCodePage::k1251, Patterns(), progress, threads, {},
                              nullptr, &stop);
        ADD_FAILURE() << "no failure";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "stopped here");
      }
    }
  }
}

// Runs out of memory at its second call, in whichever thread asks.
class OutOfMemoryAtSecond final : public StopCheck {
 public:
  void StopIfWanted() override {
    if (calls_.fetch_add(1) == 1) throw std::bad_alloc();
  }

 private:
  std::atomic<int> calls_{0};
};

TEST(TypesetInRanges, AnOutOfMemoryInAWorkerEndsThePassWithIt) {
  const Bytes text = pagi_test::MakeText(400000, 5);
  for (const std::size_t threads : {2u, 16u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    OutOfMemoryAtSecond stop;
    NoProgress progress;
    EXPECT_THROW((void)TypesetInRanges(text, 25, TypesetCodePage::k1251, Patterns(), progress,
                                       threads, {}, nullptr, &stop),
                 std::bad_alloc);
  }
}

// A stop signal while the pass runs: the percentages shown raise it
// themselves, at the first one, with the run's guard and stop check.
class SignalAtFirstPercent final : public ProgressSink {
 public:
  void Show(std::uint64_t) override {
    if (!sent_) std::raise(SIGINT);
    sent_ = true;
  }

 private:
  bool sent_ = false;
};

TEST(TypesetInRanges, AStopSignalEndsThePassAsPackingReportsIt) {
  const Bytes text = pagi_test::MakeText(400000, 5);
  for (const std::size_t threads : {1u, 3u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const platform::StopGuard guard;
    RunStopCheck stop;
    SignalAtFirstPercent progress;
    try {
      (void)TypesetInRanges(text, 25, TypesetCodePage::k1251, Patterns(), progress, threads, {},
                            nullptr, &stop);
      ADD_FAILURE() << "not stopped";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, ErrorKind::kAbort);
      EXPECT_EQ(std::string(e.what()), "Stopped by signal 2 (" + platform::SignalName(SIGINT) + ")");
    }
  }
}

}  // namespace
}  // namespace formatter
