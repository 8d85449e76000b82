#include "formatter/input_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/convert_code_page.h"
#include "formatter/error.h"
#include "formatter/join_lines.h"
#include "formatter/run.h"
#include "formatter/settings.h"
#include "platform/code_page.h"
#include "support/scratch.h"
#include "test_text.h"

namespace formatter {
namespace {

using formatter_test::Bytes;
using formatter_test::Text;

// `text` from one encoding to another by the system's iconv; empty when iconv
// refuses any of it.
std::optional<std::string> Iconv(const char* from, const char* to, const std::string& text) {
  const iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = text;
  std::string out(text.size() * 4 + 16, '\0');
  char* in_ptr = in.data();
  char* out_ptr = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t done = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

std::string To1251(const std::string& text, InputEncoding encoding) {
  return Text(ConvertTo1251(Bytes(text), encoding));
}

// Russian prose, written for these tests, in UTF-8: a short text of about
// 300 bytes in page 1251, and one of some 3000 bytes.
const std::string kShortProse =
    "Утром над рекой стоял туман, и лодки у берега казались серыми тенями. "
    "Старик сел на скамью, развернул газету и долго смотрел на воду, "
    "пока солнце не поднялось над лесом. «Будет жаркий день», — сказал он внуку.\r\n";

std::string LongProse() {
  std::string text;
  const char* paragraphs[] = {
      "Поезд пришёл на станцию поздно вечером. На платформе никого не было, только "
      "фонарь качался под ветром, и его жёлтый свет то падал на рельсы, то уходил в темноту.\r\n",
      "Она взяла чемодан и пошла к вокзалу. Дверь была заперта, но в окне горел огонь: "
      "кто-то сидел за столом и писал, не поднимая головы.\r\n",
      "— Здравствуйте! — крикнула она и постучала в стекло. Человек вздрогнул, "
      "отложил перо и медленно подошёл к двери.\r\n",
      "Глава вторая. В городе шёл дождь третьи сутки; улицы опустели, а по мостовой "
      "бежали мутные ручьи, унося листья и обрывки афиш.\r\n",
  };
  for (int round = 0; round < 5; ++round) {
    for (const char* p : paragraphs) text += p;
  }
  return text;
}

const char* IconvName(InputEncoding encoding) {
  switch (encoding) {
    case InputEncoding::kUtf8: return "UTF-8";
    case InputEncoding::kKoi8r: return "KOI8-R";
    case InputEncoding::kCp1251: return "CP1251";
    case InputEncoding::kCp866: return "CP866";
    case InputEncoding::kAuto: break;
  }
  return "";
}

constexpr InputEncoding kEncodings[] = {InputEncoding::kUtf8, InputEncoding::kKoi8r,
                                        InputEncoding::kCp1251, InputEncoding::kCp866};

// Every byte of KOI8-R and 866, and every character of 1251 written in
// UTF-8, comes out as iconv gives it in page 1251.
TEST(ConvertTo1251, AgreesWithIconvOnEveryMappableCharacter) {
  for (const InputEncoding encoding : {InputEncoding::kKoi8r, InputEncoding::kCp866}) {
    int mapped = 0;
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << IconvName(encoding) << " byte " << b);
      const std::string byte(1, static_cast<char>(b));
      const std::optional<std::string> expected = Iconv(IconvName(encoding), "CP1251", byte);
      if (!expected) continue;  // no 1251 form: a best fit, tested below
      ++mapped;
      EXPECT_EQ(To1251(byte, encoding), *expected);
    }
    EXPECT_GE(mapped, 128 + 66);  // ASCII, the Russian letters and a few signs
  }
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "1251 byte " << b << " as UTF-8");
    const std::string byte(1, static_cast<char>(b));
    const std::optional<std::string> utf8 = Iconv("CP1251", "UTF-8", byte);
    if (!utf8) continue;  // 0x98 has no character
    EXPECT_EQ(To1251(*utf8, InputEncoding::kUtf8), byte);
    EXPECT_EQ(To1251(byte, InputEncoding::kCp1251), byte);
  }
}

TEST(ConvertTo1251, TurnsProseInEachEncodingIntoTheSame1251Text) {
  const std::string prose = kShortProse + LongProse();
  const std::optional<std::string> in1251 = Iconv("UTF-8", "CP1251", prose);
  ASSERT_TRUE(in1251);
  for (const InputEncoding encoding : kEncodings) {
    SCOPED_TRACE(IconvName(encoding));
    // KOI8-R and 866 lack «», — and the like: iconv's own fit is not ours,
    // so compare the letters only.
    std::string source = prose;
    std::string expected = *in1251;
    if (encoding == InputEncoding::kKoi8r || encoding == InputEncoding::kCp866) {
      for (const char* sign : {"«", "»", "—"}) {
        for (std::size_t at; (at = source.find(sign)) != std::string::npos;) source.replace(at, std::string(sign).size(), "\"");
      }
      expected = *Iconv("UTF-8", "CP1251", source);
    }
    const std::optional<std::string> encoded = Iconv("UTF-8", IconvName(encoding), source);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(To1251(*encoded, encoding), expected);
  }
}

// Characters that page 1251 lacks: UTF-8 in, page 1251 out.
TEST(ConvertTo1251, GivesTheBestFitForWhat1251Lacks) {
  const struct {
    const char* name;
    std::string utf8;
    std::string out;
  } cases[] = {
      {"accents dropped", "café naïve Ångström", "cafe naive Angstrom"},
      {"ligatures and sharp s", "Æsir œuvre Straße", "AEsir oeuvre Strasse"},
      {"Latin Extended-A", "Łódź Škoda ĳ", "Lodz Skoda ij"},
      {"Cyrillic with a grave", "Ѐ ѐ Ѝ ѝ", "\xc5 \xe5 \xc8 \xe8"},
      {"dashes 1251 lacks", "a‐b‑c‒d―e−f", "a-b-c-d-e-f"},
      {"dashes 1251 has", "a–b—c", "a\x96" "b\x97" "c"},
      {"quotes 1251 lacks", "‛a‟ 5′ 6″", "'a\" 5' 6\""},
      {"quotes 1251 has", "«a» „b“ ‘c’", "\xab" "a\xbb \x84" "b\x93 \x91" "c\x92"},
      {"ellipsis kept, other dot leaders spelled out", "a… b⋯ c‥ d․", "a\x85 b... c.. d."},
      {"wide spaces", "a\u2002b\u2003c\u2009d\u202Fe\u3000f", "a b c d e f"},
      {"zero width characters vanish", "a\u200Bb\u200Dc\u2060d\uFEFFe", "abcde"},
      {"stress marks over the bare letter", "за\u0301мок", "\xe7\xe0\xec\xee\xea"},
      {"breve and diaeresis compose", "и\u0306 И\u0306 е\u0308 Е\u0308 у\u0306",
       "\xe9 \xc9 \xb8 \xa8 \xa2"},
      {"a mark with nothing to compose is dropped", "\u0306x\u0308", "x"},
      {"box drawing", "┌─┐│", "+-+|"},
      {"anything else is one question mark", "中文 😀 ☺", "?? ? ?"},
      {"zero bytes pass", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(To1251(c.utf8, InputEncoding::kUtf8), c.out);
  }
}

// The conversion sizes its output by its input: no fit may be longer than
// the UTF-8 form of its character.
TEST(BestFitTo1251, NeverOutgrowsTheUtf8Form) {
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::size_t utf8_length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    const platform::FitBytes fit = platform::BestFitTo1251(c);
    if (fit.size > utf8_length) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      break;
    }
  }
}

TEST(ConvertTo1251, DropsTheByteOrderMarkOfUtf8Only) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(To1251(bom + "да", InputEncoding::kUtf8), "\xe4\xe0");
  EXPECT_EQ(To1251(bom, InputEncoding::kUtf8), "");
  // Named 1251, the three bytes are three letters of it.
  EXPECT_EQ(To1251(bom + "x", InputEncoding::kCp1251), bom + "x");
  // Elsewhere it is a zero width no-break space, which vanishes too.
  EXPECT_EQ(To1251("a" + bom + "b", InputEncoding::kUtf8), "ab");
}

// Pieces appended one after another give what each gives converted alone:
// a byte order mark opening a piece is dropped, and a combining mark opening
// a piece does not reach the letter that ends the piece before.
TEST(AppendUtf8As1251, GivesEachPieceAsIfConvertedAlone) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string breve = "\xCC\x86";
  const std::vector<std::vector<std::string>> cases = {
      {"и", breve + "x", "и" + breve},
      {bom + "да", bom + "нет", "a" + bom + "b"},
      {"", "€ — «ёлка»", "", "\xFF\xC0\x80 broken", "☃"},
      {kShortProse, LongProse(), "е\xCC\x88"},
  };
  for (const auto& pieces : cases) {
    std::string alone;
    std::vector<std::uint8_t> appended = {'#'};
    for (const std::string& piece : pieces) {
      alone += To1251(piece, InputEncoding::kUtf8);
      AppendUtf8As1251(Bytes(piece), appended);
    }
    EXPECT_EQ(Text(appended), "#" + alone) << pieces.front();
  }
}

// Broken UTF-8, built sequence by sequence; `offset` is where it breaks.
struct BrokenUtf8 {
  const char* name;
  std::string text;
  std::size_t offset;
  std::string as_1251;  // each broken sequence becomes one '?'
};

const BrokenUtf8 kBroken[] = {
    {"lone continuation byte", "ab\x80" "c", 2, "ab?c"},
    {"lead without continuation", "a\xD0 b", 1, "a? b"},
    {"overlong two bytes", "\xC0\xAF", 0, "??"},
    {"overlong three bytes", "x\xE0\x80\xAF", 1, "x???"},
    {"surrogate", "\xED\xA0\x80", 0, "???"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", 0, "????"},
    {"no such lead byte", "\xF5\x80", 0, "??"},
    {"cut inside the last character", "да\xD0", 4, "\xe4\xe0?"},
    {"cut three-byte sequence", "\xE2\x80z", 0, "?z"},
    {"1251 bytes", "\xc4\xe0", 0, "??"},
};

TEST(FindInvalidUtf8, GivesTheOffsetOfTheFirstBrokenSequence) {
  EXPECT_EQ(FindInvalidUtf8(Bytes("")), std::nullopt);
  EXPECT_EQ(FindInvalidUtf8(Bytes("ascii, да, €, 😀")), std::nullopt);
  EXPECT_EQ(FindInvalidUtf8(Bytes("\xF4\x8F\xBF\xBF")), std::nullopt);  // U+10FFFF
  for (const BrokenUtf8& c : kBroken) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindInvalidUtf8(Bytes(c.text)), c.offset);
    EXPECT_EQ(To1251(c.text, InputEncoding::kUtf8), c.as_1251);
  }
}

std::string Encoded(const std::string& utf8, InputEncoding encoding) {
  const std::optional<std::string> encoded = Iconv("UTF-8", IconvName(encoding), utf8);
  return encoded.value_or("iconv failed");
}

// Prose fit for every page: no «», —.
std::string PlainProse(std::string text) {
  for (const char* sign : {"«", "»", "— ", "—"}) {
    for (std::size_t at; (at = text.find(sign)) != std::string::npos;) {
      text.replace(at, std::string(sign).size(), "");
    }
  }
  return text;
}

TEST(DetectInputEncoding, FindsEachEncodingInShortAndLongProse) {
  const struct {
    const char* name;
    std::string utf8;
  } texts[] = {
      {"short", PlainProse(kShortProse)},
      {"long", PlainProse(LongProse())},
      {"one sentence", "Старик сел на скамью и развернул газету."},
      {"mixed with Latin", "Version 2.1 (c) 2003. Программа для чтения книг, see README.\r\n"},
      // Capitals read as small letters in the page with the cases swapped.
      {"headings in capitals",
       "ГЛАВА ПЕРВАЯ. ОДИН ИЗ ЗАКОНОВ ДЛЯ ТУРИСТОВ-НОВИЧКОВ, РАЗРАБОТАННЫХ КОМИТЕТОМ\r\n"
       "Кто-то из участников обязательно захочет вернуться.\r\n"},
  };
  for (const auto& t : texts) {
    for (const InputEncoding encoding : kEncodings) {
      SCOPED_TRACE(testing::Message() << t.name << " in " << IconvName(encoding));
      EXPECT_EQ(DetectInputEncoding(Bytes(Encoded(t.utf8, encoding))).encoding, encoding);
    }
  }
}

TEST(DetectInputEncoding, TakesUtf8WithAFewBrokenSequences) {
  std::string text = LongProse();
  // A space in the middle damaged, and the last character cut.
  text[text.find(' ', text.size() / 2)] = '\xFF';
  text += "\xD0";
  const Detection found = DetectInputEncoding(Bytes(text));
  EXPECT_EQ(found.encoding, InputEncoding::kUtf8);
  EXPECT_EQ(found.invalid_utf8, 2u);
  // A byte order mark decides even for a text too short to judge.
  EXPECT_EQ(DetectInputEncoding(Bytes("\xEF\xBB\xBF\xD0")).encoding, InputEncoding::kUtf8);
  // 866 text is full of sequences that UTF-8 allows, but they decode to
  // characters that no text uses.
  EXPECT_EQ(DetectInputEncoding(Bytes(Encoded("раз два три", InputEncoding::kCp866))).encoding,
            InputEncoding::kCp866);
}

TEST(DetectInputEncoding, LeavesTextsWithoutLettersAbove127In1251) {
  for (const char* text : {"", "plain ASCII text\r\n", "\x01\x02\x7F"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DetectInputEncoding(Bytes(text)).encoding, InputEncoding::kCp1251);
  }
}

// Typeset mode sets a text taken as it stands in 866 only where it reads as
// 866: prose of any length in 866 does; nothing else does, not even a 1251
// text whose only high bytes are signs of print, which "auto" alone takes
// for 866 (the rows marked so), its "letters" standing alone.
TEST(ReadsAs866, TakesOnlyTextIn866) {
  const struct {
    const char* name;
    std::string bytes;
    bool in_866;
    bool auto_says_866 = false;
  } cases[] = {
      {"short prose in 866", Encoded(PlainProse(kShortProse), InputEncoding::kCp866), true},
      {"long prose in 866", Encoded(PlainProse(LongProse()), InputEncoding::kCp866), true},
      {"two words in 866", Encoded("он нам", InputEncoding::kCp866), true},
      {"Latin with a word in 866", Encoded("Version 2.1, see README: файл", InputEncoding::kCp866), true},
      {"prose in 1251", Encoded(PlainProse(kShortProse), InputEncoding::kCp1251), false},
      {"prose in KOI8-R", Encoded(PlainProse(kShortProse), InputEncoding::kKoi8r), false},
      {"prose in UTF-8", kShortProse, false},
      {"ASCII", "plain text\r\n", false},
      {"empty", "", false},
      {"Latin with soft hyphens in 1251", "Hyphen\xAD" "ation of long\xAD" "er words\r\n", false, true},
      {"Latin with a dash in 1251", "Hello \x97 world\r\n", false, true},
      {"Latin with signs in 1251", "Price 10 \x88 \x97 \x93quoted\x94 \x91x\x92\r\n", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadsAs866(Bytes(c.bytes)), c.in_866);
    if (c.auto_says_866) {
      EXPECT_EQ(DetectInputEncoding(Bytes(c.bytes)).encoding, InputEncoding::kCp866);
    }
  }
}

TEST(ParseInputEncoding, TakesTheFiveNamesExactly) {
  for (const InputEncoding e : {InputEncoding::kUtf8, InputEncoding::kKoi8r, InputEncoding::kCp1251,
                                InputEncoding::kCp866, InputEncoding::kAuto}) {
    EXPECT_EQ(ParseInputEncoding(EncodingOptionName(e)), e);
  }
  for (const char* other : {"", "UTF8", "utf-8", "koi8-r", "1251", " auto", "auto "}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(ParseInputEncoding(other), std::nullopt);
  }
}

std::vector<std::string> Args(std::vector<std::string> params) {
  params.insert(params.begin(), "Paginor");
  return params;
}

TEST(ReadCommandLine, ReadsTheEncodingLikeTheOtherOptions) {
  const struct {
    const char* name;
    std::vector<std::string> params;
    std::optional<InputEncoding> encoding;
  } cases[] = {
      {"absent", {"in", "out", "/p", "0"}, std::nullopt},
      {"lower case", {"in", "out", "/e", "koi8r"}, InputEncoding::kKoi8r},
      {"upper case", {"in", "out", "/E", "utf8"}, InputEncoding::kUtf8},
      {"later wins", {"in", "out", "/e", "cp866", "/e", "auto"}, InputEncoding::kAuto},
      {"a path is no option", {"in", "/e", "auto"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Settings> settings = ReadCommandLine(Args(c.params));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->input_encoding, c.encoding);
  }
  for (const auto& [params, message] :
       {std::pair<std::vector<std::string>, std::string>{
            {"in", "out", "/e"}, "'' is not an input encoding: /e takes utf8, koi8r, cp1251, "
                                 "cp866 or auto"},
        {{"in", "out", "/e", "UTF-8"},
         "'UTF-8' is not an input encoding: /e takes utf8, koi8r, cp1251, cp866 or auto"}}) {
    try {
      (void)ReadCommandLine(Args(params));
      ADD_FAILURE() << "no failure for " << message;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, platform::ErrorKind::kConvertError);
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// Whole runs in a private folder, with a packing step that keeps its text.
class EncodingRun : public testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const std::string& bytes) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The exit code; the packed text lands in packed_, the console in console_.
  int RunWith(std::vector<std::string> params) {
    console_ = platform::StringConsole();
    packed_.reset();
    params.insert(params.begin(), "Paginor");
    return RunFormatter(params, console_,
                        [this](std::span<const std::uint8_t> text, const PackOptions&,
                               platform::Console&) {
                          packed_ = std::string(text.begin(), text.end());
                        });
  }

  pagi_test::ScratchFolder scratch_{"paginor_encoding"};
  std::filesystem::path dir_ = scratch_.path();
  platform::StringConsole console_;
  std::optional<std::string> packed_;
};

const std::string kAutoLine = "Кодировка текста определена автоматически: ";

// Without "/e" a run packs what the passes make of the bytes as they stand,
// whatever they hold: broken UTF-8, a byte order mark, every byte value.
TEST_F(EncodingRun, WithoutTheOptionChangesNothing) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string inputs[] = {
      every_byte + "\r\n" + every_byte,
      "\xEF\xBB\xBF" + kShortProse,
      Encoded(PlainProse(LongProse()), InputEncoding::kKoi8r),
      "\xC0\xAF broken \xD0",
  };
  for (const std::string& input : inputs) {
    const std::string path = WriteFile("in.txt", input);
    ASSERT_EQ(RunWith({path, "out", "/r", "2", "/p", "0", "/l", "25"}), 0);
    ASSERT_TRUE(packed_);
    const std::string console_text = console_.text();
    EXPECT_EQ(console_text.find(kAutoLine), std::string::npos);

    NoProgress quiet;
    std::vector<std::uint8_t> text = JoinLines(Bytes(input), 0, quiet);
    ConvertCodePage(text, kWin2Dos);
    text = BreakLines(text, 25, quiet);
    EXPECT_EQ(*packed_, Text(text));
    // Naming page 1251 is the same run.
    ASSERT_EQ(RunWith({path, "out", "/r", "2", "/e", "cp1251", "/p", "0", "/l", "25"}), 0);
    EXPECT_EQ(*packed_, Text(text));
    EXPECT_EQ(console_.text(), console_text);
  }
}

// The conversion runs before joining and before "/r", whatever the order of
// the options: KOI8-R in, page 866 out.
TEST_F(EncodingRun, ConvertsBeforeEveryPass) {
  const std::string prose = PlainProse(kShortProse);
  const std::string path = WriteFile("in.txt", Encoded(prose, InputEncoding::kKoi8r));
  ASSERT_EQ(RunWith({path, "out", "/r", "2", "/p", "0", "/e", "koi8r"}), 0);
  ASSERT_TRUE(packed_);
  EXPECT_EQ(*packed_, Encoded(prose, InputEncoding::kCp866) + " ");  // the LF's space
  EXPECT_EQ(console_.text().find(kAutoLine), std::string::npos);
}

TEST_F(EncodingRun, SaysWhatAutoChose) {
  const std::string path = WriteFile("in.txt", Encoded(kShortProse, InputEncoding::kUtf8));
  ASSERT_EQ(RunWith({path, "out", "/e", "auto"}), 0);
  ASSERT_TRUE(packed_);
  EXPECT_EQ(*packed_, *Iconv("UTF-8", "CP1251", kShortProse));
  EXPECT_NE(console_.text().find(kAutoLine + "UTF-8 (/e utf8)\r\n"), std::string::npos);

  const std::string damaged = WriteFile("damaged.txt", LongProse() + "\xFF");
  ASSERT_EQ(RunWith({damaged, "out", "/e", "auto"}), 0);
  ASSERT_TRUE(packed_);
  EXPECT_EQ(packed_->back(), '?');
  EXPECT_NE(console_.text().find("Испорченных знаков UTF-8 заменено на «?»: 1\r\n"),
            std::string::npos);
}

TEST_F(EncodingRun, ReportsBrokenUtf8WithItsOffset) {
  const std::string path = WriteFile("in.txt", "line one\r\nда\xD0 x\r\n");
  ASSERT_EQ(RunWith({path, "out", "/e", "utf8", "/p", "0"}), 1);
  EXPECT_FALSE(packed_);
  EXPECT_NE(console_.text().find("Exception EEncodingError in module Paginor at 00401000.\n"
                                 "File " + path + " is not valid UTF-8: byte D0 at offset 14 "
                                 "(line 2) begins no valid character; name the file's encoding "
                                 "with /e, or give /e auto.\r\n"),
            std::string::npos);
  // Nothing of the passes ran.
  EXPECT_EQ(console_.text().find("Удаление"), std::string::npos);
}

TEST_F(EncodingRun, RefusesUtf16AndUnknownEncodings) {
  const std::string utf16 = WriteFile("utf16.txt", std::string("\xFF\xFE\x41\x00\x10\x04", 6));
  ASSERT_EQ(RunWith({utf16, "out", "/e", "auto"}), 1);
  EXPECT_FALSE(packed_);
  EXPECT_NE(console_.text().find("Exception EEncodingError"), std::string::npos);
  EXPECT_NE(console_.text().find("UTF-16 byte order mark"), std::string::npos);

  // An unknown name fails before the input is looked for.
  ASSERT_EQ(RunWith({(dir_ / "missing.txt").string(), "out", "/e", "latin1"}), 1);
  EXPECT_NE(console_.text().find("Exception EConvertError in module Paginor at 00401000.\n"
                                 "'latin1' is not an input encoding"),
            std::string::npos);
}

}  // namespace
}  // namespace formatter
