#include "book/block_builder.h"

#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "book/book_error.h"

namespace book {
namespace {

// One test for the five: a byte above the space is never one.
constexpr std::uint64_t kSpaces = std::uint64_t{1} << ' ' | std::uint64_t{1} << '\t' |
                                  std::uint64_t{1} << '\r' | std::uint64_t{1} << '\n' |
                                  std::uint64_t{1} << '\f';

bool IsSpace(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && ((kSpaces >> byte) & 1) != 0;
}

// From text[end], a byte of a word, past the bytes that go into the text as
// they are: words and single spaces between them, sixteen bytes at a time,
// each sixteen with no byte below '!' but single spaces and ending in a
// word's byte. Where that fails the caller goes on a byte at a time.
std::size_t SkipPlainRun(const char* text, std::size_t end, std::size_t size) {
#if defined(__SSE2__)
  const __m128i bang = _mm_set1_epi8('!');
  const __m128i space = _mm_set1_epi8(' ');
  while (end + 16 <= size) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + end));
    // Below '!': where the unsigned maximum with '!' is not the byte itself.
    const auto low = static_cast<unsigned>(
        ~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, bang), bytes)) & 0xFFFF);
    const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
    if ((low & ~spaces) != 0 || (low & (low >> 1)) != 0 || (low & 0x8000) != 0) break;
    end += 16;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (end + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, text + end, sizeof word);
    if (((word - kOnes * '!') & ~word & kHighBits) != 0) break;
    end += 8;
  }
#endif
  return end;
}

}  // namespace

bool IsBlank(std::string_view text) {
  for (const char c : text) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

std::string CollapseSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space = false;
  for (const char c : text) {
    if (IsSpace(c)) {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

void BlockBuilder::Count(std::size_t size) {
  total_ += size;
  if (total_ > max_size_) {
    FailBook("its text is longer than the " + std::to_string(max_size_) + " bytes a text may have");
  }
}

void BlockBuilder::Append(std::string_view utf8) {
  // A run of words at a time: the whole book's text passes here, and most of
  // it is words between single spaces, which go as they are in one append.
  const char* const text = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t pos = 0;
  while (pos < size) {
    if (IsSpace(text[pos])) {
      space_pending_ = !pending_.empty();
      ++pos;
      continue;
    }
    std::size_t end = pos + 1;
    while (end < size) {
      end = SkipPlainRun(text, end, size);
      if (end >= size) break;
      if (!IsSpace(text[end])) {
        ++end;
      } else if (text[end] == ' ' && end + 1 < size && !IsSpace(text[end + 1])) {
        end += 2;
      } else {
        break;
      }
    }
    if (space_pending_) pending_ += ' ';
    space_pending_ = false;
    pending_.append(text + pos, end - pos);
    pos = end;
  }
}

std::string BlockBuilder::TakeText() {
  // A copy of its own size: the gathering buffer, grown by appends, keeps
  // its room for the next block.
  std::string text(pending_);
  pending_.clear();
  space_pending_ = false;
  return text;
}

void BlockBuilder::Flush(BlockKind kind, BlockPlace place, std::uint8_t level) {
  if (pending_.empty()) return;
  Add({kind, place, level, TakeText()});
}

void BlockBuilder::AddMark(BlockKind kind, BlockPlace place) {
  const bool note = place == BlockPlace::kNote;
  const std::optional<BlockKind> last =
      note ? (notes_.empty() ? std::nullopt : std::optional(notes_.back().kind)) : text_last_;
  if (!last) return;  // nothing to set apart yet
  if (*last == BlockKind::kEmptyLine || *last == BlockKind::kStanzaBreak) return;
  if (note) {
    notes_.push_back({kind, place, 0, {}});
  } else {
    PushText({kind, place, 0, {}});
  }
}

void BlockBuilder::PushText(Block block) {
  text_last_ = block.kind;
  held_ += block.text.size() + 1;
  text_.push_back(std::move(block));
  if (handing_ && held_ >= hand_size_) {
    held_ = 0;
    sink_->Take(text_);
    text_.clear();
  }
}

void BlockBuilder::BeginHanding(const std::string& title, const std::vector<std::string>& authors) {
  if (sink_ == nullptr || handing_) return;
  std::vector<Block> top = TitleBlocks(title, authors);
  title_given_.clear();
  for (const Block& b : top) title_given_.push_back(b.text);
  text_.insert(text_.begin(), std::make_move_iterator(top.begin()), std::make_move_iterator(top.end()));
  handing_ = true;
}

bool BlockBuilder::TitleHolds(const std::string& title, const std::vector<std::string>& authors) const {
  const std::vector<Block> top = TitleBlocks(title, authors);
  if (top.size() != title_given_.size()) return false;
  for (std::size_t i = 0; i < top.size(); ++i) {
    if (top[i].text != title_given_[i]) return false;
  }
  return true;
}

void BlockBuilder::Add(Block block) {
  if (block.place == BlockPlace::kNote) {
    if (!note_mark_.empty() && block.kind != BlockKind::kEmptyLine &&
        block.kind != BlockKind::kStanzaBreak) {
      block.text = block.text.empty() ? note_mark_ : note_mark_ + " " + block.text;
      note_mark_.clear();
    }
    Count(block.text.size() + 2);
    notes_.push_back(std::move(block));
    return;
  }
  Count(block.text.size() + 2);
  PushText(std::move(block));
}

void BlockBuilder::EndNote() {
  if (note_mark_.empty()) return;
  Block mark{BlockKind::kParagraph, BlockPlace::kNote, 0, {}};
  Add(std::move(mark));
}

std::vector<Block> TitleBlocks(const std::string& title, const std::vector<std::string>& authors) {
  std::vector<Block> top;
  std::string names;
  for (const std::string& a : authors) {
    if (a.empty()) continue;
    if (!names.empty()) names += ", ";
    names += a;
  }
  if (!names.empty()) top.push_back({BlockKind::kHeading, BlockPlace::kText, 0, names});
  if (!title.empty()) top.push_back({BlockKind::kHeading, BlockPlace::kText, 0, title});
  return top;
}

Blocks AssembleBlocks(BlockBuilder& builder, const std::string& title,
                                  const std::vector<std::string>& authors) {
  // In place: a second array of the book's blocks would cost as much again.
  Blocks blocks = std::move(builder.text_blocks());
  Blocks& notes = builder.note_blocks();
  if (!builder.handing()) {
    std::vector<Block> top = TitleBlocks(title, authors);
    blocks.insert(blocks.begin(), std::make_move_iterator(top.begin()), std::make_move_iterator(top.end()));
  }
  if (!notes.empty()) {
    blocks.push_back({BlockKind::kHeading, BlockPlace::kText, 1, std::string(kNotesHeading)});
    blocks.insert(blocks.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
  }
  builder.text_blocks().clear();
  notes.clear();
  return blocks;
}

}  // namespace book
