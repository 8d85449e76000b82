// Why a formatter run failed, said in plain Russian.
//
// Paginor ends a failed run with a two-line report: "Exception <Kind> in
// module Paginor at <address>." and a message in English, sometimes ending
// with the system's reason ("...: No such file or directory"). The console
// window shows that text as it stands; the list's tooltips and the batch's
// summary show a sentence from the table in run_failure.cpp instead. The
// report's kind and message choose the sentence; where the message names no
// reason, a look at the file it names (missing, a folder, a device, not
// readable) supplies one. The reason is the system's own text under the
// Russian locale where that is installed, else a text from our own table of
// the common errno values. A report of a kind the table does not know gets
// a general sentence.
#pragma once

#include <QString>

namespace frontend {

enum class FailureKind {
  kCannotOpen,     // the book cannot be opened or read
  kNotRegular,     // the book is a device, a FIFO or a socket
  kFolder,         // a folder was listed as the book
  kIsInput,        // the output would overwrite the book
  kCannotCreate,   // the container or a working file cannot be made
  kDiskFull,       // a write failed: the disk (or the quota) is full
  kPackerMissing,  // cmdSquozen is not beside Paginor
  kPackerFailed,   // cmdSquozen ran but gave no good packed file
  kStopped,        // a stop signal ended the run
  kOutOfMemory,
  kDamagedBook,    // the book's text cannot be read as its encoding says
  kBadNumber,      // an option's value is not a number (an emptied box)
  kWidthTooSmall,  // the line width is below the formatter's least
  kTooLarge,       // the result would not fit in a container
  kNotStarted,     // Paginor itself did not start or died of a signal
  kOther,          // a report the table does not know
};

// What the window knows of a failed run besides its output.
struct RunContext {
  QString input;            // the book as listed
  QString output;           // the container's path
  QString formatter_folder;  // the folder of the Paginor that ran (for its packer)
};

struct RunFailure {
  FailureKind kind = FailureKind::kOther;
  QString path;   // the file the sentence names, if any
  int error = 0;  // errno value of the reason, 0 when none is known
  QString detail; // the formatter's message, for kinds that need it
};

// The failure that `log` (the run's whole output) and `status` (the reader's
// end line: "exit N", "crash", "error TEXT", "stopped") tell of.
[[nodiscard]] RunFailure ClassifyFailure(const QByteArray& log, const QByteArray& status,
                                         const RunContext& context);

// The Russian sentence for `failure`.
[[nodiscard]] QString FailureSentence(const RunFailure& failure);

// The system's reason for errno value `error` in Russian.
[[nodiscard]] QString RussianReason(int error);

// The errno value whose English text (as the console programs print it)
// ends `message`, or 0.
[[nodiscard]] int ErrorFromEnglishText(const QString& message);

}  // namespace frontend
