/*
 * Builds the bytes of small books in memory. The text helpers wrap a fragment in a fixed FB2 or
 * XHTML frame without escaping it, so a test can pass markup that is broken on purpose. An EPUB is
 * made in two steps: first a plain list of named entries, then the ZIP packed from that list, so a
 * test can add or drop entries in between. Packing goes through libzip, and the failures it checks
 * for are thrown as std::runtime_error.
 */
#include "book/book_files.h"

#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace book_test {

// The description is already closed when `rest` begins, so `rest` stands directly under the root
// and must bring its own body elements. An empty `rest` gives a well-formed book with no body. The
// root declares the prefix `l`, which lets fixtures write l:href.
std::string Fb2(std::string_view rest) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
             "xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
             "<description><title-info><genre>prose</genre><author><first-name>Иван</first-name>"
             "<last-name>Петров</last-name></author><book-title>Книга</book-title>"
             "<lang>ru</lang></title-info></description>\n") +
         std::string(rest) + "\n</FictionBook>\n";
}

// Entries keep the order of the list. libzip only records what is to be written until zip_close,
// so `entries` has to stay alive and unchanged up to that call.
Bytes MakeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) throw std::runtime_error("zip_source_buffer_create failed");
  // ZIP_TRUNCATE starts a new archive; without it libzip would try to read the empty buffer as an
  // existing one.
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source failed");
  // zip_close gives up the archive's hold on the source. This extra reference keeps the buffer
  // alive so the finished bytes can be read back, and zip_source_free below releases it.
  zip_source_keep(buffer);
  for (const ZipEntry& e : entries) {
    // The final 0 tells libzip not to free the data: it borrows the bytes of e.content.
    zip_source_t* data = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
    // The flag marks the name as UTF-8, which Cyrillic names need. Without an overwrite flag
    // libzip refuses a name already in the archive, so a duplicate entry throws here.
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("zip_file_add failed for " + e.name);
    // EPUB wants its mimetype entry stored uncompressed; other entries keep libzip's default
    // method.
    if (e.name == "mimetype") zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    if (e.encrypted &&
        zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret") != 0) {
      throw std::runtime_error("this libzip cannot encrypt");
    }
  }
  // Compression, encryption and writing happen here, so the size is known only afterwards.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  zip_stat_t stat;
  if (zip_source_stat(buffer, &stat) != 0 || zip_source_open(buffer) != 0) {
    throw std::runtime_error("the archive cannot be read back");
  }
  Bytes bytes(static_cast<std::size_t>(stat.size));
  const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  if (got != static_cast<zip_int64_t>(bytes.size())) throw std::runtime_error("short read back");
  zip_error_fini(&error);
  return bytes;
}

// The head carries a title and a style rule whose text belongs in no block, so a reader that leaks
// the head fails the expectations. The epub prefix is declared for bodies that use epub:type.
std::string Xhtml(std::string_view body) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
             "<head><title>Заголовок окна</title><style>p { margin: 0 }</style></head><body>") +
         std::string(body) + "</body></html>\n";
}

// The mimetype entry comes first, as EPUB requires, and the documents come last, so dropping the
// last entry removes a document that the package still names.
std::vector<ZipEntry> EpubEntries(const std::vector<EpubDocument>& documents, bool ncx) {
  std::vector<ZipEntry> entries;
  entries.push_back({"mimetype", "application/epub+zip"});
  entries.push_back({"META-INF/container.xml",
                     "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                     "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                     "<rootfile full-path=\"OEBPS/content.opf\" "
                     "media-type=\"application/oebps-package+xml\"/></rootfiles></container>\n"});
  std::string manifest;
  std::string spine;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const EpubDocument& d = documents[i];
    // Ids come from the position, not the path: a path listed twice gets two manifest items, such
    // as d1 and d2, and two spine references.
    const std::string id = "d" + std::to_string(i);
    manifest += "<item id=\"" + id + "\" href=\"" + d.path + "\" media-type=\"application/xhtml+xml\"" +
                (d.properties.empty() ? "" : " properties=\"" + d.properties + "\"") + "/>";
    if (d.in_spine) spine += "<itemref idref=\"" + id + "\"" + (d.linear ? "" : " linear=\"no\"") + "/>";
  }
  if (ncx) manifest += "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>";
  entries.push_back(
      {"OEBPS/content.opf",
       std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" "
                   "version=\"") +
           (ncx ? "2.0" : "3.0") +
           "\" unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title>Книга</dc:title><dc:creator>Иван Петров</dc:creator><dc:identifier id=\"id\">x</dc:identifier>"
           "</metadata><manifest>" +
           manifest + "</manifest><spine" + (ncx ? " toc=\"ncx\"" : "") + ">" + spine +
           "</spine></package>\n"});
  if (ncx) {
    entries.push_back({"OEBPS/toc.ncx",
                       "<?xml version=\"1.0\"?><ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" "
                       "version=\"2005-1\"><docTitle><text>Оглавление NCX</text></docTitle><navMap>"
                       "<navPoint id=\"p1\"><navLabel><text>Пункт NCX</text></navLabel>"
                       "<content src=\"one.xhtml\"/></navPoint></navMap></ncx>"});
  }
  std::vector<std::string> written;
  for (const EpubDocument& d : documents) {
    // A repeated path is written once, with the content of its first document, because the archive
    // cannot hold two entries of one name.
    if (std::find(written.begin(), written.end(), d.path) != written.end()) continue;
    written.push_back(d.path);
    entries.push_back({"OEBPS/" + d.path, d.xhtml});
  }
  return entries;
}

Bytes MakeEpub(const std::vector<EpubDocument>& documents, bool ncx) {
  return MakeZip(EpubEntries(documents, ncx));
}

}  // namespace book_test
