#include "platform/chunk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr mode_t kFileMode = 0666;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

WriteAnew WriteFileAnew(const std::string& path, std::span<const std::uint8_t> bytes) {
  // A link or a file put there by someone else goes; the new file is ours.
  ::unlink(path.c_str());
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (fd.get() < 0) return WriteAnew::kCannotCreate;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WriteAnew::kWriteError;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return ::close(fd.release()) == 0 ? WriteAnew::kOk : WriteAnew::kWriteError;
}

TakenFile TakeRegularFile(const std::string& path) {
  TakenFile taken;
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    // O_NOFOLLOW refuses a link with ELOOP; a FIFO opened without blocking
    // and a folder open fine and are told apart below.
    taken.status = errno == ELOOP ? TakenFile::Status::kNotRegular : TakenFile::Status::kMissing;
    return taken;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    taken.status = TakenFile::Status::kReadError;
    return taken;
  }
  if (!S_ISREG(st.st_mode)) {
    taken.status = TakenFile::Status::kNotRegular;
    return taken;
  }
  taken.bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < taken.bytes.size()) {
    const ssize_t n = ::pread(fd.get(), taken.bytes.data() + done, taken.bytes.size() - done,
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // an error, or the file ended early
      taken.status = TakenFile::Status::kReadError;
      taken.bytes.clear();
      return taken;
    }
    done += static_cast<std::size_t>(n);
  }
  return taken;
}

}  // namespace platform
