#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/page_memory.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

// A read that failed: `error` is the system's number, 0 for a file that got
// shorter while it was read. No bytes are kept.
InputFile ReadFailure(int error) {
  InputFile result;
  result.status = InputFile::Status::kReadError;
  result.error = error;
  return result;
}

// A file whose size reads 0 may still hold bytes: those of /proc and /sys
// are made as they are read. It is read in blocks until it ends.
InputFile ReadToTheEnd(int fd, std::uint64_t max_size) {
  constexpr std::size_t kBlock = 1 << 16;
  InputFile result;
  std::size_t done = 0;
  while (true) {
    if (result.bytes.size() - done < kBlock) result.bytes.resize(done + kBlock);
    const ssize_t n = ::read(fd, result.bytes.data() + done, kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (done > max_size) {
      result.status = InputFile::Status::kTooLarge;
      result.size = done;  // at least this much
      result.bytes.clear();
      return result;
    }
  }
  result.bytes.resize(done);
  result.bytes.shrink_to_fit();
  result.size = done;
  return result;
}

}  // namespace

InputFile ReadInputFile(const std::string& path, std::uint64_t max_size) {
  InputFile result;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    result.status = InputFile::Status::kCannotOpen;
    result.error = errno;
    return result;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    result.status = InputFile::Status::kCannotOpen;
    result.error = errno;
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.status = InputFile::Status::kCannotOpen;
    result.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return result;
  }
  result.size = static_cast<std::uint64_t>(st.st_size);
  if (result.size == 0) return ReadToTheEnd(fd.get(), max_size);
  if (result.size > max_size) {
    result.status = InputFile::Status::kTooLarge;
    return result;
  }
  // The size taken at the start is what is read: a file that grows meanwhile
  // is cut there; one that shrinks is a failed read, never a silently short text.
  result.bytes.reserve(static_cast<std::size_t>(result.size));
  PrepareForWriting(result.bytes.data(), result.bytes.capacity());
  result.bytes.resize(static_cast<std::size_t>(result.size));
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const ssize_t n = ::read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (n == 0) return ReadFailure(0);
    done += static_cast<std::size_t>(n);
  }
  return result;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string ReadErrorReason(const InputFile& file) {
  return file.error == 0 ? "the file got shorter while it was read" : std::strerror(file.error);
}

}  // namespace platform
