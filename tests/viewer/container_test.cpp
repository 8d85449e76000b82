// Verifying containers: a good one, and damaged ones built field by field.
#include "viewer/container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "container_builder.h"
#include "support/container.h"
#include "viewer/viewer_error.h"

namespace viewer {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using viewer_test::Bytes;
using viewer_test::PutU32;

// 45000 + 45000 + 10 bytes of text that differ from chunk to chunk.
Bytes SampleText(std::size_t size) {
  Bytes text(size);
  // Steps of 7 visit all 26 letters before repeating, since 7 and 26 share no factor: a, h, o, v,
  // c and so on. Within a chunk the text thus has a period of 26 bytes, which gives a packer
  // matches to find. The term i / 45000 moves the letters on by one at each chunk border.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>('a' + (i * 7 + i / 45000) % 26);
  return text;
}

// Returns a marker instead of failing when the container is accepted, so that a caller's
// comparison shows both the expected message and the fact that nothing was refused. An exception
// of another type passes through to the test.
std::string MessageOf(std::span<const std::uint8_t> file) {
  try {
    (void)ParseContainer(file);
  } catch (const Error& e) {
    // Checked here for every refusal. It has to be EXPECT, as ASSERT can't be used in a function
    // that returns a value.
    EXPECT_EQ(e.kind, platform::ErrorKind::kBadContainer);
    return e.what();
  }
  return "(accepted)";
}

TEST(ParseContainer, AcceptsGoodContainersAndJoinsTheirText) {
  struct Case {
    std::size_t text_size;
    std::size_t chunks;
  };
  // Around the 45000-byte chunk size, and the empty text's single empty chunk.
  for (const Case c : {Case{0, 1}, Case{100, 1}, Case{45000, 1}, Case{45001, 2}, Case{90000, 2},
                       Case{100000, 3}}) {
    SCOPED_TRACE(c.text_size);
    const Bytes text = SampleText(c.text_size);
    const Bytes file = viewer_test::ContainerOfText(text);
    const Container container = ParseContainer(file);
    EXPECT_EQ(container.chunks.size(), c.chunks);
    EXPECT_EQ(container.text, text);
    // The first packed file follows the count and one 4-byte offset per chunk at once: for three
    // chunks, at byte 4 + 12 = 16.
    EXPECT_EQ(container.chunks[0].offset, 4 + 4 * c.chunks);
  }
}

TEST(ParseContainer, ReadsWhatThePackerWrites) {
  // Real matches, not only literals: every chunk packed with the formatter's widths.
  const Bytes text = SampleText(50000);
  const Container container = ParseContainer(pagi_test::ContainerOfText(text));
  EXPECT_EQ(container.text, text);
  // The sizes show where the text was cut, which the joined text alone would not.
  EXPECT_EQ(container.ChunkTextSizes(), (std::vector<std::size_t>{45000, 5000}));
}

// The good container that every damage starts from: chunks of 45000, 45000
// and 10 bytes; the table ends at byte 16.
class Damaged : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Packed once for the whole suite. The tests share it, so each must damage a copy and leave
    // this one as it is.
    good_ = new Bytes(viewer_test::ContainerOfText(SampleText(90010)));
  }
  static void TearDownTestSuite() { delete good_; }
  static Bytes* good_;
};
Bytes* Damaged::good_ = nullptr;

TEST_F(Damaged, EachFaultIsNamedWithItsChunkAndOffset) {
  const Bytes& good = *good_;
  const Container parsed = ParseContainer(good);
  // The offsets are taken from the parsed good container, so the expected messages follow the
  // builder's packed sizes instead of repeating them.
  const std::uint32_t c2 = parsed.chunks[1].offset;
  const std::uint32_t c3 = parsed.chunks[2].offset;
  // The size before any damage. It suits the cases that change only fields, and in trailing_bytes
  // it is the offset where the stray bytes begin.
  const std::string size = std::to_string(good.size());
  const std::string c2s = std::to_string(c2);
  const std::string c3s = std::to_string(c3);
  const std::string p1 = std::to_string(parsed.chunks[0].packed_size);

  struct Case {
    const char* name;
    // std::function, because several of the damages capture c2 or c3 and so can't be plain
    // function pointers.
    std::function<void(Bytes&)> damage;
    std::string message;
  };
  // The entry of chunk k is at byte 4k, so bytes 4, 8 and 12 hold the three offsets. Several cases
  // depend on the good file's size. Each full chunk packs to 22 + 50626 bytes and the last to 22 +
  // 12 = 34, making 101346 bytes in all. A count of 4000 therefore has room for its table, which
  // ends at 16004, but not for the 104004 bytes with headers. A larger sample text could turn that
  // case into another fault.
  const Case cases[] = {
      {"empty_file", [](Bytes& f) { f.clear(); },
       "file is 0 bytes long, too short for the chunk count"},
      {"count_cut_short", [](Bytes& f) { f.resize(3); },
       "file is 3 bytes long, too short for the chunk count"},
      {"count_zero", [](Bytes& f) { PutU32(f, 0, 0); },
       "chunk count at byte 0 is 0; a container holds at least 1 chunk"},
      // The table's end must be reckoned without 32-bit overflow.
      {"count_too_large", [](Bytes& f) { PutU32(f, 0, 0xFFFFFFFF); },
       "chunk count 4294967295 needs an offset table up to byte 17179869184, but the file is " +
           size + " bytes long"},
      // The table fits, but 4000 chunks need 4000 packed-file headers after it.
      {"count_beyond_the_file", [](Bytes& f) { PutU32(f, 0, 4000); },
       "chunk count 4000 needs at least 104004 bytes (an offset and a 22-byte packed-file header for "
       "each chunk), but the file is " + size + " bytes long"},
      {"count_one_more", [](Bytes& f) { PutU32(f, 0, 4); },
       "chunk 1: offset 16 (table entry at byte 4) points inside the offset table, which ends "
       "at byte 20"},
      {"offset_inside_table", [](Bytes& f) { PutU32(f, 4, 8); },
       "chunk 1: offset 8 (table entry at byte 4) points inside the offset table, which ends at "
       "byte 16"},
      {"gap_after_table", [](Bytes& f) { PutU32(f, 4, 17); },
       "chunk 1: offset 17 (table entry at byte 4) leaves a gap after the offset table, which "
       "ends at byte 16"},
      {"out_of_order", [&](Bytes& f) { PutU32(f, 12, c2 - 1); },
       "chunk 3: offset " + std::to_string(c2 - 1) +
           " (table entry at byte 12) comes before the offset " + c2s + " of chunk 2"},
      {"offset_past_end", [&](Bytes& f) { PutU32(f, 12, static_cast<std::uint32_t>(f.size() + 1)); },
       "chunk 3: offset " + std::to_string(good.size() + 1) +
           " (table entry at byte 12) lies past the end of the file (" + size + " bytes)"},
      {"overlap", [&](Bytes& f) { PutU32(f, 8, c2 - 1); },
       "chunk 1 at byte 16: its header gives a packed file of " + p1 + " bytes, but chunk 2 at byte " +
           std::to_string(c2 - 1) + " comes after " + std::to_string(c2 - 1 - 16) +
           " bytes (chunks overlap)"},
      {"gap_between_chunks", [&](Bytes& f) { PutU32(f, 8, c2 + 1); },
       "chunk 1 at byte 16: 1 byte of stray data at byte " + c2s +
           ", after its packed file and before chunk 2 at byte " + std::to_string(c2 + 1)},
      {"same_offset_twice", [&](Bytes& f) { PutU32(f, 12, c2); },
       "chunk 2 at byte " + c2s + ": only 0 bytes before chunk 3 at byte " + c2s +
           ", too few for the 22-byte packed-file header"},
      {"truncated_last_chunk", [](Bytes& f) { f.pop_back(); },
       "chunk 3 at byte " + c3s +
           ": its header gives a packed file of 34 bytes, but the end of the file comes after 33 "
           "bytes (truncated)"},
      {"last_chunk_without_header", [&](Bytes& f) { f.resize(c3 + 21); },
       "chunk 3 at byte " + c3s +
           ": only 21 bytes before the end of the file, too few for the 22-byte packed-file "
           "header"},
      {"trailing_bytes", [](Bytes& f) { f.insert(f.end(), {'x', 'y'}); },
       "chunk 3 at byte " + c3s + ": 2 bytes of stray data at byte " + size +
           ", after its packed file and before the end of the file"},
      {"no_magic", [&](Bytes& f) { f[c2 + 1] = 'X'; },
       "chunk 2 at byte " + c2s + ": no packed file here (it must begin with the letters LZ)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that damages don't add up.
    Bytes file = good;
    c.damage(file);
    EXPECT_EQ(MessageOf(file), c.message);
  }
}

// The table is read and checked a block at a time: a fault past the first
// block, and a table that is whole but whose chunks have no room.
TEST(ParseContainer, ChecksTablesOfManyEntries) {
  constexpr std::uint32_t kCount = 40000;
  constexpr std::uint32_t kTableEnd = 4 + 4 * kCount;
  // Room for 26 bytes per chunk beyond the table, so the count passes the check for an offset and
  // a header per chunk and the faults below are reached.
  Bytes file(kTableEnd + std::size_t{kCount} * 26);
  PutU32(file, 0, kCount);
  // Equal offsets don't count as out of order, so the whole table passes and the fault found is
  // that chunk 1 has no bytes.
  for (std::uint32_t k = 1; k <= kCount; ++k) PutU32(file, 4 * k, kTableEnd);
  EXPECT_EQ(MessageOf(file), "chunk 1 at byte 160004: only 0 bytes before chunk 2 at byte "
                             "160004, too few for the 22-byte packed-file header");
  // Chunk 1 keeps the table's end; the others rise by one byte each, up to 200004, still inside
  // the file.
  for (std::uint32_t k = 2; k <= kCount; ++k) PutU32(file, 4 * k, kTableEnd + k);
  // Entry 20000 falls back below its neighbour's 160004 + 19999 = 180003. Chunk 1 now has only 2
  // bytes before chunk 2, also too few, yet the message must name chunk 20000: the order of the
  // whole table is judged before any chunk's room.
  PutU32(file, 4 * 20000, kTableEnd);
  EXPECT_EQ(MessageOf(file), "chunk 20000: offset 160004 (table entry at byte 80000) comes "
                             "before the offset 180003 of chunk 19999");
}

// Only a fragment of the decoder's own wording is matched, while the prefix that places the fault
// in the file is matched in full.
TEST_F(Damaged, FaultsInsideAPackedFileComeFromTheDecoder) {
  const Container parsed = ParseContainer(*good_);
  const std::uint32_t c2 = parsed.chunks[1].offset;
  const std::string prefix = "chunk 2 at byte " + std::to_string(c2) + ", in its packed file: ";
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* says;
  };
  // The flipped payload bit must not be a literal's flag. Byte 100 of the stream starts at bit
  // 800, and the literal that starts at bit 801 has its flag there; mask 0x08 is bit 804, within
  // that literal's byte. Moving the offset or the mask may hit a flag and change how the rest of
  // the stream is read.
  const Case cases[] = {
      // One bit of a literal byte: the stream still decodes, to other text.
      {"flipped_payload_bit", [&](Bytes& f) { f[c2 + 22 + 100] ^= 0x08; }, "checksum"},
      {"flipped_checksum_bit", [&](Bytes& f) { f[c2 + 13] ^= 0x01; }, "checksum"},
      {"fixed_field", [&](Bytes& f) { f[c2 + 14] = 5; }, "fixed field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = *good_;
    c.damage(file);
    const std::string message = MessageOf(file);
    EXPECT_THAT(message, StartsWith(prefix));
    EXPECT_THAT(message, HasSubstr(c.says));
  }
}

TEST(ParseContainer, ChecksTheTextSizeOfEveryChunk) {
  using viewer_test::BuildContainer;
  using viewer_test::PackLiterals;
  const Bytes short_chunk = SampleText(44999);
  const Bytes full_chunk = SampleText(45000);
  const Bytes long_chunk = SampleText(45001);
  const Bytes tail = SampleText(10);
  struct Case {
    const char* name;
    std::vector<Bytes> packed;
    std::string message;
  };
  // Each packed file is sound in itself, with a matching size and checksum, so only the
  // container's rule on text sizes is broken. The short chunk needs a tail after it, since a last
  // chunk may be short. The first chunk starts at 4 + 4 * 2 = 12 with two chunks and at 8 with
  // one.
  const Case cases[] = {
      {"short_first_chunk", {PackLiterals(short_chunk), PackLiterals(tail)},
       "chunk 1 at byte 12: unpacks to 44999 bytes of text; every chunk but the last holds "
       "45000"},
      {"long_last_chunk", {PackLiterals(long_chunk)},
       "chunk 1 at byte 8: unpacks to 45001 bytes of text, more than 45000"},
      {"empty_last_chunk", {PackLiterals(full_chunk), PackLiterals({})},
       "chunk 2 at byte " + std::to_string(12 + PackLiterals(full_chunk).size()) +
           ": unpacks to no text; only a container of an empty text has an empty chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageOf(BuildContainer(c.packed)), c.message);
  }
}

// A small file that claims gigabytes of text is refused from its header,
// before anything is decoded.
TEST(ParseContainer, RefusesAClaimOfHugeTextBeforeDecoding) {
  Bytes packed = viewer_test::PackLiterals(SampleText(10));
  // All four bytes are the same, so byte order plays no part. The stream still holds just ten
  // literals, and the message about the size, not about the packed file, shows that the claim is
  // judged first.
  for (std::size_t i = 0; i < 4; ++i) packed[4 + i] = 0xFF;  // UnpackedSize 0xFFFFFFFF
  EXPECT_EQ(MessageOf(viewer_test::BuildContainer({packed})),
            "chunk 1 at byte 8: unpacks to 4294967295 bytes of text, more than 45000");
}

TEST(ContainerBuilder, MakesTheFilesThePackerMakes) {
  // The hand-built literal stream against the packer on a text without
  // repeats, so that both code literals only.
  const Bytes text = viewer_test::AsBytes("abcdefghijklmnopqrstuvwxyz0123456789");
  // Equal bytes cover the header and the padding too: 36 literals take 324 bits, which leaves 4
  // bits for the final byte.
  EXPECT_EQ(viewer_test::PackLiterals(text), pagi_test::PackText(text));
  // The builder calls the format's own Crc16, so this compares it with a fixed value for a known
  // string.
  EXPECT_EQ(format::Crc16(viewer_test::AsBytes("123456789")), 0x906E);  // the builder's checksum
}

}  // namespace
}  // namespace viewer
