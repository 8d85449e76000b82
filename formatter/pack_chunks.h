// The formatter's last step: the working text cut into chunks, each packed by
// the packer program, and the output container written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "formatter/output_feed.h"
#include "platform/child_run.h"
#include "platform/console.h"

namespace formatter {

// How a packer is started and waited for: platform::RunChild's contract. A
// test puts in one that fails some starts.
using PackerStart = std::function<platform::ChildRun(
    const std::string& path, std::span<const std::string> argv, const platform::Canceller*)>;

struct PackOptions {
  std::string output_path;
  bool keep_temp_files = false;  // "/dbg"
  // The packer program; empty: looked up beside the formatter's own program.
  std::string packer_program;
  // Each packed file is decoded and compared with its chunk before it is
  // appended, so that a packer that wrote a truncated or damaged file fails
  // the run instead of spoiling the container. Paginor always checks.
  bool check_packed = false;
  // How many packers run at once; 0: the environment variable PAGINOR_JOBS
  // if set (JobsFromEnvironment), else the processors this process may use.
  int jobs = 0;
  // Empty: platform::RunChild. Called from several threads at once.
  PackerStart start_packer = {};
};

// The packer's widths for the phone's reader: length-code and offset bits.
inline constexpr std::uint32_t kPackerCountBits = 8;
inline constexpr std::uint32_t kPackerOffsetBits = 13;

// The largest number of packers that run at once; larger numbers are taken
// as this one.
inline constexpr int kMaxJobs = 256;

// PAGINOR_JOBS read: a whole decimal number from 1 up (above kMaxJobs taken
// as kMaxJobs); unset or empty: 0. Anything else throws formatter::Error
// (EConvertError) naming the value.
[[nodiscard]] int JobsFromEnvironment();

// How many packers run at once: options.jobs, else PAGINOR_JOBS, else the
// processors this process may use; at most kMaxJobs. Throws as
// JobsFromEnvironment does.
[[nodiscard]] int JobCount(const PackOptions& options);

// Packs up to `jobs` chunks at once, each by its own packer in its own
// temporary files, and appends them to the container strictly in chunk
// order; each packer's standard output is collected and written to
// `console` in chunk order too, so that container and console are the same
// for every number of jobs. With one job the steps run exactly one after
// another, as a single packer would have it.
//
// Throws formatter::Error on every failure (for the first failing chunk, as
// a run one chunk at a time would report it; the packers of later chunks are
// killed), and when SIGINT, SIGTERM or SIGHUP arrives meanwhile (every
// running packer is killed); the output path then keeps what it held and no
// temporary file stays. A packer that cannot be started for want of
// processes (EAGAIN) is started again once another packer has ended, with
// fewer at once from then on; only when none other runs does the run fail
// (EFOpenError, naming the cause).
void PackChunks(std::span<const std::uint8_t> work_text, const PackOptions& options,
                platform::Console& console);

// PackChunks for a text that a lay-out pass is still making: with more than
// one job, the packers begin on the first chunks as soon as they are whole
// (through feed(), handed to the pass), and Pack then takes the whole text
// and goes on as PackChunks does. Container, console, failures and the
// files left are those of PackChunks on the whole text; a failure of the
// pass meanwhile (a stop signal among them) leaves nothing either: the
// object going away kills the packers and removes their files. With one job
// nothing begins before Pack, unless `early_alone`: then its one packer
// begins as soon as a chunk is whole, too (a book's run, whose reading on a
// thread of its own is the longer part, book_stream.h).
class PackRun {
 public:
  explicit PackRun(PackOptions options, bool early_alone = false);
  ~PackRun();
  PackRun(const PackRun&) = delete;
  PackRun& operator=(const PackRun&) = delete;

  // For the lay-out pass; null with one job. Made() throws formatter::Error
  // once a stop signal has come.
  [[nodiscard]] OutputFeed* feed();

  // Once, with the whole text, of which the bytes fed were the start.
  void Pack(std::span<const std::uint8_t> work_text, platform::Console& console);

 private:
  class Early;
  PackOptions options_;
  std::unique_ptr<Early> early_;
};

}  // namespace formatter
