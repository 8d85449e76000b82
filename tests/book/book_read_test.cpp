// The readers' rules, each shown by a small book: FB2 and EPUB documents in,
// their blocks out, written one a line as "<kind><place> text":
//   kinds  H<level> heading, P paragraph, V verse, S stanza break,
//          E empty line, A author line
//   places (none) text, e epigraph, c citation, n note
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book/block_builder.h"
#include "book/book.h"
#include "book/book_files.h"
#include "book/epub_reader.h"
#include "platform/error.h"

namespace book_test {
namespace {

using book::Block;
using book::BlockKind;
using book::BlockPlace;

// Turns blocks into text, so that a failed comparison shows a readable difference. A note
// paragraph holding "[1] Первое." becomes "Pn [1] Первое.", while a block without text gives its
// letters alone, with no trailing space. The level is written for headings only.
std::string Render(const book::Blocks& blocks) {
  std::string out;
  for (const Block& b : blocks) {
    switch (b.kind) {
      case BlockKind::kHeading: out += "H" + std::to_string(b.level); break;
      case BlockKind::kParagraph: out += "P"; break;
      case BlockKind::kVerse: out += "V"; break;
      case BlockKind::kStanzaBreak: out += "S"; break;
      case BlockKind::kEmptyLine: out += "E"; break;
      case BlockKind::kAuthor: out += "A"; break;
    }
    switch (b.place) {
      case BlockPlace::kText: break;
      case BlockPlace::kEpigraph: out += "e"; break;
      case BlockPlace::kCitation: out += "c"; break;
      case BlockPlace::kNote: out += "n"; break;
    }
    if (!b.text.empty()) out += " " + b.text;
    out += "\n";
  }
  return out;
}

// The title lines every fixture's description gives.
const std::string kTop = "H0 Иван Петров\nH0 Книга\n";

// Detects and reads under the same limit, so every book read this way also tests detection. The
// default limit is 2^31 - 1 bytes.
book::Book Read(const Bytes& file, book::BookKind kind, std::uint64_t max_size = 2147483647) {
  const book::ReadOptions options{max_size};
  const std::optional<book::BookKind> found = book::DetectBook(file, options);
  // This has to be an EXPECT, because gtest's ASSERT macros cannot be used in a function that
  // returns a value. After a mismatch the book is still read as the kind the caller asked for.
  EXPECT_EQ(found, kind);
  return book::ReadBook(file, kind, options);
}

// One rule and its expected outcome. The name also becomes the end of the gtest name, so it must
// be unique within the suite and hold only letters, digits and underscores.
struct Fb2Case {
  const char* name;
  std::string body;
  std::string blocks;  // after kTop
};
// gtest finds this by argument-dependent lookup and prints the case's name; otherwise it would
// dump the bytes of the struct.
void PrintTo(const Fb2Case& c, std::ostream* os) { *os << c.name; }

class Fb2Rules : public testing::TestWithParam<Fb2Case> {};

// The absence of damage matters as much as the blocks: it shows that the fixture was read without
// recovery, so the blocks follow from the rule and not from a repaired tree.
TEST_P(Fb2Rules, GiveTheirBlocks) {
  const Fb2Case& c = GetParam();
  const book::Book b = Read(AsBytes(Fb2(c.body)), book::BookKind::kFb2);
  EXPECT_EQ(b.title, "Книга");
  EXPECT_FALSE(b.damage);
  EXPECT_EQ(Render(b.blocks), kTop + c.blocks);
}

// Heading levels follow nesting: the body's title is H1, its section's H2, and a subtitle or
// nested section there H3; each paragraph of a title is a heading of its own. A note's title joins
// its first paragraph, so title "1" and "Первое." give "Pn [1] Первое.", and a note with only a
// title keeps the bare mark. Without a title the mark comes from the link to the note, and a note
// nobody links to gets none. An untitled notes body is given the heading "Примечания", but the
// untitled comments body after a titled one adds none.
INSTANTIATE_TEST_SUITE_P(
    All, Fb2Rules,
    testing::Values(
        Fb2Case{"sections_titles_and_inline",
                "<body><title><p>Часть  первая</p></title><section><title><p>Глава 1</p><p>Начало</p></title>"
                "<subtitle>* * *</subtitle><p>Он <emphasis>сказал</emphasis>, <strong>громко</strong>\n  и ясно.</p>"
                "<section><title><p>Вложенная</p></title><p>Текст.</p></section></section></body>",
                "H1 Часть первая\nH2 Глава 1\nH2 Начало\nH3 * * *\nP Он сказал, громко и ясно.\n"
                "H3 Вложенная\nP Текст.\n"},
        Fb2Case{"poem_with_stanzas",
                "<body><section><p>До.</p><poem><title><p>Зимнее утро</p></title>"
                "<stanza><v>Мороз и солнце;</v><v>день чудесный!</v></stanza>"
                "<stanza><v>Ещё ты дремлешь,</v><v>друг прелестный</v></stanza>"
                "<text-author>А. Пушкин</text-author><date>1829</date></poem><p>После.</p></section></body>",
                "P До.\nS\nH2 Зимнее утро\nV Мороз и солнце;\nV день чудесный!\nS\n"
                "V Ещё ты дремлешь,\nV друг прелестный\nA А. Пушкин\nA 1829\nS\nP После.\n"},
        Fb2Case{"epigraph_and_cite",
                "<body><section><epigraph><p>Мне отмщение, и аз воздам.</p><text-author>Библия</text-author>"
                "</epigraph><p>Все счастливые семьи похожи.</p><cite><p>Слова.</p><text-author>Он</text-author>"
                "</cite></section></body>",
                "Pe Мне отмщение, и аз воздам.\nAe Библия\nP Все счастливые семьи похожи.\nPc Слова.\nAc Он\n"},
        Fb2Case{"empty_lines_are_kept_each",
                "<body><section><p>Раз.</p><empty-line/><empty-line/><p>Два.</p><p></p><p>  </p>"
                "<p>Три.</p></section></body>",
                "P Раз.\nE\nE\nP Два.\nE\nE\nP Три.\n"},
        Fb2Case{"notes_and_nested_notes",
                "<body><section><p>Слово<a l:href=\"#n1\" type=\"note\">1</a> и дальше<a l:href=\"#n2\" "
                "type=\"note\">[2]</a> текст.</p></section></body>"
                "<body name=\"notes\"><title><p>Примечания</p></title>"
                "<section id=\"n1\"><title><p>1</p></title><p>Первое.</p><p>Второй абзац.</p>"
                "<section id=\"n1a\"><title><p>*</p></title><p>Вложенное.</p></section></section>"
                "<section id=\"n2\"><title><p>2</p></title></section></body>"
                "<body name=\"comments\"><section id=\"c1\"><title><p>3</p></title><p>Коммент.</p></section></body>",
                "P Слово[1] и дальше[2] текст.\nH1 Примечания\nPn [1] Первое.\nPn Второй абзац.\n"
                "Pn [*] Вложенное.\nPn [2]\nPn [3] Коммент.\n"},
        Fb2Case{"notes_without_a_title_start_with_the_mark_of_their_link",
                "<body><section><p>Раз<a l:href=\"#a\" type=\"note\">*</a>, два<a l:href=\"#b\" "
                "type=\"note\">2</a>.</p></section></body>"
                "<body name=\"notes\"><section id=\"a\"><p>Звезда.</p></section>"
                "<section id=\"b\"><p>Вторая.</p></section><section id=\"c\"><p>Ничья.</p></section></body>",
                "P Раз[*], два[2].\nH1 Примечания\nPn [*] Звезда.\nPn [2] Вторая.\nPn Ничья.\n"},
        Fb2Case{"table_image_and_binary",
                "<body><section><table><tr><th>Имя</th><th>Год</th></tr><tr><td>Ода</td><td>1750</td></tr>"
                "</table><image l:href=\"#pic\"/><p>Текст<image l:href=\"#pic\"/> рядом.</p></section></body>"
                "<binary id=\"pic\" content-type=\"image/png\">iVBORw0KGgo=</binary>",
                "P Имя | Год\nP Ода | 1750\nP [Рисунок]\nP Текст рядом.\n"},
        Fb2Case{"unknown_elements_keep_their_text",
                "<body><section><p>Есть <foo>чужой</foo> тег.</p><bar>Сам по себе.</bar></section></body>",
                "P Есть чужой тег.\nP Сам по себе.\n"}),
    [](const auto& i) { return std::string(i.param.name); });

// The escaped bytes are single-byte Cyrillic and not valid UTF-8, so the expected word can only
// come out if the declared encoding is followed.
TEST(Fb2, DeclaredWindows1251IsDecoded) {
  // "Привет" in code page 1251.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?><FictionBook><body><p>\xCF\xF0\xE8\xE2\xE5\xF2</p>"
      "</body></FictionBook>";
  // The fixture has no description, so no H0 lines are expected and kTop is left out.
  const book::Book b = Read(AsBytes(xml), book::BookKind::kFb2);
  EXPECT_EQ(Render(b.blocks), "P Привет\n");
}

// Neither `fb` nor `l` is bound to a namespace here, so matching by namespace would find no body,
// title or link target. The description gives a title but no author, hence the single H0 line.
TEST(Fb2, UndeclaredPrefixIsReadByLocalName) {
  const std::string xml =
      "<?xml version=\"1.0\"?><fb:FictionBook><fb:description><fb:title-info><fb:book-title>Т"
      "</fb:book-title></fb:title-info></fb:description><fb:body><fb:p>Текст <fb:a l:href=\"#n\" "
      "type=\"note\">1</fb:a></fb:p></fb:body></fb:FictionBook>";
  const book::Book b = Read(AsBytes(xml), book::BookKind::kFb2);
  EXPECT_EQ(Render(b.blocks), "H0 Т\nP Текст [1]\n");
}

// The `b` element is still open when its paragraph ends, which is a well-formedness error the
// parser has to recover from.
TEST(Fb2, DamagedXmlIsRecoveredAndTold) {
  const std::string xml = Fb2("<body><section><p>Один.</p>\n<p>Два <b>жирно</p>\n<p>Три.</p></section></body>");
  const book::Book b = Read(AsBytes(xml), book::BookKind::kFb2);
  // An ASSERT, because the next lines dereference the optional.
  ASSERT_TRUE(b.damage);
  EXPECT_GT(b.damage->line, 0);
  EXPECT_FALSE(b.damage->message.empty());
  const std::string shown = Render(b.blocks);
  // How recovery nests the broken paragraph is left open; the test only demands that no word is
  // lost.
  for (const char* word : {"Один.", "Два", "жирно", "Три."}) {
    EXPECT_NE(shown.find(word), std::string::npos) << word << " lost in\n" << shown;
  }
}

// The book sits in a folder, has a Cyrillic name and an upper-case extension, and follows an
// unrelated entry, so the search must pass over the first entry and ignore the case of the
// extension.
TEST(Fb2, ZippedBookReadsAsTheSame) {
  const std::string xml = Fb2("<body><p>Внутри архива.</p></body>");
  const book::Book b =
      Read(MakeZip({{"readme.txt", "x"}, {"book/Книга.FB2", xml}}), book::BookKind::kFb2Zip);
  EXPECT_EQ(Render(b.blocks), kTop + "P Внутри архива.\n");
}

// Each of these has to give an empty result and not an exception. The plain text contains a tag,
// and the archive is a valid ZIP, so neither markup nor the container alone makes a book. The
// empty file and the single bracket cover input too short for any signature.
TEST(Detection, OtherFilesAreNoBooks) {
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"plain text", AsBytes("Просто текст.\r\n<p>не книга</p>")},
      {"empty", {}},
      {"xml of another root", AsBytes("<?xml version=\"1.0\"?><html><body><p>x</p></body></html>")},
      {"a lone angle bracket", AsBytes("<")},
      {"a zip without a book", MakeZip({{"a.txt", "hello"}})},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(book::DetectBook(file), std::nullopt);
  }
}

// Outer spaces go first, so " 12 " becomes "12" and then "[12]". A mark already in square, curly
// or round brackets is left as it is, and an empty one becomes an asterisk in brackets.
TEST(NoteMarks, GetBracketsOnlyWhereMissing) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"1", "[1]"}, {" 12 ", "[12]"}, {"[3]", "[3]"}, {"{4}", "{4}"}, {"(5)", "(5)"}, {"", "[*]"}, {"*", "[*]"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(book::NoteMark(in), out) << in;
}

// One EPUB and its expected blocks. `ncx` picks the package version and whether a toc.ncx is
// added; the fields a document leaves out keep their defaults, which place it in the spine as a
// linear item.
struct EpubCase {
  const char* name;
  std::vector<EpubDocument> documents;
  bool ncx;
  std::string blocks;  // after kTop
};
void PrintTo(const EpubCase& c, std::ostream* os) { *os << c.name; }

class EpubRules : public testing::TestWithParam<EpubCase> {};

// The author and title come from the package metadata here, yet they must give the same two H0
// lines as an FB2 description, which is why kTop serves both formats.
TEST_P(EpubRules, GiveTheirBlocks) {
  const EpubCase& c = GetParam();
  const book::Book b = Read(MakeEpub(c.documents, c.ncx), book::BookKind::kEpub);
  EXPECT_EQ(b.authors, std::vector<std::string>{"Иван Петров"});
  EXPECT_EQ(Render(b.blocks), kTop + c.blocks);
}

// A non-linear document moves behind the linear ones, and a path twice in the spine is read once.
// In `pre`, leading spaces become no-break spaces; in an inner run the first stays a plain space
// and trailing ones go. Tabs reach the next multiple of 8: after "ab" (2 columns) a tab fills 6,
// one space and five no-break spaces. Notes move to the end under their own heading with the mark
// of their link; the list item `en2` counts as a note only because a noteref points to it, while
// its neighbour `other` stays a paragraph.
INSTANTIATE_TEST_SUITE_P(
    All, EpubRules,
    testing::Values(
        EpubCase{"epub2_with_ncx_and_a_non_linear_item",
                 {{"one.xhtml", Xhtml("<h1>Глава первая</h1><p>Раз.</p>")},
                  {"extra.xhtml", Xhtml("<p>Приложение.</p>"), true, false},
                  {"two.xhtml", Xhtml("<h2>Глава вторая</h2><div>Два.</div>")}},
                 true,
                 "H1 Глава первая\nP Раз.\nH2 Глава вторая\nP Два.\nP Приложение.\n"},
        EpubCase{"epub3_nav_outside_the_spine_is_not_read",
                 {{"nav.xhtml", Xhtml("<nav epub:type=\"toc\"><ol><li>Оглавление</li></ol></nav>"), false, true, "nav"},
                  {"one.xhtml", Xhtml("<p>Текст.</p>")},
                  {"one.xhtml", Xhtml("<p>Текст.</p>")}},
                 false,
                 "P Текст.\n"},
        EpubCase{"blocks_lists_quotes_and_tables",
                 {{"one.xhtml", Xhtml("<ul><li>Первый</li><li>Второй</li></ul><blockquote><p>Цитата.</p>"
                                      "</blockquote><table><tr><td>а</td><td>б</td></tr></table>"
                                      "<dl><dt>Термин</dt><dd>Смысл</dd></dl><pre>код  один\nкод два</pre>")}},
                 false,
                 "P Первый\nP Второй\nPc Цитата.\nP а | б\nP Термин\nP Смысл\nV код \u00A0один\nV код два\n"},
        EpubCase{"pre_keeps_the_form_of_its_lines",
                 {{"one.xhtml", Xhtml("<pre>def f():\n    return  1   \n\tx = <b>a</b>  <i>b</i>\r\n"
                                      "ab\tc\n  <span>  lead</span>\n</pre>")}},
                 false,
                 "V def f():\nV \u00A0\u00A0\u00A0\u00A0return \u00A01\n"
                 "V \u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0x = a \u00A0b\n"
                 "V ab \u00A0\u00A0\u00A0\u00A0\u00A0c\nV \u00A0\u00A0\u00A0\u00A0lead\n"},
        EpubCase{"pre_keeps_the_empty_lines_between_its_lines",
                 {{"one.xhtml", Xhtml("<pre>\nСтрока раз\nСтрока два\n\nСтрока <b>три</b>\n</pre><p>Проза.</p>")}},
                 false,
                 "V Строка раз\nV Строка два\nE\nV Строка три\nP Проза.\n"},
        EpubCase{"br_verse",
                 {{"one.xhtml", Xhtml("<p class=\"poem\">Я помню чудное мгновенье:<br/>Передо мной явилась ты,"
                                      "<br/><br/>Как мимолётное виденье</p><p>Проза.</p>")}},
                 false,
                 "V Я помню чудное мгновенье:\nV Передо мной явилась ты,\nE\nV Как мимолётное виденье\n"
                 "P Проза.\n"},
        EpubCase{"display_none_and_hidden",
                 {{"one.xhtml", Xhtml("<p>Видно.</p><p style=\"color: red; DISPLAY : none\">Скрыто.</p>"
                                      "<div hidden=\"hidden\">Тоже.</div><p>Ещё <span style=\"display:none\">нет</span>видно.</p>")}},
                 false,
                 "P Видно.\nP Ещё видно.\n"},
        EpubCase{"noteref_inside_a_paragraph_followed_by_more_text",
                 {{"one.xhtml", Xhtml("<p>Слово<a epub:type=\"noteref\" href=\"#fn1\">1</a> и потом<a role=\"doc-noteref\" "
                                      "href=\"notes.xhtml#en2\">2</a> ещё текст.</p>"
                                      "<aside epub:type=\"footnote\" id=\"fn1\"><p><a href=\"#r1\">1</a> Сноска.</p></aside>"
                                      "<p>Дальше.</p>")},
                  {"notes.xhtml", Xhtml("<h2>Примечания автора</h2><ol><li id=\"en2\"><p>Вторая.</p></li>"
                                        "<li id=\"other\"><p>Просто пункт.</p></li></ol>")}},
                 false,
                 "P Слово[1] и потом[2] ещё текст.\nP Дальше.\nH2 Примечания автора\nP Просто пункт.\n"
                 "H1 Примечания\nPn [1] Сноска.\nPn [2] Вторая.\n"},
        EpubCase{"html_entities_without_doctype_fall_back_to_html",
                 {{"one.xhtml", Xhtml("<p>Нет&nbsp;пробела &mdash; тире.</p><p>Второй")}},
                 false,
                 "P Нет\u00A0пробела — тире.\nP Второй\n"}),
    [](const auto& i) { return std::string(i.param.name); });

// Documents that are not well-formed (each has HTML's &nbsp;) go to the HTML
// parser; whatever their prolog holds, only the body's words come out.
struct FallbackCase {
  const char* name;
  std::string prolog;  // before <html>
  std::string blocks;  // after kTop
};
void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class HtmlFallback : public testing::TestWithParam<FallbackCase> {};

// Every case shares the same html element, so any difference in the blocks comes from the prolog.
// The title "Окно" must not show up either.
TEST_P(HtmlFallback, ShowsNoPrologText) {
  const FallbackCase& c = GetParam();
  // Xhtml() is not used because it writes its own XML declaration first, and here the case decides
  // everything that precedes the html element.
  const std::string document =
      c.prolog +
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Окно</title></head><body>"
      "<p>Альфа&nbsp;бета.</p><p>Гамма <b>дельта</b>.</p></body></html>\n";
  const book::Book b = Read(MakeEpub({{"one.xhtml", document}}), book::BookKind::kEpub);
  EXPECT_EQ(Render(b.blocks), kTop + c.blocks);
}

const std::string kXmlDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// The closing angle bracket is left off on purpose: each case closes the doctype, leaves it open
// or continues it with an internal subset.
const std::string kPublic = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                            "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"";
// The entity has to arrive as U+00A0 and not as a plain space, and the bold element must leave no
// gap before the full stop.
const std::string kBodyBlocks = "P Альфа\u00A0бета.\nP Гамма дельта.\n";

// The cases run from a correct doctype to prologs where the end of a construct is missing, so that
// a naive skip would swallow the body or leak pieces such as "]>" as a paragraph. An unclosed
// comment would hide the whole document, and the html tag inside a closed comment must not be
// taken for the root.
INSTANTIATE_TEST_SUITE_P(
    All, HtmlFallback,
    testing::Values(
        FallbackCase{"plain_doctype", kXmlDecl + kPublic + ">\n", kBodyBlocks},
        FallbackCase{"doctype_cut_short", kXmlDecl + kPublic + "\n", kBodyBlocks},
        FallbackCase{"doctype_cut_inside_its_identifier",
                     kXmlDecl + "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\n", kBodyBlocks},
        FallbackCase{"internal_subset",
                     kXmlDecl + kPublic + " [\n  <!ENTITY dash \"-\">\n  <!ENTITY copy \"(c)\">\n]>\n",
                     kBodyBlocks},
        FallbackCase{"internal_subset_without_declaration",
                     "<!DOCTYPE html [ <!ENTITY a \"b\"> ]>\n", kBodyBlocks},
        FallbackCase{"subset_with_comment_and_instruction",
                     kXmlDecl + "<!DOCTYPE html [ <!-- c --> <!ENTITY a \"b\"> <?pi x?> ]>\n", kBodyBlocks},
        FallbackCase{"broken_subset",
                     kXmlDecl + "<!DOCTYPE html [ <!ENTITY a \"b\" <!ENTITY c \"d\"> ]>\n", kBodyBlocks},
        FallbackCase{"lower_case_doctype_left_open",
                     kXmlDecl + "<!doctype html PUBLIC \"x\" \"y\" [ <!ENTITY a \"b\"> ]\n", kBodyBlocks},
        FallbackCase{"two_doctypes", kXmlDecl + "<!DOCTYPE html>\n" + kPublic + " [ <!ENTITY a \"b\"> ]>\n",
                     kBodyBlocks},
        FallbackCase{"comment_never_closed", kXmlDecl + "<!-- a comment that never ends\n", kBodyBlocks},
        FallbackCase{"comment_with_double_hyphens", kXmlDecl + "<!-- one -- two -->\n", kBodyBlocks},
        FallbackCase{"instruction_and_comment",
                     kXmlDecl + "<?xml-stylesheet href=\"a.css\"?><!-- <html> in a comment -->\n",
                     kBodyBlocks}),
    [](const auto& i) { return std::string(i.param.name); });

// The HTML parser reads the encoding the XML declaration names.
TEST(HtmlFallback, KeepsTheDeclaredEncoding) {
  // In code page 1251 the bytes CC E8 F0 spell "Мир" and E4 EE EC spell "дом". The entity between
  // them is what sends the document to the HTML parser.
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE html [ <!ENTITY a \"b\"> ]>\n"
      "<html><body><p>\xCC\xE8\xF0&nbsp;\xE4\xEE\xEC.</p></body></html>";
  const book::Book b = Read(MakeEpub({{"one.xhtml", document}}), book::BookKind::kEpub);
  EXPECT_EQ(Render(b.blocks), kTop + "P Мир\u00A0дом.\n");
}

// The HTML parser knows HTML's entities only: those the internal subset
// declares stand for their text there too, in either encoding, and text
// that only looks like a reference stays as it is.
TEST(HtmlFallback, ReadsTheEntitiesOfTheInternalSubset) {
  // The second entity's value is itself a character reference, so replacing it once is not enough:
  // 160 has to end up as the character U+00A0.
  const std::string subset = "<!DOCTYPE html [ <!ENTITY author \"Пушкин\"> <!ENTITY nb \"&#160;\"> ]>\n";
  // Four forms are told apart: &author; is replaced, &nbsp; is HTML's own, &amp;author; yields the
  // literal text "&author;" and must not be expanded a second time, and "&author" without its
  // semicolon stays as written. The reference in the title attribute adds nothing to the text.
  const std::string utf8 = kXmlDecl + subset +
                           "<html><body><p title=\"&author;\">&author;&nb;и&nbsp;&amp;author; "
                           "&author</p></body></html>";
  EXPECT_EQ(Render(Read(MakeEpub({{"one.xhtml", utf8}}), book::BookKind::kEpub).blocks),
            kTop + "P Пушкин\u00A0и\u00A0&author; &author\n");
  // The entity's value is in code page 1251 like the rest of the file (EC E8 F0 is "мир"), so it
  // must be decoded together with the document.
  const std::string cp1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                             "<!DOCTYPE html [ <!ENTITY w \"\xEC\xE8\xF0\"> ]>\n"
                             "<html><body><p>&w;&nbsp;\xE4\xEE\xEC</p></body></html>";
  EXPECT_EQ(Render(Read(MakeEpub({{"one.xhtml", cp1251}}), book::BookKind::kEpub).blocks),
            kTop + "P мир\u00A0дом\n");
}

// An encryption.xml alone must not cause a refusal. This one covers only a font, with the
// font-embedding algorithm, and the text can be read; the refusal list below has the counterpart,
// where a spine document is covered.
TEST(Epub, FontObfuscationIsNoProtection) {
  std::vector<ZipEntry> entries = EpubEntries({{"one.xhtml", Xhtml("<p>Текст.</p>")}});
  entries.push_back({"META-INF/encryption.xml",
                     "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                     "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                     "<enc:EncryptionMethod Algorithm=\"http://www.idpf.org/2008/embedding\"/>"
                     "<enc:CipherData><enc:CipherReference URI=\"OEBPS/font.otf\"/></enc:CipherData>"
                     "</enc:EncryptedData></encryption>"});
  const book::Book b = Read(MakeZip(entries), book::BookKind::kEpub);
  EXPECT_EQ(Render(b.blocks), kTop + "P Текст.\n");
}

// The base is the file that holds the link, and resolving starts from its folder. From
// OEBPS/Text/one.xhtml, "../Text/two%20b.xhtml#x" goes up to OEBPS, down to Text, decodes %20 to a
// space and drops the fragment. A leading slash starts at the archive's root. An empty result
// stands for a target outside the archive, whether it climbs above the root or names a scheme.
TEST(Hrefs, ResolveInsideTheArchive) {
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"OEBPS/content.opf", "Text/one.xhtml", "OEBPS/Text/one.xhtml"},
      {"OEBPS/Text/one.xhtml", "../Text/two%20b.xhtml#x", "OEBPS/Text/two b.xhtml"},
      {"OEBPS/content.opf", "./a/./b.xhtml", "OEBPS/a/b.xhtml"},
      {"a.xhtml", "../../up.xhtml", ""},
      {"OEBPS/a.xhtml", "http://example.org/x.xhtml", ""},
      {"", "/root.xhtml", "root.xhtml"},
  };
  for (const auto& [base, href, path] : cases) {
    EXPECT_EQ(book::ResolveHref(base, href), path) << base << " + " << href;
  }
}

// The readers' refusals, with their messages.
struct Refusal {
  // The limit is given per case because some refusals depend on it; the message is compared whole,
  // so any change of wording in a reader has to be repeated here.
  const char* name;
  Bytes file;
  std::uint64_t max_size;
  std::string message;
};

std::vector<Refusal> Refusals() {
  // The 5000 letters push the text over the 4096-byte limit of two cases but keep it far below 1
  // << 20 (1048576). Repeated letters deflate to very little, so the ZIP case shows that the limit
  // applies to the inflated size.
  const std::string xml = Fb2("<body><p>" + std::string(5000, 'x') + "</p></body>");
  std::vector<ZipEntry> protected_epub = EpubEntries({{"one.xhtml", Xhtml("<p>Тайна.</p>")}});
  protected_epub.push_back({"META-INF/encryption.xml",
                            "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                            "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData>"
                            "<enc:CipherData><enc:CipherReference URI=\"OEBPS/one.xhtml\"/>"
                            "</enc:CipherData></enc:EncryptedData></encryption>"});
  std::vector<ZipEntry> missing = EpubEntries({{"one.xhtml", Xhtml("<p>Есть.</p>")}, {"gone.xhtml", ""}});
  // Removes the entry of gone.xhtml, which is last in the list, while content.opf still names it
  // in the manifest and the spine.
  missing.pop_back();
  Bytes cut = MakeEpub({{"one.xhtml", Xhtml("<p>Текст.</p>")}});
  // A ZIP ends with a 22-byte end record when it has no comment, so cutting 30 bytes removes all
  // of that and the last 8 bytes of the directory before it.
  cut.resize(cut.size() - 30);
  return {
      {"fb2_without_a_body", AsBytes(Fb2("")), 1 << 20, "the FB2 book has no body"},
      {"zip_entry_over_the_limit", MakeZip({{"b.fb2", xml}}), 4096,
       "the ZIP entry b.fb2 inflates to more than the 4096 bytes a text may have"},
      {"text_over_the_limit", AsBytes(xml), 4096,
       "its text is longer than the 4096 bytes a text may have"},
      {"protected_epub", MakeZip(protected_epub), 1 << 20,
       "the EPUB is protected (META-INF/encryption.xml covers OEBPS/one.xhtml) and cannot be read"},
      {"missing_spine_document", MakeZip(missing), 1 << 20,
       "the EPUB's spine names OEBPS/gone.xhtml, which the archive does not hold"},
      {"damaged_zip", cut, 1 << 20, "the ZIP archive is damaged (Not a zip archive)"},
      {"two_fb2_books", MakeZip({{"a.fb2", xml}, {"b.fb2", xml}}), 1 << 20,
       "the ZIP archive holds 2 FB2 books; unpack it and give them one at a time"},
  };
}

TEST(Refusals, SayWhy) {
  for (const Refusal& r : Refusals()) {
    SCOPED_TRACE(r.name);
    const book::ReadOptions options{r.max_size};
    try {
      // Detection is inside the try block as well, since it has to look into archives and may be
      // the step that refuses. An empty result would mean "not a book", which is a different
      // answer from a refusal and fails the test.
      const std::optional<book::BookKind> kind = book::DetectBook(r.file, options);
      ASSERT_TRUE(kind);
      (void)book::ReadBook(r.file, *kind, options);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "read without a failure";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.KindName(), "EBookError");
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
}

// Calls the reader directly with the kind, so the refusal is shown to come from reading and not
// from detection.
TEST(Refusals, EncryptedEntry) {
  Bytes file;
  try {
    // Building the fixture has a try block of its own: AES support is optional in libzip, and
    // where it is absent the test is skipped instead of failed.
    file = MakeZip({{"b.fb2", Fb2("<body><p>x</p></body>"), true}});
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << e.what();
  }
  try {
    (void)book::ReadBook(file, book::BookKind::kFb2Zip);
    ADD_FAILURE() << "read without a failure";
  } catch (const platform::Error& e) {
    EXPECT_EQ(std::string(e.what()), "the ZIP entry b.fb2 is encrypted, and cannot be read");
  }
}

// White space as the builder gathers it, placed at every offset of a text
// long enough for the builder's sixteen-byte steps: the text is that of
// CollapseSpaces, given whole or in two pieces split anywhere.
TEST(BlockBuilder, MakesWhiteSpaceSingleSpacesAnywhere) {
  // The text is 71 bytes long, more than four steps of sixteen. Cyrillic letters take two bytes
  // each, so the byte offsets below also fall in the middle of a character.
  const std::string words = "Мороз и солнце; day of wonder, ещё ты дремлешь";
  // Besides ordinary white space the list has a control byte and the two-byte no-break space. What
  // becomes of each is not spelled out here; CollapseSpaces decides, and the builder has to agree
  // with it.
  for (const std::string odd : {"\t", "  ", "\r\n", " \n ", "\f", "\x01", " ", "\xC2\xA0"}) {
    for (std::size_t at = 0; at <= words.size(); ++at) {
      // The piece is also put at the end, so trailing white space is covered at every offset.
      const std::string text = words.substr(0, at) + odd + words.substr(at) + odd;
      const std::string want = book::CollapseSpaces(text);
      // Split 0 makes the first piece empty, which is the text given whole. Seven shares no factor
      // with sixteen, so the splits land on varying places within a step, and some fall inside the
      // inserted piece, such as between \r and \n; the builder must then remember across two
      // Append calls that a space is already pending.
      for (std::size_t split = 0; split <= text.size(); split += 7) {
        // A fresh builder for each split keeps one round's state out of the next; its limit is far
        // above the length of the text.
        book::BlockBuilder builder(1 << 20);
        builder.Append(std::string_view(text).substr(0, split));
        builder.Append(std::string_view(text).substr(split));
        ASSERT_EQ(builder.TakeText(), want) << "at " << at << " split " << split;
      }
    }
  }
}

}  // namespace
}  // namespace book_test
