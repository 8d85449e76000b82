// Hostile and broken books against the built formatter: each row checks the
// exact end of what the run printed, its exit code, that nothing in the
// scene changed but the run's own output, and, where the run succeeds, what
// the container holds (an external entity never loaded, a bomb kept small,
// an archive header that understates its entry not trusted).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "book/book_files.h"
#include "fault_support.h"
#include "support/scratch.h"

namespace faults {
namespace {

using book_test::AsBytes;
using book_test::EpubEntries;
using book_test::Fb2;
using book_test::MakeZip;
using book_test::Xhtml;

const std::string kBin = PAGI_BIN_DIR;

std::string Report(const std::string& kind, const std::string& message) {
  return "Exception " + kind + " in module Paginor at 00401000.\n" + message + ".\r\n";
}
std::string BookReport(const std::string& file, const std::string& why) {
  return Report("EBookError", "Cannot read book " + file + ": " + why);
}

struct BookFault {
  const char* name;
  std::function<void(const fs::path& work)> setup;
  std::vector<std::string> args;  // after the program; paths relative to work/
  int exit_code;
  std::string tail;
  std::string text = {};  // a good run: what the container shows (Pagiview text, 866)
  std::string says = {};  // a good run: a line the console must hold
};
void PrintTo(const BookFault& c, std::ostream* os) { *os << c.name; }

void Put(const fs::path& path, const Bytes& bytes) { WriteBytes(path, bytes); }

// A ZIP whose headers (local and central) say `claimed` bytes for the first
// entry, whatever it inflates to (APPNOTE.TXT 4.3.7 and 4.3.12: the
// uncompressed size at offset 22 of the local header, 24 of the central one).
Bytes Understated(Bytes zip, std::uint32_t claimed) {
  const auto put32 = [&](std::size_t at) {
    for (int k = 0; k < 4; ++k) zip[at + k] = static_cast<std::uint8_t>(claimed >> (8 * k));
  };
  put32(22);
  const std::uint8_t central[4] = {'P', 'K', 1, 2};
  const auto it = std::search(zip.begin(), zip.end(), central, central + 4);
  put32(static_cast<std::size_t>(it - zip.begin()) + 24);
  return zip;
}

const char kBomb[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [\n <!ENTITY a \"aaaaaaaaaa\">\n"
    " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
    " <!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n <!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
    " <!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n <!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
    " <!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n <!ENTITY i \"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">\n]>\n"
    "<FictionBook><body><p>Bomb &i; here.</p></body></FictionBook>\n";

std::vector<BookFault> Cases() {
  const std::string out = "out/book.sqz";
  std::vector<book_test::ZipEntry> missing = EpubEntries({{"one.xhtml", Xhtml("<p>x</p>")}, {"gone.xhtml", ""}});
  missing.pop_back();
  std::vector<book_test::ZipEntry> locked = EpubEntries({{"one.xhtml", Xhtml("<p>x</p>")}});
  locked.push_back({"META-INF/encryption.xml",
                    "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                    "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:CipherData>"
                    "<enc:CipherReference URI=\"OEBPS/one.xhtml\"/></enc:CipherData></enc:EncryptedData>"
                    "</encryption>"});
  return {
      {"external_entity_is_never_loaded",
       [](const fs::path& w) {
         WriteText(w / "secret.txt", "PASSWORD");
         WriteText(w / "evil.dtd", "<!ENTITY t SYSTEM \"secret.txt\">");
         WriteText(w / "b.fb2",
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook SYSTEM \"evil.dtd\" [\n"
                   "<!ENTITY s SYSTEM \"secret.txt\"> <!ENTITY % p SYSTEM \"evil.dtd\"> %p;\n]>\n"
                   "<FictionBook><body><p>Before &s;&t; after.</p></body></FictionBook>\n");
       },
       {"b.fb2", out}, 0, "", "Before after.\r\n"},
      {"entity_bomb_stays_small",
       [](const fs::path& w) { WriteText(w / "b.fb2", kBomb); },
       // libxml2 stops at the loop; what stands before it is kept, and the
       // console tells the book was damaged.
       {"b.fb2", out}, 0, "", "Bomb\r\n", "Detected an entity reference loop"},
      {"zip_header_understates_its_entry",
       [](const fs::path& w) {
         Put(w / "b.fb2.zip",
             Understated(MakeZip({{"b.fb2", Fb2("<body><p>" + std::string(20000, 'w') + " end</p></body>")}}), 10));
       },
       {"b.fb2.zip", out}, 0, "", ""},
      {"fb2_without_a_body",
       [](const fs::path& w) { Put(w / "b.fb2", AsBytes(Fb2(""))); },
       {"b.fb2", out}, 1, BookReport("b.fb2", "the FB2 book has no body")},
      {"damaged_zip",
       [](const fs::path& w) {
         Bytes zip = MakeZip({{"b.fb2", Fb2("<body><p>x</p></body>")}});
         zip.resize(zip.size() / 2);
         Put(w / "b.fb2.zip", zip);
       },
       {"b.fb2.zip", out}, 1, BookReport("b.fb2.zip", "the ZIP archive is damaged (Not a zip archive)")},
      {"encrypted_entry",
       [](const fs::path& w) { Put(w / "b.fb2.zip", MakeZip({{"b.fb2", Fb2("<body><p>x</p></body>"), true}})); },
       {"b.fb2.zip", out}, 1, BookReport("b.fb2.zip", "the ZIP entry b.fb2 is encrypted, and cannot be read")},
      {"epub_with_a_missing_spine_document",
       [missing](const fs::path& w) { Put(w / "b.epub", MakeZip(missing)); },
       {"b.epub", out}, 1,
       BookReport("b.epub", "the EPUB's spine names OEBPS/gone.xhtml, which the archive does not hold")},
      {"protected_epub",
       [locked](const fs::path& w) { Put(w / "b.epub", MakeZip(locked)); },
       {"b.epub", out}, 1,
       BookReport("b.epub", "the EPUB is protected (META-INF/encryption.xml covers OEBPS/one.xhtml) and cannot be read")},
  };
}

class BookFaults : public testing::TestWithParam<BookFault> {
 protected:
  pagi_test::ScratchFolder scratch_{"book_faults"};
};

TEST_P(BookFaults, ReportAndLeaveNothingBehind) {
  const BookFault& c = GetParam();
  const fs::path root = scratch_.path();
  const fs::path work = root / "work";
  const fs::path tmp = root / "tmp";
  fs::create_directories(work / "out");
  fs::create_directories(tmp);
  c.setup(work);
  const auto before = Snapshot(root);

  std::vector<std::string> argv = {kBin + "/Paginor"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const RunResult run = RunProgram(argv, {work, tmp});
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  EXPECT_TRUE(run.output.ends_with(c.tail)) << run.output;

  auto after = Snapshot(root);
  const fs::path output = work / "out/book.sqz";
  if (c.exit_code == 0) {
    const RunResult shown = RunProgram({kBin + "/Pagiview", "text", output.string(), "--cp", "866"}, {work, tmp});
    EXPECT_EQ(shown.exit_code, 0) << shown.output;
    if (!c.text.empty()) {
      EXPECT_TRUE(shown.output.ends_with(c.text)) << shown.output;
    }
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(shown.output.find("PASSWORD"), std::string::npos);
    EXPECT_NE(shown.output.find(c.text.empty() ? "end" : c.text), std::string::npos) << shown.output;
    after.erase("work/out/book.sqz");
  }
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(All, BookFaults, testing::ValuesIn(Cases()),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace faults
