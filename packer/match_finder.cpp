#include "packer/match_finder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstring>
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

// No earlier position. Its distance from any position p is p + 1 (mod 2^32),
// which is always outside the window (at most p bytes), so one distance test
// ends a chain both at the window's edge and at its end.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// A slice of a long input serves this many positions, or a few windows and
// matches if more; an input up to twice that is searched whole.
constexpr std::uint32_t kSliceFrom = std::uint32_t{1} << 19;
// Runs of one byte this long or longer are listed apart from the chains, on
// which their positions all agree alike.
constexpr std::uint32_t kLongRun = MatchFinder::kChainLengths.back();
// Zero bytes after the copy of the input: a word read at its last byte stays inside.
constexpr std::size_t kPadding = MatchFinder::kChainLengths.back() + 8;
// Golden-ratio multiplier (2^64 / phi, odd) for multiplicative hashing.
constexpr std::uint64_t kHashMultiplier = 0x9E3779B97F4A7C15ull;
// Head tables have at most 2^14 entries (about one per two input bytes below
// that): larger ones cost more to clear and to page in than their fewer
// collisions save on a 45000-byte chunk.
constexpr int kMinHashBits = 8;
constexpr int kMaxHashBits = 14;

std::uint64_t LoadWord(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;  // byte p[0] in the low bits
}

// The hash of the kLength bytes at p, in `bits` bits.
template <std::uint32_t kLength>
std::uint32_t HashPrefix(const std::uint8_t* p, int bits) {
  std::uint64_t acc = 0;
  std::uint32_t done = 0;
  for (; done + 8 <= kLength; done += 8) {
    acc = std::rotl(acc, 29) ^ LoadWord(p + done);
    acc *= kHashMultiplier;
  }
  if constexpr (kLength % 8 != 0) {
    acc = std::rotl(acc, 29) ^ (LoadWord(p + done) << (64 - 8 * (kLength % 8)));
    acc *= kHashMultiplier;
  }
  return static_cast<std::uint32_t>(acc >> (64 - bits));
}

// One row of chain entries for position i: for each prefix length, the
// nearest earlier position of the same hash. `heads` holds one table of
// 2^bits entries per chain.
template <std::size_t... kChain>
void LinkRow(const std::uint8_t* bytes, std::uint32_t i, int bits, std::uint32_t* heads,
             std::uint32_t* row, std::index_sequence<kChain...>) {
  ((row[kChain] = std::exchange(
        heads[(kChain << bits) +
              HashPrefix<MatchFinder::kChainLengths[kChain]>(bytes + i, bits)],
        i)),
   ...);
}

int HashBitsFor(std::uint32_t size) {
  int bits = kMinHashBits;
  while (bits < kMaxHashBits && (std::uint64_t{1} << (bits + 1)) <= size) ++bits;
  return bits;
}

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
  assert(data.size() < kNone && "positions fit in 32 bits below kNone");
  window_ = window;
  max_length_ = max_length;
  source_ = data.data();
  total_ = static_cast<std::uint32_t>(data.size());
  // A long input is searched a slice at a time, so that the tables do not
  // grow with it: each slice holds the windows of the positions it serves.
  const std::uint64_t reach = std::uint64_t{window} + max_length;
  slice_positions_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(
      std::max<std::uint64_t>(kSliceFrom, 4 * reach), kNone));
  const bool whole = total_ <= 2 * std::uint64_t{slice_positions_};
  if (!whole) {
    // Nothing is served: the first Find takes its slice (and forgets the
    // notes of the last search).
    built_ = false;
    first_served_ = 0;
    end_served_ = 0;
    return;
  }
  const bool same = built_ && base_ == 0 && total_ == size_ &&
                    (total_ == 0 || std::memcmp(data.data(), bytes_, size_) == 0);
  if (same) {
    ForgetNotes();
  } else {
    LoadSlice(0, total_, total_);
  }
  // The whole input serves every position.
  first_served_ = 0;
  end_served_ = total_;
}

void MatchFinder::ForgetNotes() {
  last_of_byte_.fill(kNone);
  scanned_ = 0;
  last_run_of_key_.fill(kNone);
  runs_before_ = 0;
  runs_noted_ = 0;
}

[[gnu::cold]] void MatchFinder::LoadSliceFor(std::uint32_t pos) {
  // From the oldest position of pos's window, through slice_positions_
  // positions after pos and the longest match of the last of them.
  const std::uint32_t base = pos - std::min(pos, window_);
  const std::uint32_t end_served = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total_, std::uint64_t{pos} + slice_positions_));
  const std::uint32_t end = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total_, std::uint64_t{end_served} + max_length_ + kPadding));
  LoadSlice(base, end, end_served);
  first_served_ = pos;
}

void MatchFinder::LoadSlice(std::uint32_t base, std::uint32_t end, std::uint32_t end_served) {
  // Nothing is served until the tables are whole.
  built_ = false;
  first_served_ = 0;
  end_served_ = 0;
  ForgetNotes();
  base_ = base;
  size_ = end - base;
  hash_bits_ = HashBitsFor(size_);
  // The block: the bytes and their padding, then chains, heads and runs. Runs
  // are kLongRun bytes or more and apart. (The bytes at the block's start,
  // on a page boundary, make the walks a few percent faster.)
  const std::size_t bytes_part = (std::size_t{size_} + kPadding + 63) / 64 * 64;
  const std::size_t chain_entries = kChainCount * std::size_t{size_};
  const std::size_t head_entries = kChainCount << hash_bits_;
  const std::size_t run_capacity = size_ / kLongRun + 1;
  const std::size_t bytes_needed = bytes_part +
                                   (chain_entries + head_entries) * sizeof(std::uint32_t) +
                                   run_capacity * sizeof(Run);
  if (bytes_needed > memory_.size()) {
    memory_ = platform::PageMemory();  // the old block goes first
    memory_ = platform::PageMemory(bytes_needed);
  }
  bytes_ = reinterpret_cast<std::uint8_t*>(memory_.data());
  chains_ = reinterpret_cast<std::uint32_t*>(memory_.data() + bytes_part);
  heads_ = chains_ + chain_entries;
  runs_ = reinterpret_cast<Run*>(heads_ + head_entries);
  if (size_ > 0) std::memcpy(bytes_, source_ + base, size_);
  std::memset(bytes_ + size_, 0, kPadding);
  BuildChains();
  BuildRuns();
  built_ = true;
  end_served_ = end_served;
}

void MatchFinder::BuildChains() {
  // Every entry of the chains is written below, and every head first set to
  // kNone (all bits set).
  const int bits = hash_bits_;
  std::uint32_t* const heads = heads_;
  std::memset(heads, 0xFF, (kChainCount << bits) * sizeof(std::uint32_t));
  static_assert(kNone == 0xFFFFFFFFu);
  // All the chains in one pass, so that a position's entries share a cache
  // line. (Locals: the stores could otherwise alias the members.)
  const std::uint8_t* const bytes = bytes_;
  const std::uint32_t size = size_;
  std::uint32_t* row = chains_;
  for (std::uint32_t i = 0; i < size; ++i, row += kChainCount) {
    LinkRow(bytes, i, bits, heads, row, std::make_index_sequence<kChainCount>{});
  }
  // A position with fewer bytes left than a chain's prefix length agrees with
  // nothing in that many bytes: it leaves that chain. (The words read past the
  // input above fall into the zero padding.)
  for (std::size_t c = 0; c < kChainCount; ++c) {
    const std::uint32_t length = kChainLengths[c];
    const std::uint32_t first_short = size_ >= length ? size_ - length + 1 : 0;
    for (std::uint32_t i = first_short; i < size_; ++i) chains_[std::size_t{i} * kChainCount + c] = kNone;
  }
}

void MatchFinder::NoteBytesBefore(std::uint32_t pos) {
  if (pos < scanned_) {
    last_of_byte_.fill(kNone);
    scanned_ = 0;
  }
  // (Locals: the stores could otherwise alias the members.)
  const std::uint8_t* const bytes = bytes_;
  std::uint32_t scanned = scanned_;
  for (; scanned < pos; ++scanned) last_of_byte_[bytes[scanned]] = scanned;
  scanned_ = scanned;
}

namespace {

// How many of the first `limit` bytes from `p` are `value`.
std::uint32_t RunLength(const std::uint8_t* p, std::uint8_t value, std::uint32_t limit) {
  const std::uint64_t pattern = 0x0101010101010101ull * value;
  std::uint32_t j = 0;
  for (; j + 8 <= limit; j += 8) {
    const std::uint64_t diff = LoadWord(p + j) ^ pattern;
    if (diff != 0) return j + static_cast<std::uint32_t>(std::countr_zero(diff)) / 8;
  }
  while (j < limit && p[j] == value) ++j;
  return j;
}

// How many of the `limit` bytes just before `p` are `value`, counted back
// from p[-1]: the run of `value` that ends at `p`.
std::uint32_t RunLengthBefore(const std::uint8_t* p, std::uint8_t value, std::uint32_t limit) {
  const std::uint64_t pattern = 0x0101010101010101ull * value;
  std::uint32_t j = 0;
  for (; j + 8 <= limit; j += 8) {
    // p[-1 - j] is the word's last byte, in its high bits.
    const std::uint64_t diff = LoadWord(p - j - 8) ^ pattern;
    if (diff != 0) return j + static_cast<std::uint32_t>(std::countl_zero(diff)) / 8;
  }
  while (j < limit && p[-1 - static_cast<std::ptrdiff_t>(j)] == value) ++j;
  return j;
}

// One of 1024 lists of runs (the size of last_run_of_key_), by value and following byte.
std::size_t RunKey(std::uint8_t value, std::uint8_t next) {
  return (std::uint32_t{value} * 0x9Du ^ std::uint32_t{next} * 0x3D1u) % 1024;
}

}  // namespace

void MatchFinder::BuildRuns() {
  run_count_ = 0;
  decltype(last_run_of_key_) last_of_key;
  last_of_key.fill(kNone);
  const std::uint8_t* const bytes = bytes_;
  const std::uint32_t size = size_;
  // A run of kLongRun bytes holds four equal bytes at one of any four
  // consecutive positions, so looking at every fourth byte finds each: the
  // two halves of one word at a time (the padding keeps the read inside).
  static_assert(kLongRun >= 7);
  for (std::uint32_t i = 0; i + 4 <= size;) {
    const std::uint64_t word = LoadWord(bytes + i);
    const std::uint64_t pairs = word ^ (word >> 8);
    if ((pairs & 0xFFFFFFull) != 0) {
      if (i + 8 > size || (pairs & 0xFFFFFF00000000ull) != 0) {
        i += 8;
        continue;
      }
      i += 4;
    }
    const std::uint8_t value = bytes[i];
    // Nothing before the end of the last run looked at belongs to this one.
    const std::uint32_t start = i - RunLengthBefore(bytes + i, value, i);
    const std::uint32_t end = i + RunLength(bytes + i, value, size - i);
    i = end;
    if (end - start < kLongRun) continue;
    const std::uint8_t next = bytes[end];
    std::uint32_t& last = last_of_key[RunKey(value, next)];
    runs_[run_count_] = Run{end, end - start, last, value, next};
    last = run_count_++;
  }
}

void MatchFinder::NoteRunsBefore(std::uint32_t pos) {
  if (pos < runs_noted_) {
    last_run_of_key_.fill(kNone);
    runs_before_ = 0;
  }
  runs_noted_ = pos;
  for (; runs_before_ < run_count_ && runs_[runs_before_].end <= pos; ++runs_before_) {
    const Run& run = runs_[runs_before_];
    last_run_of_key_[RunKey(run.value, run.next)] = runs_before_;
  }
}

// `run` (kLongRun or more, at most `cap`) bytes of one value start at `pos`. A
// candidate agrees in `run` bytes or more only inside a run of that value
// with `run` bytes or more from it, so the nearest such is the position
// `run` back, when the run of `pos` reaches there, or else `run` bytes before
// the end of the nearest earlier run that long. Only a candidate with exactly
// `run` bytes of the value ahead, followed by the byte after `pos`'s run, can
// be longer: the end of a run of that value and following byte, `run` bytes
// or more long, farther back. Those are walked nearest first, as the climb
// would. Without any candidate of `run` bytes, nothing: the chains answer.
[[gnu::cold]] std::optional<Match> MatchFinder::FindInRun(std::uint32_t pos, std::uint32_t run,
                                            std::uint32_t cap, std::uint32_t window_length) {
  const std::uint8_t* const bytes = bytes_;
  const std::uint8_t value = bytes[pos];
  const std::uint32_t oldest = pos - window_length;
  NoteRunsBefore(pos);
  std::uint32_t hit = 0;
  std::uint32_t best = 0;
  if (RunLengthBefore(bytes + pos, value, std::min(run, window_length)) == run) {
    hit = pos - run;
    best = run;
  } else {
    // The runs before runs_before_ end at or before pos, so before the run of `pos`.
    std::uint32_t k = runs_before_;
    for (;;) {
      if (k == 0) return std::nullopt;
      const Run& r = runs_[--k];
      if (r.end < oldest + run) return std::nullopt;
      if (r.value == value && r.length >= run) break;
    }
    hit = runs_[k].end - run;
    best = CommonLength(hit, pos, std::min(pos - hit, cap));
  }
  if (best < cap) {
    // run < cap <= size_ - pos: the byte after the run is part of the input.
    const std::uint8_t next = bytes[pos + run];
    for (std::uint32_t k = last_run_of_key_[RunKey(value, next)]; k != kNone;) {
      const Run& r = runs_[k];
      k = r.previous;
      if (r.end < oldest + run) break;
      if (r.value != value || r.next != next || r.length < run) continue;
      const std::uint32_t candidate = r.end - run;
      const std::uint32_t distance = pos - candidate;
      // Nearer than the hit nothing is as long as it.
      if (candidate >= hit || distance <= best ||
          bytes[candidate + best] != bytes[pos + best]) {
        continue;
      }
      const std::uint32_t length = CommonLength(candidate, pos, std::min(distance, cap));
      if (length > best) {
        best = length;
        hit = candidate;
        if (best == cap) break;
      }
    }
  }
  return Match{best, pos - hit};
}

Match MatchFinder::FindCoded(std::uint32_t pos) {
  const Match match = Find(pos);
  if (match.length < 2 || (match.length == 2 && match.distance > 257)) return Match{0, 0};
  return match;
}

[[gnu::always_inline]] inline std::uint32_t MatchFinder::CommonLength(
    std::uint32_t older, std::uint32_t pos, std::uint32_t limit) const {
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

// Longer than a screen because the climb is one loop over the chains, from
// the shortest prefix up, with the run skip inside it: split, the state it
// carries (the best length, the current chain, the run's length) would cross
// calls on the packer's hottest path.
Match MatchFinder::Find(std::uint32_t global_pos) {
  assert(global_pos < total_ && "Find comes after Reset, for a byte of the input");
  if (global_pos - first_served_ >= end_served_ - first_served_) [[unlikely]] {
    LoadSliceFor(global_pos);
  }
  const std::uint32_t window_length = std::min(global_pos, window_);
  if (window_length == 0) return Match{0, 0};
  // From here on positions count from the slice's first byte, which is at
  // most the window's oldest.
  const std::uint32_t pos = global_pos - base_;
  // The longest any match can be: no longer than allowed, than what is left,
  // or than the window (a match is no longer than its distance).
  const std::uint32_t cap = std::min({max_length_, size_ - pos, window_length});
  // Climb from length two: the hit, the nearest candidate longer than the
  // best so far, starts unknown (at `pos`).
  // The run of `pos`'s byte from `pos` on, up to `cap`: once the best match
  // covers it, only a candidate followed by the same run and then the byte
  // after it can beat the best, which lets the walks skip whole runs below.
  const std::uint8_t* const bytes = bytes_;
  const std::uint8_t run_byte = bytes[pos];
  // (Runs shorter than three bytes are never skipped: they count as none.
  // The padding after the input keeps the two reads inside.)
  const std::uint32_t run =
      cap >= 3 && bytes[pos + 1] == run_byte && bytes[pos + 2] == run_byte
          ? RunLength(bytes + pos, run_byte, cap)
          : 0;
  // A long run is looked up among the runs; the chains answer the rest (and
  // a run the list cannot, see FindInRun).
  if (run >= kLongRun) [[unlikely]] {
    if (const std::optional<Match> match = FindInRun(pos, run, cap, window_length)) return *match;
  }
  // Most searches on text find three bytes or more, so the climb looks for
  // those first (a walk fewer than climbing from two); a search that finds
  // none wants only the nearest two-byte candidate, below.
  std::uint32_t best = 2;
  std::uint32_t best_distance = 0;
  std::uint32_t hit = pos;
  const std::uint32_t* const chains = chains_;
  while (best < cap) {
    // Move to the chain for candidates longer than `best`. Everything nearer
    // than the hit is shorter, so the walk goes on past the hit when the hit
    // is on that chain (it agrees in the chain's prefix length), and from
    // `pos` otherwise. (On the same chain as before, that is where the last
    // walk stopped: the row of the hit is read again, without a branch.)
    const std::size_t c = ChainFor(best + 1);
    const std::uint32_t prefix = kChainLengths[c];
    const std::uint32_t from = prefix <= best ? hit : pos;
    std::uint32_t candidate = chains[std::size_t{from} * kChainCount + c];
    // Runs of `run_byte` at least as long as this chain's prefix can be
    // skipped whole once the best match covers `pos`'s run (and the prefix
    // is within it, so that the chain holds every position of such a run).
    const bool skip_runs = best >= run && prefix <= run;
    // The nearest candidate longer than `best`, if the window holds one.
    const std::uint8_t at_best = bytes[pos + best];
    bool found = false;
    for (std::uint32_t distance = pos - candidate; distance <= window_length;
         candidate = chains[std::size_t{candidate} * kChainCount + c],
                       distance = pos - candidate) {
      if (skip_runs && bytes[candidate] == run_byte) [[unlikely]] {
        // At `candidate` a run of `run_byte` starts that is longer than
        // `run` (more counts nothing) or exactly `ahead` long.
        const std::uint32_t ahead = RunLength(bytes + candidate, run_byte, run + 1);
        if (ahead >= prefix) {
          // The chain holds every position of the run from its start
          // (within the window) up to `candidate`, oldest last, and nothing
          // between them. Each agrees with `pos` in the shorter of its run
          // and `run`, which does not beat `best`, except the one whose run
          // is exactly `run` long: only that one is tried, and the walk goes
          // on from the run's start.
          const std::uint32_t oldest_in_window = pos - window_length;
          const std::uint32_t start =
              candidate - RunLengthBefore(bytes + candidate, run_byte, candidate - oldest_in_window);
          if (ahead <= run && run - ahead <= candidate - start) {
            const std::uint32_t exact = candidate - (run - ahead);
            const std::uint32_t d = pos - exact;
            if (d > best && bytes[exact + best] == at_best) {
              const std::uint32_t length = CommonLength(exact, pos, std::min(d, cap));
              if (length > best) {
                best = length;
                best_distance = d;
                hit = exact;
                found = true;
                break;
              }
            }
          }
          candidate = start;
          continue;
        }
      }
      // A candidate is no longer than its distance; a longer one agrees at `best`.
      if (distance <= best || bytes[candidate + best] != at_best) continue;
      const std::uint32_t length = CommonLength(candidate, pos, std::min(distance, cap));
      if (length > best) {
        best = length;
        best_distance = distance;
        hit = candidate;
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  if (best_distance != 0) return Match{best, best_distance};
  // Nothing of three bytes or more: the nearest candidate of two, the first
  // real one on the shortest chain, is the answer.
  if (cap >= 2) {
    const std::uint8_t second = bytes[pos + 1];
    for (std::uint32_t candidate = chains[std::size_t{pos} * kChainCount], distance = pos - candidate;
         distance <= window_length;
         candidate = chains[std::size_t{candidate} * kChainCount], distance = pos - candidate) {
      if (distance >= 2 && bytes[candidate + 1] == second && bytes[candidate] == run_byte) {
        return Match{2, distance};
      }
    }
  }
  // Nothing of two bytes or more: the nearest equal byte, else nothing. With
  // nothing in common the reference keeps its last candidate, the nearest.
  NoteBytesBefore(pos);
  const std::uint32_t nearest_equal = last_of_byte_[run_byte];
  if (cap == 0 || pos - nearest_equal > window_length) return Match{0, 1};
  return Match{1, pos - nearest_equal};
}

}  // namespace packer
