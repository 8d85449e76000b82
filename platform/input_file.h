// Loading a whole input file into memory.
//
// Only regular files are read: a folder, a FIFO or a device is refused as not
// openable, and the file is opened without blocking so that a FIFO put in
// place of a file cannot stall the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    kStopped,     // the caller's `stopped` said so between two blocks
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

// The most one read call asks for: a block takes a millisecond or so from
// the page cache and some 40 ms from a disk of 100 MB/s, so that a caller
// that is asked to stop hears of it soon even in a file of gigabytes.
inline constexpr std::size_t kInputReadBlock = std::size_t{4} << 20;

// Reads the file at `path` whole, if it holds at most `max_size` bytes. A file
// whose size reads 0 (as those of /proc do) is read to its end. `stopped`,
// when given, is asked before each block of at most kInputReadBlock bytes
// (so at least once); when it says true, the read ends with kStopped and
// what was read is dropped.
[[nodiscard]] Result<std::vector<std::uint8_t>, InputFailure> ReadInputFile(
    const std::string& path, std::uint64_t max_size, const std::function<bool()>& stopped = {});

}  // namespace platform
