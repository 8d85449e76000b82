#include "viewer/container.h"

#include <cerrno>
#include <cstring>

#include "format/packed_file.h"
#include "packer/lz_decoder.h"
#include "platform/input_file.h"
#include "viewer/viewer_error.h"

namespace viewer {
namespace {

using format::kHeaderSize;
using format::kMagic;

// Offsets are 32-bit, so the last chunk begins below 4 GiB, and a packed file
// of 45000 bytes of text stays far below 64 KiB.
constexpr std::uint64_t kMaxContainerSize = (std::uint64_t{1} << 32) + (1 << 16);

[[noreturn]] void Fail(const std::string& message) { throw Error("bad container", message); }

std::string Num(std::uint64_t n) { return std::to_string(n); }

// "1 byte", "2 bytes".
std::string CountOfBytes(std::uint64_t n) { return Num(n) + (n == 1 ? " byte" : " bytes"); }

std::string ChunkAt(std::size_t k, std::uint64_t offset) {
  return "chunk " + Num(k) + " at byte " + Num(offset) + ": ";
}

}  // namespace

// Reads the count and the table; each offset is checked against the table's
// end, the previous offset and the file's size.
std::vector<PackedRange> ReadLayout(std::span<const std::uint8_t> file) {
  if (file.size() < kFieldSize) {
    Fail("file is " + CountOfBytes(file.size()) + " long, too short for the chunk count");
  }
  const std::uint32_t count = format::ReadChunkCount(file);
  if (count == 0) Fail("chunk count at byte 0 is 0; a container holds at least 1 chunk");
  const std::uint64_t table_end = format::TableEnd(count);
  if (table_end > file.size()) {
    Fail("chunk count " + Num(count) + " needs an offset table up to byte " + Num(table_end) +
         ", but the file is " + CountOfBytes(file.size()) + " long");
  }
  std::vector<PackedRange> chunks(count);
  for (std::size_t k = 1; k <= count; ++k) {
    const std::uint64_t entry = format::OffsetEntryAt(k);
    const std::uint32_t offset = format::ReadChunkOffset(file, k);
    const std::string where =
        "chunk " + Num(k) + ": offset " + Num(offset) + " (table entry at byte " + Num(entry) + ") ";
    if (offset < table_end) {
      Fail(where + "points inside the offset table, which ends at byte " + Num(table_end));
    }
    if (k == 1 && offset != table_end) {
      Fail(where + "leaves a gap after the offset table, which ends at byte " + Num(table_end));
    }
    if (k > 1 && offset < chunks[k - 2].offset) {
      Fail(where + "comes before the offset " + Num(chunks[k - 2].offset) + " of chunk " +
           Num(k - 1));
    }
    if (offset > file.size()) {
      Fail(where + "lies past the end of the file (" + Num(file.size()) + " bytes)");
    }
    chunks[k - 1].offset = offset;
  }
  for (std::size_t k = 1; k <= count; ++k) {
    const std::uint64_t end = k < count ? chunks[k].offset : file.size();
    chunks[k - 1].size = end - chunks[k - 1].offset;
  }
  return chunks;
}

std::vector<std::size_t> Container::ChunkTextSizes() const {
  std::vector<std::size_t> sizes;
  sizes.reserve(chunks.size());
  for (const ChunkInfo& chunk : chunks) sizes.push_back(chunk.text_size);
  return sizes;
}

Container ParseContainer(std::span<const std::uint8_t> file) {
  Container container;
  const std::vector<PackedRange> ranges = ReadLayout(file);
  const std::size_t count = ranges.size();
  container.chunks.resize(count);
  for (std::size_t k = 1; k <= count; ++k) {
    ChunkInfo& chunk = container.chunks[k - 1];
    chunk.offset = ranges[k - 1].offset;
    const bool last = k == count;
    const std::uint64_t room = ranges[k - 1].size;
    const std::string at = ChunkAt(k, chunk.offset);
    const std::string next =
        last ? std::string("the end of the file")
             : "chunk " + Num(k + 1) + " at byte " + Num(ranges[k].offset);

    if (room < kHeaderSize) {
      Fail(at + "only " + CountOfBytes(room) + " before " + next + ", too few for the " +
           Num(kHeaderSize) + "-byte packed-file header");
    }
    const auto packed = file.subspan(chunk.offset);
    const format::LzHeader header = format::ParseHeader(packed.first<kHeaderSize>());
    if (header.Magic != kMagic) {
      Fail(at + "no packed file here (it must begin with the letters LZ)");
    }
    const std::uint64_t size = kHeaderSize + std::uint64_t{header.PackedSize};
    if (size > room) {
      Fail(at + "its header gives a packed file of " + CountOfBytes(size) + ", but " + next +
           " comes after " + CountOfBytes(room) + (last ? " (truncated)" : " (chunks overlap)"));
    }
    if (size < room) {
      Fail(at + CountOfBytes(room - size) + " of stray data at byte " + Num(chunk.offset + size) +
           ", after its packed file and before " + next);
    }
    chunk.packed_size = static_cast<std::uint32_t>(size);

    // The header's size is tested before decoding: a few bytes of stream can
    // claim gigabytes of text.
    const std::uint32_t claimed = header.UnpackedSize;
    if (claimed > kChunkSize) {
      Fail(at + "unpacks to " + Num(claimed) + " bytes of text, more than " + Num(kChunkSize));
    }
    const packer::DecodeResult decoded = packer::DecodePacked(packed.first(size), kChunkSize);
    // The decoder's offsets count from the start of the packed file.
    if (!decoded.ok) {
      Fail("chunk " + Num(k) + " at byte " + Num(chunk.offset) + ", in its packed file: " +
           decoded.error);
    }
    chunk.text_size = decoded.data.size();
    if (!last && chunk.text_size != kChunkSize) {
      Fail(at + "unpacks to " + Num(chunk.text_size) + " bytes of text; every chunk but the " +
           "last holds " + Num(kChunkSize));
    }
    if (last && chunk.text_size > kChunkSize) {
      Fail(at + "unpacks to " + Num(chunk.text_size) + " bytes of text, more than " +
           Num(kChunkSize));
    }
    if (last && count > 1 && chunk.text_size == 0) {
      Fail(at + "unpacks to no text; only a container of an empty text has an empty chunk");
    }
    container.text.insert(container.text.end(), decoded.data.begin(), decoded.data.end());
  }
  return container;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  platform::InputFile file = platform::ReadInputFile(path, kMaxContainerSize);
  switch (file.status) {
    case platform::InputFile::Status::kOk:
      return std::move(file.bytes);
    case platform::InputFile::Status::kCannotOpen:
      // A FIFO or a device is refused with EINVAL.
      throw Error("cannot read", std::string("cannot open: ") +
                                     (file.error == EINVAL ? "not a regular file"
                                                           : std::strerror(file.error)));
    case platform::InputFile::Status::kTooLarge:
      throw Error("bad container",
                  "file is " + CountOfBytes(file.size) + " long, too large for a container");
    case platform::InputFile::Status::kReadError:
      break;
  }
  throw Error("cannot read", "cannot read: " + platform::ReadErrorReason(file));
}

}  // namespace viewer
