#include "formatter/book_stream.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "formatter/break_lines.h"
#include "formatter/byte_scan.h"
#include "formatter/convert_code_page.h"
#include "formatter/run_stop.h"

namespace formatter {
namespace {

// What the reader thread hands over: batches of blocks, or the word that all
// before it is void. At most kMaxWaiting batches wait, so that a reader
// faster than the lines keeps few blocks at once.
class BlockQueue final : public book::BlockSink {
 public:
  static constexpr std::size_t kMaxWaiting = 8;

  struct Item {
    bool restart = false;
    book::Blocks blocks;
  };

  // Thrown in the reader when the lines failed: it stops the read.
  struct Cancelled {};

  void Take(book::Blocks& blocks) override {
    std::vector<book::Blocks> spent;
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [&] { return items_.size() < kMaxWaiting || cancelled_; });
      if (cancelled_) throw Cancelled();
      items_.push_back({false, std::move(blocks)});
      ready_.notify_one();
      spent.swap(spent_);
    }
    // Freed here, by the thread that made them, as the lock goes: the
    // allocator's arena of this thread is then not fought over.
  }

  // Blocks laid out, to be freed by the reader.
  void Spend(book::Blocks blocks) {
    const std::lock_guard lock(mutex_);
    spent_.push_back(std::move(blocks));
  }

  void Restart() override {
    const std::lock_guard lock(mutex_);
    items_.push_back({true, {}});
    ready_.notify_one();
  }

  // The reader's end: its book, or its failure.
  void End(std::optional<book::Book> book, std::exception_ptr failure) {
    const std::lock_guard lock(mutex_);
    book_ = std::move(book);
    failure_ = std::move(failure);
    ended_ = true;
    ready_.notify_one();
  }

  // The next item; std::nullopt once the reader has ended and all is taken.
  std::optional<Item> Next() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || ended_; });
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    room_.notify_one();
    return item;
  }

  void Cancel() {
    const std::lock_guard lock(mutex_);
    cancelled_ = true;
    room_.notify_all();
  }

  // After Next gave std::nullopt: the book, or the reader's failure thrown.
  book::Book TakeBook() {
    const std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    return std::move(*book_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;  // for the lines: an item, or the end
  std::condition_variable room_;   // for the reader: room, or cancelled
  std::deque<Item> items_;
  std::vector<book::Blocks> spent_;
  std::optional<book::Book> book_;
  std::exception_ptr failure_;
  bool ended_ = false;
  bool cancelled_ = false;
};

// The blocks as they come: laid out, and with a width, recoded and broken
// a piece at a time.
class Lines {
 public:
  Lines(const StreamSettings& settings, OutputFeed* feed)
      : settings_(settings), feed_(feed), layout_(settings.soft_hyphens) {}

  void Add(const book::Blocks& blocks) {
    for (const book::Block& b : blocks) layout_.Add(b);
    if (settings_.break_width <= 0) return;
    BookText& made = layout_.laid_out();
    made.styles.clear();
    if (made.text.empty()) return;
    Piece(made.text);
    made.text.clear();  // keeps its room for the next piece
  }

  StreamedBook Finish(book::Book book) {
    Add(book.blocks);
    book.blocks = {};
    StreamedBook streamed;
    streamed.book = std::move(book);
    if (settings_.break_width <= 0) {
      streamed.laid_out = std::move(layout_.laid_out());
      return streamed;
    }
    if (!held_.empty()) {
      Break(held_);  // the last piece: its last cycle ends the text
    } else if (!lines_.taken.empty()) {
      --lines_.taken.back();  // the last piece broken ended the text
    }
    held_ = {};
    streamed.broken = std::move(lines_);
    return streamed;
  }

 private:
  void Piece(std::vector<std::uint8_t>& text) {
    const std::uint64_t offset = lines_.text_size;
    lines_.text_size += text.size();
    lines_.line_ends += CountLineEnds(text);
    if (over_) return;
    if (MaxBrokenSizeOf(lines_.text_size, lines_.line_ends, settings_.break_width) >
        settings_.max_lines_size) {
      // The run is refused once the size is known; nothing more is made.
      over_ = true;
      lines_.lines = {};
      lines_.taken = {};
      held_ = {};
      return;
    }
    if (settings_.recode_mode > 0) ConvertCodePage(text, settings_.recode_mode);
    if (held_.empty() && std::memchr(text.data(), 0, text.size()) == nullptr) {
      Break(text);
      // The whole text's cycle over this piece's last line end steps one
      // byte into the next piece.
      ++lines_.taken.back();
    } else {
      if (held_.empty()) held_offset_ = offset;
      held_.insert(held_.end(), text.begin(), text.end());
    }
  }

  void Break(std::span<const std::uint8_t> piece) {
    const std::uint64_t offset = held_.empty() ? lines_.text_size - piece.size() : held_offset_;
    const std::size_t first = lines_.taken.size();
    const std::vector<std::uint8_t> made = BreakPiece(piece, settings_.break_width, lines_.taken);
    for (std::size_t i = first; i < lines_.taken.size(); ++i) {
      lines_.taken[i] += static_cast<std::uint32_t>(offset);
    }
    lines_.lines.insert(lines_.lines.end(), made.begin(), made.end());
    FeedIfWanted(feed_, lines_.lines);
  }

  StreamSettings settings_;
  OutputFeed* feed_;
  BookLayout layout_;
  StreamedLines lines_;
  std::vector<std::uint8_t> held_;  // from a piece with a zero byte on
  std::uint64_t held_offset_ = 0;
  bool over_ = false;
};

}  // namespace

void StreamedLines::ShowProgress(ProgressSink& progress) const {
  if (text_size == 0) return;
  PercentCounter percent(text_size);
  for (const std::uint32_t part : taken) progress.Show(percent.At(part));
}

StreamedBook ReadBookStreamed(std::span<const std::uint8_t> file, book::BookKind kind,
                              const book::ReadOptions& options, const StreamSettings& settings,
                              OutputFeed* feed, const std::function<OutputFeed*()>& renew) {
  Lines lines(settings, feed);
  BlockQueue queue;
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        queue.End(book::ReadBook(file, kind, options, &queue), nullptr);
      } catch (...) {
        queue.End(std::nullopt, std::current_exception());
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the book whole, then its lines.
    return lines.Finish(book::ReadBook(file, kind, options));
  }
  // A failure of the lines stops the reader at its next batch and waits for
  // it, before the failure leaves.
  struct Joiner {
    BlockQueue& queue;
    std::thread& thread;
    ~Joiner() {
      queue.Cancel();
      thread.join();
    }
  } joiner{queue, reader};
  while (std::optional<BlockQueue::Item> item = queue.Next()) {
    if (item->restart) {
      lines = Lines(settings, renew ? renew() : nullptr);
      continue;
    }
    lines.Add(item->blocks);
    queue.Spend(std::move(item->blocks));
    ThrowIfStopped();
  }
  return lines.Finish(queue.TakeBook());
}

}  // namespace formatter
