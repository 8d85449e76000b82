// Whole-file reading and safe replacement of a file, for the packer.
//
// The OS calls live in packer_files_linux.cpp behind this interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace packer {

// The whole content of `path`, or nothing when it cannot be opened or read, is
// not a file (a folder), or holds more than `max_size` bytes. Reads regular
// files and streams (pipes) alike; memory that cannot be had is a failure too.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                                     std::uint64_t max_size);

// Writes `parts` one after another to `path`, all or nothing: the bytes go to
// a new file beside it (same folder), which replaces `path` only once every
// write and the close have succeeded. On failure the temporary file is
// removed and `path` is as it was. The new file gets the mode of a normally
// created one (0666 less the umask).
[[nodiscard]] bool ReplaceFile(const std::string& path,
                               std::span<const std::span<const std::uint8_t>> parts);

}  // namespace packer
