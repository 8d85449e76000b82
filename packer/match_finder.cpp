#include "packer/match_finder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>
#include <utility>

namespace packer {

Match FindMatchExhaustive(std::span<const std::uint8_t> data, std::uint32_t pos,
                          std::uint32_t window_length,
                          std::uint32_t max_length) {
  assert(window_length <= pos && "the window ends just before pos");
  assert(pos < data.size() && "pos is a byte of the input");
  const std::uint32_t size = static_cast<std::uint32_t>(data.size());
  const std::uint32_t window_start = pos - window_length;
  std::uint32_t best_length = 0;
  std::uint32_t best_start = window_start;
  for (std::uint32_t k = 0; k < window_length; ++k) {
    const std::uint32_t start = window_start + k;
    const std::uint32_t distance = window_length - k;
    std::uint32_t j = 0;
    // The bounds come first, so that no byte past the input is read.
    while (j < distance && j < max_length && pos + j < size &&
           data[start + j] == data[pos + j]) {
      ++j;
    }
    // On equal length the later, nearer candidate wins.
    if (j >= best_length) {
      best_length = j;
      best_start = start;
    }
  }
  return Match{best_length, pos - best_start};
}

}  // namespace packer

namespace packer {
namespace {

// No earlier position: a position 2^31 before the input. Its distance from any
// position, and every link from it, is at least 2^31, beyond every window
// (below 2^30), so one distance test ends a chain at the window's edge and at
// its end. Inputs stay below 2^31 bytes.
constexpr std::uint32_t kNone = 0x80000000u;
// Golden-ratio multiplier (2^64 / phi, odd) for multiplicative hashing.
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
// Head tables hold at most 2^14 entries (about two per window position below
// that): larger ones cost more to clear and to page in than their fewer
// collisions save on a 45000-byte chunk.
constexpr int kMinHashBits = 8;
constexpr int kMaxHashBits = 14;
constexpr int kHashBitsAboveWindow = 1;
// Positions entered on the chains ahead of the one searched, in one pass:
// entering them one by one between searches costs twice as much.
constexpr std::uint32_t kEnterAhead = 8192;
// The longest distance of a two-byte match the coder writes.
constexpr std::uint32_t kFarthestShortMatch = 257;
// Bytes the hashes of one position read.
constexpr std::uint32_t kHashedBytes = 16;
static_assert(MatchFinder::kChainLengths.back() <= kHashedBytes);
static_assert(MatchFinder::kChainLengths[0] == 2, "chain 0 holds the two-byte matches");

std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;  // byte p[0] in the low bits
}

// The largest link a chain stores; a longer one is stored as this, which is
// beyond every window the link type serves.
template <typename Link>
constexpr std::uint32_t kFarLink = std::is_same_v<Link, std::uint16_t> ? 0xFFFFu : kNone;
// 16-bit links serve windows below their far link.
constexpr std::uint32_t kNarrowWindowLimit = 0x7FFFu;

// Index into kChainLengths of the chain for candidates of at least `length`
// bytes: the one with the longest prefix not above it.
constexpr std::array<std::uint8_t, MatchFinder::kChainLengths.back() + 1> MakeChainFor() {
  std::array<std::uint8_t, MatchFinder::kChainLengths.back() + 1> table{};
  std::size_t chain = 0;
  for (std::uint32_t length = 0; length < table.size(); ++length) {
    while (chain + 1 < MatchFinder::kChainLengths.size() &&
           MatchFinder::kChainLengths[chain + 1] <= length) {
      ++chain;
    }
    table[length] = static_cast<std::uint8_t>(chain);
  }
  return table;
}
constexpr auto kChainFor = MakeChainFor();

std::size_t ChainFor(std::uint32_t length) {
  return length < kChainFor.size() ? kChainFor[length] : MatchFinder::kChainCount - 1;
}

}  // namespace

void MatchFinder::Reset(std::span<const std::uint8_t> data, std::uint32_t window,
                        std::uint32_t max_length) {
  assert(data.size() < kNone && "positions stay below kNone");
  assert(window < (1u << 30) && "windows of at most 30 bits");
  bytes_ = data.data();
  size_ = static_cast<std::uint32_t>(data.size());
  window_ = window;
  max_length_ = max_length;
  narrow_links_ = window <= kNarrowWindowLimit;
  // The ring holds the window, the position searched and the positions
  // entered ahead of it: the whole input when it is short.
  const std::uint32_t reach = std::min<std::uint64_t>(size_, std::uint64_t{window} + kEnterAhead);
  ring_ = std::bit_ceil(reach + 1);
  ahead_ = ring_ > size_ ? size_ : ring_ - window - 1;
  const std::size_t link_bytes = kChainCount * std::size_t{ring_} *
                                 (narrow_links_ ? sizeof(std::uint16_t) : sizeof(std::uint32_t));
  if (link_bytes > links_capacity_) {
    // Every link is written before it is read, so the storage is left uninitialised.
    links_.reset(new std::uint8_t[link_bytes]);
    links_capacity_ = link_bytes;
  }
  const std::uint32_t span = std::max<std::uint32_t>(1, std::min(window, size_));
  hash_bits_ = std::clamp(static_cast<int>(std::bit_width(span)) + kHashBitsAboveWindow,
                          kMinHashBits, kMaxHashBits);
  const std::size_t heads = kChainCount << hash_bits_;
  if (heads > heads_capacity_) {
    heads_.reset(new std::uint32_t[heads]);
    heads_capacity_ = heads;
  }
  Restart(0);
  last_of_byte_.fill(kNone);
  scanned_ = 0;
}

void MatchFinder::Restart(std::uint32_t from) {
  std::fill_n(heads_.get(), kChainCount << hash_bits_, kNone);
  first_ = from;
  entered_ = from;
}

namespace {

// The hash of position i's prefix of kLength bytes (2 to 16), from the words
// at i and i + 8.
template <std::uint32_t kLength>
std::uint32_t HashPrefix(std::uint64_t word, std::uint64_t word2, unsigned shift) {
  std::uint64_t mixed = (kLength >= 8 ? word : word << (64 - 8 * kLength)) * kHashMultiplier;
  if constexpr (kLength > 8) {
    const std::uint64_t second = kLength >= 16 ? word2 : word2 << (64 - 8 * (kLength - 8));
    mixed = (std::rotl(mixed, 29) ^ second) * kHashMultiplier;
  }
  return static_cast<std::uint32_t>(mixed >> shift);
}

// Puts position i at the head of its chain of every prefix length.
template <typename Link, std::size_t... kChain>
void EnterPosition(std::uint32_t i, std::uint64_t word, std::uint64_t word2, unsigned shift,
                   int bits, std::uint32_t* heads, Link* links, std::size_t slot,
                   std::size_t ring, std::index_sequence<kChain...>) {
  (
      [&] {
        std::uint32_t& head =
            heads[(kChain << bits) +
                  HashPrefix<MatchFinder::kChainLengths[kChain]>(word, word2, shift)];
        links[kChain * ring + slot] = static_cast<Link>(std::min(i - head, kFarLink<Link>));
        head = i;
      }(),
      ...);
}

}  // namespace

template <typename Link>
void MatchFinder::Enter(std::uint32_t end) {
  Link* const links = reinterpret_cast<Link*>(links_.get());
  std::uint32_t* const heads = heads_.get();
  const std::uint8_t* const bytes = bytes_;
  const std::uint32_t size = size_;
  const std::size_t ring = ring_;
  const std::uint32_t mask = ring_ - 1;
  const unsigned shift = 64 - static_cast<unsigned>(hash_bits_);
  const int bits = hash_bits_;
  std::uint32_t i = entered_;
  // Whole words inside the input.
  const std::uint32_t whole_end = std::min(end, size >= kHashedBytes ? size - kHashedBytes + 1 : 0);
  for (; i < whole_end; ++i) {
    EnterPosition<Link>(i, LoadWord(bytes + i), LoadWord(bytes + i + 8), shift, bits, heads,
                        links, i & mask, ring, std::make_index_sequence<kChainCount>{});
  }
  for (; i < end; ++i) {
    // The last bytes, followed by zeros. A position hashed with them has fewer
    // bytes left than the prefix, so no later one can match it that long: it
    // is only a stranger on its chain.
    std::array<std::uint8_t, 2 * kHashedBytes> tail{};
    std::memcpy(tail.data(), bytes + i, size - i);
    EnterPosition<Link>(i, LoadWord(tail.data()), LoadWord(tail.data() + 8), shift, bits, heads,
                        links, i & mask, ring, std::make_index_sequence<kChainCount>{});
  }
  entered_ = std::max(entered_, end);
}

void MatchFinder::NoteBytesBefore(std::uint32_t pos) {
  if (pos < scanned_) {
    last_of_byte_.fill(kNone);
    scanned_ = 0;
  }
  for (; scanned_ < pos; ++scanned_) last_of_byte_[bytes_[scanned_]] = scanned_;
}

std::uint32_t MatchFinder::CommonLength(std::uint32_t older, std::uint32_t pos,
                                        std::uint32_t limit) const {
  const std::uint8_t* const a = bytes_ + older;
  const std::uint8_t* const b = bytes_ + pos;
  std::uint32_t j = 0;
  for (; j + 8 <= limit; j += 8) {
    const std::uint64_t diff = LoadWord(a + j) ^ LoadWord(b + j);
    if (diff != 0) return j + static_cast<std::uint32_t>(std::countr_zero(diff)) / 8;
  }
  while (j < limit && a[j] == b[j]) ++j;
  return j;
}

Match MatchFinder::Find(std::uint32_t pos) {
  return narrow_links_ ? Search<std::uint16_t, true>(pos) : Search<std::uint32_t, true>(pos);
}

Match MatchFinder::FindCoded(std::uint32_t pos) {
  return narrow_links_ ? Search<std::uint16_t, false>(pos) : Search<std::uint32_t, false>(pos);
}

template <typename Link, bool kExact>
Match MatchFinder::Search(std::uint32_t pos) {
  assert(bytes_ != nullptr || size_ == 0);
  assert(pos < size_ && "Find comes after Reset, for a byte of the input");
  const std::uint32_t window_length = std::min(pos, window_);
  // Every position of the window and `pos` must be on the chains, and none so
  // far ahead that its link took the place of one of the window's.
  const std::uint32_t oldest = pos - window_length;
  if (oldest < first_ || entered_ - oldest > ring_) Restart(oldest);
  if (pos >= entered_) Enter<Link>(std::min(size_, pos + ahead_));
  if (window_length == 0) return Match{0, 0};
  // The longest any match can be: no longer than allowed, than what is left,
  // or than the window (a match is no longer than its distance).
  const std::uint32_t cap = std::min({max_length_, size_ - pos, window_length});
  const Link* const links = reinterpret_cast<const Link*>(links_.get());
  const std::uint32_t mask = ring_ - 1;
  const std::uint8_t* const bytes = bytes_;

  // The climb starts from the nearest two-byte match: the nearest candidate
  // longer than one byte. The coder takes a two-byte match only up to 257
  // back, so FindCoded looks no farther for it; without one there the climb
  // starts from length two at `pos` (the hit unknown), and without a longer
  // match the answer is a literal.
  std::uint32_t best = 2;
  std::uint32_t best_distance = 0;
  std::uint32_t hit_distance = 0;
  std::size_t c = 0;
  std::uint32_t distance = 0;
  if (cap >= 2) {
    const std::uint32_t reach =
        kExact ? window_length : std::min(window_length, kFarthestShortMatch);
    const Link* const chain = links;
    for (std::uint32_t d = chain[pos & mask]; d <= reach; d += chain[(pos - d) & mask]) {
      const std::uint32_t candidate = pos - d;
      if (d >= 2 && bytes[candidate] == bytes[pos] && bytes[candidate + 1] == bytes[pos + 1]) {
        best = CommonLength(candidate, pos, std::min(d, cap));
        best_distance = d;
        hit_distance = d;
        break;
      }
    }
    // In the whole window nothing agrees in two bytes, so nothing longer does.
    if (kExact && best_distance == 0) best = cap;
  }
  while (best < cap) {
    // Move to the chain for candidates longer than `best`. Everything nearer
    // than the hit is shorter, so the walk goes on past the hit when the hit
    // is on that chain (it agrees in the chain's prefix length), and from
    // `pos` otherwise.
    const std::size_t next_c = ChainFor(best + 1);
    if (next_c != c) {
      c = next_c;
      distance = kChainLengths[c] <= best
                     ? hit_distance + links[c * ring_ + ((pos - hit_distance) & mask)]
                     : links[c * ring_ + (pos & mask)];
    }
    const Link* const chain = links + c * ring_;
    // The nearest candidate longer than `best`, if the window holds one.
    bool found = false;
    for (; distance <= window_length; distance += chain[(pos - distance) & mask]) {
      const std::uint32_t candidate = pos - distance;
      // A candidate is no longer than its distance; a longer one agrees at `best`.
      if (distance <= best || bytes[candidate + best] != bytes[pos + best]) continue;
      const std::uint32_t length = CommonLength(candidate, pos, std::min(distance, cap));
      if (length > best) {
        best = length;
        best_distance = distance;
        hit_distance = distance;
        distance += chain[candidate & mask];
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  if (best_distance != 0) return Match{best, best_distance};

  if constexpr (!kExact) {
    return Match{0, 0};
  } else {
    // Nothing of two bytes or more: the nearest equal byte, else nothing. With
    // nothing in common the reference keeps its last candidate, the nearest.
    NoteBytesBefore(pos);
    const std::uint32_t nearest_equal = last_of_byte_[bytes[pos]];
    if (cap == 0 || pos - nearest_equal > window_length) return Match{0, 1};
    return Match{1, pos - nearest_equal};
  }
}

}  // namespace packer
