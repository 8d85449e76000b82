/*
 * Checks DecodePacked from three sides: files made by LzPacker must decode back to their input,
 * broken files must be refused with an exact message, and results must equal those of the slower
 * packer_test::DecodePackedBitByBit. Pack makes real files, while MakeFile wraps a header around
 * hand-written bits for streams that break a rule of the format. The table from BrokenCases serves
 * twice, first against its expected messages and later in the comparison of the two decoders. Cuts
 * at each length and single-bit flips widen both the refusal and the comparison tests.
 */
#include "packer/lz_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "format/crc16.h"
#include "packer/lz_packer.h"
#include "packer_test_util.h"
#include "reference_decoder.h"

namespace packer {
namespace {

using format::Crc16;
using format::kHeaderSize;
using format::LzHeader;
using format::SerializeHeader;
using packer_test::Bytes;
using packer_test::PackBits;
using packer_test::RandomBytes;
using packer_test::TextBytes;

std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> input, unsigned c, unsigned o) {
  LzPacker packer;
  packer.LoadBytes(input);
  packer.Configure(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(o));
  (void)packer.Compress();
  // The count Compress returns is not the file size: for the worked example it is 7, while the
  // file has 22 header bytes and 8 payload bytes.
  return packer.PackedFile();
}

// A file with a consistent header around a hand-made stream.
std::vector<std::uint8_t> MakeFile(unsigned c, unsigned o, std::string_view data,
                                   std::string_view stream_bits) {
  const std::vector<std::uint8_t> payload = PackBits(stream_bits);
  LzHeader h;
  h.CountBits = static_cast<std::uint8_t>(c);
  h.OffsetBits = static_cast<std::uint8_t>(o);
  h.UnpackedSize = static_cast<std::uint32_t>(data.size());
  h.PackedSize = static_cast<std::uint32_t>(payload.size());
  h.Checksum = Crc16(Bytes(data));
  const auto head = SerializeHeader(h);
  std::vector<std::uint8_t> file(head.size() + payload.size());
  std::copy(head.begin(), head.end(), file.begin());
  std::copy(payload.begin(), payload.end(), file.begin() + kHeaderSize);
  return file;
}

TEST(DecodePacked, ReadsTheWorkedExample) {
  const DecodeResult r = DecodePacked(Pack(Bytes("abcdabcdab"), 8, 13));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, Bytes("abcdabcdab"));
  // Four literals of 9 bits, a 17-bit match of length 4 and a 10-bit match of length 2 make 63
  // bits, so the payload is 8 bytes with one unused bit.
  EXPECT_EQ(r.header.UnpackedSize, 10u);
  EXPECT_EQ(r.header.PackedSize, 8u);
  EXPECT_EQ(r.header.Checksum, 0x782E);
}

TEST(DecodePacked, RefusesMoreThanTheCallerExpectsBeforeDecoding) {
  const auto file = Pack(Bytes("abcdabcdab"), 8, 13);
  EXPECT_TRUE(DecodePacked(file, 10).ok);
  // The limit is inclusive: 10 passes above and 9 fails. The file itself is valid, so only the
  // limit can cause this refusal.
  const DecodeResult r = DecodePacked(file, 9);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "unpacked size 10 at offset 4 is more than the 9 bytes expected");
  EXPECT_TRUE(r.data.empty());
}

TEST(DecodePacked, RoundTripsLargeText) {
  const auto input = TextBytes(100000, 11);
  // Offset width 9 gives a window of 511 bytes, far less than the input, so matches must be found
  // and resolved well away from the start of the data.
  const DecodeResult r = DecodePacked(Pack(input, 8, 9));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.data, input);
}

struct BrokenCase {
  const char* name;
  std::vector<std::uint8_t> file;
  // Compared with the whole error text, so a changed word or offset in a decoder message fails the
  // test.
  const char* error;
};

// The worked example's file (30 bytes) with one thing changed.
std::vector<std::uint8_t> Example() { return Pack(Bytes("abcdabcdab"), 8, 13); }

// Takes the file by value, so the caller's copy stays intact and calls can be nested to change two
// bytes. The index is not checked and must lie inside the file.
std::vector<std::uint8_t> With(std::vector<std::uint8_t> file, std::size_t at, std::uint8_t v) {
  file[at] = v;
  return file;
}

// Byte positions in the example: widths at 2 and 3, unpacked size at 4, packed size at 8, checksum
// at 12, fixed fields at 14, 16 and 20, payload at 22 to 29. Sizes are stored low byte first, so
// changing one byte is enough to turn 10 into 11.
std::vector<BrokenCase> BrokenCases() {
  std::vector<BrokenCase> cases;
  const auto example = Example();
  cases.push_back({"header_truncated", {example.begin(), example.begin() + 9},
                   "packed file truncated: header needs 22 bytes, 9 present"});
  cases.push_back({"empty_file", {}, "packed file truncated: header needs 22 bytes, 0 present"});
  cases.push_back({"bad_magic", With(example, 1, 'z'), "bad magic at offset 0"});
  cases.push_back({"count_width_0", With(example, 2, 0), "count width 0 at offset 2"});
  cases.push_back({"offset_width_0", With(example, 3, 0), "offset width 0 at offset 3"});
  cases.push_back({"widths_sum_32", With(With(example, 2, 20), 3, 12),
                   "widths too large at offset 2: count 20 + offset 12 > 31"});
  cases.push_back({"fixed_a", With(example, 14, 5), "bad fixed field at offset 14: 5, expected 4"});
  // Byte 19 is the top byte of the four-byte field at 16, so a 1 there reads as 1 << 24 =
  // 16777216.
  cases.push_back({"fixed_b", With(example, 19, 1),
                   "bad fixed field at offset 16: 16777216, expected 0"});
  cases.push_back({"fixed_c", With(example, 20, 0), "bad fixed field at offset 20: 0, expected 1"});
  cases.push_back({"payload_truncated", {example.begin(), example.end() - 1},
                   "packed file truncated: header says 22 + 8 bytes, 29 present"});
  auto longer = example;
  longer.push_back(0);
  cases.push_back({"byte_after_end", longer, "1 bytes after the end of the packed file at offset 30"});
  auto padded = With(longer, 8, 9);  // PackedSize 9 covers the extra zero byte
  cases.push_back({"payload_after_stream", padded,
                   "1 payload bytes after the end of the stream at offset 30"});
  // The stream uses 63 of 64 bits, so the lowest bit of byte 29 is the only unused one; 0x04
  // becomes 0x05.
  cases.push_back({"unused_bits_set", With(example, 29, 0x05),
                   "unused bits of the final byte at offset 29 are not zero: 0x05"});
  // The checksum is stored high byte first, unlike the sizes, so byte 12 changes 0x78 to 0x79 in
  // front of 0x2E.
  cases.push_back({"checksum", With(example, 12, 0x79),
                   "checksum mismatch: header 0x792E, data 0x782E"});
  // After 10 bytes one zero bit is left. It reads as the flag of a literal whose 8 bits are not
  // there.
  cases.push_back({"unpacked_size_larger", With(example, 4, 11),
                   "stream ends inside a token at offset 30: 10 of 11 bytes decoded"});
  // The last match starts at bit 53 of the payload, in byte 6, hence file offset 22 + 6 = 28.
  cases.push_back({"unpacked_size_smaller", With(example, 4, 9),
                   "match at offset 28 runs past the unpacked size: length 2, 8 of 9 bytes decoded"});
  auto no_payload = std::vector<std::uint8_t>(example.begin(), example.begin() + 22);
  no_payload[8] = 0;
  cases.push_back({"packed_size_0", no_payload,
                   "packed size 0 at offset 8: the payload has at least its final byte"});
  // A length-2 match stores distance minus length in 8 bits, so a zero field means distance 2.
  cases.push_back({"match_before_start", MakeFile(8, 13, "aa", "1 0 00000000"),
                   "match at offset 22 reaches before the start: distance 2, 0 bytes decoded"});
  // Offset width 1 gives a window of (1 << 1) - 1 = 1. The field of a length-2 match has 8 bits at
  // any width, so it can still name distance 2.
  cases.push_back({"match_past_window", MakeFile(8, 1, "xyxy", "0 01111000 0 01111001 1 0 00000000"),
                   "match at offset 24 reaches past the window: distance 2, window 1"});
  // With count width 1, a single one after the flag is already the longest code and has no closing
  // zero. Its one remainder bit must be 0 and is 1 here.
  cases.push_back({"longest_code_with_remainder", MakeFile(1, 8, "aaaa", "0 01100001 1 1 1 00000000"),
                   "bad length code at offset 23: longest-match code with a remainder"});
  // A stream that ends on a byte boundary is followed by a zero byte, which PackBits does not add.
  cases.push_back({"final_byte_missing",
                   // Eight literals: 72 bits, exactly nine bytes.
                   MakeFile(8, 13, "aaaaaaaa",
                            "001100001001100001001100001001100001"
                            "001100001001100001001100001001100001"),
                   "final byte missing: the stream fills all 9 payload bytes up to offset 31"});
  return cases;
}

TEST(DecodePacked, ReportsWhatIsBrokenAndWhere) {
  for (const BrokenCase& c : BrokenCases()) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so that a read past the input shows under ASan.
    const std::vector<std::uint8_t> file(c.file);
    const DecodeResult r = DecodePacked(file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // Must hold also when the fault shows late: in the checksum case all 10 bytes decode before
    // the mismatch is known.
    EXPECT_TRUE(r.data.empty());
  }
}

// Every cut and every flipped bit of a real file is handled without reading
// past it; every cut is refused.
TEST(DecodePacked, SurvivesEveryCutAndBitFlip) {
  const auto input = TextBytes(300, 4);
  const auto good = Pack(input, 4, 10);
  // Starts with the empty file and stops one byte short of the whole one, which is valid.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(DecodePacked(cut).ok) << n;
  }
  int refused = 0;
  for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
    auto flipped = good;
    // Counts bits from the most significant, as the stream does: bit 10 is mask 0x20 of byte 1.
    flipped[bit / 8] = static_cast<std::uint8_t>(flipped[bit / 8] ^ (0x80 >> (bit % 8)));
    const DecodeResult r = DecodePacked(flipped);
    if (!r.ok) ++refused;
    // A flip may go unnoticed, for example when a changed offset points to an equal copy of the
    // same bytes, so only the size is checked here.
    if (r.ok) {
      EXPECT_EQ(r.data.size(), r.header.UnpackedSize);
    }
  }
  EXPECT_GT(refused, static_cast<int>(good.size() * 8 * 9 / 10));
}

// The word-at-a-time decoder against the bit-by-bit one it replaced: the same
// verdict, message, header and bytes for a file, every cut of it and every
// flipped bit of it. Stops at the first difference.
void ExpectSameAsBitByBit(const std::vector<std::uint8_t>& file, const std::string& name) {
  const auto same = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
    const DecodeResult fast = DecodePacked(bytes);
    const DecodeResult slow = packer_test::DecodePackedBitByBit(bytes);
    // Refused files are compared in full too, so both decoders must leave the same header behind,
    // not just the same message.
    if (fast.ok == slow.ok && fast.error == slow.error && fast.header == slow.header &&
        fast.data == slow.data) {
      return true;
    }
    ADD_FAILURE() << name << ", " << what << ": got " << (fast.ok ? "ok" : fast.error)
                  << ", expected " << (slow.ok ? "ok" : slow.error);
    // ADD_FAILURE does not leave the function; this result is what lets the callers stop.
    return false;
  };
  if (!same(file, "whole")) return;
  for (std::size_t n = 0; n < file.size(); ++n) {
    // Exact-size copies, so that a read past the input shows under ASan.
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
    if (!same(cut, "cut at " + std::to_string(n))) return;
  }
  for (std::size_t bit = 0; bit < file.size() * 8; ++bit) {
    auto flipped = file;
    flipped[bit / 8] = static_cast<std::uint8_t>(flipped[bit / 8] ^ (0x80 >> (bit % 8)));
    if (!same(flipped, "bit " + std::to_string(bit) + " flipped")) return;
  }
}

// Reads raw bytes without skipping whitespace. A file that cannot be opened gives an empty vector,
// not an error.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DecodePacked, AgreesWithTheBitByBitDecoderOnTheFuzzCorpus) {
  const std::filesystem::path corpus = std::filesystem::path(PAGI_SOURCE_DIR) / "fuzz" / "corpus";
  int files = 0;
  // Packed files as they are.
  for (const auto& entry : std::filesystem::directory_iterator(corpus / "fuzz_decoder")) {
    ExpectSameAsBitByBit(ReadFile(entry.path()), entry.path().filename().string());
    ++files;
  }
  // Inputs of the round trip, packed at the widths their first two bytes pick.
  for (const auto& entry : std::filesystem::directory_iterator(corpus / "fuzz_roundtrip")) {
    const std::vector<std::uint8_t> raw = ReadFile(entry.path());
    // Without two width bytes, subspan(2) below would go out of range. Exactly two bytes are fine
    // and pack an empty input.
    if (raw.size() < 2) continue;
    // c stays below the limit, so the modulus for o is at least 1 and the sum never exceeds the
    // limit. With a limit of 31, bytes 7 and 12 give widths 8 and 13.
    const unsigned c = 1 + raw[0] % (format::kMaxWidthSum - 1);
    const unsigned o = 1 + raw[1] % (format::kMaxWidthSum - c);
    ExpectSameAsBitByBit(Pack(std::span(raw).subspan(2), c, o),
                         entry.path().filename().string());
    ++files;
  }
  // Keeps the test from passing when the loops found little or nothing to compare.
  EXPECT_GT(files, 5) << "the corpus is part of the source tree";
}

TEST(DecodePacked, AgreesWithTheBitByBitDecoderOnDamagedFiles) {
  // The pairs 1/30, 30/1 and 16/15 reach the largest allowed sum, 31. At 2/9 the longest match is
  // 5 bytes, so the run of 600 spaces repeats the longest code.
  const struct {
    std::vector<std::uint8_t> input;
    unsigned c, o;
  } cases[] = {
      {TextBytes(400, 1), 8, 13},  {TextBytes(300, 2), 1, 30}, {TextBytes(300, 3), 30, 1},
      {TextBytes(500, 4), 16, 15}, {RandomBytes(200, 5), 3, 5}, {Bytes("aaaaaaaa"), 8, 13},
      {Bytes(""), 8, 13},          {std::vector<std::uint8_t>(600, ' '), 2, 9},
  };
  for (const auto& k : cases) {
    ExpectSameAsBitByBit(Pack(k.input, k.c, k.o), std::to_string(k.input.size()) + " bytes at " +
                                                      std::to_string(k.c) + "/" +
                                                      std::to_string(k.o));
  }
  // The expected messages are not used here; only agreement between the decoders counts.
  for (const BrokenCase& b : BrokenCases()) ExpectSameAsBitByBit(b.file, b.name);
  // Streams that end inside a token, in its run of ones or after it: a literal,
  // then a flag and ones up to the last bit of the payload's last byte.
  for (const unsigned c : {3u, 7u, 15u, 23u}) {
    // Literal and flag take 10 bits, so 6, 14 or 22 ones fill 16, 24 or 32 bits and no padding
    // zero can end the run. At count width 7, six ones stop one short of the longest code; at 3
    // the run is full after three and the other ones fall into the remainder.
    for (const std::size_t ones : {6u, 14u, 22u}) {
      ExpectSameAsBitByBit(MakeFile(c, 5, "aaaa", "001100001 1" + std::string(ones, '1')),
                           "count " + std::to_string(c) + ", ones " + std::to_string(ones));
    }
  }
}

}  // namespace
}  // namespace packer
