/*
 * Opens a regular file, notes its size once, then reads by absolute offset with pread, so reads
 * share no file position and can come in any order.
 */
#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

Result<ReadOnlyFile> ReadOnlyFile::Open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return Fail(SystemError{errno});
  struct stat st {};
  // Asks the descriptor, not the path, so type and size belong to the file opened even if the path
  // is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return Fail(SystemError{errno});
  if (!S_ISREG(st.st_mode)) return Fail(SystemError{S_ISDIR(st.st_mode) ? EISDIR : EINVAL});
  return ReadOnlyFile(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

Result<void> ReadOnlyFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    // A read may be short: if 100 bytes are wanted and 60 come, the next asks for 40 at offset +
    // 60.
    const ssize_t n = ::pread(fd_.get(), into.data() + done, into.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(SystemError{n < 0 ? errno : 0});
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace platform
