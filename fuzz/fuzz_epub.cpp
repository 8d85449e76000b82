// The EPUB and zipped-FB2 readers on arbitrary archives: the bytes are a
// ZIP archive as they stand (libzip's own parsing of damaged archives is
// part of what is tried), or, when they are not one, become the XHTML of a
// one-document EPUB, so that the XHTML walk (and its fall-back to the HTML
// parser) sees them too. No input may crash or hang; every failure is a
// BookError; an entry never inflates past the limit.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/book_error.h"

namespace {

constexpr std::uint64_t kLimit = std::uint64_t{1} << 22;

// A stored one-document EPUB around `xhtml`, built with libzip in memory.
std::vector<std::uint8_t> EpubAround(std::span<const std::uint8_t> xhtml) {
  static const std::string kContainer =
      "<container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
      "<rootfile full-path=\"c.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
  static const std::string kOpf =
      "<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata/><manifest><item id=\"a\" "
      "href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest><spine><itemref "
      "idref=\"a\"/></spine></package>";
  std::vector<std::uint8_t> bytes;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = buffer != nullptr ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
  if (archive == nullptr) return bytes;
  zip_source_keep(buffer);
  const std::pair<const char*, std::span<const std::uint8_t>> entries[] = {
      {"META-INF/container.xml", {reinterpret_cast<const std::uint8_t*>(kContainer.data()), kContainer.size()}},
      {"c.opf", {reinterpret_cast<const std::uint8_t*>(kOpf.data()), kOpf.size()}},
      {"a.xhtml", xhtml}};
  for (const auto& [name, data] : entries) {
    zip_source_t* s = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name, s, 0);
    if (index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_stat_t stat;
  if (zip_close(archive) == 0 && zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
    bytes.resize(static_cast<std::size_t>(stat.size));
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

void Read(std::span<const std::uint8_t> file) {
  const book::ReadOptions options{kLimit};
  try {
    const std::optional<book::BookKind> kind = book::DetectBook(file, options);
    if (!kind) return;
    const book::Book b = book::ReadBook(file, *kind, options);
    std::uint64_t total = 0;
    for (const book::Block& block : b.blocks) total += block.text.size();
    if (total > 2 * kLimit) std::abort();
  } catch (const book::BookError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  if (size >= 4 && data[0] == 'P' && data[1] == 'K') {
    Read(input);
  } else {
    Read(EpubAround(input));
  }
  return 0;
}
