// The FB2 reader on arbitrary bytes, through detection as a run does it:
// no input may crash it, hang it or make it hold more than a few times its
// size, whatever its XML, entities or encoding declaration. What must hold:
// a book is read or refused with a BookError; a block's text never holds a
// CR or LF, nor a space at either end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "book/book.h"
#include "book/book_error.h"
#include "book/fb2_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  const book::ReadOptions options{std::size_t{1} << 22};
  try {
    // Detection's push parser first, then the reader itself on every input
    // (not only those detected), so that both walks see the bytes.
    (void)book::DetectBook(file, options);
    const book::Book b = book::ReadFb2(file, options);
    for (const book::Block& block : b.blocks) {
      const std::string& t = block.text;
      if (t.find_first_of("\r\n") != std::string::npos) std::abort();
      if (!t.empty() && (t.front() == ' ' || t.back() == ' ')) std::abort();
    }
  } catch (const book::BookError&) {
  }
  return 0;
}
