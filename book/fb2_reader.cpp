#include "book/fb2_reader.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/block_builder.h"
#include "book/book_error.h"
#include "book/xml_walk.h"

namespace book {
namespace {

// The image shown where a picture stands between paragraphs.
constexpr std::string_view kPicture = "[Рисунок]";
constexpr std::uint8_t kMaxHeadingLevel = 6;

// The parts of the description, and the rest of the document, that hold no
// text of the book.
bool IsSkipped(std::string_view name) {
  return name == "binary" || name == "stylesheet" || name == "document-info" ||
         name == "publish-info" || name == "custom-info" || name == "genre" ||
         name == "src-title-info" || name == "annotation" || name == "coverpage" ||
         name == "keywords" || name == "sequence" || name == "lang" || name == "src-lang" ||
         name == "translator" || name == "date" || name == "output";
}

// Elements that begin and end a block: text gathered before them is ended.
bool IsBlockLevel(std::string_view name) {
  return name == "body" || name == "section" || name == "title" || name == "subtitle" ||
         name == "p" || name == "v" || name == "stanza" || name == "poem" || name == "epigraph" ||
         name == "cite" || name == "text-author" || name == "empty-line" || name == "table" ||
         name == "tr" || name == "annotation" || name == "date";
}

std::uint8_t Level(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, int{kMaxHeadingLevel}));
}

class Fb2Handler final : public XmlHandler {
 public:
  Fb2Handler(const ReadOptions& options, BlockSink* sink) : builder_(options.max_size) {
    builder_.HandTo(sink, options.hand_size);
  }

  bool Start(const XmlElement& element) override {
    const std::string_view name = element.local_name();
    if (in_description_ > 0) return StartInDescription(name);
    if (name == "description") {
      ++in_description_;
      return true;
    }
    if (IsSkipped(name) && !(name == "date" && in_poem_ > 0) &&
        !(name == "annotation" && in_body_ > 0)) {
      return false;
    }
    if (IsBlockLevel(name)) FlushCurrent();
    if (name == "body") {
      // The description is read: the title lines are known, and the text
      // may go on while the rest is read.
      if (!saw_body_) builder_.BeginHanding(CollapseSpaces(title_), authors_);
      const std::string body_name = element.Attribute("name");
      notes_body_ = body_name == "notes" || body_name == "comments";
      ++in_body_;
      saw_body_ = true;
    } else if (name == "section") {
      ++section_depth_;
      if (notes_body_) {
        builder_.EndNote();
        // A note without a title of its own still starts with the mark of
        // the link that points at it; a title, where there is one, says it.
        const auto mark = note_marks_.find(element.Attribute("id"));
        if (mark != note_marks_.end()) builder_.SetNoteMark(mark->second);
      }
    } else if (name == "title") {
      ++in_title_;
      title_is_note_mark_ = notes_body_ && section_depth_ > 0 && in_title_ == 1;
      title_of_notes_body_ = notes_body_ && section_depth_ == 0 && in_title_ == 1;
      heading_level_ = Level(section_depth_ + 1);
    } else if (name == "subtitle") {
      ++in_title_;
      heading_level_ = Level(section_depth_ + 2);
    } else if (name == "epigraph") {
      ++in_epigraph_;
    } else if (name == "cite") {
      ++in_cite_;
    } else if (name == "text-author" || (name == "date" && in_poem_ > 0)) {
      ++in_author_;
    } else if (name == "poem") {
      ++in_poem_;
      builder_.AddMark(BlockKind::kStanzaBreak, Place());
      first_stanza_ = true;
    } else if (name == "stanza") {
      if (!first_stanza_) builder_.AddMark(BlockKind::kStanzaBreak, Place());
      first_stanza_ = false;
    } else if (name == "v") {
      ++in_verse_;
    } else if (name == "p") {
      ++in_paragraph_;
    } else if (name == "empty-line") {
      builder_.Add({BlockKind::kEmptyLine, Place(), 0, {}});
    } else if (name == "td" || name == "th") {
      if (Gathering()) Gather(" | ");
    } else if (name == "image") {
      if (in_paragraph_ == 0 && in_title_ == 0 && in_body_ > 0) {
        builder_.Add({BlockKind::kParagraph, Place(), 0, std::string(kPicture)});
      }
      return false;
    } else if (name == "a" && element.Attribute("type") == "note") {
      if (in_note_link_++ == 0) {
        link_target_ = element.Attribute("l:href", "href");
        if (link_target_.starts_with('#')) link_target_.erase(0, 1);
      }
      link_text_.clear();
    }
    return true;
  }

  void End(std::string_view name) override {
    if (in_description_ > 0) {
      EndInDescription(name);
      return;
    }
    if (name == "a" && in_note_link_ > 0) {
      --in_note_link_;
      if (in_note_link_ == 0) {
        std::string mark = NoteMark(link_text_);
        Gather(mark);
        if (!link_target_.empty()) note_marks_.try_emplace(link_target_, std::move(mark));
      }
      return;
    }
    if (name == "p" && in_paragraph_ > 0) {
      if (!builder_.HasText() && in_title_ == 0 && !title_is_note_mark_) {
        builder_.Add({BlockKind::kEmptyLine, Place(), 0, {}});
      }
      FlushCurrent();
      --in_paragraph_;
      return;
    }
    if (IsBlockLevel(name)) FlushCurrent();
    if (name == "body") {
      if (notes_body_) builder_.EndNote();
      --in_body_;
      notes_body_ = false;
    } else if (name == "section") {
      if (notes_body_) builder_.EndNote();
      --section_depth_;
    } else if (name == "title") {
      if (title_is_note_mark_) {
        builder_.SetNoteMark(NoteMark(CollapseSpaces(mark_text_)));
        mark_text_.clear();
      }
      title_is_note_mark_ = false;
      title_of_notes_body_ = false;
      --in_title_;
    } else if (name == "subtitle") {
      --in_title_;
    } else if (name == "epigraph") {
      --in_epigraph_;
    } else if (name == "cite") {
      --in_cite_;
    } else if (name == "text-author" || (name == "date" && in_poem_ > 0)) {
      --in_author_;
    } else if (name == "poem") {
      --in_poem_;
      builder_.AddMark(BlockKind::kStanzaBreak, Place());
    } else if (name == "v") {
      --in_verse_;
    }
  }

  void Text(std::string_view text) override {
    if (in_description_ > 0) {
      if (name_part_ != nullptr) *name_part_ += text;
      if (in_book_title_ > 0) title_ += text;
      return;
    }
    if (in_body_ == 0) return;
    Gather(text);
  }

  // Whether the blocks handed (if any) still open the book: the title lines
  // they began with are those of the whole description.
  [[nodiscard]] bool HandedHold() const {
    return !builder_.handing() || builder_.TitleHolds(CollapseSpaces(title_), authors_);
  }
  [[nodiscard]] bool handed() const { return builder_.handing(); }

  Book Finish(BookKind kind) {
    if (!saw_body_) FailBook("the FB2 book has no body");
    Book book;
    book.kind = kind;
    book.title = CollapseSpaces(title_);
    book.authors = authors_;
    book.blocks = AssembleBlocks(builder_, book.title, book.authors);
    return book;
  }

 private:
  bool StartInDescription(std::string_view name) {
    ++in_description_;
    if (name == "title-info") {
      ++in_title_info_;
      return true;
    }
    if (in_title_info_ == 0) {
      --in_description_;
      return false;
    }
    if (name == "author") {
      for (std::string& part : author_) part.clear();
    } else if (name == "first-name") {
      name_part_ = &author_[0];
    } else if (name == "middle-name") {
      name_part_ = &author_[1];
    } else if (name == "last-name") {
      name_part_ = &author_[2];
    } else if (name == "nickname") {
      name_part_ = &author_[3];
    } else if (name == "book-title") {
      ++in_book_title_;
    } else {
      --in_description_;
      return false;
    }
    return true;
  }

  void EndInDescription(std::string_view name) {
    --in_description_;
    if (name == "title-info") {
      --in_title_info_;
    } else if (name == "author") {
      std::string full;
      for (int i = 0; i < 3; ++i) {
        const std::string part = CollapseSpaces(author_[i]);
        if (part.empty()) continue;
        if (!full.empty()) full += ' ';
        full += part;
      }
      if (full.empty()) full = CollapseSpaces(author_[3]);
      if (!full.empty()) authors_.push_back(full);
    } else if (name == "book-title") {
      --in_book_title_;
    }
    name_part_ = nullptr;
  }

  BlockPlace Place() const {
    if (notes_body_) return BlockPlace::kNote;
    if (in_epigraph_ > 0) return BlockPlace::kEpigraph;
    if (in_cite_ > 0) return BlockPlace::kCitation;
    return BlockPlace::kText;
  }

  bool Gathering() const { return in_note_link_ > 0 ? !link_text_.empty() : builder_.HasText(); }

  void Gather(std::string_view text) {
    if (in_note_link_ > 0) {
      link_text_ += text;
    } else if (title_is_note_mark_) {
      mark_text_ += text;
    } else {
      builder_.Append(text);
    }
  }

  // Ends the text gathered so far as the block its place makes it.
  void FlushCurrent() {
    if (title_is_note_mark_) return;  // the mark goes on the note's first block
    if (in_title_ > 0) {
      if (title_of_notes_body_ && builder_.HasText()) {
        const std::string text = builder_.TakeText();
        if (text != kNotesHeading) builder_.Add({BlockKind::kHeading, Place(), heading_level_, text});
        return;
      }
      builder_.Flush(BlockKind::kHeading, Place(), heading_level_);
    } else if (in_author_ > 0) {
      builder_.Flush(BlockKind::kAuthor, Place());
    } else if (in_verse_ > 0) {
      builder_.Flush(BlockKind::kVerse, Place());
    } else {
      builder_.Flush(BlockKind::kParagraph, Place());
    }
  }

  BlockBuilder builder_;
  int in_description_ = 0;
  int in_title_info_ = 0;
  int in_book_title_ = 0;
  std::string author_[4];
  std::string* name_part_ = nullptr;
  std::string title_;
  std::vector<std::string> authors_;

  int in_body_ = 0;
  bool saw_body_ = false;
  bool notes_body_ = false;
  int section_depth_ = 0;
  int in_title_ = 0;
  bool title_is_note_mark_ = false;
  bool title_of_notes_body_ = false;
  std::uint8_t heading_level_ = 1;
  std::string mark_text_;
  int in_epigraph_ = 0;
  int in_cite_ = 0;
  int in_author_ = 0;
  int in_poem_ = 0;
  bool first_stanza_ = true;
  int in_verse_ = 0;
  int in_paragraph_ = 0;
  int in_note_link_ = 0;
  std::string link_text_;
  std::string link_target_;
  // The mark of the first link to each note, by the note's id.
  std::unordered_map<std::string, std::string> note_marks_;
};

}  // namespace

Book ReadFb2(std::span<const std::uint8_t> xml, const ReadOptions& options, BlockSink* sink) {
  std::optional<XmlProblem> problem;
  {
    Fb2Handler handler(options, sink);
    problem = WalkXml(xml, handler);
    if (!problem && handler.HandedHold()) return handler.Finish(BookKind::kFb2);
    if (handler.handed()) sink->Restart();
  }
  if (!problem) {
    // A description behind the text changed the title lines handed first:
    // read once more, everything into the book.
    Fb2Handler whole(options, nullptr);
    (void)WalkXml(xml, whole);
    return whole.Finish(BookKind::kFb2);
  }
  Fb2Handler again(options, nullptr);
  (void)WalkRecoveredXml(xml, again);
  Book book = again.Finish(BookKind::kFb2);
  book.damage = Book::Damage{problem->line, problem->message};
  return book;
}

}  // namespace book
