#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr std::size_t kBufferLimit = 1 << 16;

// A console that has gone away (a closed pipe) must not stop the work:
// what cannot be written is dropped.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

StdoutConsole::~StdoutConsole() { Flush(); }

void StdoutConsole::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferLimit) Flush();
}

void StdoutConsole::Flush() {
  WriteAll(STDOUT_FILENO, buffer_);
  buffer_.clear();
}

}  // namespace platform
