// Chunked packing and the output container.
//
// The working text is cut into chunks of kChunkSize bytes (the last one holds
// the rest, or nothing for an empty text). For each chunk the packer program
// runs once as a child: it reads "$txt$.n" and writes "$lz$.n", which is then
// appended to the container and its offset entered into the table. The
// container is
//   ChunkCount            u32 LE, at least 1
//   ChunkOffset 1 ... N   u32 LE, from the start of the container
//   packed file 1 ... N   back to back, each exactly as the packer wrote it
//
// These keep a run from harming anything around it:
// - the chunk files live in a private folder of the run's own, removed at the
//   end, so runs that share a current folder do not clobber one another
//   ("/dbg" keeps them, under their bare names, in the current folder);
// - the container is written under a temporary name beside the output and
//   renamed over it only when complete, so a failed run leaves no
//   half-written container and an older file at the output path stays;
// - with check_packed, each packed file is decoded and compared with its
//   chunk before it is appended, so that a packer that crashed halfway or
//   wrote a damaged file fails the run rather than the phone's reader;
// - SIGINT, SIGTERM and SIGHUP while packing kill the packer and end the run
//   through the same cleanup (platform/stop_signal.h).
#include "formatter/pack_chunks.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <limits>
#include <optional>
#include <vector>

#include "format/container_layout.h"
#include "format/endian.h"
#include "formatter/error.h"
#include "packer/lz_decoder.h"
#include "platform/process.h"
#include "platform/stop_signal.h"

namespace formatter {
namespace {

constexpr std::size_t kChunkSize = format::kContainerChunkSize;
// Fixed widths of the packer's coder for the phone: match length and offset bits.
constexpr const char* kCountBitsArg = "8";
constexpr const char* kOffsetBitsArg = "13";
constexpr const char* kPackerName = "cmdSquozen";
constexpr const char* kTempFolderPrefix = "paginor.";
// Container fields are 32-bit and written from signed values.
constexpr std::uint64_t kMaxField = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void ThrowWriteError() { throw Error("EWriteError", "Stream write error"); }

// Ends the run when a stop signal came; the owners of the temporary files and
// of the unfinished container remove them as the failure unwinds.
void ThrowIfStopped() {
  if (const int signal = platform::StopGuard::Received()) {
    throw Error("EAbort", "Stopped by signal " + std::to_string(signal) + " (" +
                              platform::SignalName(signal) + ")");
  }
}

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
struct ChunkContext {
  const PackOptions& options;
  const std::string& dir;     // where the chunk files go (empty: the current folder)
  const std::string& packer;  // the packer program's path
  platform::Console& console;
};

// Chunk n (from 1) through the packer: writes "$txt$.n", runs the packer,
// reads back "$lz$.n" and, with check_packed, decodes and compares it with
// the chunk. Returns the packed file's bytes; the chunk files are gone
// afterwards unless they are kept. Touches nothing but the chunk's own files,
// so the steps of different chunks do not depend on one another.
std::vector<std::uint8_t> PackChunk(std::size_t n, std::span<const std::uint8_t> chunk,
                                    const ChunkContext& context) {
  const PackOptions& options = context.options;
  const ChunkNames names = NamesFor(n, context.dir);
  {
    std::optional<platform::File> txt = platform::File::Create(names.txt_path);
    if (!txt) throw Error("EFCreateError", "Cannot create file " + names.txt_name);
    if (!txt->WriteAll(chunk)) ThrowWriteError();
    if (!txt->Close()) ThrowWriteError();
  }
  // A "$lz$.n" that an earlier "/dbg" run left here must not be taken for
  // what this run's packer wrote.
  platform::RemoveFile(names.lz_path);

  // The packer writes to the same console: what we printed comes first.
  context.console.Flush();
  const std::vector<std::string> argv = {kPackerName,   "-s", names.txt_path, "-d",
                                         names.lz_path, "-c", kCountBitsArg,  "-o",
                                         kOffsetBitsArg};
  platform::ChildProcess child = platform::ChildProcess::Start(context.packer, argv);
  if (!child.started()) {
    context.console.Write(std::to_string(child.start_error()) + "\r\n");
    context.console.Flush();
  }
  // Only the packed file tells whether packing worked: the exit code does not.
  (void)child.Wait();
  ThrowIfStopped();

  if (!options.keep_temp_files) platform::RemoveFile(names.txt_path);

  std::optional<platform::File> lz = platform::File::OpenForReading(names.lz_path);
  if (!lz) throw Error("EFOpenError", "Cannot open file " + names.lz_name);
  std::optional<std::vector<std::uint8_t>> packed = lz->ReadWhole();
  if (!packed) throw Error("EReadError", "Stream read error");
  lz.reset();
  if (options.check_packed) {
    const packer::DecodeResult check =
        packer::DecodePacked(*packed, static_cast<std::uint32_t>(chunk.size()));
    if (!check.ok) {
      throw Error("EPackError", "The packer's file " + names.lz_name + " is damaged (" +
                                    check.error + ")");
    }
    if (!std::ranges::equal(check.data, chunk)) {
      throw Error("EPackError", "The packer's file " + names.lz_name + " does not hold chunk " +
                                    std::to_string(n));
    }
  }
  if (!options.keep_temp_files) platform::RemoveFile(names.lz_path);
  return std::move(*packed);
}

// The container being written: the count and a table of zeros first, then
// the packed files in chunk order, each one's offset entered as it lands.
class ContainerWriter {
 public:
  ContainerWriter(platform::File& out, std::size_t chunk_count) : out_(out) {
    const std::vector<std::uint8_t> head =
        format::EmptyTable(static_cast<std::uint32_t>(chunk_count));
    if (!out_.WriteAll(head)) ThrowWriteError();
    size_ = head.size();
  }

  // Chunk n (from 1), after chunks 1 to n - 1.
  void Append(std::size_t n, std::span<const std::uint8_t> packed) {
    if (size_ > kMaxField) ThrowWriteError();
    if (!out_.WriteAll(packed)) ThrowWriteError();
    const auto offset_bytes = format::StoreLe32(static_cast<std::uint32_t>(size_));
    if (!out_.WriteAllAt(offset_bytes, format::OffsetEntryAt(n))) ThrowWriteError();
    size_ += packed.size();
  }

 private:
  platform::File& out_;
  std::uint64_t size_ = 0;
};

}  // namespace

void PackChunks(std::span<const std::uint8_t> work_text, const PackOptions& options,
                platform::Console& console) {
  const std::size_t length = work_text.size();
  const std::size_t chunk_count = format::ChunkCountFor(length);
  if (format::TableEnd(chunk_count) > kMaxField) ThrowWriteError();

  // First, so that a stop signal at any later point unwinds through the
  // owners of the unfinished container and the temporary files.
  const platform::StopGuard stop_guard;
  std::optional<platform::PendingFile> container = platform::PendingFile::Create(options.output_path);
  if (!container) throw Error("EFCreateError", "Cannot create file " + options.output_path);
  ContainerWriter writer(container->file(), chunk_count);

  std::optional<platform::TempFolder> temp_folder;
  if (!options.keep_temp_files) {
    temp_folder = platform::TempFolder::Create(kTempFolderPrefix);
    if (!temp_folder) {
      throw Error("EFCreateError",
                  "Cannot create file " + platform::TempFolder::Template(kTempFolderPrefix));
    }
  }
  const std::string dir = temp_folder ? temp_folder->path() : std::string();
  const std::string packer = PackerPath(options);
  const ChunkContext context{options, dir, packer, console};

  for (std::size_t n = 1; n <= chunk_count; ++n) {
    ThrowIfStopped();
    const std::size_t begin = std::min(length, (n - 1) * kChunkSize);
    const std::size_t end = std::min(length, n * kChunkSize);
    const std::vector<std::uint8_t> packed =
        PackChunk(n, work_text.subspan(begin, end - begin), context);
    writer.Append(n, packed);
  }

  ThrowIfStopped();  // a stop during the last chunk's check and append
  if (!container->Commit()) ThrowWriteError();
}

}  // namespace formatter
