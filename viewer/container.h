// Reading and verifying an output container.
//
// The container is a 32-bit little-endian chunk count N (at least 1), a table
// of N 32-bit offsets, and the N packed files back to back: the first right
// after the table, each one ending where the next begins and the last one at
// the end of the file. Every chunk but the last unpacks to 45000 bytes of
// text; the last to 1 to 45000 (or to none, when the whole text is empty).
//
// ParseContainer checks all of that, decodes every chunk with the packer's
// decoder (which checks the sizes in each header and the checksum) and names
// the first fault it finds with the chunk number and the byte offset in the
// container where it lies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/container_layout.h"

namespace platform {
class ReadOnlyFile;
}

namespace viewer {

inline constexpr std::size_t kChunkSize = format::kContainerChunkSize;
inline constexpr std::size_t kFieldSize = format::kContainerFieldSize;

struct ChunkInfo {
  std::uint32_t offset = 0;       // where its packed file begins
  std::uint32_t packed_size = 0;  // bytes of its packed file, header included
  std::size_t text_size = 0;      // bytes it unpacks to
};

// Where one packed file lies: from `offset`, `size` bytes up to the next
// chunk's offset (the last: up to the end of the file).
struct PackedRange {
  std::uint32_t offset = 0;
  std::uint64_t size = 0;
};

struct Container {
  std::vector<ChunkInfo> chunks;
  std::vector<std::uint8_t> text;  // all chunks joined
  [[nodiscard]] std::vector<std::size_t> ChunkTextSizes() const;
};

// Where a container's bytes come from: its size, and `read(offset, n)`,
// which gives n bytes within it or throws viewer::Error ("cannot read").
struct Source {
  std::uint64_t size = 0;
  std::function<std::vector<std::uint8_t>(std::uint64_t, std::size_t)> read;
};

// A container file read chunk by chunk: the count and the table are checked
// when it is opened (a block of the table at a time), then one packed file is
// read at a time, with its two table entries, so that memory holds one chunk
// whatever the container's size or count. Every check and message is
// ParseContainer's.
class ContainerReader {
 public:
  // Throws viewer::Error: "cannot read" when the file cannot be opened,
  // "bad container" for a fault of the count or the table.
  [[nodiscard]] static ContainerReader Open(const std::string& path);

  [[nodiscard]] std::size_t count() const { return count_; }
  // Chunk k (from 1 to count()) checked and decoded; call in order, each
  // once. Throws viewer::Error naming its fault.
  [[nodiscard]] std::vector<std::uint8_t> ReadChunk(std::size_t k);

 private:
  explicit ContainerReader(std::shared_ptr<platform::ReadOnlyFile> file);
  std::shared_ptr<platform::ReadOnlyFile> file_;
  Source source_;
  std::size_t count_ = 0;
  ChunkInfo last_;  // what ReadChunk found of the chunk it read last
};

// Throws viewer::Error (ErrorKind::kBadContainer) naming the first fault.
[[nodiscard]] Container ParseContainer(std::span<const std::uint8_t> file);

// The layout alone: the count and the
// offset table, checked as ParseContainer checks them, and the bytes each
// packed file has. Nothing is decoded and no header is read. Throws
// viewer::Error (ErrorKind::kBadContainer) naming the first fault.
[[nodiscard]] std::vector<PackedRange> ReadLayout(std::span<const std::uint8_t> file);

// The whole file; throws viewer::Error (ErrorKind::kCannotRead) with the system's
// reason.
[[nodiscard]] std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

}  // namespace viewer
