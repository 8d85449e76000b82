#include "packer/packer_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace packer {
namespace {

// Reads are done in pieces of this size when the size is not known up front.
constexpr std::size_t kReadPiece = 1 << 16;

// Closes a descriptor on every path.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and reports whether the close succeeded.
  [[nodiscard]] bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

// The folder that holds `path`, in a form that can be prefixed to a name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

mode_t NewFileMode() {
  // umask can only be read by setting it; the packer has one thread.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::uint64_t max_size) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  try {
    std::vector<std::uint8_t> data;
    if (S_ISREG(st.st_mode)) {
      if (static_cast<std::uint64_t>(st.st_size) > max_size) return std::nullopt;
      data.reserve(static_cast<std::size_t>(st.st_size));
    }
    // Read to the end rather than trusting the size: a file may change or be a stream.
    std::vector<std::uint8_t> piece(kReadPiece);
    for (;;) {
      // Fill the reserved room first; past it, read into a piece and append.
      const std::size_t old_size = data.size();
      const bool room = data.capacity() > old_size;
      if (room) data.resize(data.capacity());
      std::uint8_t* const into = room ? data.data() + old_size : piece.data();
      const std::size_t want = room ? data.size() - old_size : piece.size();
      const ssize_t n = ::read(fd.get(), into, want);
      if (n < 0) {
        data.resize(old_size);
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      const auto got = static_cast<std::size_t>(n);
      if (room) {
        data.resize(old_size + got);
      } else {
        data.insert(data.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
      }
      if (data.size() > max_size) return std::nullopt;
      if (got == 0) break;
    }
    data.shrink_to_fit();
    return data;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

bool ReplaceFile(const std::string& path,
                 std::span<const std::span<const std::uint8_t>> parts) {
  // A short fixed name, so that a destination name near the length limit still works.
  std::string temp = FolderOf(path) + ".squozen-XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  bool ok = ::fchmod(fd.get(), NewFileMode()) == 0;
  for (const auto part : parts) {
    if (!ok) break;
    ok = WriteAll(fd.get(), part);
  }
  // A full disk may show only at fsync or close.
  ok = ok && ::fsync(fd.get()) == 0;
  ok = fd.Close() && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace packer
