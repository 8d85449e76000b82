// The byte scanners against one-byte-at-a-time references, on lengths around
// the sixteen-byte block and the 255 blocks after which counts are summed,
// with line ends dense enough that CR LF pairs straddle every block edge.
#include "formatter/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace formatter {
namespace {

std::size_t ReferenceLineEnds(const std::vector<std::uint8_t>& t) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    count += t[i] == 13 || (t[i] == 10 && (i == 0 || t[i - 1] != 13));
  }
  return count;
}

std::size_t ReferenceFind(const std::vector<std::uint8_t>& t, std::size_t from) {
  for (std::size_t i = from; i < t.size(); ++i) {
    if (t[i] == 13 || t[i] == 10) return i;
  }
  return t.size();
}

TEST(ByteScan, MatchesTheReferencesOnEveryLengthAndDensity) {
  std::mt19937 random(5);
  for (const std::size_t length :
       {0, 1, 2, 15, 16, 17, 31, 32, 33, 255, 4079, 4080, 4081, 4096, 4097, 9000}) {
    for (const int one_in : {1, 2, 3, 40, 100000}) {
      std::vector<std::uint8_t> t(length);
      for (auto& b : t) {
        b = random() % one_in != 0 ? std::uint8_t{'a'} : random() % 2 ? std::uint8_t{13}
                                                                      : std::uint8_t{10};
      }
      SCOPED_TRACE(testing::Message() << "length " << length << " one in " << one_in);
      EXPECT_EQ(CountLineEnds(t), ReferenceLineEnds(t));
      EXPECT_EQ(CountEitherByte(t, 13, 10),
                static_cast<std::size_t>(std::count(t.begin(), t.end(), 13) +
                                         std::count(t.begin(), t.end(), 10)));
      EXPECT_EQ(CountByte(t, 10), static_cast<std::size_t>(std::count(t.begin(), t.end(), 10)));
      for (std::size_t from = 0; from <= length; from += 1 + length / 50) {
        ASSERT_EQ(FindLineEndByte(t, from), ReferenceFind(t, from)) << "from " << from;
      }
    }
  }
}

// Each CR LF is one line end, also where the pair straddles a block edge.
TEST(ByteScan, CountsACrLfStraddlingABlockEdgeOnce) {
  for (std::size_t at = 0; at + 1 < 48; ++at) {
    std::vector<std::uint8_t> t(48, 'a');
    t[at] = 13;
    t[at + 1] = 10;
    EXPECT_EQ(CountLineEnds(t), 1u) << "CR at " << at;
  }
}

TEST(ByteScan, CountsEveryByteValue) {
  std::vector<std::uint8_t> t;
  for (int rep = 0; rep < 20; ++rep) {
    for (int b = 0; b < 256; ++b) t.push_back(static_cast<std::uint8_t>(b));
  }
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(CountByte(t, static_cast<std::uint8_t>(b)), 20u) << b;
  }
}

// The first byte at or below a bound, bytes from 0x80 on (signed in SSE2's
// compares) among those above it, at every place a block may hold it.
TEST(ByteScan, FindsTheFirstByteAtMostTheBound) {
  for (const std::size_t length : {0, 1, 15, 16, 17, 33, 70}) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::vector<std::uint8_t> t(length);
      for (std::size_t i = 0; i < length; ++i) t[i] = i % 3 == 0 ? 0x21 : i % 3 == 1 ? 0x80 : 0xFF;
      for (const std::uint8_t hit : {0x00, 0x09, 0x20}) {
        if (at < length) t[at] = hit;
        SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " byte " << int{hit});
        for (std::size_t from = 0; from <= length; ++from) {
          ASSERT_EQ(FindByteAtMost(t, from, 0x20), from <= at ? at : length) << "from " << from;
        }
      }
    }
  }
  const std::vector<std::uint8_t> high = {0xC0, 0x7F, 0x80, 0xBF};
  EXPECT_EQ(FindByteAtMost(high, 0, 0xBF), 1u);
  EXPECT_EQ(FindByteAtMost(high, 0, 0x7E), 4u);
}

}  // namespace
}  // namespace formatter
