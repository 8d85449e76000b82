// Zeroed memory taken from the system in whole pages, for the large tables a
// short-lived process fills at once (the packer's match chains). Blocks of
// half a megabyte or more are asked for in 2 MB pages where the system has
// them, so that filling a megabyte of tables costs one page fault instead of
// some 250; without them, and for smaller blocks, ordinary pages serve. The
// pages are made present when the block is taken, in one call.
// AddressSanitizer builds take the memory from the heap instead, so that a
// read past the block is caught.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

class PageMemory {
 public:
  PageMemory() = default;
  // At least `bytes` zeroed bytes; throws std::bad_alloc when the system has none.
  explicit PageMemory(std::size_t bytes);
  PageMemory(PageMemory&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PageMemory& operator=(PageMemory&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;
  ~PageMemory() { Release(); }

  [[nodiscard]] std::byte* data() const { return data_; }
  // What was asked for, or more (whole pages).
  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  void Release() noexcept;

  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

// For a buffer just taken from the heap whose first `bytes` are about to be
// written whole: makes their pages present in one call, in 2 MB pages where
// the buffer spans whole ones, instead of one fault at the first touch of
// each page. Only a hint: nothing comes of it where the system cannot (and
// in AddressSanitizer builds).
void PrepareForWriting(void* data, std::size_t bytes);

// One heap for all of the process's threads, called before any thread
// starts. The C library gives each thread a heap of its own by default,
// and where the system backs memory with 2 MB pages on its own, each of
// those holds megabytes that the thread hardly uses; the threads that set a
// text's ranges allocate seldom, so sharing one costs them nothing.
void UseOneHeap();

// Gives the system back the pages of the heap that no block holds, after
// blocks of megabytes were let go of (the heap keeps their pages otherwise,
// and blocks of other sizes fit its holes ill). Takes the heap's lock for
// as long as it walks the free blocks: for seldom use.
void ReturnFreeHeapPages();

}  // namespace platform
