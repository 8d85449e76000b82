// Child processes and the file services that the formatter's packing step
// needs: finding and starting the packer, a private folder for temporary
// files, whole-file reads and writes that notice short transfers, and an
// output file that appears under its name only once it is complete.
//
// None of these throw: they report failure by their Result (platform/result.h),
// mostly with the system's error number, and the caller words the error.
// Owners are move-only and clean up quietly when destroyed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

// How a child ended.
struct ExitStatus {
  bool exited = false;  // ended by itself; else killed by `signal`
  int code = 0;         // exit code when `exited`
  int signal = 0;
};

// A program started without a shell. Its standard input, output and error are
// the caller's own; nothing else is handed down.
class ChildProcess {
 public:
  // Starts the program file at `path` with the argument vector `argv`
  // (argv[0] included). An empty `path` names no program: the start fails as
  // for a missing file (ENOENT); a file that cannot run fails with the
  // system's error number of the start.
  [[nodiscard]] static Result<ChildProcess> Start(const std::string& path,
                                                  std::span<const std::string> argv);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and reaped, so that no zombie is left.
  ~ChildProcess();

  // Blocks until the child has ended. Once it has been waited for (or moved
  // from), it returns at once with a status that is neither an exit nor a signal.
  ExitStatus Wait();

 private:
  explicit ChildProcess(int pid) : pid_(pid) {}
  int pid_ = -1;
};

// The folder of the running program's own file, without a trailing slash;
// empty when the system does not tell.
[[nodiscard]] std::string OwnProgramFolder();

// Looks up an executable regular file called `name`: in `own_folder` first
// (when not empty), then in every absolute folder of `path_variable` (PATH's
// form, ":" between folders). The current folder is never searched, neither
// as "." nor as an empty or relative PATH entry, so a program left in a
// documents folder is not run by accident. A `name` with a "/" is no name.
// The program file's path; when none is found, ENOENT when no file of that
// name is there, EACCES when one is there but cannot be run (the first such
// tells more than "not found").
[[nodiscard]] Result<std::string> FindProgram(std::string_view name, std::string_view own_folder,
                                              std::string_view path_variable);

// The lookup above in OwnProgramFolder() and this process's PATH.
[[nodiscard]] Result<std::string> FindProgram(std::string_view name);

// An open file. Every write either writes all its bytes or fails.
class File {
 public:
  // Creates `path` for reading and writing, emptying a file that stood there;
  // mode 0666 less the umask.
  [[nodiscard]] static Result<File> Create(const std::string& path);
  // Opens an existing `path` for reading only.
  [[nodiscard]] static Result<File> OpenForReading(const std::string& path);

  File(File&& other) noexcept = default;
  File& operator=(File&& other) noexcept = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() = default;  // closes quietly

  // Appends at the current position.
  [[nodiscard]] Result<void> WriteAll(std::span<const std::uint8_t> bytes);
  // Writes at `offset` without moving the current position.
  [[nodiscard]] Result<void> WriteAllAt(std::span<const std::uint8_t> bytes, std::uint64_t offset);
  // The whole file from its start; fails when it cannot be read whole (EINVAL
  // when it is no regular file, error 0 when it ended early).
  [[nodiscard]] Result<std::vector<std::uint8_t>> ReadWhole();
  // Asks the system to begin writing what the file holds to the disk, without
  // waiting, so that a later SyncAndClose has little left to wait for. Only a
  // hint: nothing comes of it where the system cannot.
  void StartWriteback();
  // Pushes the contents to the disk and closes; fails if either fails.
  [[nodiscard]] Result<void> SyncAndClose();
  [[nodiscard]] Result<void> Close();

 private:
  friend class PendingFile;
  explicit File(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Makes `path` ready to receive output files: creates it and its missing
// parents (mode 0777 less the umask), then checks that it is a folder and
// that a file can be created in it, by creating and removing one (the
// permission bits do not tell for every user, root among them). Fails with
// the system's error when it is not ready (ENOTDIR, EACCES, ...).
[[nodiscard]] Result<void> PrepareOutputFolder(const std::string& path);

// Removes a file; a failure is ignored (the caller has nothing to do about it).
void RemoveFile(const std::string& path);

// A folder of this process's own (mode 0700) in the system's temporary folder
// ($TMPDIR, else /tmp; a relative TMPDIR is taken from the current folder),
// removed with all it holds when the owner goes. Its path is absolute.
class TempFolder {
 public:
  // `prefix` starts the folder's name; fails when it cannot be created.
  [[nodiscard]] static Result<TempFolder> Create(std::string_view prefix);
  // What Create asks the system for (for error messages).
  [[nodiscard]] static std::string Template(std::string_view prefix);

  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// An output file written under a temporary name in the target's folder and
// renamed over the target by Commit(), so that the target is either the old
// file or the complete new one. Dropped without Commit(), it leaves nothing.
class PendingFile {
 public:
  // Fails when the temporary file cannot be made, or when `target` (or what a
  // link there leads to) exists and is not a regular file (EISDIR, EINVAL): a
  // folder, a device, a FIFO or a socket is never replaced.
  [[nodiscard]] static Result<PendingFile> Create(const std::string& target);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  [[nodiscard]] File& file() { return file_; }
  [[nodiscard]] const std::string& temp_path() const { return temp_path_; }
  // Whether Commit waits until the bytes are on the disk. A book's container
  // is; the packer's file, which the formatter reads back at once (one per
  // chunk), need not pay for a disk flush each time.
  enum class Flush { kToDisk, kNone };
  // Gives the file normal permissions (0666 less the umask), pushes it to the
  // disk (with Flush::kToDisk), closes it and renames it over the target.
  // Fails on any failure; the temporary file is then removed by the destructor.
  [[nodiscard]] Result<void> Commit(Flush flush = Flush::kToDisk);

 private:
  PendingFile(File file, std::string temp_path, std::string target)
      : file_(std::move(file)), temp_path_(std::move(temp_path)), target_(std::move(target)) {}
  File file_;
  std::string temp_path_;
  std::string target_;
  bool committed_ = false;
};

}  // namespace platform
