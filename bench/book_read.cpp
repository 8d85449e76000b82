// The reading step alone, on one book: the time of reading it into blocks
// and of laying them out, and the step's peak memory beside the file's size.
// With --streamed, the step as a book's run takes it (formatter/
// book_stream.h): read on a thread of its own while the lines are laid out,
// recoded and broken as /r 2 /l 25 asks, with no packing.
//   build/bench/book_read BOOK [--streamed]
// Peak memory is the process's resident high-water mark (VmHWM of
// /proc/self/status, set back to the resident size just before the file is
// loaded by writing 5 to /proc/self/clear_refs) less the resident size
// then: the file, the blocks, the laid-out text and libxml2's buffers, all
// that the step holds at its height.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "formatter/book_layout.h"
#include "formatter/book_stream.h"

namespace {

long StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool streamed = argc == 3 && std::string(argv[2]) == "--streamed";
  if (argc != 2 && !streamed) {
    std::fprintf(stderr, "usage: book_read BOOK [--streamed]\n");
    return 2;
  }
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKib("VmRSS:");
  std::vector<std::uint8_t> file;
  {
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
      std::fprintf(stderr, "book_read: cannot open %s\n", argv[1]);
      return 1;
    }
    file.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  const std::size_t size = file.size();
  const auto t0 = std::chrono::steady_clock::now();
  const std::optional<book::BookKind> kind = book::DetectBook(file);
  if (!kind) {
    std::fprintf(stderr, "book_read: %s is no book\n", argv[1]);
    return 1;
  }
  if (streamed) {
    // The window's options: /r 2 /l 25.
    const formatter::StreamSettings settings{25, 2, ~std::uint64_t{0}};
    const formatter::StreamedBook lines =
        formatter::ReadBookStreamed(file, *kind, {}, settings, nullptr, {});
    const auto t1 = std::chrono::steady_clock::now();
    const long peak = StatusKib("VmHWM:") - before;
    std::printf("streamed, broken at /r 2 /l 25: %.1f ms, %zu bytes of lines; peak %ld KiB, %.2f "
                "times the file\n",
                Ms(t0, t1), lines.broken->lines.size(), peak,
                peak * 1024.0 / static_cast<double>(size));
    return 0;
  }
  book::Book read = book::ReadBook(file, *kind);
  const auto t1 = std::chrono::steady_clock::now();
  const long held = StatusKib("VmRSS:") - before;
  std::vector<std::uint8_t>().swap(file);  // as the run lets the file go
  const formatter::BookText laid = formatter::LayOutBook(std::move(read));
  const auto t2 = std::chrono::steady_clock::now();
  const long peak = StatusKib("VmHWM:") - before;
  std::printf("%s: %zu bytes, %zu lines of text\n", argv[1], size, laid.styles.size());
  std::printf("read %.1f ms, lay out %.1f ms; peak %ld KiB, %.2f times the file; the file and "
              "its blocks %ld KiB\n",
              Ms(t0, t1), Ms(t1, t2), peak, peak * 1024.0 / static_cast<double>(size), held);
  return 0;
}
