// The detached reader: the window program started as
//   Pagidesk --pagidesk-reader FOLDER PROGRAM ARGS...
// starts PROGRAM with ARGS in its own current folder, sends the program's
// output (standard output and error) to FOLDER/output.log, waits for it and
// writes how it ended to FOLDER/status ("exit N", "crash" or "error TEXT"),
// by rename, so that the status file appears whole. The reader is started
// detached, in a session of its own, so the window program may end at any
// time; should the folder be gone by then, the status is simply lost.
#pragma once

namespace frontend {

inline constexpr char kReaderSwitch[] = "--pagidesk-reader";

// True when argv asks for the reader.
[[nodiscard]] bool IsReaderCall(int argc, char** argv);

// Runs the reader; returns the reader's exit code (0, or 2 for bad use).
int RunReader(int argc, char** argv);

}  // namespace frontend
