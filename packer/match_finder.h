// Match search of the LZ coder.
//
// A match for the byte at `pos` is a run of bytes that starts `distance`
// bytes back and agrees with the input from `pos` on. The coder wants the
// longest one within the window; among equally long ones the nearest. A match
// never reaches the byte being coded (length <= distance), never runs past the
// end of the input, and is never longer than `max_length`.
//
// FindMatchExhaustive is the reference: it tries every window position, oldest
// first, and keeps a later candidate on equal length. MatchFinder, which the
// coder uses, must return exactly what it returns, for every input and position.
//
// MatchFinder climbs hash chains of growing prefix lengths. For each prefix
// length k of kChainLengths, chain k links every input position to the
// nearest earlier position whose first k bytes hash alike; so it holds every
// position that agrees with `pos` in at least k bytes (and some strangers). The
// search keeps a best match of length b and looks only for the nearest
// candidate that beats it: any such candidate agrees in b + 1 bytes, so it
// sits on the chain of the longest prefix length k <= b + 1, and walking that
// chain nearest first finds it before any farther one. The climb starts at
// b = 2; when nothing beats that, the nearest position of the two-byte chain
// that agrees in two bytes is the answer. A hit raises b and the
// walk moves on to a longer chain, past the hit (everything nearer was already
// shown not to beat the old b). The walk ends when a chain leaves the window
// without a hit, or when b reaches the longest length allowed. The last hit is
// then the longest match, and the nearest of that length, because it was the
// nearest candidate reaching beyond the b before it. This is exact whatever
// the hash collisions: a stranger on a chain costs one byte comparison. A
// candidate's length is capped by its distance, so a near one in a run or a
// short period counts only as long as it is far, and the climb goes on past it.
// Runs of one byte value (the spaces of justified lines) would fill the
// chains with positions that all agree alike. Once the best match covers the
// run of `pos`'s byte from `pos` (R bytes), a candidate in such a run agrees
// in the shorter of its run and R, and beats the best only where its run is
// exactly R bytes long and the byte after it agrees; the walk tries that one
// position of each run and goes on from the run's start, past the rest.
// Long runs (as long as the longest prefix, or longer) would still cost one
// chain step each for every earlier run in the window, so a search from such
// a run looks among a list of the input's long runs instead: the nearest
// candidate that covers the run is `run` bytes back in the same run or `run`
// bytes before the end of an earlier run that long, and only runs of the same
// byte followed by the same next byte, no shorter, can give more; they are
// linked by that pair. When nothing covers the run, the chains answer.
// When nothing agrees in two bytes, the nearest equal byte (from a table of
// each byte value's last position) or nothing is the answer, as in the scan.
//
// The chains are built in Reset over the whole input, independent of the
// window and the length limit, and kept while later Resets bring the same
// bytes (the settings search codes one input many times). They take
// kChainCount words per input byte; they, the list of runs and a copy of the
// input share one block of memory. An input of more than a megabyte (and of
// more than eight windows and longest matches) is searched in slices
// instead, each built when the search reaches it: the positions it serves and
// the window before the first of them, so that the block stays the size of
// one slice and every answer is the same as over the whole input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/page_memory.h"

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
  // Prepares a search over `data` with a window of `window` bytes
  // (OffsetMask) and matches of at most `max_length` bytes (MinMatch +
  // CountMask). The caller keeps `data` unchanged until the next Reset: a
  // long input is read again, a slice at a time, as the search moves on.
  // May allocate (and so may Find, when it moves to the next slice).
  void Reset(std::span<const std::uint8_t> data, std::uint32_t window,
             std::uint32_t max_length);
  // The best match for the byte at `pos`, with a window of min(pos, window)
  // bytes. After a Reset, calls come with increasing `pos` (any order is
  // answered correctly, only more slowly). Never allocates.
  [[nodiscard]] Match Find(std::uint32_t pos);
  // What the coder writes at `pos`: Find's match when it is one the coder
  // uses (three bytes or more, or two bytes at most 257 back), else length 0
  // (a literal).
  [[nodiscard]] Match FindCoded(std::uint32_t pos);

  // Prefix lengths of the chains, shortest first. Lengths above the last
  // one use the last chain; the gaps cost only quickly refused candidates.
  // A chain costs about as much to build as it saves in walks: four chains
  // were the fastest on prose, with every hard input under twice its time.
  static constexpr std::array<std::uint32_t, 4> kChainLengths = {2, 3, 4, 8};
  static constexpr std::size_t kChainCount = kChainLengths.size();

 private:
  void ForgetNotes();
  void LoadSliceFor(std::uint32_t pos);
  void LoadSlice(std::uint32_t base, std::uint32_t end, std::uint32_t end_served);
  void BuildChains();
  void BuildRuns();
  void NoteBytesBefore(std::uint32_t pos);
  void NoteRunsBefore(std::uint32_t pos);
  [[nodiscard]] std::optional<Match> FindInRun(std::uint32_t pos, std::uint32_t run,
                                               std::uint32_t cap, std::uint32_t window_length);
  [[nodiscard]] std::uint32_t CommonLength(std::uint32_t older, std::uint32_t pos,
                                           std::uint32_t limit) const;

  // One block holds the slice's bytes, chains, head tables and runs (taken
  // from the system's pages: a packer fills it once and exits).
  platform::PageMemory memory_;
  // The caller's input (total_ bytes), read again as the search moves on.
  const std::uint8_t* source_ = nullptr;
  std::uint32_t total_ = 0;
  // Positions per slice of a long input.
  std::uint32_t slice_positions_ = 0;
  // The slice of the input the tables cover: size_ bytes from base_, followed
  // by zero bytes so that whole words can be read at its end. It serves the
  // positions from first_served_ to before end_served_; every position below
  // counts from base_.
  std::uint8_t* bytes_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t base_ = 0;
  std::uint32_t first_served_ = 0;
  std::uint32_t end_served_ = 0;
  bool built_ = false;
  std::uint32_t window_ = 0;
  std::uint32_t max_length_ = 0;
  // chains_[i * kChainCount + c]: the nearest earlier position on chain c, or kNone.
  std::uint32_t* chains_ = nullptr;
  // Scratch of BuildChains: kChainCount tables of 2^hash_bits_ entries.
  std::uint32_t* heads_ = nullptr;
  int hash_bits_ = 0;
  // Every run of one byte value of kChainLengths.back() bytes or more that no
  // equal byte extends, in the order of the slice. `previous` links runs
  // whose value and following byte hash alike, nearest first (kNone ends
  // the list).
  struct Run {
    std::uint32_t end;     // the position after the run
    std::uint32_t length;
    std::uint32_t previous;
    std::uint8_t value;
    std::uint8_t next;     // the byte at `end` (zero past the slice's bytes)
  };
  Run* runs_ = nullptr;
  std::uint32_t run_count_ = 0;
  // The runs ending at or before runs_noted_: the first not among them, and
  // for each hash of value and next byte the nearest one, or kNone.
  std::uint32_t runs_before_ = 0;
  std::uint32_t runs_noted_ = 0;
  std::array<std::uint32_t, 1024> last_run_of_key_{};
  // The last position before scanned_ of each byte value, or kNone.
  std::array<std::uint32_t, 256> last_of_byte_{};
  std::uint32_t scanned_ = 0;
};

}  // namespace packer
