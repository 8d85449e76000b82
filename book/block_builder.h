// What both readers fill: the running text's blocks and the notes' blocks,
// kept apart until the end, and the text of the block being read.
//
// Text comes in pieces (text nodes, entity contents) and is gathered with its
// white space made single spaces (space, tab, CR, LF; a no-break space is
// kept), so that a block's text is the words of its source and nothing else.
//
// With a sink (book.h), the running text's blocks go to it once BeginHanding
// has put the title lines before them, a batch of hand_size bytes at a
// time; what is left goes into the book as AssembleBlocks makes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/book.h"

namespace book {

class BlockBuilder {
 public:
  explicit BlockBuilder(std::uint64_t max_size) : max_size_(max_size) {}

  // Appends text to the block being read.
  void Append(std::string_view utf8);
  // A space between words, as white space between elements gives.
  void AppendSpace() { space_pending_ = !pending_.empty(); }
  [[nodiscard]] bool HasText() const { return !pending_.empty(); }
  // The text gathered so far, and none left.
  [[nodiscard]] std::string TakeText();

  // Ends the block being read as a block of `kind` at `place`; nothing when
  // it has no text. A note's first block opens with the note's mark.
  void Flush(BlockKind kind, BlockPlace place, std::uint8_t level = 0);
  // A block without text (an empty line, a stanza break), not doubled.
  void AddMark(BlockKind kind, BlockPlace place);
  // A whole block.
  void Add(Block block);

  // The mark the next note block opens with ("[1]"); empty for none.
  void SetNoteMark(std::string mark) { note_mark_ = std::move(mark); }
  // The mark of a note that had no text is kept as a note of its own.
  void EndNote();

  // Where the running text's blocks go once BeginHanding has been called.
  void HandTo(BlockSink* sink, std::size_t hand_size) {
    sink_ = sink;
    hand_size_ = hand_size;
  }
  // The title lines of `title` and `authors` before the blocks so far, and
  // from here on the blocks handed to the sink; nothing without one.
  void BeginHanding(const std::string& title, const std::vector<std::string>& authors);
  [[nodiscard]] bool handing() const { return handing_; }
  // Whether the title lines given to BeginHanding are those of `title` and
  // `authors`, as AssembleBlocks would make them now.
  [[nodiscard]] bool TitleHolds(const std::string& title,
                                const std::vector<std::string>& authors) const;

  [[nodiscard]] Blocks& text_blocks() { return text_; }
  [[nodiscard]] Blocks& note_blocks() { return notes_; }

 private:
  void Count(std::size_t size);
  void PushText(Block block);

  std::uint64_t max_size_;
  std::uint64_t total_ = 0;
  std::string pending_;
  bool space_pending_ = false;
  std::string note_mark_;
  Blocks text_;
  Blocks notes_;
  // The kind of the text's last block, the title lines aside: what AddMark
  // looks at, since handed blocks are no longer in text_.
  std::optional<BlockKind> text_last_;
  BlockSink* sink_ = nullptr;
  std::size_t hand_size_ = 0;
  std::size_t held_ = 0;  // bytes of text_ not yet handed
  bool handing_ = false;
  std::vector<std::string> title_given_;
};

// The lines that open a book: its authors, then its title, each a heading
// of level 0 when there is one.
[[nodiscard]] std::vector<Block> TitleBlocks(const std::string& title,
                                             const std::vector<std::string>& authors);

// Moves the notes behind the text under the heading "Примечания", and the
// title lines (authors, title) before it, unless handing gave them already.
[[nodiscard]] Blocks AssembleBlocks(BlockBuilder& builder, const std::string& title,
                                                const std::vector<std::string>& authors);

// Whether text is only white space.
[[nodiscard]] bool IsBlank(std::string_view text);
// The text with white space made single spaces and none at the ends.
[[nodiscard]] std::string CollapseSpaces(std::string_view text);

}  // namespace book
