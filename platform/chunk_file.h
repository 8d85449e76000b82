// The files that a run hands to a child and takes back from it, in a folder
// that others may write to as well (the current folder, with "/dbg"): a file
// written anew is never written through a link or into a file that stood
// there, and a file taken back is read only if it is a regular file, without
// following a link and without blocking (a FIFO put there cannot stall us).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

enum class WriteAnewFailure { kCannotCreate, kWriteError };

// Removes `path` (whatever it is but a folder) and creates it new,
// exclusively, mode 0666 less the umask, with `bytes` in it.
[[nodiscard]] Result<void, WriteAnewFailure> WriteFileAnew(const std::string& path,
                                                           std::span<const std::uint8_t> bytes);

enum class TakeFailure {
  kMissing,     // no such file, or it cannot be opened
  kNotRegular,  // a link, FIFO, folder, device or socket
  kReadError,   // opened, but it could not be read whole
};

// Reads the whole regular file at `path`.
[[nodiscard]] Result<std::vector<std::uint8_t>, TakeFailure> TakeRegularFile(const std::string& path);

}  // namespace platform
