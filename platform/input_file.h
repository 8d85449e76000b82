// Loading a whole input file into memory.
//
// Only regular files are read: a folder, a FIFO or a device is refused as not
// openable, and the file is opened without blocking so that a FIFO put in
// place of a file cannot stall the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

// Why a whole file could not be read.
struct InputFailure {
  enum class Cause {
    kCannotOpen,  // missing, no access, or not a regular file
    kTooLarge,    // larger than max_size bytes; nothing was read
    kReadError,   // opened, but a read failed or the file shrank meanwhile
  };
  Cause cause = Cause::kCannotOpen;
  // Of a failed open or read (EISDIR for a folder, EINVAL for anything else
  // but a regular file); 0 when the file shrank.
  SystemError error;
  std::uint64_t size = 0;  // the file's size (at least), when too large
};

// Why a read failed, in words: the system's reason, or (for error 0) that the
// file got shorter while it was read.
[[nodiscard]] std::string ReadErrorReason(SystemError error);

// Whether both paths exist and name one and the same file (the same device
// and inode), whether through the same name, another name, a hard link or a
// symbolic link.
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// Reads the file at `path` whole, if it holds at most `max_size` bytes. A file
// whose size reads 0 (as those of /proc do) is read to its end.
[[nodiscard]] Result<std::vector<std::uint8_t>, InputFailure> ReadInputFile(const std::string& path,
                                                                           std::uint64_t max_size);

}  // namespace platform
