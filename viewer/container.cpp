#include "viewer/container.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "format/endian.h"
#include "format/packed_file.h"
#include "packer/lz_decoder.h"
#include "platform/input_file.h"
#include "platform/read_only_file.h"
#include "viewer/viewer_error.h"

namespace viewer {
namespace {

using format::kHeaderSize;
using format::kMagic;

// Offsets are 32-bit, so the last chunk begins below 4 GiB, and a packed file
// of 45000 bytes of text stays far below 64 KiB.
constexpr std::uint64_t kMaxContainerSize = (std::uint64_t{1} << 32) + (1 << 16);

[[noreturn]] void Fail(const std::string& message) { throw Error(ErrorKind::kBadContainer, message); }

std::string Num(std::uint64_t n) { return std::to_string(n); }

// "1 byte", "2 bytes".
std::string CountOfBytes(std::uint64_t n) { return Num(n) + (n == 1 ? " byte" : " bytes"); }

std::string ChunkAt(std::size_t k, std::uint64_t offset) {
  return "chunk " + Num(k) + " at byte " + Num(offset) + ": ";
}

// Every chunk takes an offset in the table and at least a packed-file header
// after it, so a file of `size` bytes holds at most this many chunks. Testing
// the count against it first keeps a forged count from costing memory.
std::uint64_t MaxChunksIn(std::uint64_t size) {
  return size <= kFieldSize ? 0 : (size - kFieldSize) / (kFieldSize + kHeaderSize);
}

// Whether the table is checked against the headers its chunks need, or
// taken as a layout alone (whatever the packed files hold).
enum class Headers { kNeeded, kNotRead };

// Entries of the offset table read and checked at a time.
constexpr std::size_t kTableBlock = 1 << 14;

// Reads the count and walks the table: each offset is checked against the
// table's end, the previous offset and the file's size, and handed to
// `take(k, offset)`. The table is read a block at a time, so that memory does
// not grow with the count. Gives the count.
template <typename Take>
std::uint32_t WalkTable(const Source& file, Headers headers, Take take) {
  if (file.size < kFieldSize) {
    Fail("file is " + CountOfBytes(file.size) + " long, too short for the chunk count");
  }
  const std::uint32_t count = format::ReadChunkCount(file.read(0, kFieldSize));
  if (count == 0) Fail("chunk count at byte 0 is 0; a container holds at least 1 chunk");
  const std::uint64_t table_end = format::TableEnd(count);
  if (table_end > file.size) {
    Fail("chunk count " + Num(count) + " needs an offset table up to byte " + Num(table_end) +
         ", but the file is " + CountOfBytes(file.size) + " long");
  }
  if (headers == Headers::kNeeded && count > MaxChunksIn(file.size)) {
    Fail("chunk count " + Num(count) + " needs at least " +
         Num(kFieldSize + std::uint64_t{count} * (kFieldSize + kHeaderSize)) +
         " bytes (an offset and a " + Num(kHeaderSize) + "-byte packed-file header for each " +
         "chunk), but the file is " + CountOfBytes(file.size) + " long");
  }
  std::uint32_t previous = 0;
  for (std::size_t first = 1; first <= count; first += kTableBlock) {
    const std::size_t n = std::min<std::size_t>(kTableBlock, count - first + 1);
    const std::vector<std::uint8_t> block = file.read(format::OffsetEntryAt(first), n * kFieldSize);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t k = first + i;
      const std::uint64_t entry = format::OffsetEntryAt(k);
      const std::uint32_t offset = format::LoadLe32(block, i * kFieldSize);
      const auto where = [&] {
        return "chunk " + Num(k) + ": offset " + Num(offset) + " (table entry at byte " +
               Num(entry) + ") ";
      };
      if (offset < table_end) {
        Fail(where() + "points inside the offset table, which ends at byte " + Num(table_end));
      }
      if (k == 1 && offset != table_end) {
        Fail(where() + "leaves a gap after the offset table, which ends at byte " + Num(table_end));
      }
      if (k > 1 && offset < previous) {
        Fail(where() + "comes before the offset " + Num(previous) + " of chunk " + Num(k - 1));
      }
      if (offset > file.size) {
        Fail(where() + "lies past the end of the file (" + Num(file.size) + " bytes)");
      }
      take(k, offset);
      previous = offset;
    }
  }
  return count;
}

// The whole table, checked.
std::vector<ChunkInfo> ReadTable(const Source& file, Headers headers) {
  std::vector<ChunkInfo> chunks;
  const std::uint32_t count = WalkTable(file, headers, [&](std::size_t, std::uint32_t offset) {
    chunks.push_back(ChunkInfo{offset, 0, 0});
  });
  assert(chunks.size() == count && "one entry per chunk");
  (void)count;
  return chunks;
}

// Checks chunk k (from 1) and decodes it: its room up to the next chunk or
// the end, its header (before anything more is read), the decoded size.
// `next_offset` is chunk k + 1's offset; unused for the last chunk.
std::vector<std::uint8_t> ReadChunk(std::size_t k, std::size_t count, ChunkInfo& chunk,
                                    std::uint32_t next_offset, const Source& file) {
  const bool last = k == count;
  const std::uint64_t end = last ? file.size : next_offset;
  const std::uint64_t room = end - chunk.offset;
  const std::string at = ChunkAt(k, chunk.offset);
  const std::string next =
      last ? std::string("the end of the file")
           : "chunk " + Num(k + 1) + " at byte " + Num(next_offset);

  if (room < kHeaderSize) {
    Fail(at + "only " + CountOfBytes(room) + " before " + next + ", too few for the " +
         Num(kHeaderSize) + "-byte packed-file header");
  }
  const std::vector<std::uint8_t> header_bytes = file.read(chunk.offset, kHeaderSize);
  const format::LzHeader header =
      format::ParseHeader(std::span<const std::uint8_t, kHeaderSize>(header_bytes.data(), kHeaderSize));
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
  const std::vector<std::uint8_t> packed = file.read(chunk.offset, static_cast<std::size_t>(size));
  packer::DecodeResult decoded = packer::DecodePacked(packed, kChunkSize);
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
  return std::move(decoded.data);
}

Source SourceOf(std::span<const std::uint8_t> file) {
  return {file.size(), [file](std::uint64_t offset, std::size_t n) {
            const auto part = file.subspan(static_cast<std::size_t>(offset), n);
            return std::vector<std::uint8_t>(part.begin(), part.end());
          }};
}

[[noreturn]] void FailToOpen(platform::SystemError error) {
  // A FIFO or a device is refused with EINVAL.
  throw Error(ErrorKind::kCannotRead,
              "cannot open: " +
                  (error.number == EINVAL ? "not a regular file" : platform::SystemReason(error)));
}

[[noreturn]] void FailToRead(platform::SystemError error) {
  throw Error(ErrorKind::kCannotRead, "cannot read: " + platform::ReadErrorReason(error));
}

}  // namespace

std::vector<std::size_t> Container::ChunkTextSizes() const {
  std::vector<std::size_t> sizes;
  sizes.reserve(chunks.size());
  for (const ChunkInfo& chunk : chunks) sizes.push_back(chunk.text_size);
  return sizes;
}

Container ParseContainer(std::span<const std::uint8_t> file) {
  const Source source = SourceOf(file);
  Container container;
  container.chunks = ReadTable(source, Headers::kNeeded);
  std::vector<ChunkInfo>& chunks = container.chunks;
  for (std::size_t k = 1; k <= chunks.size(); ++k) {
    const std::uint32_t next = k < chunks.size() ? chunks[k].offset : 0;
    const std::vector<std::uint8_t> text = ReadChunk(k, chunks.size(), chunks[k - 1], next, source);
    container.text.insert(container.text.end(), text.begin(), text.end());
  }
  return container;
}

ContainerReader ContainerReader::Open(const std::string& path) {
  platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(path);
  if (!file) FailToOpen(file.error());
  if (file->size() > kMaxContainerSize) {
    throw Error(ErrorKind::kBadContainer,
                "file is " + CountOfBytes(file->size()) + " long, too large for a container");
  }
  ContainerReader reader(std::make_shared<platform::ReadOnlyFile>(std::move(*file)));
  // Checked whole here, as ParseContainer checks it; kept nowhere, so that
  // a reader holds one chunk whatever the count.
  reader.count_ = WalkTable(reader.source_, Headers::kNeeded, [](std::size_t, std::uint32_t) {});
  return reader;
}

ContainerReader::ContainerReader(std::shared_ptr<platform::ReadOnlyFile> file)
    : file_(std::move(file)) {
  source_.size = file_->size();
  source_.read = [f = file_](std::uint64_t offset, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    if (const auto read = f->ReadAt(offset, bytes); !read) FailToRead(read.error());
    return bytes;
  };
}

std::vector<std::uint8_t> ContainerReader::ReadChunk(std::size_t k) {
  assert(k >= 1 && k <= count_ && "a chunk of the container");
  // The entries of chunk k and the next one, checked when the reader opened.
  const std::size_t entries = k < count_ ? 2 : 1;
  const std::vector<std::uint8_t> table =
      source_.read(format::OffsetEntryAt(k), entries * kFieldSize);
  last_ = ChunkInfo{format::LoadLe32(table, 0), 0, 0};
  const std::uint32_t next = entries == 2 ? format::LoadLe32(table, kFieldSize) : 0;
  return viewer::ReadChunk(k, count_, last_, next, source_);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  auto file = platform::ReadInputFile(path, kMaxContainerSize);
  if (file) return std::move(*file);
  const platform::InputFailure& failure = file.error();
  switch (failure.cause) {
    case platform::InputFailure::Cause::kCannotOpen:
      FailToOpen(failure.error);
    case platform::InputFailure::Cause::kTooLarge:
      throw Error(ErrorKind::kBadContainer,
                  "file is " + CountOfBytes(failure.size) + " long, too large for a container");
    case platform::InputFailure::Cause::kReadError:
    case platform::InputFailure::Cause::kStopped:  // never: the read is not asked to stop
      break;
  }
  FailToRead(failure.error);
}

std::vector<PackedRange> ReadLayout(std::span<const std::uint8_t> file) {
  const std::vector<ChunkInfo> chunks = ReadTable(SourceOf(file), Headers::kNotRead);
  std::vector<PackedRange> ranges(chunks.size());
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const std::uint64_t end = k + 1 < chunks.size() ? chunks[k + 1].offset : file.size();
    ranges[k] = PackedRange{chunks[k].offset, end - chunks[k].offset};
  }
  return ranges;
}

}  // namespace viewer
