// MatchFinder against the exhaustive reference: every result compared whole,
// over inputs of many shapes and many width pairs.
#include "packer/match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace packer {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t WindowFor(int offset_bits) { return (std::uint32_t{1} << offset_bits) - 1; }
std::uint32_t MaxLengthFor(int count_bits) { return 2 + (std::uint32_t{1} << count_bits) - 1; }

// The coder's greedy rule: a two-byte match more than 257 bytes back is a literal.
std::uint32_t TokenLength(Match m) {
  std::uint32_t length = m.length;
  if (length == 2 && m.distance - 2 > 255) length = 1;
  return std::max<std::uint32_t>(length, 1);
}

// What the coder writes for the reference's match: the match itself, or
// length 0 for a literal.
Match Coded(Match m) { return TokenLength(m) >= 2 ? m : Match{0, 0}; }

// Drives a finder like the coder (greedy) or at every position, and compares
// each result with the reference: Find's whole, then FindCoded's as the coder
// uses it. Stops at the first difference.
void ExpectSameAsReference(const Bytes& data, std::uint32_t window, std::uint32_t max_length,
                           bool every_position, MatchFinder& finder) {
  for (const bool coded : {false, true}) {
    finder.Reset(data, window, max_length);
    std::uint32_t pos = 0;
    while (pos < data.size()) {
      const Match reference =
          FindMatchExhaustive(data, pos, std::min(pos, window), max_length);
      const Match expected = coded ? Coded(reference) : reference;
      const Match got = coded ? finder.FindCoded(pos) : finder.Find(pos);
      if (got != expected) {
        ADD_FAILURE() << (coded ? "FindCoded" : "Find") << " at " << pos << " of "
                      << data.size() << ", window " << window << ", max length " << max_length
                      << ": got (" << got.length << ", " << got.distance << "), expected ("
                      << expected.length << ", " << expected.distance << ")";
        return;
      }
      pos += every_position ? 1 : TokenLength(reference);
    }
  }
}

// Shapes of input. Each takes a size, the window it will meet and a seed.
using Shape = std::function<Bytes(std::size_t size, std::uint32_t window, std::mt19937& rng)>;

struct ShapeCase {
  const char* name;
  Shape make;
};

Bytes RandomBytes(std::size_t size, int alphabet, std::uint8_t first, std::mt19937& rng) {
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(first + rng() % alphabet);
  return out;
}

// Words from a small vocabulary, spaces, some runs of spaces and line ends:
// repeats of every length, as in justified prose.
Bytes Wordy(std::size_t size, std::mt19937& rng) {
  static const char* const kWords[] = {"и", "в", "не", "что", "он", "на", "я", "с",
                                       "со", "как", "а", "то", "все", "она", "так",
                                       "его", "но", "да", "ты", "к", "у", "же", "вы",
                                       "за", "бы", "по", "только", "ее", "мне", "было"};
  Bytes out;
  while (out.size() < size) {
    const std::string word = kWords[rng() % std::size(kWords)];
    out.insert(out.end(), word.begin(), word.end());
    const unsigned gap = rng() % 10;
    if (gap == 0) {
      out.push_back('\r');
      out.push_back('\n');
    } else {
      out.insert(out.end(), gap < 7 ? 1 : gap - 5, ' ');
    }
  }
  out.resize(size);
  return out;
}

// Lines of 25 bytes as the formatter justifies them: a few short words from
// a small alphabet and runs of spaces of every length from 1 to 24, so that
// runs of equal length are followed by equal and by different bytes.
Bytes Justified(std::size_t size, std::mt19937& rng) {
  Bytes out;
  while (out.size() < size) {
    std::size_t column = 0;
    while (column < 25) {
      const std::size_t word = std::min<std::size_t>(1 + rng() % 4, 25 - column);
      for (std::size_t i = 0; i < word; ++i) out.push_back("aab"[rng() % 3]);
      column += word;
      const std::size_t gap = std::min<std::size_t>(rng() % 4 == 0 ? 1 + rng() % 24 : 1, 25 - column);
      out.insert(out.end(), gap, ' ');
      column += gap;
    }
  }
  out.resize(size);
  return out;
}

const ShapeCase kShapes[] = {
    {"empty", [](std::size_t, std::uint32_t, std::mt19937&) { return Bytes{}; }},
    {"one_byte", [](std::size_t, std::uint32_t, std::mt19937&) { return Bytes{'x'}; }},
    {"text", [](std::size_t n, std::uint32_t, std::mt19937& rng) { return Wordy(n, rng); }},
    {"random", [](std::size_t n, std::uint32_t, std::mt19937& rng) {
       return RandomBytes(n, 256, 0, rng);
     }},
    {"two_letters", [](std::size_t n, std::uint32_t, std::mt19937& rng) {
       return RandomBytes(n, 2, 'a', rng);
     }},
    {"four_letters", [](std::size_t n, std::uint32_t, std::mt19937& rng) {
       return RandomBytes(n, 4, 'a', rng);
     }},
    {"run", [](std::size_t n, std::uint32_t, std::mt19937&) { return Bytes(n, ' '); }},
    {"runs", [](std::size_t n, std::uint32_t, std::mt19937& rng) {
       // Runs of random lengths (1 to 300) of a few byte values.
       Bytes out;
       while (out.size() < n) out.insert(out.end(), 1 + rng() % 300, "  .ab"[rng() % 5]);
       out.resize(n);
       return out;
     }},
    {"justified", [](std::size_t n, std::uint32_t, std::mt19937& rng) {
       return Justified(n, rng);
     }},
    {"long_runs_between_letters", [](std::size_t n, std::uint32_t, std::mt19937& rng) {
       // Runs of 6 to 40 bytes of two values, each followed by one to three
       // letters of two: many runs of one value and following byte, of
       // lengths just under, at and over one another's.
       Bytes out;
       while (out.size() < n) {
         out.insert(out.end(), 6 + rng() % 35, " -"[rng() % 2]);
         const std::size_t letters = 1 + rng() % 3;
         for (std::size_t i = 0; i < letters; ++i) out.push_back("xy"[rng() % 2]);
       }
       out.resize(n);
       return out;
     }},
    {"periods", [](std::size_t n, std::uint32_t, std::mt19937& rng) {
       // Stretches of short periods (2 to 7), now and then a changed byte.
       Bytes out;
       while (out.size() < n) {
         const Bytes unit = RandomBytes(2 + rng() % 6, 3, 'a', rng);
         const std::size_t stretch = 20 + rng() % 400;
         for (std::size_t i = 0; i < stretch; ++i) out.push_back(unit[i % unit.size()]);
         if (rng() % 3 == 0) out.push_back('#');
       }
       out.resize(n);
       return out;
     }},
    {"repeat_at_window_edge", [](std::size_t n, std::uint32_t window, std::mt19937& rng) {
       // A random block repeated at distances window - 1, window and window + 1,
       // with a changed byte now and then.
       Bytes out = RandomBytes(std::min<std::size_t>(window + 1, n), 256, 0, rng);
       int shift = -1;
       while (out.size() < n) {
         const std::size_t distance = window + shift;
         shift = shift == 1 ? -1 : shift + 1;
         const std::size_t copy = std::min<std::size_t>(distance, n - out.size());
         const std::size_t from = out.size() - std::min(distance, out.size());
         for (std::size_t i = 0; i < copy; ++i) out.push_back(out[from + i]);
         if (rng() % 2 == 0) out.back() ^= 1;
       }
       out.resize(n);
       return out;
     }},
};

// All widths of small windows, and a spread of length limits (3 to 65537 bytes).
constexpr int kCountBits[] = {1, 2, 3, 5, 8, 16};

TEST(MatchFinder, SameAsReferenceAtEveryPosition) {
  MatchFinder finder;
  for (const ShapeCase& shape : kShapes) {
    for (int offset_bits = 1; offset_bits <= 13; ++offset_bits) {
      for (const int count_bits : kCountBits) {
        SCOPED_TRACE(std::string(shape.name) + " offset " + std::to_string(offset_bits) +
                     " count " + std::to_string(count_bits));
        std::mt19937 rng(offset_bits * 100 + count_bits);
        const std::uint32_t window = WindowFor(offset_bits);
        // Past the window for the small widths, so that it slides.
        const Bytes data = shape.make(std::min<std::uint32_t>(200 + 2 * window, 500), window, rng);
        ExpectSameAsReference(data, window, MaxLengthFor(count_bits), true, finder);
      }
    }
  }
}

TEST(MatchFinder, SameAsReferenceDrivenLikeTheCoder) {
  MatchFinder finder;
  for (const ShapeCase& shape : kShapes) {
    for (int offset_bits = 1; offset_bits <= 13; ++offset_bits) {
      for (const int count_bits : kCountBits) {
        SCOPED_TRACE(std::string(shape.name) + " offset " + std::to_string(offset_bits) +
                     " count " + std::to_string(count_bits));
        std::mt19937 rng(offset_bits * 100 + count_bits + 7);
        const std::uint32_t window = WindowFor(offset_bits);
        // Repeats at the window's edge need more than two windows of input.
        const bool at_edge = std::string(shape.name) == "repeat_at_window_edge";
        const Bytes data = shape.make(at_edge ? 2 * window + 300 : 1500, window, rng);
        ExpectSameAsReference(data, window, MaxLengthFor(count_bits), false, finder);
      }
    }
  }
}

TEST(MatchFinder, SameAsReferenceOnRealProse) {
  std::ifstream in(std::string(PAGI_SOURCE_DIR) + "/samples/sample_1251.txt", std::ios::binary);
  ASSERT_TRUE(in) << "the sample text is part of the source tree";
  const Bytes data((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(data.size(), 1000u);
  MatchFinder finder;
  for (const auto& [offset_bits, count_bits] :
       {std::pair{13, 8}, {9, 8}, {13, 1}, {5, 3}, {12, 16}, {13, 30}}) {
    SCOPED_TRACE("offset " + std::to_string(offset_bits) + " count " + std::to_string(count_bits));
    ExpectSameAsReference(data, WindowFor(offset_bits), MaxLengthFor(count_bits), false, finder);
  }
  ExpectSameAsReference(data, WindowFor(13), MaxLengthFor(8), true, finder);
}

// Long justified text, where whole runs of spaces are skipped on the chains,
// at every position with the formatter's widths and a few others.
TEST(MatchFinder, SameAsReferenceOnJustifiedLines) {
  std::mt19937 rng(25);
  const Bytes data = Justified(12000, rng);
  MatchFinder finder;
  for (const auto& [offset_bits, count_bits] : {std::pair{13, 8}, {10, 3}, {12, 5}}) {
    SCOPED_TRACE("offset " + std::to_string(offset_bits) + " count " + std::to_string(count_bits));
    ExpectSameAsReference(data, WindowFor(offset_bits), MaxLengthFor(count_bits), true, finder);
  }
}

// Random filler without repeated pairs near the planted ones (bytes 128 and
// up), and the pair "ab" planted `distance` bytes before a second copy.
Bytes PlantedPair(std::uint32_t distance, std::uint32_t* second) {
  std::mt19937 rng(distance);
  Bytes data = RandomBytes(distance + 600, 128, 128, rng);
  data[100] = 'a';
  data[101] = 'b';
  *second = 100 + distance;
  data[*second] = 'a';
  data[*second + 1] = 'b';
  data[102] = 'c';  // the match is two bytes long, not more
  data[*second + 2] = 'd';
  return data;
}

TEST(MatchFinder, TwoByteMatchesAt257And258Back) {
  for (const std::uint32_t distance : {256u, 257u, 258u, 259u}) {
    SCOPED_TRACE("distance " + std::to_string(distance));
    std::uint32_t second = 0;
    const Bytes data = PlantedPair(distance, &second);
    MatchFinder finder;
    for (int offset_bits = 8; offset_bits <= 13; ++offset_bits) {
      const std::uint32_t window = WindowFor(offset_bits);
      finder.Reset(data, window, MaxLengthFor(8));
      const Match got = finder.Find(second);
      EXPECT_EQ(got, FindMatchExhaustive(data, second, std::min(second, window), MaxLengthFor(8)));
      EXPECT_EQ(finder.FindCoded(second), Coded(got));
      if (distance <= window) {
        // The planted pair is found whole; the coder then keeps it up to 257 back.
        EXPECT_EQ(got.length, 2u);
        EXPECT_EQ(got.distance, distance);
        EXPECT_EQ(TokenLength(got), distance <= 257 ? 2u : 1u);
      } else {
        EXPECT_LT(got.length, 2u) << "the pair is outside a window of " << window;
      }
      ExpectSameAsReference(data, window, MaxLengthFor(8), false, finder);
    }
  }
}

// What the reference gives when nothing or one byte agrees, and at the edges.
TEST(MatchFinder, ShortResults) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t pos;
    std::uint32_t window;
    std::uint32_t max_length;
    Match expected;
  };
  const Case cases[] = {
      {"empty_window", "abc", 0, 8191, 257, {0, 0}},
      {"no_equal_byte", "abc", 2, 8191, 257, {0, 1}},
      {"nearest_equal_byte", "axbxbc", 4, 8191, 257, {1, 2}},
      {"equal_byte_outside_window", "bxyb", 3, 2, 257, {0, 1}},
      {"last_byte", "abab", 3, 8191, 257, {1, 2}},
      {"length_at_most_distance", "aaaaaa", 2, 8191, 257, {2, 2}},
      {"nearest_of_equal_length", "abcdabcdab", 8, 8191, 257, {2, 4}},
      {"length_limit", "abcdabcd", 4, 8191, 3, {3, 4}},
      {"window_of_one", "aaaa", 3, 1, 257, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data(c.text.begin(), c.text.end());
    MatchFinder finder;
    finder.Reset(data, c.window, c.max_length);
    EXPECT_EQ(finder.Find(c.pos), c.expected);
    EXPECT_EQ(FindMatchExhaustive(data, c.pos, std::min(c.pos, c.window), c.max_length),
              c.expected);
  }
}

// One finder, used again: new bytes of the same size must not meet the old
// chains, nor a shorter input the longer one's bytes, and positions that go back or jump ahead are still answered, by
// both searches.
TEST(MatchFinder, ResetWithOtherBytesAndOtherOrder) {
  std::mt19937 rng(5);
  const Bytes first = Wordy(12000, rng);
  Bytes second = first;
  std::reverse(second.begin(), second.end());
  MatchFinder finder;
  ExpectSameAsReference(first, WindowFor(13), MaxLengthFor(8), false, finder);
  ExpectSameAsReference(second, WindowFor(13), MaxLengthFor(8), false, finder);
  ExpectSameAsReference(second, WindowFor(9), MaxLengthFor(3), false, finder);
  // A shorter input in the same block: nothing of the longer one past its end counts.
  ExpectSameAsReference(Bytes(second.begin(), second.begin() + 5000), WindowFor(13), MaxLengthFor(8),
                        false, finder);
  for (const std::uint32_t window : {WindowFor(13), WindowFor(9)}) {
    finder.Reset(first, window, MaxLengthFor(8));
    for (const std::uint32_t pos : {3000u, 10u, 2500u, 2501u, 0u, 11999u, 11000u, 400u}) {
      const Match expected = FindMatchExhaustive(first, pos, std::min(pos, window), MaxLengthFor(8));
      EXPECT_EQ(finder.Find(pos), expected) << "at " << pos;
      EXPECT_EQ(finder.FindCoded(pos), Coded(expected)) << "at " << pos;
    }
  }
}

// An input of more than a megabyte is searched a slice at a time: answers
// next to the slices' edges (and after a step back into an earlier slice)
// are those over the whole input.
TEST(MatchFinder, LongInputInSlices) {
  std::mt19937 rng(13);
  Bytes data = Justified((std::size_t{1} << 20) + 70000, rng);
  const Bytes text = Wordy(300000, rng);
  std::copy(text.begin(), text.end(), data.begin() + 400000);
  MatchFinder finder;
  ExpectSameAsReference(data, WindowFor(5), MaxLengthFor(4), true, finder);
  ExpectSameAsReference(data, WindowFor(9), MaxLengthFor(3), false, finder);
  finder.Reset(data, WindowFor(13), MaxLengthFor(8));
  for (const std::uint32_t pos : {1100000u, 3u, 600000u, 1118575u, 524287u, 524288u, 1048576u}) {
    EXPECT_EQ(finder.Find(pos),
              FindMatchExhaustive(data, pos, std::min(pos, WindowFor(13)), MaxLengthFor(8)))
        << "at " << pos;
  }
}

// The widest settings: a window longer than the input and lengths up to 2^30 + 1.
TEST(MatchFinder, WidestSettings) {
  std::mt19937 rng(9);
  MatchFinder finder;
  for (const auto& [offset_bits, count_bits] : {std::pair{30, 1}, {1, 30}, {16, 15}, {20, 11}}) {
    SCOPED_TRACE("offset " + std::to_string(offset_bits) + " count " + std::to_string(count_bits));
    for (const ShapeCase& shape : kShapes) {
      SCOPED_TRACE(shape.name);
      const Bytes data = shape.make(1500, 1000, rng);
      ExpectSameAsReference(data, WindowFor(offset_bits), MaxLengthFor(count_bits), false, finder);
    }
  }
}

}  // namespace
}  // namespace packer
