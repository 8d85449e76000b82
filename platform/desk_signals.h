// What the window program needs of the system beyond Qt: a clean quit on
// the signals that end a desktop session, and system error texts in a
// locale of its choosing.
//
// SIGTERM (sent at logout), SIGHUP (the terminal went) and SIGINT (Ctrl-C in
// the terminal it was started from) would end the window program at once and leave its private folders behind. The handler
// installed here only writes one byte to a pipe (the self-pipe trick: a
// write is async-signal-safe); the window program watches the read end and
// quits through its event loop, so every owner unwinds as on a normal close.
#pragma once

#include <string>

namespace platform {

// Installs the handlers once and returns the pipe's read end, which turns
// readable after SIGTERM, SIGHUP or SIGINT; -1 when the pipe cannot be made. Each
// signal adds one byte; the caller reads them away. A signal that whoever
// started us ignored (nohup) stays ignored.
[[nodiscard]] int QuitSignalFd();

// The system's text for errno value `error` under the locale `locale_name`
// ("C" for the English texts that the console programs print), or an empty
// string when that locale is not installed.
[[nodiscard]] std::string ErrorTextIn(int error, const char* locale_name);

}  // namespace platform
