// Chunked packing and the output container.
//
// The working text is cut into chunks of format::kContainerChunkSize bytes (the last one holds
// the rest, or nothing for an empty text). For each chunk the packer program
// runs once as a child: it reads "$txt$.n" and writes "$lz$.n", which is then
// appended to the container and its offset entered into the table. The
// container is
//   ChunkCount            u32 LE, at least 1
//   ChunkOffset 1 ... N   u32 LE, from the start of the container
//   packed file 1 ... N   back to back, each exactly as the packer wrote it
//
// The work is cut at one seam: PackOneChunk is everything one chunk needs
// on its own (write its file, run its packer with the output collected, wait,
// read the packed file back and check it), and the caller appends the
// outcomes to the container and the console strictly in chunk order. With
// one job the two alternate, chunk after chunk. With more, a ChunkPool
// (chunk_pool.h) runs PackOneChunk for up to `jobs` chunks at once; the
// first failing chunk, in chunk order, is the one reported, and the packers
// of later chunks are killed as the pool is taken down. A packer that cannot
// be started for want of processes (EAGAIN) is started again by the pool
// once another has ended, with fewer at once from then on; only when none
// other runs does its chunk fail, with a report that says so.
//
// A pool may also begin before the whole text is there (PackRun): the
// lay-out pass hands it the first chunks (up to kMaxEarly) through a
// ChunkFeed as they become whole, and they are packed by at most one packer
// fewer than there are processors, so that the pass keeps one to itself.
// Nothing is appended before the whole text is there, for the table at the
// container's head needs the number of chunks.
//
// These keep a run from harming anything around it:
// - the chunk files live in a private folder of the run's own, removed at the
//   end, so runs that share a current folder do not clobber one another
//   ("/dbg" keeps them, under their bare names, in the current folder, each
//   created anew so that no link there is followed);
// - the container is written under a temporary name beside the output and
//   renamed over it only when complete, so a failed run leaves no
//   half-written container and an older file at the output path stays;
// - a packer that fails (a non-zero exit, a signal) fails its chunk, whatever
//   file it left; a packed file is read only if it is a regular file;
// - with check_packed, each packed file is decoded and compared with its
//   chunk before it is appended, so that a packer that crashed halfway or
//   wrote a damaged file fails the run rather than the phone's reader;
// - SIGINT, SIGTERM and SIGHUP while packing kill every packer and end the
//   run through the same cleanup; a second one ends it at once after the
//   signal handler itself has removed the temporary files
//   (platform/stop_signal.h).
#include "formatter/pack_chunks.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "format/container_layout.h"
#include "format/endian.h"
#include "formatter/chunk_pool.h"
#include "formatter/error.h"
#include "formatter/run_stop.h"
#include "packer/lz_decoder.h"
#include "platform/child_run.h"
#include "platform/chunk_file.h"
#include "platform/process.h"
#include "platform/stop_signal.h"

namespace formatter {
namespace {

constexpr const char* kPackerName = "cmdSquozen";
constexpr const char* kTempFolderPrefix = "paginor.";
constexpr const char* kJobsVariable = "PAGINOR_JOBS";
// Chunks a pool may begin while the text is still laid out: their outcomes
// wait for the whole text before any is appended (some 20 KB each), so their
// number is kept within bounds.
constexpr std::size_t kMaxEarly = 512;
// Container fields are 32-bit and written from signed values.
constexpr std::uint64_t kMaxField = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void ThrowWriteError() { throw Error(ErrorKind::kWriteError, "Stream write error"); }

// Where the temporary files of one chunk live: `dir` empty means the current
// folder, under the bare names.
struct ChunkNames {
  std::string txt_name;  // as the messages show it
  std::string lz_name;
  std::string txt_path;  // as handed to the packer and the file calls
  std::string lz_path;
};

ChunkNames NamesFor(std::size_t n, const std::string& dir) {
  ChunkNames names;
  names.txt_name = "$txt$." + std::to_string(n);
  names.lz_name = "$lz$." + std::to_string(n);
  const std::string prefix = dir.empty() ? std::string() : dir + "/";
  names.txt_path = prefix + names.txt_name;
  names.lz_path = prefix + names.lz_name;
  return names;
}

std::string PackerPath(const PackOptions& options) {
  if (!options.packer_program.empty()) return options.packer_program;
  return platform::FindProgram(kPackerName).value_or(std::string());
}

// What every chunk's step shares.
struct PackSetup {
  std::string dir;  // of the temporary files; empty: the current folder
  std::string packer;
  bool keep_temp_files = false;
  bool check_packed = false;
  PackerStart start;  // empty: platform::RunChild
};

void PackOneChunkOrThrow(std::size_t n, std::span<const std::uint8_t> chunk,
                         const PackSetup& setup, const platform::Canceller* cancel,
                         ChunkOutcome& outcome) {
  const ChunkNames names = NamesFor(n, setup.dir);
  if (const auto written = platform::WriteFileAnew(names.txt_path, chunk); !written) {
    if (written.error() == platform::WriteAnewFailure::kCannotCreate) {
      throw Error(ErrorKind::kFCreateError, "Cannot create file " + names.txt_name);
    }
    ThrowWriteError();
  }
  // A "$lz$.n" that an earlier "/dbg" run left here must not be taken for
  // what this run's packer wrote.
  platform::RemoveFile(names.lz_path);

  const std::vector<std::string> argv = {kPackerName,   "-s", names.txt_path,
                                         "-d",          names.lz_path,
                                         "-c",          std::to_string(kPackerCountBits),
                                         "-o",          std::to_string(kPackerOffsetBits)};
  platform::ChildRun run = setup.start ? setup.start(setup.packer, argv, cancel)
                                       : platform::RunChild(setup.packer, argv, cancel);
  if (run.start_error != 0) outcome.console = std::to_string(run.start_error) + "\r\n";
  outcome.console += run.output;
  if (run.start_error == EAGAIN) {
    // The pool tries again while other packers run; this is the report when
    // none does.
    outcome.no_process = true;
    throw Error(ErrorKind::kFOpenError, "Cannot open file " + names.lz_name + ": the packer " +
                                   kPackerName + " could not be started (" +
                                   std::strerror(EAGAIN) +
                                   ": no more processes may be started, as with a low ulimit -u)");
  }
  if (run.killed_by_us) {
    ThrowIfStopped();
    throw Error(ErrorKind::kAbort, "Cancelled");  // a later chunk's, never reported
  }

  if (!setup.keep_temp_files) platform::RemoveFile(names.txt_path);

  // A packer that did not end well failed its chunk, whatever it left.
  const bool packer_failed = run.start_error == 0 && !(run.status.exited && run.status.code == 0);
  auto lz = platform::TakeRegularFile(names.lz_path);
  if (packer_failed || (!lz && lz.error() == platform::TakeFailure::kMissing)) {
    throw Error(ErrorKind::kFOpenError, "Cannot open file " + names.lz_name);
  }
  if (!lz && lz.error() == platform::TakeFailure::kNotRegular) {
    throw Error(ErrorKind::kPackError,
                "The packer's file " + names.lz_name + " is damaged (not a regular file)");
  }
  if (!lz) throw Error(ErrorKind::kReadError, "Stream read error");
  if (setup.check_packed) {
    const packer::DecodeResult check =
        packer::DecodePacked(*lz, static_cast<std::uint32_t>(chunk.size()));
    if (!check.ok) {
      throw Error(ErrorKind::kPackError,
                  "The packer's file " + names.lz_name + " is damaged (" + check.error + ")");
    }
    if (!std::ranges::equal(check.data, chunk)) {
      throw Error(ErrorKind::kPackError, "The packer's file " + names.lz_name + " does not hold chunk " +
                                    std::to_string(n));
    }
  }
  if (!setup.keep_temp_files) platform::RemoveFile(names.lz_path);
  outcome.packed = std::move(*lz);
}

ChunkOutcome PackOneChunk(std::size_t n, std::span<const std::uint8_t> chunk,
                          const PackSetup& setup, const platform::Canceller* cancel) noexcept {
  ChunkOutcome outcome;
  try {
    PackOneChunkOrThrow(n, chunk, setup, cancel, outcome);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  return outcome;
}

// Stops the pool after chunk `appended` was the last one appended (0: none)
// or the one that failed. A run one chunk at a time would not have come to
// the later chunks: with "/dbg" their files must not stay either.
void Abandon(ChunkPool& pool, const PackSetup& setup, std::size_t appended) {
  pool.Stop();
  if (!setup.keep_temp_files) return;
  for (std::size_t m = appended + 1; m <= pool.highest_started(); ++m) {
    const ChunkNames names = NamesFor(m, setup.dir);
    platform::RemoveFile(names.txt_path);
    platform::RemoveFile(names.lz_path);
  }
}

PackSetup SetupFor(const PackOptions& options, const std::optional<platform::TempFolder>& folder) {
  return PackSetup{folder ? folder->path() : std::string(), PackerPath(options),
                   options.keep_temp_files, options.check_packed, options.start_packer};
}

// PackOneChunk for the pool, with what every chunk shares.
ChunkStep StepFor(const PackSetup& setup) {
  return [&setup](std::size_t n, std::span<const std::uint8_t> chunk,
                  const platform::Canceller* cancel) { return PackOneChunk(n, chunk, setup, cancel); };
}

// The temporary folder of a run, unless "/dbg" keeps the files in the
// current folder; throws when it cannot be made.
std::optional<platform::TempFolder> TempFolderFor(const PackOptions& options) {
  if (options.keep_temp_files) return std::nullopt;
  platform::Result<platform::TempFolder> folder = platform::TempFolder::Create(kTempFolderPrefix);
  if (!folder) {
    throw Error(ErrorKind::kFCreateError,
                "Cannot create file " + platform::TempFolder::Template(kTempFolderPrefix));
  }
  return std::move(*folder);
}

}  // namespace

// The packing that begins while the text is still laid out. Nothing starts
// before the first chunk is whole; then the stop guard, the temporary folder
// and the pool, in the order Pack makes them. Should the folder or every
// thread fail, nothing begins early and Pack meets the failure in its turn,
// to report it there.
class PackRun::Early {
 public:
  Early(const PackOptions& options, std::size_t jobs)
      : options_(options), jobs_(jobs), feed_([this] { return Start(); }) {}
  ~Early() {
    if (pool_ && !done_) Abandon(*pool_, *setup_, 0);
  }
  Early(const Early&) = delete;
  Early& operator=(const Early&) = delete;

  [[nodiscard]] OutputFeed* feed() { return &feed_; }
  // Null when nothing began.
  [[nodiscard]] ChunkPool* pool() { return pool_ ? &*pool_ : nullptr; }
  [[nodiscard]] const PackSetup& setup() const { return *setup_; }
  // The pool is Pack's from here on, to finish or to abandon.
  void HandedOver() { done_ = true; }

 private:
  ChunkPool* Start() {
    guard_.emplace();
    try {
      temp_folder_ = TempFolderFor(options_);
      setup_.emplace(SetupFor(options_, temp_folder_));
      // What a second stop signal removes itself; Pack adds the container.
      (void)platform::SetStopCleanup("", setup_->dir);
      // The lay-out pass keeps a processor of its own.
      const auto spare = static_cast<std::size_t>(std::max(1, platform::UsableProcessors() - 1));
      pool_.emplace(jobs_, StepFor(*setup_), kMaxEarly, std::min(jobs_, spare));
    } catch (const Error&) {
    } catch (const std::system_error&) {
    }
    if (!pool_) {
      platform::ClearStopCleanup();
      setup_.reset();
      temp_folder_.reset();
      guard_.reset();
      return nullptr;
    }
    return &*pool_;
  }

  const PackOptions& options_;
  const std::size_t jobs_;
  ChunkFeed feed_;
  // Made in this order and removed in the reverse one.
  std::optional<platform::StopGuard> guard_;
  std::optional<platform::TempFolder> temp_folder_;
  std::optional<PackSetup> setup_;
  std::optional<ChunkPool> pool_;
  bool done_ = false;
};

int JobCount(const PackOptions& options) {
  if (options.jobs > 0) return std::min(options.jobs, kMaxJobs);
  if (const int from_environment = JobsFromEnvironment(); from_environment > 0) {
    return from_environment;
  }
  return std::min(platform::UsableProcessors(), kMaxJobs);
}

int JobsFromEnvironment() {
  const char* value = std::getenv(kJobsVariable);
  if (value == nullptr || value[0] == '\0') return 0;
  const std::string_view text = value;
  long long jobs = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  const bool digits_only = !text.empty() && text.front() >= '0' && text.front() <= '9';
  if (!digits_only || end != text.data() + text.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range) || (ec == std::errc() && jobs < 1)) {
    throw Error(ErrorKind::kConvertError, std::string(kJobsVariable) + " is '" + std::string(text) +
                                     "', not a number of packers to run at once (1 or more)");
  }
  if (ec == std::errc::result_out_of_range || jobs > kMaxJobs) return kMaxJobs;
  return static_cast<int>(jobs);
}

PackRun::PackRun(PackOptions options, bool early_alone) : options_(std::move(options)) {
  if (const int jobs = JobCount(options_); jobs > 1 || early_alone) {
    early_ = std::make_unique<Early>(options_, static_cast<std::size_t>(jobs));
  }
}

PackRun::~PackRun() = default;

OutputFeed* PackRun::feed() { return early_ ? early_->feed() : nullptr; }

// Longer than a screen because the order of its steps is the promise: the
// stop guard before anything that needs undoing, the container and the
// temporary folder under their owners, the second signal's cleanup paths,
// then the one loop (serial or with the pool) that appends in chunk order;
// one chunk's own work is PackOneChunk. What began early has made the guard,
// the folder and the pool already, in the same order.
void PackRun::Pack(std::span<const std::uint8_t> work_text, platform::Console& console) {
  // Until the loop below takes it over, a pool that began early is stopped,
  // on a failure, by this object going away.
  ChunkPool* const early_pool = early_ ? early_->pool() : nullptr;
  const std::size_t chunk_count = format::ChunkCountFor(work_text.size());
  const std::uint64_t table_end = format::TableEnd(chunk_count);
  if (table_end > kMaxField) ThrowWriteError();
  const std::size_t jobs = std::min(chunk_count, static_cast<std::size_t>(JobCount(options_)));

  // First, so that a stop signal at any later point unwinds through the
  // owners of the unfinished container and the temporary files.
  std::optional<platform::StopGuard> stop_guard;
  if (early_pool == nullptr) stop_guard.emplace();
  platform::Result<platform::PendingFile> container =
      platform::PendingFile::Create(options_.output_path);
  if (!container) throw Error(ErrorKind::kFCreateError, "Cannot create file " + options_.output_path);
  platform::File& out = container->file();

  // The count and a table of zeros first; the entries are filled in here
  // as the chunks are appended, and the table written again at the end.
  std::vector<std::uint8_t> head = format::EmptyTable(static_cast<std::uint32_t>(chunk_count));
  if (!out.WriteAll(head)) ThrowWriteError();
  std::uint64_t container_size = table_end;

  std::optional<platform::TempFolder> temp_folder;
  if (early_pool == nullptr) temp_folder = TempFolderFor(options_);
  const PackSetup setup = early_pool ? early_->setup() : SetupFor(options_, temp_folder);
  // What a second stop signal removes itself, should it come before the
  // owners above have done so.
  (void)platform::SetStopCleanup(container->temp_path(), setup.dir);

  const auto append = [&](std::size_t k, ChunkOutcome outcome) {
    if (!outcome.console.empty()) console.Write(outcome.console);
    console.Flush();
    ThrowIfStopped();
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    if (container_size > kMaxField) ThrowWriteError();
    if (!out.WriteAll(outcome.packed)) ThrowWriteError();
    // The disk may take these bytes now rather than all of them at the end.
    out.StartWriteback();
    const auto offset_bytes = format::StoreLe32(static_cast<std::uint32_t>(container_size));
    const auto entry = static_cast<std::ptrdiff_t>(format::OffsetEntryAt(k));
    std::ranges::copy(offset_bytes, head.begin() + entry);
    container_size += outcome.packed.size();
  };

  console.Flush();  // what the passes printed comes before any packer's words
  const auto one_after_another = [&] {
    for (std::size_t n = 1; n <= chunk_count; ++n) {
      ThrowIfStopped();
      append(n, PackOneChunk(n, ChunkOf(work_text, n), setup, nullptr));
    }
  };
  if (early_pool == nullptr && jobs <= 1) {
    one_after_another();
  } else {
    if (early_) early_->HandedOver();
    std::optional<ChunkPool> own_pool;
    ChunkPool* pool = early_pool;
    if (pool == nullptr) {
      try {
        pool = &own_pool.emplace(jobs, StepFor(setup), 0);
      } catch (const std::system_error&) {
        // Not even one thread (a process limit): one chunk after another.
      }
    }
    if (pool == nullptr) {
      one_after_another();
    } else {
      std::size_t n = 0;  // the chunk being appended
      try {
        pool->Finish(work_text);
        for (n = 1; n <= chunk_count; ++n) append(n, pool->Take(n));
      } catch (...) {
        Abandon(*pool, setup, n);
        throw;
      }
    }
  }

  ThrowIfStopped();  // a stop during the last chunk's check and append
  if (!out.WriteAllAt(head, 0) || !container->Commit()) ThrowWriteError();
}

void PackChunks(std::span<const std::uint8_t> work_text, const PackOptions& options,
                platform::Console& console) {
  PackRun run(options);
  run.Pack(work_text, console);
}

}  // namespace formatter
