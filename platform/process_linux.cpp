#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/stop_signal.h"

extern char** environ;

namespace platform {
namespace {

// Permissions of a newly made ordinary file before the umask: read and write
// for all, as every program's own files get.
constexpr mode_t kFileMode = 0666;

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The umask cannot be read without setting it; one thread, so set it back at once.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Removes `path` and, if it is a folder, everything below it; failures ignored.
void RemoveTree(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* dir = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      ::closedir(dir);
    }
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

}  // namespace

// ---- ChildProcess ----

Result<ChildProcess> ChildProcess::Start(const std::string& path,
                                         std::span<const std::string> argv) {
  if (path.empty()) return Fail(SystemError{ENOENT});
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn reports a failed exec (a missing or non-executable file) as
  // its own result, so the caller learns the errno of the start.
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, args.data(), environ);
  if (rc != 0) return Fail(SystemError{rc});
  return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    ChildProcess discarded(std::move(*this));
    pid_ = std::exchange(other.pid_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

ExitStatus ChildProcess::Wait() {
  ExitStatus status;
  if (pid_ <= 0) return status;
  int raw = 0;
  pid_t rc;
  SetStoppableChild(pid_);
  // Wait for the end without reaping, so that the pid cannot pass to another
  // process while a stop signal may still kill it; reap only afterwards.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  SetStoppableChild(-1);
  do {
    rc = ::waitpid(pid_, &raw, 0);
  } while (rc < 0 && errno == EINTR);
  pid_ = -1;
  if (rc < 0) return status;
  if (WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  return status;
}

// ---- Finding programs ----

std::string OwnProgramFolder() {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return FolderOf(buffer);
}

Result<std::string> FindProgram(std::string_view name, std::string_view own_folder,
                                std::string_view path_variable) {
  std::string result;
  int error = ENOENT;
  const auto try_folder = [&](std::string_view folder) {
    std::string candidate(folder);
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    struct stat st{};
    if (::stat(candidate.c_str(), &st) != 0) return false;
    if (S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      result = std::move(candidate);
      return true;
    }
    // A file that is there but cannot run says more than "not found".
    if (error == ENOENT) error = EACCES;
    return false;
  };
  if (!name.empty() && name.find('/') == std::string_view::npos) {
    bool found = !own_folder.empty() && try_folder(own_folder);
    for (std::size_t start = 0; !found && start <= path_variable.size();) {
      std::size_t end = path_variable.find(':', start);
      if (end == std::string_view::npos) end = path_variable.size();
      const std::string_view folder = path_variable.substr(start, end - start);
      // Empty and relative entries mean the current folder: never searched.
      found = !folder.empty() && folder.front() == '/' && try_folder(folder);
      start = end + 1;
    }
    if (found) return result;
  }
  return Fail(SystemError{error});
}

Result<std::string> FindProgram(std::string_view name) {
  const char* path_env = std::getenv("PATH");
  return FindProgram(name, OwnProgramFolder(), path_env == nullptr ? std::string_view() : path_env);
}

// ---- UniqueFd ----

Result<void> UniqueFd::Close() {
  if (fd_ < 0) return Fail(SystemError{EBADF});
  if (::close(std::exchange(fd_, -1)) != 0) return Fail(SystemError{errno});
  return {};
}

void UniqueFd::CloseQuietly() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

// ---- File ----

Result<File> File::Create(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
  if (!fd.valid()) return Fail(SystemError{errno});
  return File(std::move(fd));
}

Result<File> File::OpenForReading(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Fail(SystemError{errno});
  return File(std::move(fd));
}

Result<void> File::WriteAll(std::span<const std::uint8_t> bytes) {
  if (!fd_.valid()) return Fail(SystemError{EBADF});
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(SystemError{n < 0 ? errno : 0});
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> File::WriteAllAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (!fd_.valid()) return Fail(SystemError{EBADF});
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(SystemError{n < 0 ? errno : 0});
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<std::vector<std::uint8_t>> File::ReadWhole() {
  if (!fd_.valid()) return Fail(SystemError{EBADF});
  struct stat st{};
  if (::fstat(fd_.get(), &st) != 0) return Fail(SystemError{errno});
  // Only a regular file has a size to read up to (a folder opens, too).
  if (!S_ISREG(st.st_mode)) return Fail(SystemError{S_ISDIR(st.st_mode) ? EISDIR : EINVAL});
  std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pread(fd_.get(), data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(SystemError{n < 0 ? errno : 0});  // an error, or the file ended early
    done += static_cast<std::size_t>(n);
  }
  return data;
}

void File::StartWriteback() {
  if (fd_.valid()) (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result<void> File::SyncAndClose() {
  if (!fd_.valid()) return Fail(SystemError{EBADF});
  const int sync_error = ::fsync(fd_.get()) == 0 ? 0 : errno;
  Result<void> closed = Close();
  if (sync_error != 0) return Fail(SystemError{sync_error});
  return closed;
}

Result<void> File::Close() { return fd_.Close(); }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

Result<void> PrepareOutputFolder(const std::string& path) {
  if (path.empty()) return Fail(SystemError{ENOENT});
  // Each prefix that ends before a "/" is a parent; the whole path comes last.
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      const int error = errno;
      struct stat st{};
      // A parent that exists but is no folder tells more than the mkdir.
      if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(SystemError{error});
    }
    if (end == std::string::npos) break;
  }
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Fail(SystemError{errno});
  if (!S_ISDIR(st.st_mode)) return Fail(SystemError{ENOTDIR});
  std::string probe = path + (path.back() == '/' ? "" : "/") + ".pagi-probeXXXXXX";
  const UniqueFd fd(::mkostemp(probe.data(), O_CLOEXEC));
  if (!fd.valid()) return Fail(SystemError{errno});
  ::unlink(probe.c_str());
  return {};
}

// ---- TempFolder ----

std::string TempFolder::Template(std::string_view prefix) {
  // An unset or empty TMPDIR means /tmp. A relative one is taken from the
  // current folder, as any relative path would be, and made absolute now, so
  // that the folder is still found (and removed, by the stop signal's cleanup
  // too) whatever the current folder is later. When the current folder cannot
  // be named, the path stays relative and the caller reports the failure.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = (tmpdir != nullptr && tmpdir[0] != '\0') ? tmpdir : "/tmp";
  if (base[0] != '/') {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) base = (current / base).string();
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base != "/") base += '/';
  return base + std::string(prefix) + "XXXXXX";
}

Result<TempFolder> TempFolder::Create(std::string_view prefix) {
  std::string path = Template(prefix);
  // mkdtemp makes the folder with mode 0700 under a name no one else holds.
  if (::mkdtemp(path.data()) == nullptr) return Fail(SystemError{errno});
  return TempFolder(std::move(path));
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) RemoveTree(path_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFolder::~TempFolder() {
  if (!path_.empty()) RemoveTree(path_);
}

// ---- PendingFile ----

Result<PendingFile> PendingFile::Create(const std::string& target) {
  if (target.empty()) return Fail(SystemError{ENOENT});
  if (target.back() == '/') return Fail(SystemError{EISDIR});
  // Only a regular file is ever replaced: a folder, a device, a FIFO or a
  // socket at the target (or at the end of a link there) stays as it is, and
  // is refused now rather than after the work.
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return Fail(SystemError{S_ISDIR(st.st_mode) ? EISDIR : EINVAL});
  }
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // Hidden, and named after the target, so that a left-over one (after a
  // power cut) tells what it was. The name part is cut short enough that the
  // temporary name fits wherever the target's name fits: its own name within
  // NAME_MAX (255 bytes), the whole path within PATH_MAX (4095 bytes and the
  // end mark). Where the folder leaves no room for any of the name, shorter
  // hidden names stand in, so that a target of 4090 bytes whose own name has
  // 7 bytes or more still gets its temporary file beside it.
  constexpr std::size_t kMaxNamePart = 200;  // "." + 200 + ".partXXXXXX" < NAME_MAX
  constexpr std::size_t kMaxPath = PATH_MAX - 1;
  const std::size_t room = kMaxPath > folder.size() ? kMaxPath - folder.size() : 0;
  const std::string_view tail = ".partXXXXXX";
  std::string name;
  if (room > 1 + tail.size() && !base.empty()) {
    const std::size_t part = std::min({kMaxNamePart, base.size(), room - 1 - tail.size()});
    name = "." + base.substr(0, part) + std::string(tail);
  } else if (room >= tail.size()) {
    name = tail;
  } else if (room >= 7) {
    name = ".XXXXXX";
  } else {
    return Fail(SystemError{ENAMETOOLONG});
  }
  std::string temp_path = folder + name;
  const int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
  if (fd < 0) return Fail(SystemError{errno});
  return PendingFile(File(UniqueFd(fd)), std::move(temp_path), target);
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : file_(std::move(other.file_)),
      temp_path_(std::exchange(other.temp_path_, {})),
      target_(std::move(other.target_)),
      committed_(other.committed_) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    PendingFile discarded(std::move(*this));
    file_ = std::move(other.file_);
    temp_path_ = std::exchange(other.temp_path_, {});
    target_ = std::move(other.target_);
    committed_ = other.committed_;
  }
  return *this;
}

PendingFile::~PendingFile() {
  if (committed_ || temp_path_.empty()) return;
  (void)file_.Close();
  ::unlink(temp_path_.c_str());
}

Result<void> PendingFile::Commit(Flush flush) {
  if (committed_ || !file_.fd_.valid()) return Fail(SystemError{EBADF});
  // mkostemp made the file 0600; the output gets what any new file gets.
  if (::fchmod(file_.fd_.get(), kFileMode & ~CurrentUmask()) != 0) return Fail(SystemError{errno});
  if (Result<void> closed = flush == Flush::kToDisk ? file_.SyncAndClose() : file_.Close(); !closed) {
    return closed;
  }
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) return Fail(SystemError{errno});
  committed_ = true;
  if (flush == Flush::kToDisk) {
    // The new name itself reaches the disk with its folder. The file is in
    // place by now, so a folder that cannot be flushed is no failure.
    const auto slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) (void)::fsync(dir.get());
  }
  return {};
}

}  // namespace platform
