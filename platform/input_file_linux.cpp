#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/page_memory.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

using ReadResult = Result<std::vector<std::uint8_t>, InputFailure>;

Failed<InputFailure> Failure(InputFailure::Cause cause, int error, std::uint64_t size = 0) {
  return Fail(InputFailure{cause, SystemError{error}, size});
}

bool Stopped(const std::function<bool()>& stopped) { return stopped && stopped(); }

// A file whose size reads 0 may still hold bytes: those of /proc and /sys
// are made as they are read. It is read in blocks until it ends.
ReadResult ReadToTheEnd(int fd, std::uint64_t max_size, const std::function<bool()>& stopped) {
  constexpr std::size_t kBlock = 1 << 16;
  std::vector<std::uint8_t> bytes;
  std::size_t done = 0;
  while (true) {
    if (Stopped(stopped)) return Failure(InputFailure::Cause::kStopped, 0);
    if (bytes.size() - done < kBlock) bytes.resize(done + kBlock);
    const ssize_t n = ::read(fd, bytes.data() + done, kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(InputFailure::Cause::kReadError, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    // At least this much: nothing more is read.
    if (done > max_size) return Failure(InputFailure::Cause::kTooLarge, 0, done);
  }
  bytes.resize(done);
  bytes.shrink_to_fit();
  return bytes;
}

}  // namespace

ReadResult ReadInputFile(const std::string& path, std::uint64_t max_size,
                         const std::function<bool()>& stopped) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return Failure(InputFailure::Cause::kCannotOpen, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Failure(InputFailure::Cause::kCannotOpen, errno);
  if (!S_ISREG(st.st_mode)) {
    return Failure(InputFailure::Cause::kCannotOpen, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return ReadToTheEnd(fd.get(), max_size, stopped);
  if (size > max_size) return Failure(InputFailure::Cause::kTooLarge, 0, size);
  // The size taken at the start is what is read: a file that grows meanwhile
  // is cut there; one that shrinks is a failed read, never a silently short text.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  PrepareForWriting(bytes.data(), bytes.capacity());
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (Stopped(stopped)) return Failure(InputFailure::Cause::kStopped, 0);
    const std::size_t block = std::min(bytes.size() - done, kInputReadBlock);
    const ssize_t n = ::read(fd.get(), bytes.data() + done, block);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure(InputFailure::Cause::kReadError, errno);
    }
    if (n == 0) return Failure(InputFailure::Cause::kReadError, 0);
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string ReadErrorReason(SystemError error) {
  return error.number == 0 ? "the file got shorter while it was read" : SystemReason(error);
}

}  // namespace platform
