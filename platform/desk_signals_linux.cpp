#include "platform/desk_signals.h"

#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

int quit_write_fd = -1;  // written only by the handler after setup

extern "C" void OnQuitSignal(int) {
  const int saved = errno;
  const char byte = 'q';
  // A full pipe already holds a request: the byte may be lost.
  [[maybe_unused]] const ssize_t n = ::write(quit_write_fd, &byte, 1);
  errno = saved;
}

int InstallQuitPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  quit_write_fd = fds[1];
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
  return fds[0];
}

}  // namespace

int QuitSignalFd() {
  // One pipe for the process, made on the first call (thread-safe).
  static const int read_fd = InstallQuitPipe();
  return read_fd;
}

// The whole locale, not only its messages: the text is converted to the
// locale's own character set, which must be able to hold it.
std::string ErrorTextIn(int error, const char* locale_name) {
  const locale_t locale = ::newlocale(LC_ALL_MASK, locale_name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return {};
  std::string text = ::strerror_l(error, locale);
  ::freelocale(locale);
  return text;
}

}  // namespace platform
