// The typeset pass's memory of words: a byte string (a word's letters) to
// what the pass worked out for it, so that the work is done once per
// distinct word of a text rather than once per occurrence (a book's words
// repeat: the 3 MB benchmark book has 448,000 words and 51,000 distinct
// ones).
//
// Open addressing with linear probing over a power-of-two table of record
// numbers, kept at most half full; the records and their keys live in two
// arrays that only grow. The map holds up to a limit that its owner raises
// as the text goes on (in proportion to the text read), and takes no new key
// beyond it: a key it lacks costs only the work again, so that a text of
// nothing but distinct words cannot make the memory run away. One map
// belongs to one pass on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace formatter::internal {

// A 64-bit hash of n bytes, eight at a time; the last up to seven in two
// loads that may overlap (the length is hashed too, so that they need not
// be told apart).
inline std::uint64_t HashBytes(const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15u;  // 2^64 / golden ratio, odd
  const auto load = [](const std::uint8_t* at, std::size_t size) {
    std::uint64_t w = 0;
    std::memcpy(&w, at, size);
    return w;
  };
  std::uint64_t h = n * kMul;
  const std::uint8_t* const end = p + n;
  for (; n >= 8; n -= 8, p += 8) {
    h = (h ^ load(p, 8)) * kMul;
    h ^= h >> 29;
  }
  std::uint64_t w = 0;
  if (n >= 4) {
    w = load(p, 4) | load(end - 4, 4) << 32;
  } else if (n > 0) {
    w = std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << 8 | std::uint64_t{end[-1]} << 16;
  }
  h = (h ^ w) * kMul;
  return h ^ (h >> 32);
}

// Whether n bytes at a and at b are the same, by the loads HashBytes makes.
inline bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  const auto load8 = [](const std::uint8_t* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  const auto load4 = [](const std::uint8_t* at) {
    std::uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
  };
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (load8(a + i) != load8(b + i)) return false;
    }
    return load8(a + n - 8) == load8(b + n - 8);
  }
  if (n >= 4) return load4(a) == load4(b) && load4(a + n - 4) == load4(b + n - 4);
  return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
}

template <typename Value>
class WordCache {
 public:
  static constexpr std::size_t kMaxKey = 255;

  // The value kept for the n bytes at key (hash: HashBytes of them), or null.
  [[nodiscard]] const Value* Find(const std::uint8_t* key, std::size_t n, std::uint64_t hash) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = Tag(hash, n);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint32_t r = slots_[i];
      if (r == 0) return nullptr;
      const Record& rec = records_[r - 1];
      if (rec.tag == tag && SameBytes(keys_.data() + rec.key_at, key, n)) return &rec.value;
    }
  }

  // Keeps value for a key that Find does not know, while the map is below
  // its limit and the key is short enough.
  void Insert(const std::uint8_t* key, std::size_t n, std::uint64_t hash, const Value& value) {
    if (records_.size() >= limit_ || n > kMaxKey) return;
    if ((records_.size() + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    records_.push_back(Record{value, static_cast<std::uint32_t>(keys_.size()), Tag(hash, n)});
    keys_.insert(keys_.end(), key, key + n);
    slots_[i] = static_cast<std::uint32_t>(records_.size());
  }

  // The most keys the map may hold from now on; it never lets one go.
  void RaiseLimit(std::size_t limit) { limit_ = limit > limit_ ? limit : limit_; }

  [[nodiscard]] std::size_t size() const { return records_.size(); }

 private:
  struct Record {
    Value value;
    std::uint32_t key_at;  // in keys_
    std::uint32_t tag;     // the hash's upper bits and the length, checked before the key
  };

  static std::uint32_t Tag(std::uint64_t hash, std::size_t n) {
    return static_cast<std::uint32_t>(hash >> 40) << 8 | static_cast<std::uint32_t>(n);
  }

  void Grow() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t r = 0; r < records_.size(); ++r) {
      const Record& rec = records_[r];
      std::size_t i = HashBytes(keys_.data() + rec.key_at, rec.tag & 0xFF) & mask;
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = static_cast<std::uint32_t>(r + 1);
    }
  }

  std::vector<std::uint32_t> slots_;  // record number + 1; 0: free
  std::vector<Record> records_;
  std::vector<std::uint8_t> keys_;
  std::size_t limit_ = 0;
};

}  // namespace formatter::internal
