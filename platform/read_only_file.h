// A regular file read piece by piece at given offsets, so that a reader can
// take a large file one part at a time. Opened without blocking (a FIFO put
// in place of a file cannot stall the caller) and refused unless regular.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

class ReadOnlyFile {
 public:
  // Fails with the system's error (EISDIR for a folder, EINVAL for anything
  // else but a regular file).
  [[nodiscard]] static Result<ReadOnlyFile> Open(const std::string& path);

  // The size when it was opened.
  [[nodiscard]] std::uint64_t size() const { return size_; }
  // Fills `into` from `offset`; fails with the read's error, or with error 0
  // when the file ends first (it shrank meanwhile).
  [[nodiscard]] Result<void> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

 private:
  ReadOnlyFile(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  UniqueFd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace platform
