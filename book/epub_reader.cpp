/*
 * Reads an EPUB: container.xml leads to the package document, whose manifest and spine give the
 * documents in reading order. ReadEpub then walks the whole spine twice. The first walk maps each
 * note reference's target to its mark; the second turns elements into blocks in one BlockBuilder
 * shared by all documents, and opens a note where an element's id is in that map or its type or
 * role says so. Both walks must build the "path#id" keys alike, which is why paths go through
 * ResolveHref. AssembleBlocks joins title lines, text and notes at the end.
 */
#include "book/epub_reader.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "book/block_builder.h"
#include "book/book_error.h"
#include "book/xml_walk.h"

namespace book {
namespace {

constexpr std::uint8_t kMaxHeadingLevel = 6;
constexpr std::size_t kPreTabStop = 8;
// The widest run of white space a pre line keeps: far wider than a screen,
// and a file of tabs cannot grow sixteenfold as it is read.
constexpr std::size_t kMaxPreSpaces = 256;
// Its UTF-8 bytes all lie above the plain space, so BlockBuilder::Append keeps each one where it
// would make a run of plain spaces one.
constexpr std::string_view kNoBreakSpace = "\u00A0";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Whether a space-separated list (epub:type, role, class) holds `word`.
bool ListHas(std::string_view list, std::string_view word) {
  // Words are compared whole: "footnote" does not match "note". Two spaces in a row give an empty
  // word, which matches none of the words asked for.
  std::size_t pos = 0;
  while (pos < list.size()) {
    const std::size_t end = std::min(list.find(' ', pos), list.size());
    if (list.substr(pos, end - pos) == word) return true;
    pos = end + 1;
  }
  return false;
}

bool HidesItself(const XmlElement& element) {
  std::string style = Lower(element.Attribute("style"));
  // With the white space gone, "display: none" and "display:none" are one case for the search
  // below.
  std::erase_if(style, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
  if (style.find("display:none") != std::string::npos) return true;
  return !element.Attribute("hidden").empty() || element.Attribute("aria-hidden") == "true";
}

bool IsNoteRef(const XmlElement& element) {
  return ListHas(element.Attribute("epub:type", "type"), "noteref") ||
         ListHas(element.Attribute("role"), "doc-noteref");
}

bool SaysNote(const XmlElement& element) {
  const std::string type = element.Attribute("epub:type", "type");
  const std::string role = element.Attribute("role");
  return ListHas(type, "footnote") || ListHas(type, "endnote") || ListHas(type, "rearnote") ||
         ListHas(type, "note") || ListHas(role, "doc-footnote") || ListHas(role, "doc-endnote");
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%20" becomes 2 * 16 + 0 = 32, a space. A '%' without two hex digits after it is copied as it
// is, and decoded bytes are not looked at again: "%2541" gives "%41".
std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The slash is kept, so "OEBPS/content.opf" gives "OEBPS/", and a folder given again gives itself.
// ReadPackage relies on that: it passes a folder as the base to ResolveHref, which calls this once
// more.
std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The attributes of the one element of each name that a small document
// (container.xml, encryption.xml, the OPF) is read for.
class AttributeCollector final : public XmlHandler {
 public:
  struct Found {
    std::string element;
    std::map<std::string, std::string> attributes;
  };
  AttributeCollector(std::vector<std::pair<std::string, std::vector<std::string>>> wanted,
                     std::vector<std::string> text_of)
      : wanted_(std::move(wanted)), text_of_(std::move(text_of)) {}

  // Adds one entry for each matching element, in document order, so repeated elements are all
  // kept.
  bool Start(const XmlElement& element) override {
    const std::string name(element.local_name());
    for (const auto& [want, attributes] : wanted_) {
      if (want != name) continue;
      Found f{name, {}};
      // Each wanted name gets a key in every entry, so readers of found may use at() without it
      // throwing.
      for (const std::string& a : attributes) f.attributes[a] = element.Attribute(a.c_str(), a.c_str());
      found.push_back(std::move(f));
    }
    if (std::find(text_of_.begin(), text_of_.end(), name) != text_of_.end()) {
      texts.push_back({name, {}});
      ++in_text_;
    }
    return true;
  }
  void End(std::string_view name) override {
    if (in_text_ > 0 && std::find(text_of_.begin(), text_of_.end(), name) != text_of_.end()) {
      --in_text_;
    }
  }
  void Text(std::string_view text) override {
    // Text may come in several pieces, hence the append. Start adds an entry to texts before it
    // raises in_text_, so back() exists here.
    if (in_text_ > 0) texts.back().second += text;
  }

  std::vector<Found> found;
  std::vector<std::pair<std::string, std::string>> texts;

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> wanted_;
  std::vector<std::string> text_of_;
  int in_text_ = 0;
};

// Damage in these documents ends the read: without them neither the reading order nor the
// protection can be told.
void ReadSmallXml(const std::vector<std::uint8_t>& bytes, const std::string& name,
                  XmlHandler& handler) {
  if (const std::optional<XmlProblem> problem = WalkXml(bytes, handler)) {
    FailBook("the EPUB's " + name + " is damaged (line " + std::to_string(problem->line) + ": " +
             problem->message + ")");
  }
}

struct SpineDocument {
  std::string path;
  bool linear = true;
};

struct Package {
  std::string title;
  std::vector<std::string> authors;
  std::vector<SpineDocument> spine;  // in reading order, each once
  std::set<std::string> content;     // every XHTML item's path, the package's own
};

Package ReadPackage(const ZipArchive& archive) {
  const std::optional<std::vector<std::uint8_t>> container = archive.Read("META-INF/container.xml");
  if (!container) FailBook("the EPUB has no META-INF/container.xml");
  AttributeCollector roots({{"rootfile", {"full-path", "media-type"}}}, {});
  ReadSmallXml(*container, "META-INF/container.xml", roots);
  std::string opf_path;
  for (const auto& f : roots.found) {
    const std::string& path = f.attributes.at("full-path");
    if (path.empty()) continue;
    // The first rootfile with a path is held as a fallback until one of the package type turns up,
    // which ends the search. With a PDF listed first and a typed OPF second, the OPF is taken.
    if (opf_path.empty() || f.attributes.at("media-type") == "application/oebps-package+xml") {
      opf_path = path;
      if (f.attributes.at("media-type") == "application/oebps-package+xml") break;
    }
  }
  if (opf_path.empty()) FailBook("the EPUB's META-INF/container.xml names no package document");
  const std::optional<std::vector<std::uint8_t>> opf = archive.Read(opf_path);
  if (!opf) FailBook("the EPUB's package document " + opf_path + " is missing from the archive");

  AttributeCollector items({{"item", {"id", "href", "media-type", "properties"}},
                            {"itemref", {"idref", "linear"}}},
                           {"title", "creator"});
  ReadSmallXml(*opf, opf_path, items);
  Package package;
  package.content.insert(opf_path);
  const std::string base = FolderOf(opf_path);
  std::map<std::string, std::string> path_of;
  std::set<std::string> nav;
  for (const auto& f : items.found) {
    if (f.element != "item") continue;
    // An href that leaves the archive gives an empty path. That alone is no failure; only a spine
    // entry naming the item makes it one.
    const std::string path = ResolveHref(base, f.attributes.at("href"));
    path_of[f.attributes.at("id")] = path;
    const std::string& type = f.attributes.at("media-type");
    if (type == "application/xhtml+xml" || type == "text/html") package.content.insert(path);
    if (ListHas(f.attributes.at("properties"), "nav")) nav.insert(path);
  }
  std::vector<SpineDocument> later;
  std::set<std::string> seen;
  // A second pass over the same list, once path_of is complete, so the order of items and itemrefs
  // in the document does not matter.
  for (const auto& f : items.found) {
    if (f.element != "itemref") continue;
    const auto it = path_of.find(f.attributes.at("idref"));
    if (it == path_of.end() || it->second.empty()) {
      FailBook("the EPUB's spine names item '" + f.attributes.at("idref") +
               "', which its manifest lacks");
    }
    // Repeats are told by path, not by id: two manifest items for one file give one document, and
    // the first itemref decides its place.
    if (!seen.insert(it->second).second) continue;
    // Documents marked "no" go behind all the others, each group in its own order: a, n ("no"), b
    // becomes a, b, n. Any other value counts as linear.
    const bool linear = f.attributes.at("linear") != "no";
    (linear ? package.spine : later).push_back({it->second, linear});
  }
  package.spine.insert(package.spine.end(), later.begin(), later.end());
  for (const auto& [name, text] : items.texts) {
    const std::string value = CollapseSpaces(text);
    if (value.empty()) continue;
    // The first title with text wins, while every creator with text becomes an author.
    if (name == "title" && package.title.empty()) package.title = value;
    if (name == "creator") package.authors.push_back(value);
  }
  return package;
}

// Refuses a book whose encryption covers text (fonts may be obfuscated:
// their loss costs no word).
void CheckNotProtected(const ZipArchive& archive, const Package& package) {
  // An archive without this entry is taken as unprotected.
  const std::optional<std::vector<std::uint8_t>> encryption = archive.Read("META-INF/encryption.xml");
  if (!encryption) return;
  AttributeCollector references({{"CipherReference", {"URI"}}}, {});
  ReadSmallXml(*encryption, "META-INF/encryption.xml", references);
  for (const auto& f : references.found) {
    // These URIs are resolved from the archive's root, hence the empty base; the result has the
    // same form as the paths in package.content.
    const std::string path = ResolveHref("", f.attributes.at("URI"));
    if (package.content.contains(path)) {
      FailBook("the EPUB is protected (META-INF/encryption.xml covers " + path +
               ") and cannot be read");
    }
  }
}

using NoteTargets = std::map<std::string, std::string>;  // "path#id" -> the mark

// The first walk over a document: where its note references point, and
// their marks.
class NoteRefCollector final : public XmlHandler {
 public:
  NoteRefCollector(std::string path, NoteTargets& targets) : path_(std::move(path)), targets_(targets) {}
  bool Start(const XmlElement& element) override {
    if (element.local_name() == "a" && IsNoteRef(element)) {
      std::string href = element.Attribute("href");
      const std::size_t hash = href.find('#');
      if (hash != std::string::npos) {
        // A href of "#n1" points into this very document. ResolveHref would make the empty part
        // before '#' the folder, so path_ is used instead. From "OEBPS/ch1.xhtml",
        // "notes.xhtml#n1" gives the key "OEBPS/notes.xhtml#n1".
        const std::string doc = hash == 0 ? path_ : ResolveHref(path_, href.substr(0, hash));
        key_ = doc + "#" + PercentDecode(href.substr(hash + 1));
        text_.clear();
        // Counts depth: 1 for the link, one more for each element open inside it, and back to 0 at
        // the link's own end, where its text is complete.
        ++in_ref_;
      }
    } else if (in_ref_ > 0) {
      ++in_ref_;
    }
    return true;
  }
  void End(std::string_view) override {
    if (in_ref_ == 0) return;
    // emplace leaves an existing key alone, so a note referred to more than once keeps the mark of
    // its first reference.
    if (--in_ref_ == 0) targets_.emplace(key_, NoteMark(CollapseSpaces(text_)));
  }
  void Text(std::string_view text) override {
    if (in_ref_ > 0) text_ += text;
  }

 private:
  std::string path_;
  NoteTargets& targets_;
  std::string key_;
  std::string text_;
  int in_ref_ = 0;
};

// Expects a lower-case name. The cells td and th are left out on purpose of the row: only tr ends
// a block, so a row's cells gather into one text.
bool IsBlockElement(std::string_view name) {
  static const std::set<std::string_view> kBlocks = {
      "p",       "div",     "h1",      "h2",     "h3",     "h4",         "h5",   "h6",
      "li",      "blockquote", "pre",  "tr",     "dd",     "dt",         "section", "article",
      "aside",   "body",    "table",   "ul",     "ol",     "dl",         "header", "footer",
      "figure",  "figcaption", "hr",   "center", "main",   "nav",        "caption", "address",
      "thead",   "tbody",   "tfoot",   "html"};
  return kBlocks.contains(name);
}

// One open element of the second walk, and what it changed.
struct Frame {
  bool block = false;
  bool has_break = false;
  bool note = false;
  bool noteref = false;
  bool cite = false;
  bool epigraph = false;
  bool author = false;
  bool pre = false;
  std::uint8_t heading = 0;  // 1 to 6 for h1 to h6
};

// Turns one document's elements into blocks. Text gathers in the builder until a block element
// starts or ends, a break comes, or a line of a pre ends; the open frames and the counters then
// decide the block's kind and place. A handler serves one document, while the builder goes on to
// the next.
class XhtmlHandler final : public XmlHandler {
 public:
  XhtmlHandler(BlockBuilder& builder, const std::string& path, const NoteTargets& targets)
      : builder_(builder), path_(path), targets_(targets) {}

  bool Start(const XmlElement& element) override {
    const std::string name = Lower(element.local_name());
    if (name == "head" || name == "script" || name == "style" || name == "img" ||
        name == "image" || HidesItself(element)) {
      return false;
    }
    Frame frame;
    frame.block = IsBlockElement(name);
    if (name == "br") {
      // The block's pieces are verse lines, the one before the first break too.
      Frame* block = InnermostBlock();
      if (block != nullptr) {
        // For "a<br/><br/>b" the first break flushes "a" as a verse, the second finds no text
        // since and adds the empty line, and "b" becomes a verse when its block ends.
        if (block->has_break && !had_text_since_break_) {
          builder_.Add({BlockKind::kEmptyLine, Place(), 0, {}});
        }
        // Set before the flush, which looks at it to make the text before the first break a verse
        // too.
        block->has_break = true;
      }
      FlushCurrent();
      had_text_since_break_ = false;
      // A break gets a frame as well, since End pops one for each element it is told of.
      frames_.push_back(frame);
      return true;
    }
    // Runs before the new frame is pushed and counted, so text standing before this element gets
    // the kind and place of its parent.
    if (frame.block) FlushCurrent();
    if (name == "hr") builder_.Add({BlockKind::kEmptyLine, Place(), 0, {}});
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      frame.heading = static_cast<std::uint8_t>(name[1] - '0');
    }
    const std::string klass = Lower(element.Attribute("class"));
    frame.cite = name == "blockquote";
    frame.epigraph = klass.find("epigraph") != std::string::npos;
    // The counters do not include this element yet: an author line needs an epigraph or citation
    // already open around it.
    frame.author = in_epigraph_ + in_cite_ > 0 &&
                   (klass.find("author") != std::string::npos || klass.find("sign") != std::string::npos);
    frame.pre = name == "pre";
    if (frame.pre && in_pre_ == 0) pre_line_seen_ = false;
    // The separator goes only between cells: at the first one the row has no text yet. Cells "a"
    // and "b" give "a | b".
    if ((name == "td" || name == "th") && Gathering()) Gather(" | ");
    if (name == "a" && IsNoteRef(element)) {
      frame.noteref = true;
      link_text_.clear();
      ++in_noteref_;
    }
    const std::string id = element.Attribute("id");
    // Blocks inside an open note do not open another. The map lookup counts for four element names
    // only, while a type or role that says note counts for any block element.
    if (in_note_ == 0 && frame.block) {
      const auto target = id.empty() ? targets_.end() : targets_.find(path_ + "#" + id);
      const bool targeted = target != targets_.end() &&
                            (name == "aside" || name == "li" || name == "div" || name == "section");
      if (targeted || SaysNote(element)) {
        frame.note = true;
        // SetNoteMark replaces the mark, so one still waiting is first written out as a note of
        // its own.
        builder_.EndNote();
        note_mark_ = targeted ? target->second : std::string();
        builder_.SetNoteMark(note_mark_);
      }
    }
    // Comes after the flush and the author test above, both of which need the state outside this
    // element.
    Count(frame, +1);
    frames_.push_back(frame);
    return true;
  }

  void End(std::string_view) override {
    if (frames_.empty()) return;
    const Frame frame = frames_.back();
    if (frame.noteref) {
      --in_noteref_;
      // The count is back at 0 by now, so Gather sends the mark to the builder and not into
      // link_text_: "word" and a link "1" give "word[1]".
      if (in_noteref_ == 0) Gather(NoteMark(CollapseSpaces(link_text_)));
    }
    // Must come before the pop and the Count below: the text still belongs to this element, whose
    // heading, break and place the flush reads.
    if (frame.block) FlushCurrent();
    frames_.pop_back();
    Count(frame, -1);
    if (frame.note) {
      builder_.EndNote();
      note_mark_.clear();
    }
  }

  void Text(std::string_view text) override {
    if (in_pre_ == 0) {
      Gather(text);
      return;
    }
    // Inside pre every line end ends a verse line.
    std::size_t pos = 0;
    // The "<=" lets a text that ends in a line end give one last empty piece. What follows the
    // last line end stays gathered, since the line may go on in the next text.
    while (pos <= text.size()) {
      const std::size_t end = std::min(text.find('\n', pos), text.size());
      GatherPreLine(text.substr(pos, end - pos));
      if (end == text.size()) break;
      pre_spaces_ = 0;
      pre_column_ = 0;
      // For "a\n\nb" the first line end flushes "a", the second adds an empty line, and "b" waits
      // for the next line end or flush. Lines of white space count as empty, because GatherPreLine
      // holds white space back until a word follows. Empty lines before the first flushed one are
      // dropped.
      if (builder_.HasText()) {
        builder_.Flush(BlockKind::kVerse, Place());
        pre_line_seen_ = true;
      } else if (pre_line_seen_) {
        // An empty line between two lines of a pre parts stanzas or
        // paragraphs: it is kept as the empty line a <br/><br/> gives.
        builder_.Add({BlockKind::kEmptyLine, Place(), 0, {}});
      }
      pos = end + 1;
    }
  }

 private:
  // Counters rather than flags, so the end of an inner blockquote leaves the outer one in force.
  // End must undo exactly what Start added, hence the stored frame.
  void Count(const Frame& f, int step) {
    in_note_ += f.note ? step : 0;
    in_cite_ += f.cite ? step : 0;
    in_epigraph_ += f.epigraph ? step : 0;
    in_author_ += f.author ? step : 0;
    in_pre_ += f.pre ? step : 0;
  }

  // A piece of a pre's line, its form kept: white space that gathering
  // would make one space (or none, at the line's start) goes as no-break
  // spaces, all of it at the start of the line and all but one space between
  // words, so that the line may still be broken there; a tab reaches the next
  // stop of kPreTabStop columns, and a run keeps at most kMaxPreSpaces.
  // Spaces at the end of a line go.
  void GatherPreLine(std::string_view piece) {
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; };
    std::size_t pos = 0;
    while (pos < piece.size()) {
      const char c = piece[pos];
      if (is_blank(c)) {
        if (c == ' ') ++pre_spaces_;
        // At column 3 a tab adds 8 - 3 = 5 and reaches column 8; after one more space it adds 8 -
        // 4 = 4, which comes to the same stop.
        if (c == '\t') pre_spaces_ += kPreTabStop - (pre_column_ + pre_spaces_) % kPreTabStop;
        ++pos;
        continue;
      }
      std::size_t end = pos;
      while (end < piece.size() && !is_blank(piece[end])) ++end;
      if (pre_spaces_ > 0) {
        const bool first = !builder_.HasText();
        std::string spaces = first ? "" : " ";
        const std::size_t count = std::min(pre_spaces_, kMaxPreSpaces);
        // Four spaces at the line's start become four no-break spaces; three between words become
        // one plain space and two no-break ones.
        for (std::size_t k = first ? 0 : 1; k < count; ++k) spaces += kNoBreakSpace;
        Gather(spaces);
        // Takes the full width, even where the cap shortened the run, so later tabs keep to the
        // source's columns.
        pre_column_ += pre_spaces_;
        pre_spaces_ = 0;
      }
      const std::string_view word = piece.substr(pos, end - pos);
      Gather(word);
      // Counts characters, not bytes: a UTF-8 continuation byte (binary 10xxxxxx) adds no column.
      for (const char b : word) pre_column_ += (static_cast<unsigned char>(b) & 0xC0) != 0x80 ? 1 : 0;
      pos = end;
    }
  }

  // The pointer goes into frames_, so it is good only until the next push or pop.
  Frame* InnermostBlock() {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      if (it->block) return &*it;
    }
    return nullptr;
  }

  // The order settles nesting: a note wins over an epigraph, and an epigraph over a citation.
  BlockPlace Place() const {
    if (in_note_ > 0) return BlockPlace::kNote;
    if (in_epigraph_ > 0) return BlockPlace::kEpigraph;
    if (in_cite_ > 0) return BlockPlace::kCitation;
    return BlockPlace::kText;
  }

  bool Gathering() const { return in_noteref_ > 0 ? !link_text_.empty() : builder_.HasText(); }

  // All text for a block comes through here, so that a note reference's words go aside until End
  // can turn them into a mark.
  void Gather(std::string_view text) {
    if (in_noteref_ > 0) {
      link_text_ += text;
      return;
    }
    // A note often opens with its own number, a link back to its
    // reference: the mark put before it says the same.
    if (!note_mark_.empty() && !builder_.HasText()) {
      const std::string piece = CollapseSpaces(text);
      if (piece.empty()) return;
      // With the mark "[1]", a piece "1" or "[1]" is dropped. The whole piece must match: "1."
      // gives "[1.]" and stays.
      if (NoteMark(piece) == note_mark_) return;
    }
    // White space between two breaks does not count as text, so they still give an empty line.
    if (!IsBlank(text)) had_text_since_break_ = true;
    builder_.Append(text);
  }

  // Ends the gathered text as one block. The kind is chosen in order: heading, author line, verse,
  // paragraph. A break inside an h2 therefore gives two headings, not verses.
  void FlushCurrent() {
    pre_spaces_ = 0;
    pre_column_ = 0;
    if (!builder_.HasText()) return;
    const Frame* block = InnermostBlock();
    std::uint8_t heading = 0;
    // The innermost heading wins, and it may lie outside the block: a div inside an h2 gives a
    // heading of level 2.
    for (auto it = frames_.rbegin(); it != frames_.rend() && heading == 0; ++it) heading = it->heading;
    if (heading > 0) {
      builder_.Flush(BlockKind::kHeading, Place(), std::min(heading, kMaxHeadingLevel));
    } else if (in_author_ > 0) {
      builder_.Flush(BlockKind::kAuthor, Place());
    } else if (in_pre_ > 0 || (block != nullptr && block->has_break)) {
      builder_.Flush(BlockKind::kVerse, Place());
    } else {
      builder_.Flush(BlockKind::kParagraph, Place());
    }
    // The note's first block is out, so a later block may open with the same number and keep it.
    if (!note_mark_.empty()) note_mark_.clear();
  }

  BlockBuilder& builder_;
  // This and targets_ are references: the spine entry and the map must outlive the handler.
  const std::string& path_;
  const NoteTargets& targets_;
  std::vector<Frame> frames_;
  int in_note_ = 0;
  int in_cite_ = 0;
  int in_epigraph_ = 0;
  int in_author_ = 0;
  int in_pre_ = 0;
  // A line of the current pre has been flushed: an empty line after it counts.
  bool pre_line_seen_ = false;
  // The pre line's white space not yet gathered, and the columns gathered.
  std::size_t pre_spaces_ = 0;
  std::size_t pre_column_ = 0;
  int in_noteref_ = 0;
  bool had_text_since_break_ = false;
  std::string link_text_;
  // The open note's mark as Gather compares it. The builder holds its own copy, which it puts
  // before the note's first block.
  std::string note_mark_;
};

}  // namespace

// Gives an archive path without "." or ".." parts. From "OEBPS/text/ch1.xhtml",
// "../notes.xhtml#n1" is joined to "OEBPS/text/../notes.xhtml" and becomes "OEBPS/notes.xhtml". An
// empty result stands for an address outside the archive.
std::string ResolveHref(std::string_view base, std::string_view href) {
  // Fragment and query are cut before decoding, so a "%23" in a file name stays part of the name.
  href = href.substr(0, std::min(href.find('#'), href.size()));
  href = href.substr(0, std::min(href.find('?'), href.size()));
  const std::size_t colon = href.find(':');
  // A colon before any slash marks a scheme, as in "mailto:x"; in "a/b:c" the slash comes first
  // and the colon belongs to the name.
  if (colon != std::string_view::npos && href.find('/') > colon) return {};
  std::string joined = href.starts_with("/") ? PercentDecode(href.substr(1))
                                             : FolderOf(base) + PercentDecode(href);
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos <= joined.size()) {
    const std::size_t end = std::min(joined.find('/', pos), joined.size());
    const std::string part = joined.substr(pos, end - pos);
    if (part == "..") {
      // A ".." above the archive's root names no entry.
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string path;
  for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
  return path;
}

Book ReadEpub(const ZipArchive& archive, const ReadOptions& options) {
  const Package package = ReadPackage(archive);
  // Done before any spine document is read, so a protected book fails with that message and not
  // with one about its contents.
  CheckNotProtected(archive, package);
  NoteTargets targets;
  // Each document is read twice (the notes it points at may come later in
  // the spine), but inflated once at a time.
  for (const SpineDocument& doc : package.spine) {
    const std::optional<std::vector<std::uint8_t>> bytes = archive.Read(doc.path);
    if (!bytes) {
      FailBook("the EPUB's spine names " + doc.path + ", which the archive does not hold");
    }
    NoteRefCollector collector(doc.path, targets);
    WalkXhtml(*bytes, collector);
  }
  BlockBuilder builder(options.max_size);
  for (const SpineDocument& doc : package.spine) {
    const std::optional<std::vector<std::uint8_t>> bytes = archive.Read(doc.path);
    if (!bytes) FailBook("the EPUB's spine names " + doc.path + ", which the archive does not hold");
    // A new handler for each document starts with no open frames or counters, so elements left
    // open in one cannot colour the next.
    XhtmlHandler handler(builder, doc.path, targets);
    WalkXhtml(*bytes, handler);
    // A mark still waiting here becomes a note of its own and does not pass to the next document.
    builder.EndNote();
  }
  Book book;
  book.kind = BookKind::kEpub;
  book.title = package.title;
  book.authors = package.authors;
  // Handing was never begun on this builder, so the title lines are put in here.
  book.blocks = AssembleBlocks(builder, book.title, book.authors);
  return book;
}

}  // namespace book
