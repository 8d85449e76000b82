#include "platform/chunk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"

namespace platform {
namespace {

constexpr mode_t kFileMode = 0666;

}  // namespace

Result<void, WriteAnewFailure> WriteFileAnew(const std::string& path,
                                             std::span<const std::uint8_t> bytes) {
  // A link or a file put there by someone else goes; the new file is ours.
  ::unlink(path.c_str());
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!fd.valid()) return Fail(WriteAnewFailure::kCannotCreate);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(WriteAnewFailure::kWriteError);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  // A failed close may be a write that the system reports only now (NFS).
  if (!fd.Close()) return Fail(WriteAnewFailure::kWriteError);
  return {};
}

Result<std::vector<std::uint8_t>, TakeFailure> TakeRegularFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    // O_NOFOLLOW refuses a link with ELOOP; a FIFO opened without blocking
    // and a folder open fine and are told apart below.
    return Fail(errno == ELOOP ? TakeFailure::kNotRegular : TakeFailure::kMissing);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Fail(TakeFailure::kReadError);
  if (!S_ISREG(st.st_mode)) return Fail(TakeFailure::kNotRegular);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(TakeFailure::kReadError);  // an error, or the file ended early
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace platform
