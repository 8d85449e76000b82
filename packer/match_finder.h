// Match search of the LZ coder.
//
// A match for the byte at `pos` is a run of bytes that starts `distance`
// bytes back and agrees with the input from `pos` on. The coder wants the
// longest one within the window; among equally long ones the nearest. A match
// never reaches the byte being coded (length <= distance), never runs past the
// end of the input, and is never longer than `max_length`.
//
// FindMatchExhaustive is the reference: it tries every window position, oldest
// first, and keeps a later candidate on equal length. MatchFinder must return
// exactly what it returns, for every input and position (Find), or, where the
// coder writes a literal anyway, say so (FindCoded).
//
// MatchFinder climbs hash chains of growing prefix lengths. For each prefix
// length k of kChainLengths, chain k links every input position to the
// nearest earlier position whose first k bytes hash alike; so it holds every
// position that agrees with `pos` in at least k bytes (and some strangers). The
// search keeps a best match of length b and looks only for the nearest
// candidate that beats it: any such candidate agrees in b + 1 bytes, so it
// sits on the chain of the longest prefix length k <= b + 1, and walking that
// chain nearest first finds it before any farther one. A hit raises b and the
// walk moves on to a longer chain, past the hit (everything nearer was already
// shown not to beat the old b). The walk ends when a chain leaves the window
// without a hit, or when b reaches the longest length allowed. The last hit is
// then the longest match, and the nearest of that length, because it was the
// nearest candidate reaching beyond the b before it. This is exact whatever
// the hash collisions: a stranger on a chain costs one byte comparison. A
// candidate's length is capped by its distance, so a near one in a run or a
// short period counts only as long as it is far, and the climb goes on past it.
//
// The climb starts at b = 2, on the chains of three bytes and more. Only when
// it finds nothing does the chain of two-byte prefixes answer: its nearest
// two-byte match. The coder writes a two-byte match only up to 257 bytes back,
// so for FindCoded that chain is walked no farther; Find walks it to the
// window's edge and then, as the scan does, falls back on the nearest equal
// byte (from a table of each byte value's last position).
//
// The chains are built as the search moves forward, a block of positions at a
// time ahead of it. A link is the distance to the next older position, in a
// ring of links per prefix length that holds the window and the block (a power
// of two above them, or the whole input when that is shorter), so the tables
// stay small whatever the input's size: 16-bit links while the window stays
// below 2^15.
// The tables are kept for the next Reset when they are large enough.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace packer {

struct Match {
  std::uint32_t length = 0;
  std::uint32_t distance = 0;
  friend bool operator==(const Match&, const Match&) = default;
};

// `window_length` bytes before `pos` are searched (the coder keeps it at
// min(pos, OffsetMask)). With no candidate the length is 0.
[[nodiscard]] Match FindMatchExhaustive(std::span<const std::uint8_t> data,
                                        std::uint32_t pos,
                                        std::uint32_t window_length,
                                        std::uint32_t max_length);

class MatchFinder {
 public:
  MatchFinder() = default;
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Prepares a search over `data` with a window of `window` bytes (OffsetMask)
  // and matches of at most `max_length` bytes (MinMatch + CountMask). The
  // bytes are read in place: they must stay as they are until the next Reset.
  // May allocate (tables sized to the window, not to the input).
  void Reset(std::span<const std::uint8_t> data, std::uint32_t window,
             std::uint32_t max_length);
  // The best match for the byte at `pos`, with a window of min(pos, window)
  // bytes, exactly as FindMatchExhaustive gives it. After a Reset, calls come
  // with increasing `pos` (any order is answered correctly, only more slowly).
  // Never allocates.
  [[nodiscard]] Match Find(std::uint32_t pos);
  // What the coder writes at `pos`: Find's match when it is one the coder
  // uses (three bytes or more, or two bytes at most 257 back), else length 0
  // (a literal).
  [[nodiscard]] Match FindCoded(std::uint32_t pos);

  // Prefix lengths of the chains, shortest first; the first, two bytes, is
  // the chain of two-byte matches. Lengths above the last one use the last
  // chain; the gaps cost only quickly refused candidates.
  static constexpr std::array<std::uint32_t, 5> kChainLengths = {2, 3, 4, 8, 16};
  static constexpr std::size_t kChainCount = kChainLengths.size();

 private:
  template <typename Link, bool kExact>
  Match Search(std::uint32_t pos);
  template <typename Link>
  void Enter(std::uint32_t end);
  void Restart(std::uint32_t from);
  void NoteBytesBefore(std::uint32_t pos);
  [[nodiscard]] std::uint32_t CommonLength(std::uint32_t older, std::uint32_t pos,
                                           std::uint32_t limit) const;

  const std::uint8_t* bytes_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t window_ = 0;
  std::uint32_t max_length_ = 0;
  bool narrow_links_ = true;  // 16-bit links
  // Links of chain c: ring_ entries from links_ + c * ring_ (of 2 or 4 bytes each).
  std::unique_ptr<std::uint8_t[]> links_;
  std::size_t links_capacity_ = 0;  // bytes
  std::uint32_t ring_ = 0;          // a power of two
  // Heads of chain c: the newest position of each hash, 2^hash_bits_ entries from
  // heads_ + (c << hash_bits_).
  std::unique_ptr<std::uint32_t[]> heads_;
  std::size_t heads_capacity_ = 0;
  int hash_bits_ = 0;
  std::uint32_t ahead_ = 0;    // positions entered past the one searched
  std::uint32_t first_ = 0;    // positions from first_ to below entered_ are on the chains
  std::uint32_t entered_ = 0;
  // The last position before scanned_ of each byte value, or none (Find only).
  std::array<std::uint32_t, 256> last_of_byte_{};
  std::uint32_t scanned_ = 0;
};

}  // namespace packer
