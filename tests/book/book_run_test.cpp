// Books through a whole run of the formatter: what the console says, the
// text that reaches packing, "/f", and, through the built programs, a
// generated book whose every word must reach the container in order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "book/book_files.h"
#include "formatter/convert_code_page.h"
#include "formatter/run.h"
#include "packer/lz_decoder.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "support/container.h"
#include "support/scratch.h"

namespace book_test {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "\r\nPaginor\r\nУтилита форматирования текстовых документов\r\n\r\n";

struct Outcome {
  int exit_code = -1;
  std::string console;
  std::string text;  // what reached packing, as UTF-8 from page 1251
  Bytes bytes;       // the same, as it was
};

class BookRun : public testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    pagi_test::WriteBytes(scratch_ / name, bytes);
    return (scratch_ / name).string();
  }
  Outcome Run(std::vector<std::string> params) {
    params.insert(params.begin(), "Paginor");
    Outcome o;
    platform::StringConsole console;
    o.exit_code = formatter::RunFormatter(params, console, [&](std::span<const std::uint8_t> text,
                                                               const formatter::PackOptions&,
                                                               platform::Console&) {
      o.bytes.assign(text.begin(), text.end());
    });
    o.console = console.text();
    o.text = platform::ToUtf8(o.bytes, platform::kCp1251CodePoints);
    return o;
  }
  pagi_test::ScratchFolder scratch_{"book_run"};
};

const std::string kPoemBook = Fb2(
    "<body><section><title><p>Глава</p></title><p>Он  пришёл.</p><poem><stanza><v>Строка одна</v>"
    "<v>строка две</v></stanza></poem></section></body>");

TEST_F(BookRun, NamesTheBookAndLaysItOut) {
  const std::string in = Write("b.fb2", AsBytes(kPoemBook));
  const Outcome o = Run({in, Write("x", {}) + ".sqz"});
  EXPECT_EQ(o.exit_code, 0) << o.console;
  EXPECT_TRUE(o.console.starts_with(kBanner + "Книга FB2: «Книга», Иван Петров\r\n")) << o.console;
  EXPECT_EQ(o.text,
            "Иван Петров\r\n\u00A0\r\nКнига\r\n\u00A0\r\nГлава\r\n\u00A0\r\nОн пришёл.\r\n\u00A0\r\n"
            "Строка одна\r\nстрока две\r\n\u00A0\r\n");
}

TEST_F(BookRun, OptionsABookMakesPointlessAreToldOnce) {
  const std::string in = Write("b.fb2", AsBytes(kPoemBook));
  const Outcome plain = Run({in, (scratch_ / "a.sqz").string()});
  const Outcome o = Run({in, (scratch_ / "b.sqz").string(), "/p", "2", "/r", "1", "/p", "0"});
  EXPECT_EQ(o.exit_code, 0) << o.console;
  EXPECT_EQ(o.bytes, plain.bytes);  // neither joined again nor read as 866
  for (const char* line : {"/p не действует на книгу: её абзацы известны.\r\n",
                           "/r 1 не действует на книгу: её текст уже в кодировке 1251.\r\n"}) {
    const std::size_t at = o.console.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(o.console.find(line, at + 1), std::string::npos) << line;
  }
  EXPECT_EQ(o.console.find("Удаление разрывов"), std::string::npos);
}

TEST_F(BookRun, InputKindOption) {
  const std::string in = Write("b.fb2", AsBytes(kPoemBook));
  const std::string out = (scratch_ / "o.sqz").string();
  for (const char* form : {"/f", "/F"}) {
    SCOPED_TRACE(form);
    const Outcome text = Run({in, out, form, "text"});
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_EQ(text.bytes, AsBytes(kPoemBook));  // as every file was read before
    EXPECT_EQ(text.console.find("Книга"), std::string::npos);
    EXPECT_EQ(Run({in, out, form, "auto"}).console.find("Книга FB2"), kBanner.size());
  }
  // A bad value is told before the input is opened.
  const Outcome bad = Run({(scratch_ / "missing.fb2").string(), out, "/f", "xml"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.console, kBanner +
                             "Exception EConvertError in module Paginor at 00401000.\n"
                             "'xml' is not an input kind: /f takes text or auto.\r\n");
}

TEST_F(BookRun, DamageIsToldWithItsLine) {
  const std::string in = Write("b.fb2", AsBytes(Fb2("<body><p>Раз.</p>\n<p>Два <b>три</p></body>")));
  const Outcome o = Run({in, (scratch_ / "o.sqz").string()});
  EXPECT_EQ(o.exit_code, 0) << o.console;
  EXPECT_NE(o.console.find("Книга повреждена, прочитано то, что удалось восстановить. "
                           "Первая ошибка, строка 5: "),
            std::string::npos)
      << o.console;
  EXPECT_NE(o.text.find("Два три"), std::string::npos) << o.text;
}

// With "/t" a book's soft hyphens are break places whether the typeset pass
// makes 1251 lines or 866 ones; the word below breaks nowhere else.
TEST_F(BookRun, SoftHyphensStayBreakPlacesInEveryCodePage) {
  const std::string in = Write("b.fb2", AsBytes(Fb2("<body><section><title><p>Гла\u00ADва</p></title>"
                                                     "<p>xqzxqzxqz\u00ADxqzxqz кни\u00ADга</p>"
                                                     "<poem><stanza><v>сти\u00ADхи</v></stanza></poem>"
                                                     "</section></body>")));
  const Outcome win = Run({in, (scratch_ / "w.sqz").string(), "/l", "12", "/t"});
  const Outcome dos = Run({in, (scratch_ / "d.sqz").string(), "/r", "2", "/l", "12", "/t"});
  ASSERT_EQ(win.exit_code, 0) << win.console;
  ASSERT_EQ(dos.exit_code, 0) << dos.console;
  EXPECT_NE(win.text.find("xqzxqzxqz-  xqzxqz книга"), std::string::npos) << win.text;
  EXPECT_NE(win.text.find("  стихи"), std::string::npos) << win.text;
  EXPECT_NE(win.text.find("Глава"), std::string::npos) << win.text;
  Bytes converted = win.bytes;
  formatter::ConvertCodePage(converted, formatter::kWin2Dos);
  EXPECT_EQ(dos.bytes, converted);
  // Without "/t" they are left out.
  const Outcome plain = Run({in, (scratch_ / "p.sqz").string(), "/r", "2"});
  const std::string shown = platform::ToUtf8(plain.bytes, platform::kCp866CodePoints);
  for (const char* line : {"\r\nГлава\r\n", "\r\nxqzxqzxqzxqzxqz книга\r\n", "\r\nстихи\r\n"}) {
    EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
  }
}

// The letters of a text, in order: what no lay-out may lose, whatever it
// does to spaces, line ends and hyphens.
std::string Letters(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xD0 || c == 0xD1) {
      out += utf8.substr(i, 2);
      ++i;
    }
  }
  return out;
}

bool IsSubsequence(const std::string& part, const std::string& whole) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < part.size(); i += 2) {
    j = whole.find(part.substr(i, 2), j);
    if (j == std::string::npos) return false;
    j += 2;
  }
  return true;
}

// A book of paragraphs, poems, epigraphs and notes from random words, and
// its words in reading order (the notes' after the rest).
std::pair<std::string, std::string> GeneratedBook(std::uint32_t seed) {
  static const char* const kSyllables[] = {"ка", "ро", "ми", "ну", "ле", "сто", "вре", "щий", "тья", "ёж"};
  std::mt19937 random(seed);
  // The book's form of each word has soft hyphens between some syllables;
  // `words` has the word as it reads.
  std::string plain;
  const auto word = [&] {
    std::string w;
    plain.clear();
    const int n = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < n; ++i) {
      const char* syllable = kSyllables[random() % 10];
      if (i > 0 && random() % 2 == 0) w += "\u00AD";
      w += syllable;
      plain += syllable;
    }
    return w;
  };
  std::string body;
  std::string words;
  std::string notes;
  std::string note_words;
  int note = 0;
  for (int block = 0; block < 400; ++block) {
    std::string text;
    std::string read;
    const int count = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      text += (i ? " " : "") + word();
      read += (i ? " " : "") + plain;
    }
    words += read + " ";
    switch (random() % 6) {
      case 0:
        body += "<poem><stanza><v>" + text + "</v><v>" + text + "</v></stanza></poem>";
        words += read + " ";
        break;
      case 1:
        body += "<epigraph><p>" + text + "</p><text-author>" + text + "</text-author></epigraph>";
        words += read + " ";
        break;
      case 2: {
        ++note;
        const std::string n = std::to_string(note);
        std::string inner = word();
        std::string inner_read = plain;
        inner += " " + word();
        inner_read += " " + plain;
        body += "<p>" + text + "<a l:href=\"#n" + n + "\" type=\"note\">" + n + "</a> " + text + "</p>";
        words += read + " ";
        notes += "<section id=\"n" + n + "\"><title><p>" + n + "</p></title><p>" + inner + "</p></section>";
        note_words += inner_read + " ";
        break;
      }
      default:
        body += "<p>" + text + "</p>";
    }
  }
  return {Fb2("<body><section>" + body + "</section></body><body name=\"notes\">" + notes + "</body>"),
          words + note_words};
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool space = i == text.size() || text[i] == ' ' || text.compare(i, 2, "\u00A0") == 0;
    if (!space) {
      word += text[i];
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (i < text.size() && text[i] != ' ') ++i;
  }
  return words;
}

// The words a reader sees in the container's text, `width` bytes a line (or
// lines ended by CR LF when 0): a hyphen that ends a line after a letter
// joins its word to the next line's first, and a note's mark is no word.
std::vector<std::string> ShownWords(const Bytes& text, std::size_t width, bool dos) {
  std::vector<std::string> lines;
  const auto take = [&](std::size_t at, std::size_t size) {
    std::string line = platform::ToUtf8({text.data() + at, size}, dos ? platform::kCp866CodePoints
                                                                      : platform::kCp1251CodePoints);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(line);
  };
  for (std::size_t at = 0; at < text.size();) {
    std::size_t size = width;
    if (width == 0) {
      size = 0;
      while (at + size < text.size() && text[at + size] != '\n') ++size;
      ++size;
    }
    size = std::min(size, text.size() - at);
    take(at, size);
    at += size;
  }
  std::string joined;
  bool cut = false;
  for (const std::string& line : lines) {
    joined += cut ? line.substr(std::min(line.find_first_not_of(' '), line.size())) : line;
    cut = joined.size() >= 3 && joined.back() == '-' && joined[joined.size() - 2] != ' ';
    if (cut) {
      joined.pop_back();
    } else {
      joined += ' ';
    }
  }
  // A mark may be broken over two lines as well.
  return SplitWords(std::regex_replace(joined, std::regex("\\[[ 0-9]*\\]"), ""));
}

// Whether `part` comes in `whole` in order, word for word.
bool IsWordSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole,
                       std::string& missing) {
  std::size_t j = 0;
  for (const std::string& w : part) {
    while (j < whole.size() && whole[j] != w) ++j;
    if (j == whole.size()) {
      missing = w;
      return false;
    }
    ++j;
  }
  return true;
}

TEST(BookContainer, EveryWordOfAGeneratedBookReachesItInOrder) {
  pagi_test::ScratchFolder scratch("book_container");
  const auto [xml, words] = GeneratedBook(7);
  pagi_test::WriteBytes(scratch / "book.fb2", AsBytes(xml));
  pagi_test::WriteBytes(scratch / "book.fb2.zip", MakeZip({{"book.fb2", xml}}));
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"book.fb2", ""},      {"book.fb2", "/r 2"},  {"book.fb2", "/r 2 /l 25"},    {"book.fb2", "/l 25"},
      {"book.fb2", "/l 25 /t"}, {"book.fb2.zip", "/r 2 /l 25 /t"}, {"book.fb2", "/l 17 /t"}};
  for (const auto& [input, options] : runs) {
    SCOPED_TRACE(input + " " + options);
    const std::string command = "cd " + Quote(scratch.path().string()) + " && " PAGI_BIN_DIR "/Paginor " +
                                input + " out.sqz " + options + " > run.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const pagi_test::ContainerParts box = pagi_test::SplitContainer(pagi_test::ReadBytes(scratch / "out.sqz"));
    ASSERT_EQ(box.error, "");
    Bytes text;
    for (const Bytes& chunk : box.chunks) {
      const packer::DecodeResult decoded = packer::DecodePacked(chunk);
      ASSERT_TRUE(decoded.ok) << decoded.error;
      text.insert(text.end(), decoded.data.begin(), decoded.data.end());
    }
    const bool dos = options.find("/r 2") != std::string::npos;
    const std::string shown =
        platform::ToUtf8(text, dos ? platform::kCp866CodePoints : platform::kCp1251CodePoints);
    EXPECT_TRUE(IsSubsequence(Letters(words), Letters(shown)));
    EXPECT_EQ(shown.find('<'), std::string::npos);  // no markup
    // Every word whole: no soft hyphen shown, as itself or as '-', inside one.
    EXPECT_EQ(shown.find("\u00AD"), std::string::npos);
    const std::size_t at = options.find("/l ");
    const std::size_t width = at == std::string::npos ? 0 : std::stoul(options.substr(at + 3));
    std::string missing;
    EXPECT_TRUE(IsWordSubsequence(SplitWords(words), ShownWords(text, width, dos), missing))
        << "missing or broken: " << missing;
  }
}

// A book of several chunks: paragraphs of every length, poems, epigraphs
// and notes; with `damaged`, its notes' body does not end well-formed, so
// that the reader starts again after it has handed most of the text on.
std::string ChunksOfBook(bool damaged) {
  std::minstd_rand random(11);
  const std::string letters[] = {"а", "б", "в", "г", "д", "е", "ж", "з", "и", "к", "л", "м", "н", "о"};
  const auto words = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ' ';
      const int length = 1 + static_cast<int>(random() % 12);
      for (int k = 0; k < length; ++k) text += letters[random() % 14];
    }
    return text;
  };
  std::string body;
  std::string notes;
  for (int block = 0; block < 3000; ++block) {
    const std::string n = std::to_string(block);
    if (block % 97 == 0) {
      body += "<poem><stanza><v>" + words(6) + "</v><v>" + words(5) + "</v></stanza></poem>";
    } else if (block % 89 == 0) {
      body += "<epigraph><p>" + words(20) + "</p><text-author>" + words(2) + "</text-author></epigraph>";
    } else if (block % 50 == 0) {
      body += "<p>" + words(10) + "<a l:href=\"#n" + n + "\" type=\"note\">" + n + "</a></p>";
      notes += "<section id=\"n" + n + "\"><p>" + words(8) + "</p></section>";
    } else {
      body += "<p>" + words(1 + static_cast<int>(random() % 60)) + "</p>";
    }
  }
  return Fb2("<body><section>" + body + "</section></body><body name=\"notes\">" + notes +
             (damaged ? "</p>" : "") + "</body>");
}

// The book is read while its first chunks are packed, by one packer or by
// many: the container and the console are the same for every number of
// them, a damaged book's too (its first reading packed chunks that are
// dropped), and no temporary folder stays.
TEST(BookContainer, TheSameForEveryNumberOfPackers) {
  pagi_test::ScratchFolder scratch("book_packers");
  fs::create_directory(scratch / "tmp");
  for (const bool damaged : {false, true}) {
    pagi_test::WriteBytes(scratch / "book.fb2", AsBytes(ChunksOfBook(damaged)));
    for (const std::string options : {"/r 2 /l 25", "/l 40 /t"}) {
      std::optional<Bytes> first_box;
      std::optional<Bytes> first_log;
      for (const std::string jobs : {"1", "3", ""}) {
        SCOPED_TRACE(std::string(damaged ? "damaged, " : "") + options + ", PAGINOR_JOBS=" + jobs);
        const std::string command = "cd " + Quote(scratch.path().string()) + " && TMPDIR=" +
                                    Quote((scratch / "tmp").string()) + " PAGINOR_JOBS=" + jobs +
                                    " " PAGI_BIN_DIR "/Paginor book.fb2 out.sqz " + options + " > run.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const Bytes box = pagi_test::ReadBytes(scratch / "out.sqz");
        const Bytes log = pagi_test::ReadBytes(scratch / "run.log");
        EXPECT_GT(pagi_test::SplitContainer(box).chunks.size(), 4u);
        const std::string said(log.begin(), log.end());
        EXPECT_EQ(said.find("Книга повреждена") != std::string::npos, damaged) << said;
        if (!first_box) {
          first_box = box;
          first_log = log;
        } else {
          EXPECT_EQ(box, *first_box);
          EXPECT_EQ(log, *first_log);
        }
        EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
      }
    }
  }
}

}  // namespace
}  // namespace book_test
