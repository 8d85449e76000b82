#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace platform {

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
  if (result.size > max_size) {
    result.status = InputFile::Status::kTooLarge;
    return result;
  }
  // The size taken at the start is what is read: a file that grows meanwhile
  // is cut there; one that shrinks is a failed read, never a silently short text.
  result.bytes.resize(static_cast<std::size_t>(result.size));
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const ssize_t n = ::read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.status = InputFile::Status::kReadError;
      result.error = errno;
      result.bytes.clear();
      return result;
    }
    if (n == 0) {
      result.status = InputFile::Status::kReadError;
      result.error = 0;
      result.bytes.clear();
      return result;
    }
    done += static_cast<std::size_t>(n);
  }
  return result;
}

std::string ReadErrorReason(const InputFile& file) {
  return file.error == 0 ? "the file got shorter while it was read" : std::strerror(file.error);
}

}  // namespace platform
