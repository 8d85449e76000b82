// A ZIP archive held in memory, read through libzip.
//
// An entry is inflated through a counting loop and refused as soon as it
// passes the limit, whatever size its header gives: the header of a hostile
// archive may claim a few bytes for an entry that inflates to gigabytes.
// Encrypted entries are refused, never tried with a password.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct zip;

namespace book {

// The local file header's signature, "PK\3\4", and that of an empty
// archive's end record, "PK\5\6" (APPNOTE.TXT, 4.3.7 and 4.3.16).
[[nodiscard]] bool HasZipSignature(std::span<const std::uint8_t> file);

class ZipArchive {
 public:
  // Throws EBookError when libzip cannot open the archive.
  ZipArchive(std::span<const std::uint8_t> file, std::uint64_t max_entry_size);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  [[nodiscard]] std::vector<std::string> Names() const;
  [[nodiscard]] bool Has(const std::string& name) const;
  // The entry's bytes; std::nullopt when there is none of that name. Throws
  // EBookError for an encrypted, damaged or too large entry.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> Read(const std::string& name) const;

 private:
  zip* archive_ = nullptr;
  std::uint64_t max_entry_size_;
};

}  // namespace book
