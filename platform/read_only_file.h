// A regular file read piece by piece at given offsets, so that a reader can
// take a large file one part at a time. Opened without blocking (a FIFO put
// in place of a file cannot stall the caller) and refused unless regular.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

class ReadOnlyFile {
 public:
  // nullopt with `error` set (EISDIR for a folder, EINVAL for anything else but a regular file).
  [[nodiscard]] static std::optional<ReadOnlyFile> Open(const std::string& path, int& error);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // The size when it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills `into` from `offset`; false when a read fails (`error` its errno)
  // or the file ends first (`error` 0: it shrank meanwhile).
  [[nodiscard]] bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> into, int& error) const;

 private:
  ReadOnlyFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace platform
