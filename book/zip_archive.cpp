/*
 * Opens a ZIP archive over bytes the caller holds and inflates single entries into vectors. The
 * constructor either leaves archive_ open or throws through FailBook, so the other methods use the
 * handle without testing it. Read finds an entry by name, checks its record, then inflates it
 * piece by piece under max_entry_size_.
 */
#include "book/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

#include "book/book_error.h"

namespace book {
namespace {

constexpr std::uint8_t kLocalHeader[4] = {'P', 'K', 3, 4};
constexpr std::uint8_t kEmptyArchive[4] = {'P', 'K', 5, 6};

// Inflated a piece at a time; the buffer grows by what was read, never by
// what the header says, which is taken as a hint up to kMaxHint only.
constexpr std::size_t kReadPiece = 1 << 16;
// 64 MiB: a larger claimed size reserves no more than this up front, and the vector grows past it
// only as data arrives.
constexpr std::uint64_t kMaxHint = std::uint64_t{64} << 20;

std::string ZipReason(zip_error_t* error) {
  const char* text = zip_error_strerror(error);
  return text != nullptr ? text : "unknown error";
}

}  // namespace

bool HasZipSignature(std::span<const std::uint8_t> file) {
  // The size test comes first, so memcmp never reads past a file shorter than four bytes.
  return file.size() >= 4 && (std::memcmp(file.data(), kLocalHeader, 4) == 0 ||
                              std::memcmp(file.data(), kEmptyArchive, 4) == 0);
}

ZipArchive::ZipArchive(std::span<const std::uint8_t> file, std::uint64_t max_entry_size)
    : max_entry_size_(max_entry_size) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves ownership of the buffer with the caller: libzip reads it in place, so it must
  // outlive this object.
  zip_source_t* source = zip_source_buffer_create(file.data(), file.size(), 0, &error);
  if (source != nullptr) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // A successful open hands the source to the archive; after a failed one it is still ours to
    // free.
    if (archive_ == nullptr) zip_source_free(source);
  }
  if (archive_ == nullptr) {
    // Copied out before zip_error_fini, which may release the text, and before FailBook throws.
    const std::string reason = ZipReason(&error);
    zip_error_fini(&error);
    FailBook("the ZIP archive is damaged (" + reason + ")");
  }
  zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
  if (archive_ != nullptr) zip_discard(archive_);
}

std::vector<std::string> ZipArchive::Names() const {
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), 0);
    // Entries without a readable name are left out, so a position in the result need not be the
    // entry's index in the archive.
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

bool ZipArchive::Has(const std::string& name) const {
  return zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

std::optional<std::vector<std::uint8_t>> ZipArchive::Read(const std::string& name) const {
  const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    FailBook("the ZIP entry " + name + " cannot be read (" +
             ZipReason(zip_get_error(archive_)) + ")");
  }
  // A field of stat means something only when its bit in valid is set.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
    FailBook("the ZIP entry " + name + " is encrypted, and cannot be read");
  }
  zip_file_t* entry = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (entry == nullptr) {
    FailBook("the ZIP entry " + name + " cannot be read (" +
             ZipReason(zip_get_error(archive_)) + ")");
  }
  std::vector<std::uint8_t> bytes;
  // The header's size is a hint only.
  if ((stat.valid & ZIP_STAT_SIZE) != 0) {
    bytes.reserve(static_cast<std::size_t>(std::min({stat.size, max_entry_size_, kMaxHint})));
  }
  std::string failure;
  while (true) {
    const std::size_t old_size = bytes.size();
    // With a limit of 100, the first piece is 101 bytes: an entry of 100 leaves room for 1, reads
    // 0 and ends, while a longer one reaches 101 and is refused.
    const std::uint64_t room = max_entry_size_ + 1 - old_size;  // one more shows the excess
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, room));
    bytes.resize(old_size + piece);
    const zip_int64_t got = zip_fread(entry, bytes.data() + old_size, piece);
    if (got < 0) {
      // The reason is taken while the entry is open, since its error goes with it; throwing waits
      // until zip_fclose has run.
      failure = "the ZIP entry " + name + " is damaged (" + ZipReason(zip_file_get_error(entry)) + ")";
      break;
    }
    // Cuts the piece back to what was read; at the end of the entry this drops it whole.
    bytes.resize(old_size + static_cast<std::size_t>(got));
    if (bytes.size() > max_entry_size_) {
      failure = "the ZIP entry " + name + " inflates to more than the " +
                std::to_string(max_entry_size_) + " bytes a text may have";
      break;
    }
    if (got == 0) break;
  }
  zip_fclose(entry);
  if (!failure.empty()) FailBook(failure);
  return bytes;
}

}  // namespace book
