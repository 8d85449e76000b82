// The typeset pass's memory of words: a byte string (a word's letters) to
// what the pass worked out for it, so that the work is done once per
// distinct word of a text rather than once per occurrence (a book's words
// repeat: the 3 MB benchmark book has 448,000 words and 51,000 distinct
// ones).
//
// Open addressing with linear probing over a power-of-two table of
// 16-byte slots, kept at most seven eighths full. A slot holds the key's
// first eight bytes, its length and the value, so that a lookup of a word
// of up to eight bytes reads its slot and nothing else; the bytes of
// longer keys past their eighth lie in one more array, which only grows.
// Four slots share a cache line, so that the longer runs of a fuller
// table cost few more lines, and the table stays
// about as small as record numbers and records apart were (18 to 37 bytes
// a key). The map holds up to a limit that its owner raises as the text
// goes on (in proportion to the text read), and takes no new key beyond
// it: a key it lacks costs only the work again, so that a text of nothing
// but distinct words cannot make the memory run away. One map belongs to
// one pass on one thread.
//
// Keys are read eight bytes at a time without a branch on their length:
// kKeySlack bytes after every key passed in must be readable (their values
// do not matter).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace formatter::internal {

// Readable bytes a key passed to HashBytes, HeadBytes or WordCache must
// have after its end.
inline constexpr std::size_t kKeySlack = 8;

inline std::uint64_t Load8(const std::uint8_t* at) {
  std::uint64_t w;
  std::memcpy(&w, at, 8);
  return w;
}

// The first min(n, 8) bytes at p as one number, the bytes past them as 0:
// with the length, it tells keys of up to eight bytes apart.
inline std::uint64_t HeadBytes(const std::uint8_t* p, std::size_t n) {
  // The bytes that come first in memory, whichever end of w holds them;
  // each shift in two halves, as one of 64 is undefined (n is often 8 or
  // more, often less: no branch on it).
  const unsigned bits = 8 * static_cast<unsigned>(n < 8 ? n : 8);
  const unsigned half = bits / 2;
  const std::uint64_t w = Load8(p);
  if constexpr (std::endian::native == std::endian::little) {
    return w & (((std::uint64_t{1} << half) << (bits - half)) - 1);
  } else {
    return w & ~((~std::uint64_t{0} >> half) >> (bits - half));
  }
}

// A 64-bit hash of n bytes, eight at a time, the last up to eight as
// HeadBytes gives them (the length is hashed too).
inline std::uint64_t HashBytes(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15u;  // 2^64 / golden ratio, odd
  std::uint64_t h = n * kMul;
  for (; n > 8; n -= 8, p += 8) {
    h = (h ^ Load8(p)) * kMul;
    h ^= h >> 29;
  }
  h = (h ^ HeadBytes(p, n)) * kMul;
  return h ^ (h >> 32);
}

// Whether n bytes at a and at b are the same.
inline bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  for (; n > 8; n -= 8, a += 8, b += 8) {
    if (Load8(a) != Load8(b)) return false;
  }
  return HeadBytes(a, n) == HeadBytes(b, n);
}

template <typename Value>
class WordCache {
  static_assert(sizeof(Value) <= 4 && std::is_trivially_copyable_v<Value>,
                "a value lives in its slot beside the key's head");

 public:
  static constexpr std::size_t kMaxKey = 255;

  // The value kept for the n bytes at key (hash: HashBytes of them), or null.
  [[nodiscard]] const Value* Find(const std::uint8_t* key, std::size_t n, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t head = HeadBytes(key, n);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.place == kFree) return nullptr;
      if (slot.head == head && (slot.place & kLengthMask) == n &&
          (n <= 8 || SameBytes(tails_.data() + (slot.place >> kLengthBits), key + 8, n - 8))) {
        return &slot.value;
      }
    }
  }

  // Keeps value for a key that Find does not know, while the map is below
  // its limit, the key is short enough and the bytes past the keys' first
  // eight have room.
  void Insert(const std::uint8_t* key, std::size_t n, std::uint64_t hash, const Value& value) {
    if (size_ >= limit_ || n > kMaxKey) return;
    // The tails_ array keeps kKeySlack bytes after its last tail, for the
    // loads of SameBytes.
    const std::size_t at = tails_.empty() ? 0 : tails_.size() - kKeySlack;
    if (n > 8 && at + (n - 8) > kMostTailBytes) return;
    if ((size_ + 1) * 8 > slots_.size() * 7) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].place != kFree) i = (i + 1) & mask;
    slots_[i] = Slot{HeadBytes(key, n), static_cast<std::uint32_t>((n > 8 ? at : 0) << kLengthBits | n), value};
    if (n > 8) {
      tails_.resize(at + (n - 8) + kKeySlack);
      std::memcpy(tails_.data() + at, key + 8, n - 8);
    }
    ++size_;
  }

  // The most keys the map may hold from now on; it never lets one go.
  void RaiseLimit(std::size_t limit) { limit_ = limit > limit_ ? limit : limit_; }

  [[nodiscard]] std::size_t size() const { return size_; }

 private:
  static constexpr unsigned kLengthBits = 8;  // kMaxKey fits
  static constexpr std::uint32_t kLengthMask = (1u << kLengthBits) - 1;
  // Where a tail may start: what the place's other 24 bits can say.
  static constexpr std::size_t kMostTailBytes = std::size_t{1} << (32 - kLengthBits);
  // The place of a free slot: a tail ending past kMostTailBytes, which none does.
  static constexpr std::uint32_t kFree = ~std::uint32_t{0};

  struct Slot {
    std::uint64_t head;   // HeadBytes of the key
    std::uint32_t place;  // the key's length, and where its bytes past the eighth lie in tails_; or kFree
    Value value;
  };
  static_assert(sizeof(Slot) == 16, "four slots a cache line");

  // The key of a slot into `key` (kMaxKey + kKeySlack bytes), for its hash.
  std::size_t KeyOf(const Slot& slot, std::uint8_t* key) const {
    const std::size_t n = slot.place & kLengthMask;
    std::memcpy(key, &slot.head, 8);  // the head's bytes as they lay in the key, zeros after
    if (n > 8) std::memcpy(key + 8, tails_.data() + (slot.place >> kLengthBits), n - 8);
    return n;
  }

  void Grow() {
    const std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, kFree, Value{}});
    const std::size_t mask = slots_.size() - 1;
    std::uint8_t key[kMaxKey + kKeySlack] = {};
    for (const Slot& slot : old) {
      if (slot.place == kFree) continue;
      const std::size_t n = KeyOf(slot, key);
      std::size_t i = HashBytes(key, n) & mask;
      while (slots_[i].place != kFree) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  // A power of two of slots, at most seven eighths taken.
  std::vector<Slot> slots_;
  std::vector<std::uint8_t> tails_;  // the keys' bytes past their eighth
  std::size_t size_ = 0;
  std::size_t limit_ = 0;
};

}  // namespace formatter::internal
