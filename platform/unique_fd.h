// The one owner of a file descriptor in the platform layer: move-only,
// closes quietly when it goes, and closes explicitly (reporting the result)
// through Close(). Every descriptor the platform layer owns is held by one
// (File, ReadOnlyFile, the readers, Canceller, a child's pipe and pidfd); only
// the stop signal's wake-up pipe and its handler keep raw descriptors
// (platform/stop_signal_linux.cpp says why).
#pragma once

#include <utility>

#include "platform/result.h"

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `fd`, which may be negative (a failed open): then it owns nothing.
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      CloseQuietly();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { CloseQuietly(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

  // Closes and reports the system's close: its error, or EBADF when
  // nothing was owned.
  [[nodiscard]] Result<void> Close();

 private:
  void CloseQuietly();

  int fd_ = -1;
};

}  // namespace platform
