#include "viewer/container.h"

#include <cerrno>
#include <cstring>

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

// Reads the count and the table; each offset is checked against the table's
// end, the previous offset and the file's size.
std::vector<ChunkInfo> ReadTable(const Source& file) {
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
  const std::vector<std::uint8_t> table = file.read(0, static_cast<std::size_t>(table_end));
  std::vector<ChunkInfo> chunks(count);
  for (std::size_t k = 1; k <= count; ++k) {
    const std::uint64_t entry = format::OffsetEntryAt(k);
    const std::uint32_t offset = format::ReadChunkOffset(table, k);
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
    if (offset > file.size) {
      Fail(where + "lies past the end of the file (" + Num(file.size) + " bytes)");
    }
    chunks[k - 1].offset = offset;
  }
  return chunks;
}


// Checks chunk k (from 1) and decodes it: its room up to the next chunk or
// the end, its header (before anything more is read), the decoded size.
std::vector<std::uint8_t> ReadChunk(std::size_t k, std::vector<ChunkInfo>& chunks, const Source& file) {
  const std::size_t count = chunks.size();
  ChunkInfo& chunk = chunks[k - 1];
  const bool last = k == count;
  const std::uint64_t end = last ? file.size : chunks[k].offset;
  const std::uint64_t room = end - chunk.offset;
  const std::string at = ChunkAt(k, chunk.offset);
  const std::string next =
      last ? std::string("the end of the file")
           : "chunk " + Num(k + 1) + " at byte " + Num(chunks[k].offset);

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
  container.chunks = ReadTable(source);
  for (std::size_t k = 1; k <= container.chunks.size(); ++k) {
    const std::vector<std::uint8_t> text = ReadChunk(k, container.chunks, source);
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
  reader.chunks_ = ReadTable(reader.source_);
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
  return viewer::ReadChunk(k, chunks_, source_);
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
      break;
  }
  FailToRead(failure.error);
}

std::vector<PackedRange> ReadLayout(std::span<const std::uint8_t> file) {
  const std::vector<ChunkInfo> chunks = ReadTable(SourceOf(file));
  std::vector<PackedRange> ranges(chunks.size());
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const std::uint64_t end = k + 1 < chunks.size() ? chunks[k + 1].offset : file.size();
    ranges[k] = PackedRange{chunks[k].offset, end - chunks[k].offset};
  }
  return ranges;
}

}  // namespace viewer
