#include "platform/page_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PAGI_HEAP_PAGES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGI_HEAP_PAGES 1
#endif
#endif

namespace platform {

#ifdef PAGI_HEAP_PAGES

PageMemory::PageMemory(std::size_t bytes) {
  if (bytes == 0) return;
  data_ = static_cast<std::byte*>(std::calloc(bytes, 1));
  if (data_ == nullptr) throw std::bad_alloc();
  size_ = bytes;
}

void PageMemory::Release() noexcept {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}

void PrepareForWriting(void*, std::size_t) {}

#else

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
// From this size on a block is worth a large page: zeroing 2 MB at one fault
// costs about what some 60 faults of small pages do.
constexpr std::size_t kLargePageFrom = std::size_t{512} << 10;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
  if (bytes > SIZE_MAX - unit) throw std::bad_alloc();
  return (bytes + unit - 1) / unit * unit;
}

void* MapAnonymous(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// A block aligned to the large page, so that all of it can be backed by
// large pages (PrepareForWriting asks for them; the system may decline).
void* MapLarge(std::size_t bytes) {
  std::byte* raw = static_cast<std::byte*>(MapAnonymous(bytes + kLargePage));
  if (raw == nullptr) return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(raw);
  const std::size_t lead = (kLargePage - address % kLargePage) % kLargePage;
  if (lead > 0) ::munmap(raw, lead);
  const std::size_t tail = kLargePage - lead;
  if (tail > 0) ::munmap(raw + lead + bytes, tail);
  return raw + lead;
}

}  // namespace

PageMemory::PageMemory(std::size_t bytes) {
  if (bytes == 0) return;
  const bool large = bytes >= kLargePageFrom;
  const std::size_t size =
      RoundUp(bytes, large ? kLargePage : static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
  void* p = large ? MapLarge(size) : MapAnonymous(size);
  if (p == nullptr) throw std::bad_alloc();
  // Every page at once, in one call, rather than one fault at the first
  // touch of each: measured faster beside other programs' runs.
  PrepareForWriting(p, size);
  data_ = static_cast<std::byte*>(p);
  size_ = size;
}

void PageMemory::Release() noexcept {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void PrepareForWriting(void* data, std::size_t bytes) {
  // Only whole pages inside the buffer: a page it shares with another block
  // is left as it is.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + bytes) / page * page;
  if (end <= first) return;
#ifdef MADV_HUGEPAGE
  const std::uintptr_t large_first = (start + kLargePage - 1) / kLargePage * kLargePage;
  const std::uintptr_t large_end = (start + bytes) / kLargePage * kLargePage;
  if (large_end > large_first) {
    ::madvise(reinterpret_cast<void*>(large_first), large_end - large_first, MADV_HUGEPAGE);
  }
#endif
#ifdef MADV_POPULATE_WRITE
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}

#endif

void UseOneHeap() {
#ifdef M_ARENA_MAX
  ::mallopt(M_ARENA_MAX, 1);
#endif
}

void ReturnFreeHeapPages() {
#ifndef PAGI_HEAP_PAGES
  ::malloc_trim(0);
#endif
}

}  // namespace platform
