// The detached reader: the window program started as
//   Pagidesk --pagidesk-reader FOLDER PROGRAM ARGS...
// starts PROGRAM with ARGS in its own current folder, sends the program's
// output (standard output and error) to FOLDER/output.log, waits for it and
// writes how it ended to FOLDER/status ("exit N", "crash" or "error TEXT"),
// by rename, so that the status file appears whole. While the program runs
// the reader looks for FOLDER/stop every few tenths of a second; once it is
// there it sends the program SIGTERM (which Paginor takes as it takes
// Ctrl-C: it removes its working files and unfinished output) and, unless
// the program still ended with code 0, the status reads "stopped ..."
// before how it ended. The reader is started
// detached, in a session of its own, so the window program may end at any
// time; should the folder be gone by then, the status is simply lost.
#pragma once

namespace frontend {

inline constexpr char kReaderSwitch[] = "--pagidesk-reader";
// The file in the run's folder that asks the reader to stop its program.
inline constexpr char kReaderStopFile[] = "stop";

// True when argv asks for the reader.
[[nodiscard]] bool IsReaderCall(int argc, char** argv);

// Runs the reader; returns the reader's exit code (0, or 2 for bad use).
int RunReader(int argc, char** argv);

}  // namespace frontend
