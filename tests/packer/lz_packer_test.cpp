#include "packer/lz_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "packer/lz_decoder.h"
#include "packer_test_util.h"

namespace packer {
namespace {

using format::kHeaderSize;
using packer_test::BitString;
using packer_test::Bytes;
using packer_test::PackBits;
using packer_test::RandomBytes;
using packer_test::TextBytes;

struct Coded {
  std::uint32_t compressed = 0;    // what Compress returned
  std::vector<std::uint8_t> file;  // header + payload
  std::uint32_t capacity = 0;
};

Coded Code(std::span<const std::uint8_t> input, unsigned c, unsigned o) {
  LzPacker packer;
  packer.LoadBytes(input);
  packer.Configure(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(o));
  Coded out;
  out.compressed = packer.Compress();
  out.file = packer.PackedFile();
  out.capacity = packer.Capacity();
  return out;
}

// The stored stream for these bits: completed bytes, then the final byte
// (zero when the bits end on a byte boundary).
std::vector<std::uint8_t> Stored(std::string_view bits) {
  std::vector<std::uint8_t> stream = PackBits(bits);
  if (std::count_if(bits.begin(), bits.end(), [](char c) { return c == '0' || c == '1'; }) % 8 == 0) {
    stream.push_back(0);
  }
  return stream;
}

std::vector<std::uint8_t> Payload(const Coded& coded) {
  return {coded.file.begin() + kHeaderSize, coded.file.end()};
}

// The stream written as a string of bits, straight from the token layout,
// with the reference match search; the coder must give the same bits.
std::string ReferenceBits(std::span<const std::uint8_t> data, unsigned c, unsigned o) {
  std::string bits;
  const auto put = [&](std::uint64_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) bits += ((v >> i) & 1) ? '1' : '0';
  };
  const std::uint32_t window = (1u << o) - 1;
  const std::uint32_t longest = 2 + (1u << c) - 1;
  for (std::uint32_t pos = 0; pos < data.size();) {
    const Match m = FindMatchExhaustive(data, pos, std::min(pos, window), longest);
    std::uint32_t length = m.length;
    if (length == 2 && m.distance > 257) length = 1;
    if (length < 2) {
      put(0, 1);
      put(data[pos], 8);
      ++pos;
      continue;
    }
    const std::uint32_t v = length - 1;
    unsigned n = 0;
    while ((v >> (n + 1)) != 0) ++n;
    put(1, 1);
    put((std::uint64_t{1} << n) - 1, n);
    if (n < c) {
      put(0, 1);
      put(v - (1u << n), n);
    } else {
      put(0, n);
    }
    put(m.distance - length, length == 2 ? 8 : o);
    pos += length;
  }
  return bits;
}

TEST(LzPackerExample, AbcdabcdabGivesTheThirtyByteFile) {
  const Coded coded = Code(Bytes("abcdabcdab"), 8, 13);
  EXPECT_EQ(coded.compressed, 7u);
  const std::vector<std::uint8_t> expected = {
      0x4C, 0x5A, 0x08, 0x0D, 0x0A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x78, 0x2E, 0x04,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,                          // header
      0x30, 0x98, 0x8C, 0x66, 0x4D, 0x00, 0x04, 0x04};                   // payload
  EXPECT_EQ(coded.file, expected);
}

TEST(LzPackerExample, RunOfTenLettersGrowsWithTheWindow) {
  const Coded coded = Code(Bytes("aaaaaaaaaa"), 8, 13);
  EXPECT_EQ(coded.compressed, 6u);
  // literal, literal, match L 2 d 2, match L 4 d 4, match L 2 d 2, zero padding.
  const std::string bits = "0 01100001  0 01100001  1 0 00000000  1 101 0000000000000  1 0 00000000";
  EXPECT_EQ(Payload(coded), Stored(bits));
}

TEST(LzPackerEdge, EmptyInputStoresOneZeroByte) {
  const Coded coded = Code({}, 8, 13);
  EXPECT_EQ(coded.compressed, 0u);
  EXPECT_EQ(Payload(coded), std::vector<std::uint8_t>{0x00});
  EXPECT_EQ(coded.file.size(), 23u);
  const std::vector<std::uint8_t> header(coded.file.begin(), coded.file.begin() + kHeaderSize);
  EXPECT_EQ(header, (std::vector<std::uint8_t>{0x4C, 0x5A, 8, 13, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                               4, 0, 0, 0, 0, 0, 1, 0}));
}

TEST(LzPackerEdge, SingleByteIsOneLiteralOfNineBits) {
  const Coded coded = Code(Bytes("\xFF"), 8, 13);
  EXPECT_EQ(coded.compressed, 1u);
  EXPECT_EQ(Payload(coded), (std::vector<std::uint8_t>{0x7F, 0x80}));
}

TEST(LzPackerEdge, OneBitWindowGivesOnlyLiterals) {
  const auto input = Bytes("aaaaabababababcabcabcabc");
  const Coded coded = Code(input, 8, 1);
  std::string bits;
  for (const std::uint8_t b : input) bits += "0" + BitString(std::span(&b, 1));
  // 24 literals end on a byte boundary: the final byte is a zero byte.
  EXPECT_EQ(Payload(coded), Stored(bits));
  EXPECT_EQ(coded.compressed, 9 * input.size() / 8);
}

// Bytes 0, 0, then `gap` bytes with no repeated pair, then 0, 0 again: the
// last pair's only match lies 2 + gap bytes back.
std::vector<std::uint8_t> PairAtDistance(unsigned distance) {
  std::vector<std::uint8_t> input = {0, 0};
  for (unsigned k = 0; k + 2 < distance; ++k) input.push_back(static_cast<std::uint8_t>(1 + k % 255));
  input.push_back(0);
  input.push_back(0);
  return input;
}

TEST(LzPackerEdge, TwoByteMatchReachesBack257ButNot258) {
  struct Case { unsigned distance; std::string tail; };
  for (const Case& c : {Case{256, "1 0 11111110"}, Case{257, "1 0 11111111"},
                        Case{258, "0 00000000 0 00000000"}}) {
    SCOPED_TRACE(c.distance);
    const auto input = PairAtDistance(c.distance);
    const Coded coded = Code(input, 8, 9);
    const std::string bits = ReferenceBits(input, 8, 9);
    std::string tail = c.tail;
    std::erase(tail, ' ');
    ASSERT_GE(bits.size(), tail.size());
    EXPECT_EQ(bits.substr(bits.size() - tail.size()), tail);
    EXPECT_EQ(Payload(coded), Stored(bits));
  }
}

TEST(LzPacker, NearestOfEquallyLongMatchesWins) {
  // At the last "xy" the candidates lie 6 and 3 bytes back; the nearer one is used.
  const auto input = Bytes("xyAxyBxy");
  const Coded coded = Code(input, 8, 13);
  const std::string bits = BitString(Payload(coded));
  // Two literals, literal A, match d 3, literal B, match d 3 (offset field 1).
  EXPECT_EQ(bits.substr(0, 27 + 10 + 9 + 10),
            "001111000" "001111001" "001000001" "1000000001" "001000010" "1000000001");
}

struct LengthCodeCase { unsigned count_bits; std::uint32_t length; const char* code; };
// Shown as its widths and length in test listings, not as a dump of its bytes.
void PrintTo(const LengthCodeCase& c, std::ostream* os) {
  *os << "count bits " << c.count_bits << ", length " << c.length << ", code " << c.code;
}

class LengthCode : public testing::TestWithParam<LengthCodeCase> {};

TEST_P(LengthCode, IsWrittenAfterTheFlag) {
  const auto& c = GetParam();
  LzPacker packer;
  const unsigned offset_bits = 31 - c.count_bits < 9 ? 31 - c.count_bits : 9;
  packer.Configure(static_cast<std::uint16_t>(c.count_bits), static_cast<std::uint16_t>(offset_bits));
  ASSERT_TRUE(packer.WriteMatch(0, c.length - 2));
  const unsigned field = c.length == 2 ? 8 : offset_bits;
  const std::string code = c.code;
  const std::string expected = "1" + code + std::string(field, '0');
  EXPECT_EQ(packer.OutputBytes() * 8 + packer.Pending(), expected.size());
  EXPECT_EQ(BitString(packer.PackedFile()).substr(kHeaderSize * 8, expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    All, LengthCode,
    testing::Values(LengthCodeCase{8, 2, "0"}, LengthCodeCase{8, 3, "100"},
                    LengthCodeCase{8, 4, "101"}, LengthCodeCase{8, 5, "11000"},
                    LengthCodeCase{8, 6, "11001"}, LengthCodeCase{8, 8, "11011"},
                    LengthCodeCase{8, 9, "1110000"}, LengthCodeCase{8, 16, "1110111"},
                    LengthCodeCase{8, 17, "111100000"},
                    LengthCodeCase{8, 129, "111111100000000"},
                    LengthCodeCase{8, 256, "111111101111111"},
                    LengthCodeCase{8, 257, "1111111100000000"}, LengthCodeCase{1, 2, "0"},
                    LengthCodeCase{1, 3, "10"}, LengthCodeCase{2, 2, "0"},
                    LengthCodeCase{2, 3, "100"}, LengthCodeCase{2, 4, "101"},
                    LengthCodeCase{2, 5, "1100"},
                    // The widest count field: 30 ones and 30 zeros, and one shorter.
                    LengthCodeCase{30, (1u << 30) + 1,
                                   "111111111111111111111111111111"
                                   "000000000000000000000000000000"},
                    LengthCodeCase{30, 1u << 30,
                                   "11111111111111111111111111111" "0"
                                   "11111111111111111111111111111"}),
    [](const auto& info) {
      return "c" + std::to_string(info.param.count_bits) + "_L" + std::to_string(info.param.length);
    });

TEST(WriteMatch, RefusesTokensTheStreamCannotCarry) {
  struct Case { const char* name; std::uint32_t offset; std::uint32_t length; bool ok; };
  // Widths 3 and 9: OffsetMask 511, CountMask 7.
  for (const Case& c : {Case{"offset_at_mask", 511, 1, true}, Case{"offset_past_mask", 512, 1, false},
                        Case{"length_at_mask", 0, 7, true}, Case{"length_past_mask", 0, 8, false},
                        Case{"pair_offset_255", 255, 0, true}, Case{"pair_offset_256", 256, 0, false}}) {
    SCOPED_TRACE(c.name);
    LzPacker packer;
    packer.Configure(3, 9);
    EXPECT_EQ(packer.WriteMatch(c.offset, c.length), c.ok);
    if (!c.ok) {
      EXPECT_EQ(packer.OutputBytes() * 8 + packer.Pending(), 0u);
    }
  }
}

TEST(WriteBits, PacksAcrossBytesMostSignificantFirst) {
  LzPacker packer;
  packer.Configure(kSearchCountBitsMax, kSearchOffsetBitsMax);
  packer.WriteBits(0b101, 3);
  packer.WriteBits(0xFFFFFFFF, 32);
  packer.WriteBits(0, 0);
  packer.WriteBits(0b10, 2);
  EXPECT_EQ(packer.OutputBytes(), 4u);
  EXPECT_EQ(packer.Pending(), 5u);
  EXPECT_EQ(BitString(packer.PackedFile()).substr(kHeaderSize * 8),
            "101" + std::string(32, '1') + "10" + "000");
}

std::vector<std::vector<std::uint8_t>> Shapes() {
  std::vector<std::vector<std::uint8_t>> shapes = {
      {}, Bytes("z"), Bytes("abcdabcdab"), std::vector<std::uint8_t>(700, 'a'),
      RandomBytes(600, 1), TextBytes(1500, 2)};
  std::vector<std::uint8_t> periodic;
  for (int i = 0; i < 900; ++i) periodic.push_back(static_cast<std::uint8_t>("abcdefg"[i % 7] + i / 300));
  shapes.push_back(periodic);
  std::vector<std::uint8_t> all;
  for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
  all.insert(all.end(), all.begin(), all.end());
  shapes.push_back(all);
  return shapes;
}

// Bit for bit against the stream built from the token layout, for many
// shapes and width pairs, and back through the decoder.
TEST(LzPacker, MatchesReferenceStreamAndRoundTrips) {
  const std::pair<unsigned, unsigned> widths[] = {{1, 1},  {1, 5},  {2, 3}, {3, 9},  {4, 8},
                                                  {5, 10}, {8, 9},  {8, 13}, {7, 12}, {1, 30},
                                                  {16, 15}, {30, 1}, {20, 11}};
  for (const auto& input : Shapes()) {
    for (const auto& [c, o] : widths) {
      SCOPED_TRACE(testing::Message() << "size " << input.size() << " c " << c << " o " << o);
      const Coded coded = Code(input, c, o);
      const std::string bits = ReferenceBits(input, c, o);
      ASSERT_EQ(coded.compressed, bits.size() / 8);
      ASSERT_EQ(Payload(coded), Stored(bits));
      const DecodeResult decoded = DecodePacked(coded.file);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(decoded.data, input);
      EXPECT_EQ(decoded.header.CountBits, c);
      EXPECT_EQ(decoded.header.OffsetBits, o);
    }
  }
}

// The stored stream never outgrows the reserve, including the inputs that
// broke the old reserves of SourceSize + 1000 and 9 bits per byte plus one.
TEST(LzPackerBuffer, IncompressibleInputFitsTheReserve) {
  const auto input = RandomBytes(100000, 7);
  const Coded coded = Code(input, 8, 9);
  EXPECT_GT(Payload(coded).size(), input.size() + 1000);
  EXPECT_LE(Payload(coded).size(), coded.capacity);
  const DecodeResult decoded = DecodePacked(coded.file);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.data, input);
}

TEST(LzPackerBuffer, WideOffsetFieldFitsTheReserve) {
  std::vector<std::uint8_t> input;
  for (int i = 0; i < 200; ++i) input.insert(input.end(), {'a', 'b', 'c'});
  const Coded coded = Code(input, 1, 30);
  // Three-byte matches of 33 bits: more than the 9 bits per byte of literals.
  EXPECT_GT(Payload(coded).size(), 9 * input.size() / 8 + 1);
  EXPECT_LE(Payload(coded).size(), coded.capacity);
  EXPECT_TRUE(DecodePacked(coded.file).ok);
}

TEST(LzPackerBuffer, EveryWidthPairStaysInsideItsReserve) {
  std::vector<std::uint8_t> triples;
  for (int i = 0; i < 100; ++i) triples.insert(triples.end(), {'x', 'y', static_cast<std::uint8_t>(i % 3)});
  const std::vector<std::uint8_t> inputs[] = {triples, RandomBytes(300, 3),
                                              std::vector<std::uint8_t>(300, 0)};
  for (unsigned c = 1; c <= 30; ++c) {
    for (unsigned o = 1; c + o <= 31; ++o) {
      for (const auto& input : inputs) {
        SCOPED_TRACE(testing::Message() << "c " << c << " o " << o);
        const Coded coded = Code(input, c, o);
        ASSERT_LE(Payload(coded).size(), coded.capacity);
        ASSERT_TRUE(DecodePacked(coded.file).ok);
      }
    }
  }
}

TEST(WorstCasePayloadSize, IsTheCostliestTokenPerByte) {
  struct Case { std::uint64_t n; unsigned c; unsigned o; std::uint64_t bytes; };
  for (const Case& k : {Case{0, 8, 13, 1}, Case{1, 8, 13, 2}, Case{8, 8, 13, 10},
                        // 3-byte matches of 1 + 3 + 13 bits do not beat literals
                        Case{100000, 8, 13, 112501},
                        // 3-byte matches of 1 + 2 + 30 bits: 11 bits per byte
                        Case{600, 1, 30, 826},
                        // of 1 + 3 + 29 bits: 11 bits per byte
                        Case{600, 2, 29, 826}}) {
    SCOPED_TRACE(testing::Message() << k.n << " " << k.c << " " << k.o);
    EXPECT_EQ(WorstCasePayloadSize(k.n, k.c, k.o), k.bytes);
  }
}

// The search made from its rule: trials (c, 9) for c = 1..8, then (C, o)
// from max(5, C + 1) to 13, a later trial winning only when strictly smaller.
std::pair<std::uint32_t, std::uint32_t> SearchByRule(std::span<const std::uint8_t> input) {
  const auto size = [&](unsigned c, unsigned o) { return Code(input, c, o).compressed; };
  unsigned best_c = 1;
  for (unsigned c = 2; c <= 8; ++c) {
    if (size(c, 9) < size(best_c, 9)) best_c = c;
  }
  const unsigned first = best_c < 5 ? 5 : best_c + 1;
  unsigned best_o = first;
  for (unsigned o = first + 1; o <= 13; ++o) {
    if (size(best_c, o) < size(best_c, best_o)) best_o = o;
  }
  return {best_c, best_o};
}

TEST(FindBestSettings, FollowsTheTwoPhaseRule) {
  std::vector<std::uint8_t> distinct;
  for (int v = 0; v < 256; ++v) distinct.push_back(static_cast<std::uint8_t>(v));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> input;
    std::pair<std::uint32_t, std::uint32_t> expected;
  };
  const Case cases[] = {
      {"empty_ties_to_smallest", {}, {1, 5}},
      {"no_match_ties_to_smallest", distinct, {1, 5}},
      // Long runs favour the longest matches; phase two starts above 8.
      {"run_chooses_count_8", std::vector<std::uint8_t>(3000, 'a'), {8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LzPacker packer;
    packer.LoadBytes(c.input);
    std::uint32_t count = 0;
    std::uint32_t offset = 0;
    packer.FindBestSettings(count, offset);
    EXPECT_EQ(std::make_pair(count, offset), c.expected);
  }
  for (const auto& input : {TextBytes(3000, 5), RandomBytes(500, 6), TextBytes(800, 9)}) {
    LzPacker packer;
    packer.LoadBytes(input);
    std::uint32_t count = 0;
    std::uint32_t offset = 0;
    packer.FindBestSettings(count, offset);
    EXPECT_EQ(std::make_pair(count, offset), SearchByRule(input));
  }
}

// One packer coding the same input again and again with its buffers kept (as
// the settings search does) writes the file a fresh packer writes: the bytes
// of a longer stream before must not show, also not in the final byte of a
// stream that ends on a byte boundary (about one run in eight below).
TEST(LzPacker, RunAfterRunGivesTheFileOfAFreshPacker) {
  for (std::uint32_t seed = 0; seed < 12; ++seed) {
    const std::vector<std::uint8_t> input = TextBytes(60 + 7 * seed, seed);
    LzPacker packer;
    packer.LoadBytes(input);
    for (unsigned c = 8; c >= 1; --c) {
      for (unsigned o = 13; o >= 5; o -= 2) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " count " + std::to_string(c) +
                     " offset " + std::to_string(o));
        packer.Configure(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(o));
        const std::uint32_t compressed = packer.Compress();
        const Coded fresh = Code(input, c, o);
        ASSERT_EQ(compressed, fresh.compressed);
        ASSERT_EQ(packer.PackedFile(), fresh.file);
      }
    }
  }
}

TEST(LzPacker, ReleaseBuffersTwiceIsHarmless) {
  LzPacker packer;
  packer.LoadBytes(Bytes("abc"));
  packer.Configure(kSearchCountBitsMax, kSearchOffsetBitsMax);
  EXPECT_EQ(packer.Compress(), 3u);
  packer.ReleaseBuffers();
  packer.ReleaseBuffers();
  EXPECT_TRUE(packer.Source().empty());
  EXPECT_EQ(packer.Capacity(), 0u);
}

}  // namespace
}  // namespace packer
