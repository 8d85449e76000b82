#include "formatter/typeset.h"

#include "formatter/byte_scan.h"
#include "formatter/error.h"
#include "formatter/word_bytes.h"
#include "formatter/word_cache.h"
#include "platform/code_page.h"
#include "platform/page_memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <string.h>  // memrchr

namespace formatter {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kSpace = ' ';
constexpr std::uint8_t kHyphen = '-';
constexpr std::uint8_t kQuote = '"';
constexpr std::uint8_t kSoftHyphen1251 = 0xAD;

// What one byte is, in the code page of the text.
enum CharFlag : std::uint8_t {
  kLetter = 1,     // any letter
  kRussian = 2,    // a letter of the Russian patterns
  kEnglish = 4,    // a..z, A..Z
  kUpper = 8,
  kDigit = 16,
  kClosing = 32,   // never starts a line
  kOpening = 64,   // never ends a line
  kDash = 128,     // a dash that stands between spaces
};

// What the token scan of Classify needs besides CharFlag.
enum CharMark : std::uint8_t {
  kNumberPart = 1,  // a digit or . , : - /, which a number may hold
  kStraightQuote = 2,
  kOwnHyphen = 4,   // '-', a word's own hyphen between letters
  kScript = 8,      // kRussian or kEnglish
};

struct CharInfo {
  std::uint8_t flags = 0;
  std::uint8_t folded = 0;  // small letter of 1251 or a..z; other bytes as they are
  std::uint8_t marks = 0;   // CharMark
};
using CharTable = std::array<CharInfo, 256>;

void SetRussian(CharTable& t, int byte, int small_1251, bool upper) {
  t[byte].flags = kLetter | kRussian | (upper ? kUpper : 0);
  t[byte].folded = static_cast<std::uint8_t>(small_1251);
}

CharTable MakeTable(TypesetCodePage cp) {
  CharTable t{};
  for (int b = 0; b < 256; ++b) t[b].folded = static_cast<std::uint8_t>(b);
  for (int b = 'a'; b <= 'z'; ++b) t[b].flags = kLetter | kEnglish;
  for (int b = 'A'; b <= 'Z'; ++b) {
    t[b].flags = kLetter | kEnglish | kUpper;
    t[b].folded = static_cast<std::uint8_t>(b + 32);
  }
  for (int b = '0'; b <= '9'; ++b) t[b].flags = kDigit;
  for (const char c : std::string_view(".,;:!?)]")) t[static_cast<std::uint8_t>(c)].flags = kClosing;
  for (const char c : std::string_view("([")) t[static_cast<std::uint8_t>(c)].flags = kOpening;
  t[kHyphen].flags = kDash;
  if (cp == TypesetCodePage::k1251) {
    for (int i = 0; i < 32; ++i) {
      SetRussian(t, 0xC0 + i, 0xE0 + i, true);
      SetRussian(t, 0xE0 + i, 0xE0 + i, false);
    }
    SetRussian(t, 0xA8, 0xB8, true);
    SetRussian(t, 0xB8, 0xB8, false);
    // Other Cyrillic letters of 1251 (Ukrainian, Belarusian, Serbian): letters
    // the Russian patterns do not know.
    for (const int b : {0x80, 0x81, 0x83, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9C, 0x9D,
                        0x9E, 0x9F, 0xA1, 0xA2, 0xA3, 0xA5, 0xAA, 0xAF, 0xB2, 0xB3, 0xB4, 0xBA,
                        0xBC, 0xBD, 0xBE, 0xBF}) {
      t[b].flags = kLetter;
    }
    for (const int b : {0x85, 0xBB, 0x93, 0x94, 0x92}) t[b].flags = kClosing;  // … » “ ” ’
    for (const int b : {0xAB, 0x84, 0x91}) t[b].flags = kOpening;               // « „ ‘
    t[0x97].flags = kDash;  // —
    t[0x96].flags = kDash;  // –
  } else {
    for (int i = 0; i < 16; ++i) {
      SetRussian(t, 0x80 + i, 0xE0 + i, true);   // А..П
      SetRussian(t, 0x90 + i, 0xF0 + i, true);   // Р..Я
      SetRussian(t, 0xA0 + i, 0xE0 + i, false);  // а..п
      SetRussian(t, 0xE0 + i, 0xF0 + i, false);  // р..я
    }
    SetRussian(t, 0xF0, 0xB8, true);
    SetRussian(t, 0xF1, 0xB8, false);
    for (int b = 0xF2; b <= 0xF7; ++b) t[b].flags = kLetter;  // Є є Ї ї Ў ў
  }
  for (int b = 0; b < 256; ++b) {
    if ((t[b].flags & kDigit) != 0) t[b].marks |= kNumberPart;
    if ((t[b].flags & (kRussian | kEnglish)) != 0) t[b].marks |= kScript;
  }
  for (const char c : std::string_view(".,:-/")) t[static_cast<std::uint8_t>(c)].marks |= kNumberPart;
  t[kQuote].marks |= kStraightQuote;
  t[kHyphen].marks |= kOwnHyphen;
  return t;
}

// Small words in the folded alphabet, written here in UTF-8 for reading.
std::string Fold(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    const unsigned c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    if (c >= 0x430 && c <= 0x44F) {
      out += static_cast<char>(0xE0 + (c - 0x430));
    } else if (c == 0x451) {
      out += static_cast<char>(0xB8);
    } else {
      out += '?';  // not in the lists below
    }
  }
  return out;
}

// Up to eight folded bytes as one number, for quick lookups; 0 for longer runs.
using WordKey = std::uint64_t;
WordKey Key(std::string_view folded) {
  if (folded.empty() || folded.size() > 8) return 0;
  WordKey k = 0;
  for (const char c : folded) k = (k << 8) | static_cast<std::uint8_t>(c);
  return k;
}



// The small words the rules name, each with the lists it is in.
enum WordList : std::uint8_t {
  kOneLetter = 1,    // stays with the next word
  kParticle = 2,     // stays with the word before
  kShortWord = 4,    // kept off line ends by a penalty
  kLeadAbbrev = 8,   // stays with what follows
  kTailAbbrev = 16,  // stays with what precedes
  kUnit = 32,        // stays with the number before it
};

class WordLists {
 public:
  WordLists() {
    Add(kOneLetter, {"в", "к", "с", "у", "о", "и", "а", "я"});
    Add(kParticle, {"же", "ли", "бы"});
    Add(kShortWord, {"на", "за", "по", "до", "от", "из", "об", "не", "ни", "но"});
    Add(kLeadAbbrev, {"т.", "см.", "ср.", "им.", "ул.", "пр.", "стр.", "рис.", "гл.", "св.", "ст.",
                      "проф.", "акад.", "тов.", "пос.", "обл.", "р-н", "д-р", "г-н", "т.е.", "т.к.",
                      "т.н.", "т.ч."});
    Add(kTailAbbrev, {"г.", "гг.", "в.", "вв.", "д.", "п.", "е.", "н.", "к.", "т.д.", "т.п.", "руб.",
                      "коп.", "тыс.", "млн.", "млрд.", "долл.", "экз."});
    Add(kUnit, {"кг", "г", "мг", "т", "км", "м", "см", "мм", "л", "мл", "ч", "мин", "сек", "с",
                "руб", "коп", "тыс", "млн", "млрд", "лет", "год", "года", "%", "$", "кв", "км/ч",
                "шт", "раз"});
    Place();
  }

  // The lists `key` is in; 0 for none. One slot per key, no probing: a
  // token's lookup is then free of branches, which on prose fail often.
  [[nodiscard]] std::uint8_t Of(WordKey key) const {
    const std::size_t i = Slot(key);
    return keys_[i] == key ? masks_[i] : 0;
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  // The multiplier of the slot hash: the first of a fixed sequence under
  // which no two listed words share a slot, found when the lists are made
  // (with 80 words in 1024 slots, one in twenty or so does). A free slot
  // holds key 0, which no word has.
  std::size_t Slot(WordKey key) const { return (key * multiplier_) >> 54; }

  void Add(std::uint8_t mask, std::initializer_list<const char*> words) {
    for (const char* w : words) {
      const WordKey key = Key(Fold(w));
      std::size_t k = 0;
      while (k < listed_ && listed_keys_[k] != key) ++k;
      if (k == listed_) listed_keys_[listed_++] = key;
      listed_masks_[k] |= mask;
    }
  }

  void Place() {
    for (std::uint64_t m = 0x9E3779B97F4A7C15u;; m += 2 * 0x632BE59BD9B4E019u) {
      multiplier_ = m;
      keys_.fill(0);
      masks_.fill(0);
      bool clash = false;
      for (std::size_t k = 0; k < listed_ && !clash; ++k) {
        const std::size_t i = Slot(listed_keys_[k]);
        clash = keys_[i] != 0;
        keys_[i] = listed_keys_[k];
        masks_[i] = listed_masks_[k];
      }
      if (!clash) return;
    }
  }

  static constexpr std::size_t kMostListed = 128;
  std::array<WordKey, kMostListed> listed_keys_{};
  std::array<std::uint8_t, kMostListed> listed_masks_{};
  std::size_t listed_ = 0;
  std::uint64_t multiplier_ = 0;
  std::array<WordKey, kSlots> keys_{};
  std::array<std::uint8_t, kSlots> masks_{};
};



enum class BreakKind : std::uint8_t {
  kGap,           // between words: the space goes
  kHyphen,        // inside a word: a hyphen is added
  kAfterHyphen,   // after the word's own hyphen
  kCut,           // inside an over-long run, between non-letters: nothing added
  kEnd,           // the paragraph's end
};

struct Break {
  std::uint32_t pos;       // the line ends before vis[pos]
  std::uint32_t next;      // the next line begins at vis[next]
  std::uint32_t gaps_pos;  // gaps of the paragraph before pos
  std::uint32_t gaps_next; // gaps before next
  // The break's penalty, as its place among the few that a pass makes
  // (PenaltyOf gives it back): the window holds tens of thousands of breaks
  // at wide lines, so a byte here in place of eight is some 12 bytes less a
  // break with the padding.
  std::uint8_t penalty_at;
  BreakKind kind;
  bool in_long_run = false;  // a place inside a run too long for a line
};
static_assert(sizeof(Break) == 20);

bool AddsHyphen(BreakKind k) { return k == BreakKind::kHyphen; }
bool EndsInHyphen(BreakKind k) { return k == BreakKind::kHyphen || k == BreakKind::kAfterHyphen; }

// How the patterns may break a token (Classify finds it, WordBreaks uses it).
enum class WordShape : std::uint8_t {
  kNone,        // a number, or letters mixed with signs or scripts: no points
  kOwnHyphen,   // letters with a hyphen of their own between them
  kRussian,     // nothing but Russian letters between the signs at its ends
  kEnglish,     // likewise a..z, A..Z
};

struct Token {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint32_t letters_begin = 0;  // the token without the non-letters at its ends
  std::uint32_t letters_end = 0;
  // CharFlag (bits 0-7) and CharMark (8-15) of some byte, and of every byte.
  std::uint16_t any = 0;
  std::uint16_t all = 0;
  WordShape shape = WordShape::kNone;
  // One bit each: a paragraph of megabytes holds a token per few bytes.
  bool tie_before : 1 = false;  // no break in the gap before it
  bool tie_after : 1 = false;   // no break in the gap after it
  bool short_word : 1 = false;  // a penalty for a break after it
  bool nbsp_after : 1 = false;  // a no-break space follows it
  bool number : 1 = false;
  bool unit : 1 = false;
  // Never ends a line, also where the next word must then be cut: an
  // opening bracket or quote, a one-letter word, a sign that stands for a
  // word (§ № &).
  bool holds_next : 1 = false;
};
static_assert(sizeof(Token) == 24);

// The longest entry of WordLists, in bytes, with an opening sign before it.
constexpr std::uint32_t kLongestListed = 6;

// The most letters of a broken word's end that make a lone fragment on a
// paragraph's last line.
constexpr std::size_t kLoneFragment = 3;

// The cost of a full last line where it would hide a paragraph's end that
// the next line needs (see Paragraph).
constexpr std::int64_t kAmbiguousEnd = 100'000;

// The word cache holds up to kCacheFloor words and one more for every
// kTextPerCachedWord bytes of text read: about 30 bytes a word of prose
// (its slot with the free ones, 18 to 37 bytes, and the letters past the
// eighth), so at most some four fifths of the text in all, while the 3 MB
// book's 51,000 distinct words fit with room to spare.
constexpr std::size_t kCacheFloor = 4096;
constexpr std::size_t kTextPerCachedWord = 48;

// The longest word the word cache keeps: its breaks fill the cache's 32-bit
// values. Russian words run to some 30 letters.
constexpr std::size_t kCachedWord = 32;

// Up to this width the badness of every line is looked up, not counted.
constexpr std::size_t kTabledWidth = 200;

// Costs saturate at kMaxCost: a line's badness, a penalty and a paragraph's
// sum never pass it, so that on very wide lines (2 x 2,000,000^3 is more than
// an int64 holds) the sums stay ordered instead of wrapping, and three costs
// added before the clamp still fit. kInfinite marks a break no line reaches;
// it stays above every sum of costs.
constexpr std::int64_t kMaxCost = std::numeric_limits<std::int64_t>::max() / 8;
constexpr std::int64_t kInfinite = std::numeric_limits<std::int64_t>::max() / 2;
// Free columns beyond which a cube alone passes kMaxCost (2^20 cubed is 2^60).
constexpr std::int64_t kLargestCubed = std::int64_t{1} << 20;

std::int64_t Cube(std::int64_t x) { return x * x * x; }
std::int64_t Saturated(std::int64_t x) { return std::min(x, kMaxCost); }

// The total fit looks back over at most this many breaks for a line: the
// ones that give the longest lines that fit. A line of up to kTabledWidth
// columns has at most that many places to end in (a run cut at every byte),
// short of soft hyphens in a row, so there the bound is never reached on
// text; wider lines over dense breaks reach kLookBackWide, and the breaks
// then left out give lines emptier by at least that many places than the
// ones weighed (prose at 10000 columns has about 3000 places a line). With
// the bound the pass stays linear in the text for any width.
constexpr std::size_t kLookBackNarrow = 256;
constexpr std::size_t kLookBackWide = 32;

// The most free columns of a line from a break before a run too long for a
// line to a place inside it (a quarter of the width where that is less;
// see Offered).
constexpr std::size_t kRunSlack = kLookBackWide;

// A paragraph longer than this, or than kPieceLines lines, is set in pieces
// of about that size, each ended at a blank where its second half has one:
// the words of a piece are held whole (24 bytes a word besides its bytes,
// some 5 bytes a byte of prose), while the break choice holds a window of
// breaks of its own; and the pieces of one paragraph are set side by side
// on several threads (typeset_parallel.h), each holding its own. A piece's
// last line is justified like any other, which a reader does not see
// where a paragraph runs on for some ten thousand lines. The paragraphs of
// real books stay far below it, so they are set whole.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;
constexpr std::size_t kPieceLines = 16;

// The break choice holds at most this many breaks (55 bytes each over its
// arrays, 47 for lines wider than kTabledWidth) before it writes out the
// lines every way still open agrees on (Commit): under two megabytes for a
// paragraph of any length, and some ten lines of prose at 10000 columns.
constexpr std::size_t kWindowBreaks = std::size_t{1} << 15;

// Paragraphs from this size on have their tokens counted before they are
// split (ReserveTokens).
constexpr std::size_t kReserveFrom = std::size_t{1} << 16;

// The stop check is asked after this many candidate lines have been weighed
// (or paragraph bytes passed): well under a millisecond of weighing, a few
// milliseconds of splitting words.
constexpr std::size_t kStopEvery = std::size_t{1} << 18;

// Vowels of the folded alphabet (hyphenation.h): а е ё и о у ы э ю я, and
// a e i o u y.
bool IsVowel(std::uint8_t folded) {
  switch (folded) {
    case 0xE0: case 0xE5: case 0xB8: case 0xE8: case 0xEE: case 0xF3: case 0xFB: case 0xFD:
    case 0xFE: case 0xFF:
    case 'a': case 'e': case 'i': case 'o': case 'u': case 'y':
      return true;
    default:
      return false;
  }
}

// The code page the lines are made in, and so the one the rules read.
TypesetCodePage LinesCodePage(TypesetCodePage cp) {
  return cp == TypesetCodePage::k1251 ? TypesetCodePage::k1251 : TypesetCodePage::k866;
}

// Each byte of the text as the lines show it: through the code page pass's
// table where the pass converts as it reads, else as it stands.
platform::ByteTable InputTable(TypesetCodePage cp) {
  if (cp == TypesetCodePage::k1251To866) return platform::kCp1251To866;
  platform::ByteTable t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(b);
  return t;
}

class Typesetter {
 public:
  Typesetter(std::size_t width, TypesetCodePage cp, const Hyphenator& hyphenator,
             const TypesetPenalties& penalties, StopCheck* stop)
      : width_(width), cp_(LinesCodePage(cp)), table_(MakeTable(cp_)), in_(InputTable(cp)),
        soft_hyphens_(cp != TypesetCodePage::k866), hyphenator_(hyphenator), penalties_(penalties),
        nbsp_(cp_ == TypesetCodePage::k1251 ? 0xA0 : 0xFF), facts_(FactsTable()), words_(Between(facts_)),
        stop_(stop) {
    // 0 first (penalty_values_[0]), the penalty of most breaks; the
    // hyphen's with the forbidden one is added when a break first has it.
    penalty_count_ = 1;
    for (const std::int64_t penalty : {penalties_.hyphen, penalties_.forbidden, penalties_.short_word_at_end}) {
      PenaltyIndex(penalty);
    }
    if (width_ <= kTabledWidth) {
      badness_.resize((width_ + 1) * (width_ + 1));
      for (std::size_t len = 0; len <= width_; ++len) {
        for (std::size_t gaps = 0; gaps <= width_; ++gaps) {
          badness_[(width_ - len) * (width_ + 1) + gaps] = CountBadness(len, gaps);
        }
      }
    }
  }

  // Appends the lines of a piece of a paragraph too long to be set whole
  // (see kPieceBytes): its last line is set like any other, justified.
  void Piece(const std::uint8_t* p, std::size_t n, std::span<const std::uint8_t> next,
             std::vector<std::uint8_t>& out) {
    continues_ = true;
    Paragraph(p, n, next, out);
    continues_ = false;
  }

  // Appends the lines of one paragraph (no CR or LF inside) to out.
  // `next`: the text after the paragraph's end (for how the next one opens).
  void Paragraph(const std::uint8_t* p, std::size_t n, std::span<const std::uint8_t> next,
                 std::vector<std::uint8_t>& out) {
    Split(p, n);
    read_ += n;
    hyphenated_.RaiseLimit(kCacheFloor + read_ / kTextPerCachedWord);
    if (tokens_.empty()) return;
    Classify();
    // A full last line hides the paragraph's end. Where the next line would
    // then read as breaking a rule (the next paragraph opens with a dash or
    // a closing sign, or this one ends with a one-letter word) it is
    // avoided at almost any price; elsewhere it costs a little.
    last_line_cost_ = penalties_.full_last_line;
    if (OpensWithDashOrClosing(next) || EndsWithOneLetterWord()) last_line_cost_ = kAmbiguousEnd;
    BeginChoose(out);
    FindBreaks();
    Worked(n);
    EndChoose();
  }

  // Lets the word cache hold from now on the words of `bytes` more of text,
  // as it will once they are read.
  // The feed the lines are handed to while a paragraph is still being set,
  // as each window of the break choice is written (CommitTo); null for none.
  // A paragraph of megabytes is then packed while it is set.
  void FeedTo(OutputFeed* feed) { feed_ = feed; }

  void WillRead(std::size_t bytes) {
    hyphenated_.RaiseLimit(kCacheFloor + (read_ + bytes) / kTextPerCachedWord);
  }

  // Counts `amount` of work towards the next stop check, asked when it is due.
  void Worked(std::size_t amount) {
    work_ += amount;
    if (work_ >= kStopEvery) AskStop();
  }

 private:
  void AskStop() {
    work_ = 0;
    if (stop_ != nullptr) stop_->StopIfWanted();
  }

  // Token::any bits of the bytes that some rule of Classify reads in a
  // token (signs, dashes, digits, quotes, hyphens); a token of letters has none.
  static constexpr std::uint16_t kNotPlain = (kClosing | kOpening | kDash | kDigit) |
                                             (kNumberPart | kStraightQuote | kOwnHyphen) << 8;

  const CharInfo& Info(std::uint8_t b) const { return table_[b]; }

  // Per byte of the text: the byte a word shows (bits 0-7; 0 for the bytes
  // between words and for soft hyphens), its folded form (8-15), CharFlag
  // (16-23) and CharMark (24-31), so that Split reads one entry a byte.
  std::array<std::uint32_t, 256> FactsTable() const {
    std::array<std::uint32_t, 256> t{};
    for (int raw = 0; raw < 256; ++raw) {
      const std::uint8_t b = in_[raw];
      const bool soft = raw == kSoftHyphen1251 && soft_hyphens_;
      if (soft || b <= kSpace || b == nbsp_) continue;
      const CharInfo& c = table_[b];
      t[raw] = std::uint32_t{b} | std::uint32_t{c.folded} << 8 | std::uint32_t{c.flags} << 16 |
               std::uint32_t{c.marks} << 24;
    }
    return t;
  }
  // The bytes FactsTable gives nothing for: those between words.
  static std::array<bool, 256> Between(const std::array<std::uint32_t, 256>& facts) {
    std::array<bool, 256> between{};
    for (int raw = 0; raw < 256; ++raw) between[raw] = facts[raw] == 0;
    return between;
  }
  bool Is(std::uint8_t b, std::uint8_t flag) const { return (table_[b].flags & flag) != 0; }

  // Words into vis_ with one space between them, and folded into folded_
  // at the same places (the spaces' places there are not written); soft
  // hyphens noted, not kept. The stop check is asked every kStopEvery
  // bytes, inside a word too.
  void Split(const std::uint8_t* p, std::size_t n) {
    tokens_.clear();
    soft_.clear();
    // The words never take more room than the text; Folded reads up to
    // eight bytes from a word's start.
    // Each paragraph writes what it reads of them, so they grow unfilled.
    if (room_bytes_ < n) {
      vis_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
      folded_ = std::make_unique_for_overwrite<std::uint8_t[]>(n + internal::kKeySlack);
      room_bytes_ = n;
    }
    std::uint8_t* const vis = vis_.get();
    std::uint8_t* const folded = folded_.get();
    const std::uint32_t* const facts = facts_.data();
    ReserveTokens(p, n);
    std::uint32_t len = 0;
    std::size_t i = 0;
    std::size_t check_at = kStopEvery;  // the next stop check, in bytes of the paragraph
    while (i < n) {
      if (facts[p[i]] == 0) {  // space, tab, any control byte; no-break space; soft hyphen
        if (in_[p[i]] == nbsp_ && !tokens_.empty()) {
          tokens_.back().nbsp_after = true;  // ties the words
        }
        ++i;
        continue;
      }
      if (i >= check_at) {  // so that a word starts below check_at
        check_at = i + kStopEvery;
        AskStop();
      }
      if (!tokens_.empty()) vis[len++] = kSpace;
      const std::uint32_t begin = len;
      std::uint32_t any = 0;   // the facts of some byte of the word, and of every byte
      std::uint32_t all = ~std::uint32_t{0};
      for (;;) {
        // Up to the next stop check at most: a word may be megabytes long.
        for (;;) {
          const std::size_t until = std::min(n, check_at);
          // One index for the three arrays, held in a register.
          const std::uint8_t* const from = p + i;
          std::uint8_t* const to_vis = vis + len;
          std::uint8_t* const to_folded = folded + len;
          const std::size_t most = until - i;
          std::size_t k = 0;
          for (std::uint32_t f; k < most && (f = facts[from[k]]) != 0; ++k) {
            to_folded[k] = static_cast<std::uint8_t>(f >> 8);
            to_vis[k] = static_cast<std::uint8_t>(f);
            any |= f;
            all &= f;
          }
          i += k;
          len += static_cast<std::uint32_t>(k);
          if (i != check_at || i == n) break;
          check_at = i + kStopEvery;
          AskStop();
        }
        // A soft hyphen inside the word: a break place, and the word goes on.
        if (i == n || p[i] != kSoftHyphen1251 || !soft_hyphens_) break;
        soft_.push_back(len);
        ++i;
      }
      // Made in place and then filled (a Token made whole and copied in
      // would be read back at once from the smaller stores that made it).
      Token& t = tokens_.emplace_back();
      t.begin = begin;
      t.end = len;
      t.any = static_cast<std::uint16_t>(any >> 16);
      t.all = static_cast<std::uint16_t>(all >> 16);
    }
    vis_len_ = len;
    soft_.push_back(std::numeric_limits<std::uint32_t>::max());
  }

  // Room for the tokens of a long paragraph at once: grown by doubling, the
  // array would pass twice their size while it moves. At most one token
  // begins at each byte after one that is no word's.
  void ReserveTokens(const std::uint8_t* p, std::size_t n) {
    if (n < kReserveFrom) return;
    const std::size_t starts = words_.CountWords(p, n);
    if (tokens_.capacity() >= starts) return;
    std::vector<Token>().swap(tokens_);
    tokens_.reserve(starts);
  }

  // The key of the token's bytes folded, without its leading opening and
  // trailing closing signs where asked.
  WordKey Folded(const Token& t, bool strip_open, bool strip_close) const {
    std::uint32_t b = t.begin, e = t.end;
    while (strip_open && b < e && (Is(vis_[b], kOpening) || vis_[b] == kQuote)) ++b;
    while (strip_close && e > b && (Is(vis_[e - 1], kClosing) || vis_[e - 1] == kQuote)) --e;
    if (e - b > 8 || e == b) return 0;
    // The bytes as one big-endian number: the first one highest, as Key
    // makes it; the bytes loaded past e are shifted out.
    std::uint64_t w = internal::Load8(folded_.get() + b);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    return w >> (8 * (8 - (e - b)));
  }

  // Marks each token with what the typesetting rules need to know of it
  // (closing and opening signs, short words, dashes, initials, numbers with
  // their units) and how the patterns may break it. Longer than a screen
  // because the rules read one token and its neighbours and are kept in one
  // place, in the order the README lists them; each rule is a few lines.
  // One scan of each token's bytes gathers what the rules ask of them.
  void Classify() {
    bool quote_open = false;  // a straight double quote waits for its closing one
    // The next stop check, in bytes of vis_: asked between tokens, as the
    // scans of one token's bytes are cheaper than splitting them was.
    std::size_t check_at = kStopEvery;
    const std::size_t count = tokens_.size();
    for (std::size_t k = 0; k < count; ++k) {
      Token& t = tokens_[k];
      if (t.begin >= check_at) {
        check_at = t.begin + kStopEvery;
        AskStop();
      }
      const std::uint32_t len = t.end - t.begin;
      // The common token, a word of letters alone: no sign, quote or dash
      // for the rules below to read, the patterns read it whole, and only
      // the lists may tie it (a word too long for any is in none).
      if ((t.all & kLetter) != 0 && (t.any & kNotPlain) == 0) {
        t.letters_begin = t.begin;
        t.letters_end = t.end;
        const auto scripts = static_cast<std::uint8_t>(t.any & (kRussian | kEnglish));
        if ((t.all & (kScript << 8)) != 0 && (scripts == kRussian || scripts == kEnglish)) {
          t.shape = scripts == kRussian ? WordShape::kRussian : WordShape::kEnglish;
        }
        if (len > kLongestListed) continue;
        const std::uint8_t lists = lists_.Of(Folded(t, false, false));
        const bool one_letter = len == 1 && (lists & kOneLetter) != 0;
        t.tie_after = one_letter || (lists & kLeadAbbrev) != 0;
        t.holds_next = one_letter;
        t.tie_before = (lists & (kTailAbbrev | kParticle)) != 0;
        t.short_word = (lists & kShortWord) != 0;
        t.unit = (lists & kUnit) != 0;
        continue;
      }
      const std::uint8_t first = vis_[t.begin];
      const std::uint8_t last = vis_[t.end - 1];
      const auto any = static_cast<std::uint8_t>(t.any);  // CharFlag of some byte
      const auto marks = static_cast<std::uint8_t>(t.any >> 8);
      const auto all_flags = static_cast<std::uint8_t>(t.all);
      const auto all_marks = static_cast<std::uint8_t>(t.all >> 8);
      // The letters' bounds, and whether only letters of a script lie there.
      std::uint32_t first_letter = t.begin;
      std::uint32_t last_letter = t.end - 1;
      bool only_letters = (all_flags & kLetter) != 0;
      bool scripted = (all_marks & kScript) != 0;
      if (!only_letters && (any & kLetter) != 0) {
        while (!Is(vis_[first_letter], kLetter)) ++first_letter;
        while (!Is(vis_[last_letter], kLetter)) --last_letter;
        only_letters = true;
        scripted = true;
        for (std::uint32_t i = first_letter; i <= last_letter; ++i) {
          only_letters = only_letters && Is(vis_[i], kLetter);
          scripted = scripted && (Info(vis_[i]).marks & kScript) != 0;
        }
      }
      const bool has_word_char = (any & (kLetter | kDigit)) != 0;
      // Straight quotes: open or close by the quotes before them.
      bool quote_closes_at_start = false;
      bool quote_opens_at_end = false;
      if ((marks & kStraightQuote) == 0) {
      } else if (!has_word_char) {
        for (std::uint32_t i = t.begin; i < t.end; ++i) {
          if (vis_[i] != kQuote) continue;
          if (quote_open && i == t.begin) quote_closes_at_start = true;
          if (!quote_open && i + 1 == t.end) quote_opens_at_end = true;
          quote_open = !quote_open;
        }
      } else {
        if (first == kQuote) quote_open = true;
        if (last == kQuote && len > 1) quote_open = false;
      }
      // A closing sign that begins a word (".com") is part of the word.
      const bool sign_first = Is(first, kClosing) && (len == 1 || (Info(vis_[t.begin + 1]).flags & (kLetter | kDigit)) == 0);
      t.tie_before = sign_first || quote_closes_at_start;
      t.tie_after = Is(last, kOpening) || quote_opens_at_end;
      t.holds_next = t.tie_after;
      const bool dash = (len == 1 && Is(first, kDash)) ||
                        (len == 2 && first == kHyphen && last == kHyphen);
      if (dash) {
        if (k == 0) {
          t.tie_after = true;  // the dialogue dash keeps its first word
        } else {
          t.tie_before = true;
        }
      }
      t.number = (any & kDigit) != 0 && (all_marks & kNumberPart) != 0;
      // The patterns' shape: the letters between the signs at the ends.
      t.shape = WordShape::kNone;
      if ((any & kLetter) != 0 && !t.number) {
        t.letters_begin = first_letter;
        t.letters_end = last_letter + 1;
        const std::uint8_t scripts = any & (kRussian | kEnglish);
        if ((marks & kOwnHyphen) != 0 && HasOwnHyphen(t)) {
          t.shape = WordShape::kOwnHyphen;
        } else if (only_letters && scripted && (scripts == kRussian || scripts == kEnglish)) {
          t.shape = scripts == kRussian ? WordShape::kRussian : WordShape::kEnglish;
        }
      }
      // Every word of the lists below is short.
      if (t.number || len > kLongestListed) continue;
      // One-letter words and the signs that stand for words.
      const bool opens = Is(first, kOpening) || first == kQuote;
      const bool closes = Is(last, kClosing) || last == kQuote;
      const WordKey whole = Folded(t, false, false);
      const WordKey core = opens ? Folded(t, true, false) : whole;
      if (core != 0 && core < 256) {
        const auto c = static_cast<std::uint8_t>(core);
        const bool sign = c == '&' || (cp_ == TypesetCodePage::k1251 ? (c == 0xA7 || c == 0xB9)
                                                                     : c == 0xFC);
        if (sign || (lists_.Of(core) & kOneLetter) != 0) {
          t.tie_after = true;
          t.holds_next = true;
        }
      }
      const std::uint8_t lists = lists_.Of(whole);
      if (lists & kShortWord) t.short_word = true;
      if (lists & kLeadAbbrev) t.tie_after = true;
      if (lists & kTailAbbrev) t.tie_before = true;
      // Initials: a capital and a full stop, or two of them ("А." "А.С.").
      if ((len == 2 || len == 4) && Is(first, kUpper) && last == '.' &&
          (len == 2 || (vis_[t.begin + 1] == '.' && Is(vis_[t.begin + 2], kUpper)))) {
        t.tie_after = true;
      }
      const std::uint8_t bare = closes ? lists_.Of(Folded(t, false, true)) : lists;
      t.unit = (bare & kUnit) != 0;
      if ((bare & kParticle) != 0 && !Is(first, kOpening) &&
          first != kQuote) {
        t.tie_before = true;
      }
    }
    // WordBreaks looks the patterns' points up from the first token on.
    batch_at_ = 0;
    batch_size_ = 0;
    batch_from_ = 0;
  }

  // The byte at pos opens what follows it: an opening bracket or quote, or
  // a straight quote at the token's start or after a sign.
  bool OpensAt(const Token& t, std::uint32_t pos) const {
    if (Is(vis_[pos], kOpening)) return true;
    return vis_[pos] == kQuote && (pos == t.begin || (Info(vis_[pos - 1]).flags & (kLetter | kDigit)) == 0);
  }

  // A hyphen between two letters inside the token's letters.
  bool HasOwnHyphen(const Token& t) const {
    for (std::uint32_t i = t.letters_begin + 1; i + 1 < t.letters_end; ++i) {
      if (vis_[i] == kHyphen && Is(vis_[i - 1], kLetter) && Is(vis_[i + 1], kLetter)) return true;
    }
    return false;
  }

  // The first word of the next non-empty paragraph is a dash, or begins
  // with a closing sign.
  // Its bytes as Split reads them: soft hyphens left out.
  bool OpensWithDashOrClosing(std::span<const std::uint8_t> next) const {
    std::uint8_t word[3];
    std::size_t len = 0;
    for (const std::uint8_t raw : next) {
      if (raw == kSoftHyphen1251 && soft_hyphens_) continue;
      const std::uint8_t b = in_[raw];
      if (b <= kSpace) {
        if (len > 0) break;
        continue;
      }
      if (len == std::size(word)) break;
      word[len++] = b;
    }
    if (len == 0) return false;
    const bool dash = (len == 1 && Is(word[0], kDash)) ||
                      (len == 2 && word[0] == kHyphen && word[1] == kHyphen);
    return dash || Is(word[0], kClosing);
  }

  bool EndsWithOneLetterWord() const { return tokens_.back().tie_after && tokens_.size() > 1; }

  std::int64_t GapPenalty(std::size_t k) const {
    const Token& a = tokens_[k];
    const Token& b = tokens_[k + 1];
    if (a.tie_after || a.nbsp_after || b.tie_before || (a.number && b.unit)) {
      return penalties_.forbidden;
    }
    return a.short_word ? penalties_.short_word_at_end : 0;
  }

  [[gnu::always_inline]] void AddBreak(std::uint32_t pos, BreakKind kind, std::int64_t penalty, std::uint32_t gaps,
                bool in_long_run = false) {
    const std::uint32_t next = kind == BreakKind::kGap ? pos + 1 : pos;
    Push(pos, next, gaps, kind == BreakKind::kGap ? gaps + 1 : gaps, penalty, kind, in_long_run);
    Added(true, in_long_run);
  }

  // The break places inside token k, in order: the text's soft hyphens, else
  // the word's own hyphens, else the patterns' points, and every place of a
  // piece too long for a line. Longer than a screen because these kinds are
  // gathered for one word in one place, in position order.
  // lead: where the run of tokens that never end a line before token k
  // begins (token k's own start where the token before may end a line).
  void WordBreaks(std::size_t k, std::size_t& soft_at, std::uint32_t lead) {
    const Token& t = tokens_[k];
    const auto gaps = static_cast<std::uint32_t>(k);
    inner_.clear();
    // Soft hyphens of the text, where they stand between two bytes of the word.
    bool has_soft = false;
    while (soft_[soft_at] <= t.end) {  // soft_ ends in a place past every token
      const std::uint32_t s = soft_[soft_at++];
      if (s > t.begin && s < t.end) {
        inner_.push_back({s, BreakKind::kHyphen});
        has_soft = true;
      }
    }
    // The tokens before it that never end a line make one run with its
    // first piece: where they do not fit a line together, that piece is cut.
    // Where no piece is too long for a line, the word's places are its
    // breaks as they are found.
    const bool fits = t.end - lead + 1 <= width_;
    const auto place = [&](std::uint32_t pos, BreakKind kind) {
      if (fits) {
        AddBreak(pos, kind, Penalty(kind), gaps);
      } else {
        inner_.push_back({pos, kind});
      }
    };
    if (!has_soft && t.shape == WordShape::kOwnHyphen) {
      for (std::uint32_t i = t.letters_begin + 1; i + 1 < t.letters_end; ++i) {
        if (vis_[i] == kHyphen && Is(vis_[i - 1], kLetter) && Is(vis_[i + 1], kLetter)) {
          place(i + 1, BreakKind::kAfterHyphen);
        }
      }
    } else if (!has_soft && t.shape != WordShape::kNone) {
      const std::uint32_t n = t.letters_end - t.letters_begin;
      if (n >= 4 && n <= kMaxPatternWord) {
        // The common word, which fits, adds its breaks at once.
        std::uint64_t bits = PatternPoints(k);
        for (; fits && bits != 0; bits &= bits - 1) {
          AddBreak(t.letters_begin + static_cast<std::uint32_t>(std::countr_zero(bits)), BreakKind::kHyphen,
                   penalties_.hyphen, gaps);
        }
        for (; bits != 0; bits &= bits - 1) {
          place(t.letters_begin + static_cast<std::uint32_t>(std::countr_zero(bits)), BreakKind::kHyphen);
        }
      }
    }
    // Each kind comes in position order, and a word has only one of them.
    if (fits) {
      for (const auto& [pos, kind] : inner_) AddBreak(pos, kind, Penalty(kind), gaps);  // soft hyphens
      return;
    }
    // A piece between two of these places that is too long for a line
    // (with the hyphen it may get) is cut at the width, as line breaking cuts
    // it; the places inside it that Offered names may end a line.
    std::uint32_t piece = t.begin;
    for (std::size_t j = 0; j <= inner_.size(); ++j) {
      const std::uint32_t end = j < inner_.size() ? inner_[j].first : t.end;
      if (end - (j == 0 ? lead : piece) + 1 > width_) {
        const std::size_t last_whole = breaks_[held_ - 1].next;
        std::size_t at = lo_;
        std::size_t skip_to = 0;
        // Every place counts as work, those passed over too: up to
        // `counted` they are counted.
        std::uint32_t counted = piece + 1;
        for (std::uint32_t pos = piece + 1; pos < end; ++pos) {
          // Few of the places may be breaks: those before skip_to are passed at once.
          if (pos < skip_to) {
            pos = static_cast<std::uint32_t>(std::min<std::size_t>(skip_to, end));
            if (pos == end) break;
          }
          Worked(pos + 1 - counted);
          counted = pos + 1;
          const std::uint8_t before = vis_[pos - 1];
          const bool letters = Is(before, kLetter) && Is(vis_[pos], kLetter);
          const BreakKind kind = before == kHyphen ? BreakKind::kAfterHyphen
                                 : letters         ? BreakKind::kHyphen
                                                   : BreakKind::kCut;
          if (!Offered(at, pos, kind, last_whole, skip_to)) continue;
          std::int64_t penalty = penalties_.hyphen;
          if (Is(vis_[pos], kClosing) || OpensAt(t, pos - 1)) penalty += penalties_.forbidden;
          const std::size_t dropped = dropped_;
          AddBreak(pos, kind, penalty, gaps, true);
          at -= std::min(at, dropped_ - dropped);
        }
        if (end > counted) Worked(end - counted);
      }
      if (j < inner_.size()) AddBreak(end, inner_[j].second, Penalty(inner_[j].second), gaps);
      piece = end;
    }
  }

  // Whether WordBreaks may break token t by the patterns (where the text
  // gives it no soft hyphen), and how many letters they then read.
  static bool TakesPatterns(const Token& t) {
    const std::uint32_t n = t.letters_end - t.letters_begin;
    return (t.shape == WordShape::kRussian || t.shape == WordShape::kEnglish) && n >= 4 &&
           n <= kMaxPatternWord;
  }

  // The patterns' breaks of token k, which TakesPatterns, asked for in
  // token order. They are found for up to kBatch tokens at a time, ahead
  // of their use (tokens with soft hyphens among them are never asked for,
  // and are passed over).
  std::uint64_t PatternPoints(std::size_t k) {
    while (batch_at_ < batch_size_ && batch_token_[batch_at_] < k) ++batch_at_;
    if (batch_at_ == batch_size_) FindPatternPoints(k);
    assert(batch_at_ < batch_size_ && batch_token_[batch_at_] == k && "asked in token order");
    return batch_points_[batch_at_++];
  }

  // The next batch: the points of up to kBatch tokens that TakesPatterns,
  // from token `from` on.
  void FindPatternPoints(std::size_t from) {
    std::size_t count = 0;
    std::size_t k = std::max(from, batch_from_);
    const std::size_t tokens = tokens_.size();
    for (; k < tokens && count < kBatch; ++k) {
      batch_token_[count] = static_cast<std::uint32_t>(k);
      count += TakesPatterns(tokens_[k]) ? 1 : 0;
    }
    batch_from_ = k;
    batch_size_ = count;
    batch_at_ = 0;
    const std::uint8_t* const folded = folded_.get();
    for (std::size_t j = 0; j < count; ++j) {
      const Token& t = tokens_[batch_token_[j]];
      const std::uint8_t* const letters = folded + t.letters_begin;
      const std::size_t n = t.letters_end - t.letters_begin;
      batch_points_[j] = Hyphenate(letters, n, t.shape == WordShape::kRussian, internal::HashBytes(letters, n));
    }
  }

  // The patterns' breaks of a word as bits (bit i: a break before
  // letters[i]), walked once per distinct word: a book's words repeat, and
  // a lookup costs less than the walk. The letters tell the language, as
  // the two alphabets share no byte. A break must leave a vowel on either
  // side: the patterns let a few through that do not ("пь-ёт", "кр-эк").
  // The cache keeps words of up to kCachedWord letters, whose bits fit its
  // values; the longer ones, rare in any text, are walked each time.
  std::uint64_t Hyphenate(const std::uint8_t* letters, std::size_t n, bool russian, std::uint64_t hash) {
    static_assert(kMaxPatternWord <= 64, "a word's breaks fit in 64 bits");
    const bool cached = n <= kCachedWord;
    if (cached) {
      if (const std::uint32_t* known = hyphenated_.Find(letters, n, hash)) return *known;
    }
    std::uint8_t points[kMaxPatternWord];
    (russian ? hyphenator_.russian() : hyphenator_.english()).FindBreaks(letters, n, points);
    std::uint64_t bits = 0;
    std::uint64_t vowels = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bits |= std::uint64_t{points[i]} << i;
      vowels |= std::uint64_t{IsVowel(letters[i])} << i;
    }
    if (vowels == 0) {
      bits = 0;
    } else {
      // A break before letter i needs a vowel before i and one at i or after.
      const int first = std::countr_zero(vowels);
      const int last = 63 - std::countl_zero(vowels);
      const std::uint64_t after_first = first == 63 ? 0 : ~std::uint64_t{0} << (first + 1);
      const std::uint64_t up_to_last = last == 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << last) - 1;
      bits &= after_first & up_to_last;
    }
    if (cached) hyphenated_.Insert(letters, n, hash, static_cast<std::uint32_t>(bits));
    return bits;
  }

  // Whether a place inside a run too long for a line is a break. Every
  // byte of the run could be one, each weighed against a line of others:
  // a place is offered only where a line ends that starts at a break
  // outside the run with at most kRunSlack (or a quarter of the width)
  // free columns, or one that starts inside the run and fills the width
  // (ending a column early where the hyphen it would get does not fit). A
  // run's places then come a few to a line, and from any of them the run
  // still goes on to its end. This is a bound: the lines change only where
  // the choice without it would end a line inside such a run with more
  // free columns than that. `at` (kept from place to place) is the first break
  // whose line to pos fits; last_whole the start after the last break
  // before the run, beyond which no break outside it starts a line. Where
  // pos is not a break, skip_to is the first place that may be one.
  bool Offered(std::size_t& at, std::uint32_t pos, BreakKind kind, std::size_t last_whole,
               std::size_t& skip_to) const {
    const std::size_t line_end = pos + (AddsHyphen(kind) ? 1 : 0);
    const std::size_t count = held_;
    while (at < count && Next(at) + width_ < line_end) ++at;
    const std::size_t slack = run_slack_;
    const std::size_t reach_most = line_end + std::max<std::size_t>(slack, 1);
    for (std::size_t i = at; i < count && Next(i) + width_ <= reach_most; ++i) {
      const std::size_t reach = Next(i) + width_;
      if (reach == line_end || reach == pos + 1) return true;
      if (!breaks_[i].in_long_run && reach <= line_end + slack) return true;
      if (reach > pos + 1 && Next(i) > last_whole) break;
    }
    // No break is added before the next place offered, and from `at` on a
    // line from break i names no place before its reach less the slack, a
    // column less for the hyphen, or, where i is inside a long run, before
    // its reach less one. The reaches grow with i: the breaks after `at`
    // are read only while theirs less the slack may come first, and not
    // past the first one inside this run (every one after it is too).
    skip_to = std::numeric_limits<std::size_t>::max();
    const std::size_t lead = std::max<std::size_t>(slack, 1) + 1;
    for (std::size_t i = at; i < count && Next(i) + width_ - lead < skip_to; ++i) {
      const std::size_t reach = Next(i) + width_;
      skip_to = std::min(skip_to, breaks_[i].in_long_run ? reach - 1 : reach - lead);
      if (Next(i) > last_whole) break;
    }
    return false;
  }

  std::int64_t Penalty(BreakKind kind) const {
    return kind == BreakKind::kHyphen || kind == BreakKind::kAfterHyphen ? penalties_.hyphen : 0;
  }

  // The paragraph's breaks after its start (BeginChoose), each weighed as
  // it is found.
  void FindBreaks() {
    std::size_t soft_at = 0;
    std::uint32_t lead = 0;
    const std::size_t count = tokens_.size();
    for (std::size_t k = 0; k < count; ++k) {
      if (k == 0 || !tokens_[k - 1].holds_next) lead = tokens_[k].begin;
      WordBreaks(k, soft_at, lead);
      if (k + 1 < count) {
        AddBreak(tokens_[k].end, BreakKind::kGap, GapPenalty(k), static_cast<std::uint32_t>(k));
      }
    }
    const auto gaps = static_cast<std::uint32_t>(count - 1);
    Push(vis_len_, 0, gaps, gaps, 0, BreakKind::kEnd);
    Added(false);
  }

  // The badness of a line of `len` bytes with `gaps` gaps, not the last one,
  // at most kMaxCost.
  std::int64_t CountBadness(std::size_t len, std::size_t gaps) const {
    const auto free = static_cast<std::int64_t>(width_ - len);
    if (free == 0) return 0;
    if (free > kLargestCubed) return kMaxCost;
    // At most one added space a gap, as wide lines mostly have: no division.
    if (free <= static_cast<std::int64_t>(gaps)) return free;
    if (gaps == 0) {
      return Saturated(2 * Cube(free) + (free >= 2 ? penalties_.wide_gap : penalties_.hyphen));
    }
    // q <= free <= 2^20 and r * (q + 1)^3 < free * (q + 1)^2: each term below 2^61.
    const auto g = static_cast<std::int64_t>(gaps);
    const std::int64_t q = free / g;
    const std::int64_t r = free % g;
    const std::int64_t widest = q + (r > 0 ? 1 : 0);
    return Saturated((g - r) * Cube(q) + r * Cube(q + 1) + (widest >= 2 ? penalties_.wide_gap : 0));
  }

  // Where a last line that starts after a hyphen holds only the last one to
  // three bytes of the broken word, with the closing signs after them: such
  // a line costs penalties_.lone_fragment more.
  std::size_t FragmentStart() const {
    std::size_t e = vis_len_;
    while (e > 0 && (Is(vis_[e - 1], kClosing) || vis_[e - 1] == kQuote)) --e;
    return e > kLoneFragment ? e - kLoneFragment : 0;
  }

  // What Choose reads of a break as a line's start: where the line begins,
  // the gaps before it, all ones where the line before ends in a hyphen.
  std::size_t Next(std::size_t i) const { return breaks_[i].next; }
  std::size_t Gaps(std::size_t i) const { return breaks_[i].gaps_next; }
  std::int64_t Mask(std::size_t i) const { return -std::int64_t{from_hyphen_[i]}; }

  // Total fit, in step with FindBreaks: each break is weighed as it is
  // added (Step) against the breaks before it that the window still holds.
  // cost_[j] is the least badness of the text up to break j, prev_[j] the
  // break before j on that way. Breaks are in position order, so the breaks
  // a line to j may start at are one run [lo_, hi): lo_ the first whose line
  // fits, hi the first that would give an empty line. Both only move on as
  // j does, and the inner loop weighs the run without a branch, keeping on
  // equal costs the latest break (the shorter line). The run is cut to its
  // first kLookBackNarrow or kLookBackWide breaks (the longest lines) unless
  // none of those is reachable; a paragraph's last line is weighed over the
  // whole run. The arrays are the window's; for narrow lines the inner loop
  // reads a start's part of the badness index (table_at_) where it would
  // read the break's next and gaps.
  void BeginChoose(std::vector<std::uint8_t>& out) {
    out_ = &out;
    held_ = 0;
    const TypesetPenalties& p = penalties_;
    const bool none_negative = penalties_none_negative_ && last_line_cost_ >= 0;
    costs_ = {Saturated(p.consecutive_hyphens), Saturated(p.hyphen_before_last), Saturated(p.third_hyphen),
              Saturated(last_line_cost_), Saturated(p.lone_fragment), none_negative};
    // The paragraph's start, as the break before the first line.
    Push(0, 0, 0, 0, 0, BreakKind::kGap);
    prev_[0] = 0;
    prev_b_[0] = 0;
    state_[0] = 0;
    from_hyphen_[0] = 0;
    if (badness_.empty()) {
      SetCosts<false>(0, 0, 0);
      ForgetLeastStarts();
    } else {
      SetCosts<true>(0, 0, 0);
      table_at_[0] = 0;
    }
    lo_ = 0;
    hi_ = 0;
    plain_until_ = 1;
    fragment_from_ = FragmentStart();
    window_ = kWindowBreaks;
  }

  // Break j's costs as the weighing reads them: for narrow lines cost_ and
  // hyphen_start_, for wider ones start_cost_ and start_hyphen_cost_, from
  // which Cost and HyphenCost give them back. hyphen_start: HyphenCost with
  // costs_.consecutive where j ends in a hyphen.
  template <bool kTabled>
  void SetCosts(std::size_t j, std::int64_t cost, std::int64_t hyphen_start) {
    // Below kInfinite + kMaxCost + 2^32: no sum wraps.
    if constexpr (kTabled) {
      cost_[j] = cost;
      hyphen_start_[j] = hyphen_start;
    } else {
      start_cost_[j] = cost + static_cast<std::int64_t>(Next(j));
      start_hyphen_cost_[j] = hyphen_start + static_cast<std::int64_t>(Next(j));
    }
  }

  // The least cost of the text up to break i for a line after it that ends
  // without a hyphen (Cost) and with one (HyphenCost).
  std::int64_t Cost(std::size_t i) const {
    return badness_.empty() ? start_cost_[i] - static_cast<std::int64_t>(Next(i)) : cost_[i];
  }
  std::int64_t HyphenCost(std::size_t i) const {
    const std::int64_t start =
        badness_.empty() ? start_hyphen_cost_[i] - static_cast<std::int64_t>(Next(i)) : hyphen_start_[i];
    return start - (Mask(i) & costs_.consecutive);
  }

  // Adds a break to the window, the arrays of the choice growing with it.
  // Its fields are stored one by one: a Break made whole and copied
  // would be read back at once from the smaller stores that made it.
  [[gnu::always_inline]] void Push(std::uint32_t pos, std::uint32_t next, std::uint32_t gaps_pos,
                                   std::uint32_t gaps_next, std::int64_t penalty, BreakKind kind,
                                   bool in_long_run = false) {
    if (held_ == room_) Grow();
    Break& b = breaks_[held_++];
    b.pos = pos;
    b.next = next;
    b.gaps_pos = gaps_pos;
    b.gaps_next = gaps_next;
    b.penalty_at = PenaltyIndex(penalty);
    b.kind = kind;
    b.in_long_run = in_long_run;
  }

  // The place of `penalty` among the pass's distinct penalties (held
  // saturated), added there if it is new. The pass makes no more than five
  // (0, the hyphen's, the forbidden one, the short word's, the hyphen's with
  // the forbidden one), so that the search ends at once for 0 and in a few
  // steps else; a new one is still taken, up to the byte's bound.
  [[gnu::always_inline]] std::uint8_t PenaltyIndex(std::int64_t penalty) {
    if (penalty == 0) return 0;  // the constructor's first
    const std::int64_t saturated = Saturated(penalty);
    // The first places without a count: a place not taken holds 0, which
    // `saturated` is not.
    if (penalty_values_[1] == saturated) return 1;
    if (penalty_values_[2] == saturated) return 2;
    if (penalty_values_[3] == saturated) return 3;
    const std::size_t count = penalty_count_;
    for (std::size_t i = 4; i < count; ++i) {
      if (penalty_values_[i] == saturated) return static_cast<std::uint8_t>(i);
    }
    return AddPenalty(saturated);
  }
  [[gnu::noinline]] std::uint8_t AddPenalty(std::int64_t saturated) {
    if (penalty_count_ == penalty_values_.size()) {
      throw std::length_error("typeset: more distinct penalties than a break holds");
    }
    penalty_values_[penalty_count_] = saturated;
    return static_cast<std::uint8_t>(penalty_count_++);
  }
  // A break's penalty, saturated.
  std::int64_t PenaltyOf(const Break& b) const { return penalty_values_[b.penalty_at]; }

  // Room for more breaks in every array of the choice, twice as many.
  [[gnu::noinline]] void Grow() {
    const std::size_t size = std::max<std::size_t>(64, 2 * room_);
    room_ = size;
    breaks_.resize(size);
    prev_.resize(size);
    prev_b_.resize(size);
    state_.resize(size);
    from_hyphen_.resize(size);
    if (badness_.empty()) {
      start_cost_.resize(size);
      start_hyphen_cost_.resize(size);
    } else {
      cost_.resize(size);
      table_at_.resize(size);
      hyphen_start_.resize(size);
    }
  }

  // Weighs the break just added; with `more`, more follow, and a full
  // window is written out up to where it may be. in_long_run: the break's
  // own flag, where the caller knows it.
  [[gnu::always_inline]] void Added(bool more, bool in_long_run = false) {
    const std::size_t j = held_ - 1;
    const BreakKind kind = breaks_[j].kind;
    const bool ends_in_hyphen = EndsInHyphen(kind);
    from_hyphen_[j] = ends_in_hyphen ? 1 : 0;
    if (!ends_in_hyphen) plain_until_ = j + 1;
    // As Step, and a place inside a run by a step of its own.
    if (badness_.empty()) {
      StepAs<false>(j, At(kind));
    } else {
      table_at_[j] = static_cast<std::ptrdiff_t>(Next(j) * (width_ + 1)) - static_cast<std::ptrdiff_t>(Gaps(j));
      if (in_long_run && ends_in_hyphen && plain_until_ <= lo_ && costs_.none_negative) {
        StepInRun(j);
      } else {
        StepAs<true>(j, At(kind));
      }
    }
    if (more && j + 1 >= window_) Commit();
  }

  // What Step knows of a break before it weighs it: any kind, one inside
  // the paragraph that ends in a hyphen, or one inside it that does not.
  enum class StepAt : std::uint8_t { kAny, kHyphen, kPlain };
  static StepAt At(BreakKind kind) {
    return EndsInHyphen(kind) ? StepAt::kHyphen : kind != BreakKind::kEnd ? StepAt::kPlain : StepAt::kAny;
  }

  // The least costs of the ways to break j and the breaks before it on them.
  void Step(std::size_t j) {
    if (badness_.empty()) {
      StepAs<false>(j, At(breaks_[j].kind));
    } else {
      StepAs<true>(j, At(breaks_[j].kind));
    }
  }

  template <bool kTabled>
  [[gnu::always_inline]] void StepAs(std::size_t j, StepAt at) {
    switch (at) {
      case StepAt::kHyphen:
        StepOver<kTabled, StepAt::kHyphen>(j);
        return;
      case StepAt::kPlain:
        StepOver<kTabled, StepAt::kPlain>(j);
        return;
      case StepAt::kAny:
        StepOver<kTabled>(j);
        return;
    }
  }

  // Step with the badness of lines looked up in badness_ (kTabled) or
  // counted; each its own code, so that neither way's loops bear the other's.
  // kAt: what Step knows of j, so that the code for each kind of break
  // does only its work.
  template <bool kTabled, StepAt kAt = StepAt::kAny>
  void StepOver(std::size_t j) {
    constexpr bool kHyphenAtJ = kAt == StepAt::kHyphen;
    constexpr bool kInside = kAt != StepAt::kAny;  // not the paragraph's end
    const std::int64_t* const table = badness_.data();
    const std::size_t stride = width_ + 1;
    const std::size_t look_back = width_ <= kTabledWidth ? kLookBackNarrow : kLookBackWide;
    const Break& to = breaks_[j];
    const bool last = !kInside && to.kind == BreakKind::kEnd && !continues_;
    const std::size_t end = to.pos + (AddsHyphen(to.kind) ? 1 : 0);
    std::size_t lo = lo_;
    std::size_t hi = hi_;
    std::size_t first;
    if (kInside || to.kind != BreakKind::kEnd) {
      // j's own next is at least its pos: the scans stop at j at the latest.
      while (Next(lo) + width_ < to.pos) ++lo;
      while (Next(hi) < to.pos) ++hi;
      first = lo;
      while (Next(first) + width_ < end) ++first;  // the hyphen's column
    } else {
      // The end break's next is 0, but it is never a start: hi stays below j.
      while (lo < j && Next(lo) + width_ < to.pos) ++lo;
      while (hi < j && Next(hi) < to.pos) ++hi;
      first = lo;
      while (first < hi && Next(first) + width_ < end) ++first;
    }
    lo_ = lo;
    hi_ = hi;
    const bool hyphen = kHyphenAtJ || (kAt == StepAt::kAny && !last && EndsInHyphen(to.kind));
    // For a hyphen at j, lines from breaks without one (best, a run of one
    // hyphen) and from breaks with one (best_b, a run of two or more) are
    // weighed apart; mask & kInfinite takes a break out of the other.
    const std::int64_t sure_below = kMaxCost - PenaltyOf(to);
    std::int64_t best = kInfinite;
    std::size_t best_from = 0;
    std::int64_t best_b = kInfinite;
    std::size_t best_b_from = 0;
    const std::size_t plain_until = plain_until_;
    // What a line from i to a hyphen costs but for its badness (see
    // hyphen_start_), at most kInfinite.
    const auto hyphen_start = [&](std::size_t i) {
      if constexpr (kTabled) {
        return hyphen_start_[i];
      } else {
        return start_hyphen_cost_[i] - static_cast<std::int64_t>(Next(i));
      }
    };
    const auto cost = [&](std::size_t i) {
      if constexpr (kTabled) {
        return cost_[i];
      } else {
        return start_cost_[i] - static_cast<std::int64_t>(Next(i));
      }
    };
    const auto weigh = [&](auto badness, std::size_t from, std::size_t until) {
      if (last) {
        const std::int64_t before_last = costs_.before_last;
        const std::int64_t full_last = costs_.full_last;
        const std::int64_t lone_fragment = costs_.lone_fragment;
        for (std::size_t i = from; i < until; ++i) {
          const std::size_t len = end - Next(i);
          const std::int64_t fragment = Next(i) >= fragment_from_ ? lone_fragment : 0;
          const std::int64_t c = cost(i) + (Mask(i) & (before_last + fragment)) +
                                 (len == width_ ? full_last : 0);
          const bool better = c <= best;
          best = better ? c : best;
          best_from = better ? i : best_from;
        }
      } else if (!hyphen) {
        for (std::size_t i = from; i < until; ++i) {
          const std::int64_t bad = badness(i);
          // Each later line is shorter with no more gaps, so no less bad:
          // once its badness alone passes the best, no later start is better.
          if (bad > best && costs_.none_negative) break;
          const std::int64_t c = cost(i) + bad;
          const bool better = c <= best;
          best = better ? c : best;
          best_from = better ? i : best_from;
        }
      } else {
        // Every start from plain_until on ends in a hyphen (inside a run of
        // letters longer than the line, every start does). Where no cost is
        // below 0, such a start's sum for the first way is kInfinite or
        // more, never below best: it is weighed for the second way alone,
        // and the one tie the first way takes from it (a sum of kInfinite
        // where its line costs 0) is set after the loop.
        const std::size_t split = costs_.none_negative ? std::clamp(plain_until, from, until) : until;
        std::size_t i = from;
        for (; i < split; ++i) {
          const std::int64_t bad = badness(i);
          // Past the best of both ways no later start improves either. Past
          // the best of the first alone, none improves it, and none brings the
          // second down to it: where the first's sum with the penalty stays
          // below kMaxCost, the second then costs j more and is never taken,
          // so that only the ways of runs of hyphens that no line takes differ.
          if (bad > best && (bad > best_b || best < sure_below) && costs_.none_negative) return;
          // At most kInfinite, so that adding kInfinite below cannot wrap.
          const std::int64_t c = std::min(kInfinite, hyphen_start(i) + bad);
          const std::int64_t c_a = c + (Mask(i) & kInfinite);
          const std::int64_t c_b = c + (~Mask(i) & kInfinite);
          const bool better_a = c_a <= best;
          best = better_a ? c_a : best;
          best_from = better_a ? i : best_from;
          const bool better_b = c_b <= best_b;
          best_b = better_b ? c_b : best_b;
          best_b_from = better_b ? i : best_b_from;
        }
        // The same with Mask(i) all ones, best left as it is. Where it is
        // kInfinite (inside a run, always) no badness passes it, and the
        // loop has no test to stop at.
        const auto weigh_b = [&](auto stops) {
          for (; i < until; ++i) {
            const std::int64_t bad = badness(i);
            if (stops(bad)) break;
            const std::int64_t c = std::min(kInfinite, hyphen_start(i) + bad);
            const bool better_b = c <= best_b;
            best_b = better_b ? c : best_b;
            best_b_from = better_b ? i : best_b_from;
          }
        };
        if (i < until && best >= kInfinite) {
          // As weigh_b with no stop, the sums not held to kInfinite: one of
          // kInfinite or more is never below best_b where best_b is less,
          // and while best_b is kInfinite every start ties with it (its
          // held sum is kInfinite), so that where it stays so the latest,
          // until - 1, is the one taken. The sums stay below
          // kInfinite + 2 * kMaxCost + 2^32 and never wrap.
          for (; i < until; ++i) {
            const std::int64_t c = hyphen_start(i) + badness(i);
            const bool better_b = c <= best_b;
            best_b = better_b ? c : best_b;
            best_b_from = better_b ? i : best_b_from;
          }
          if (best_b == kInfinite) best_b_from = until - 1;
        } else if (i < until) {
          const bool stops_b = best < sure_below;
          weigh_b([&](std::int64_t bad) { return bad > best && (bad > best_b || stops_b); });
        }
        // A line that costs 0 from one of them was the first way's too, at
        // kInfinite, while best was kInfinite: the latest such start is the
        // one best_b came from last, where best_b is 0 (only a start with a
        // hyphen gives the second way 0).
        if (best == kInfinite && best_b == 0 && best_b_from >= split) best_from = best_b_from;
      }
    };
    // A line's gaps are bytes of it, so never more than the width: the
    // table's row of free columns is width_ - (end - Next(i)), its column
    // the gaps, and the part of the index that j alone gives is added once.
    const auto wide_stride = static_cast<std::ptrdiff_t>(stride);
    const std::ptrdiff_t row_base = (static_cast<std::ptrdiff_t>(width_) - static_cast<std::ptrdiff_t>(end)) * wide_stride +
                                    static_cast<std::ptrdiff_t>(to.gaps_pos);
    const std::ptrdiff_t* const table_at = table_at_.data();
    const auto tabled = [&](std::size_t i) { return table[row_base + table_at[i]]; };
    const auto counted = [&](std::size_t i) {
      return CountBadness(end - Next(i), to.gaps_pos - Gaps(i));
    };
    // The longest look_back lines of the run, then the rest only while
    // none of them is reachable (a paragraph's first line among dense
    // breaks). The last line, which costs nothing for its free columns,
    // may start anywhere: the whole run, once a paragraph.
    const std::size_t bounded = last ? hi : std::min(hi, first + look_back);
    for (std::size_t from = first, until = bounded;; from = until, until = hi) {
      if constexpr (kTabled) {
        weigh(tabled, from, until);
      } else if (!last && AllFree(to, end, from, until)) {
        const Ways w = from == first ? WeighFreeOpening(end, hyphen, from, until)
                                     : WeighFree(end, hyphen, from, until, {best, best_from, best_b, best_b_from});
        best = w.best;
        best_from = w.best_from;
        best_b = w.best_b;
        best_b_from = w.best_b_from;
      } else {
        weigh(counted, from, until);
      }
      if (std::min(best, best_b) < kInfinite || until == hi) break;
    }
    work_ += hi - first;
    const std::int64_t penalty = PenaltyOf(to);
    const std::int64_t a = best >= kInfinite ? kInfinite : Saturated(best + penalty);
    prev_[j] = static_cast<std::uint32_t>(best_from);
    prev_b_[j] = static_cast<std::uint32_t>(best_b_from);
    if (!hyphen) {
      // No run of hyphens ends at j (best_b is still kInfinite): one way,
      // the same for a line after it with a hyphen or without.
      SetCosts<kTabled>(j, a, a);  // j ends in no hyphen
      state_[j] = 0;
      if (work_ >= kStopEvery) AskStop();
      return;
    }
    const std::int64_t b = best_b >= kInfinite ? kInfinite : Saturated(best_b + penalty);
    // What j costs the line after it, by whether that line ends in a hyphen
    // too (a third one in a row then costs third_hyphen); on equal costs the
    // way from the later break, as with one way.
    const auto pick = [&](std::int64_t x, std::int64_t y) {
      return y < x || (y == x && best_b_from > best_from);
    };
    const std::int64_t b_on = b >= kInfinite ? kInfinite : Saturated(b + costs_.third_hyphen);
    const bool plain_b = pick(a, b);
    const bool hyphen_b = pick(a, b_on);
    SetCosts<kTabled>(j, plain_b ? b : a, (hyphen_b ? b_on : a) + costs_.consecutive);
    state_[j] = static_cast<std::uint8_t>((plain_b ? 1 : 0) | (hyphen_b ? 2 : 0));
    if (work_ >= kStopEvery) AskStop();
  }

  // StepOver<true, StepAt::kHyphen> for a break inside a run too long for
  // a line, where every start a line to it may have ends in a hyphen
  // (plain_until_ <= lo_) and no cost is below 0: the same costs, ways and
  // ties, with only the work such a break needs. The first way (from a
  // start without a hyphen) has no start, so best is kInfinite from break
  // 0, but where a line of the second way costs 0 (StepOver's tie at
  // kInfinite); the second way weighs every start of the run, the sums not
  // held to kInfinite, and takes the latest start where all are kInfinite.
  void StepInRun(std::size_t j) {
    const std::int64_t* const table = badness_.data();
    const Break& to = breaks_[j];
    const std::size_t end = to.pos + (AddsHyphen(to.kind) ? 1 : 0);
    std::size_t lo = lo_;
    // j's own next is at least its pos: the scan stops at j at the latest.
    while (Next(lo) + width_ < to.pos) ++lo;
    // Every break before j, outside the run or at an earlier place of it,
    // starts a line before j's place (the gap before the run's token
    // starts one at its first byte, where no place of the run is): the
    // first break whose next is at j's place is j itself.
    assert(j > 0 && Next(j - 1) < to.pos && Next(j) >= to.pos);
    const std::size_t hi = j;
    std::size_t first = lo;
    while (Next(first) + width_ < end) ++first;  // the hyphen's column
    lo_ = lo;
    hi_ = hi;
    const std::ptrdiff_t row_base =
        (static_cast<std::ptrdiff_t>(width_) - static_cast<std::ptrdiff_t>(end)) *
            static_cast<std::ptrdiff_t>(width_ + 1) +
        static_cast<std::ptrdiff_t>(to.gaps_pos);
    const std::ptrdiff_t* const table_at = table_at_.data();
    const std::int64_t* const hyphen_start = hyphen_start_.data();
    std::int64_t best_b = kInfinite;
    std::size_t best_b_from = 0;
    const std::size_t bounded = std::min(hi, first + kLookBackNarrow);
    for (std::size_t from = first, until = bounded;; from = until, until = hi) {
      if (from < until) {
        for (std::size_t i = from; i < until; ++i) {
          const std::int64_t c = hyphen_start[i] + table[row_base + table_at[i]];
          const bool better_b = c <= best_b;
          best_b = better_b ? c : best_b;
          best_b_from = better_b ? i : best_b_from;
        }
        if (best_b == kInfinite) best_b_from = until - 1;
      }
      if (best_b < kInfinite || until == hi) break;
    }
    work_ += hi - first;
    const std::size_t best_from = best_b == 0 ? best_b_from : 0;
    prev_[j] = static_cast<std::uint32_t>(best_from);
    prev_b_[j] = static_cast<std::uint32_t>(best_b_from);
    const std::int64_t penalty = PenaltyOf(to);
    const std::int64_t b = best_b >= kInfinite ? kInfinite : Saturated(best_b + penalty);
    const std::int64_t b_on = b >= kInfinite ? kInfinite : Saturated(b + costs_.third_hyphen);
    // As StepOver's pick with a = kInfinite.
    const bool later = best_b_from > best_from;
    const bool plain_b = b < kInfinite || later;
    const bool hyphen_b = b_on < kInfinite || later;
    SetCosts<true>(j, plain_b ? b : kInfinite, (hyphen_b ? b_on : kInfinite) + costs_.consecutive);
    state_[j] = static_cast<std::uint8_t>((plain_b ? 1 : 0) | (hyphen_b ? 2 : 0));
    if (work_ >= kStopEvery) AskStop();
  }

  // Wide lines mostly have at least as many gaps as free columns, and then
  // a line's badness is its free columns, width_ - end + Next(i): where the
  // run's last (shortest) line does, so does every line of it (the earlier
  // ones have fewer free columns and more gaps). A start's cost is then its
  // start_cost_ (or start_hyphen_cost_) and one sum that the line's end
  // gives, the same sums as with CountBadness, at one load a start. Step's
  // shortcut that stops at a line too bad stops nothing that this misses.
  bool AllFree(const Break& to, std::size_t end, std::size_t from, std::size_t until) const {
    if (from >= until) return false;
    const std::size_t free = width_ - (end - Next(until - 1));
    return free <= to.gaps_pos - Gaps(until - 1) && free <= static_cast<std::size_t>(kLargestCubed);
  }

  // The best ways of Step so far, and where they come from.
  struct Ways {
    std::int64_t best;
    std::size_t best_from;
    std::int64_t best_b;
    std::size_t best_b_from;
  };

  // Step's weighing of the starts [from, until) of lines to `end` that are
  // AllFree, for a break that ends in a hyphen or not.
  Ways WeighFree(std::size_t end, bool hyphen, std::size_t from, std::size_t until, Ways w) const {
    const auto free_line = static_cast<std::int64_t>(width_) - static_cast<std::int64_t>(end);
    if (!hyphen) {
      for (std::size_t i = from; i < until; ++i) {
        const std::int64_t c = start_cost_[i] + free_line;
        const bool better = c <= w.best;
        w.best = better ? c : w.best;
        w.best_from = better ? i : w.best_from;
      }
      return w;
    }
    for (std::size_t i = from; i < until; ++i) {
      const std::int64_t c = std::min(kInfinite, start_hyphen_cost_[i] + free_line);
      const std::int64_t c_a = c + (Mask(i) & kInfinite);
      const std::int64_t c_b = c + (~Mask(i) & kInfinite);
      const bool better_a = c_a <= w.best;
      w.best = better_a ? c_a : w.best;
      w.best_from = better_a ? i : w.best_from;
      const bool better_b = c_b <= w.best_b;
      w.best_b = better_b ? c_b : w.best_b;
      w.best_b_from = better_b ? i : w.best_b_from;
    }
    return w;
  }

  // The least of a run of starts' costs, the run moving on as the breaks
  // do: the starts in order, each costing less than the ones before it that
  // are still held (a start that costs no less than a later one is never
  // the least again while the later one is in the run), so that the first
  // held is the least, and of equal ones the latest, as WeighFree takes
  // it. A start is held from when the run reaches it until the run's
  // start passes it: each start is taken in and let go once, where
  // WeighFree weighs every start of the run for every break. The runs
  // StepOver weighs this way hold at most kLookBackWide starts.
  class LeastStart {
   public:
    // Invalid after the costs of the held starts change (a commit of the
    // window, which also numbers the breaks anew).
    void Forget() { valid_ = false; }

    // The least of cost[i] over the starts i in [from, until) for which
    // in(i), with its start; none: kNone. Best where from and until only
    // grow between calls; else the run is taken in again.
    template <typename Take>
    std::size_t Least(const std::int64_t* cost, std::size_t from, std::size_t until, Take in) {
      if (!valid_ || from < from_ || until < until_ || from > until_) {
        head_ = tail_ = 0;
        until_ = from;
        valid_ = true;
      }
      // In locals: the stores to held_ would otherwise reload them.
      std::size_t head = head_;
      std::size_t tail = tail_;
      while (head != tail && held_[head % kRoom] < from) ++head;
      for (std::size_t i = until_; i < until; ++i) {
        if (!in(i)) continue;
        const std::int64_t c = cost[i];
        while (head != tail && cost[held_[(tail - 1) % kRoom]] >= c) --tail;
        held_[tail++ % kRoom] = static_cast<std::uint32_t>(i);
      }
      head_ = head;
      tail_ = tail;
      from_ = from;
      until_ = until;
      return head == tail ? kNone : held_[head % kRoom];
    }

    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

   private:
    // Held starts lie in [from, until): at most kLookBackWide of them.
    static constexpr std::size_t kRoom = 2 * kLookBackWide;
    std::array<std::uint32_t, kRoom> held_{};
    std::size_t head_ = 0;  // held_[head_ % kRoom] .. held_[(tail_ - 1) % kRoom]
    std::size_t tail_ = 0;
    std::size_t from_ = 0;
    std::size_t until_ = 0;
    bool valid_ = false;
  };

  // WeighFree from no way yet, over the run [from, until) of the first
  // kLookBackWide starts, by the least of their costs kept from break to
  // break (LeastStart): the same ways, at a few loads a break.
  Ways WeighFreeOpening(std::size_t end, bool hyphen, std::size_t from, std::size_t until) {
    assert(until - from <= kLookBackWide);
    const auto free_line = static_cast<std::int64_t>(width_) - static_cast<std::int64_t>(end);
    Ways w{kInfinite, 0, kInfinite, 0};
    if (!hyphen) {
      // The sums WeighFree takes are at most kInfinite.
      const std::size_t i = least_any_.Least(start_cost_.data(), from, until, [](std::size_t) { return true; });
      if (i != LeastStart::kNone && start_cost_[i] + free_line <= kInfinite) {
        w.best = start_cost_[i] + free_line;
        w.best_from = i;
      }
      return w;
    }
    // Its sums are held to kInfinite: where no start is below it, the
    // latest start of the kind is taken at kInfinite.
    const auto weigh = [&](LeastStart& least, bool after_hyphen, std::int64_t& best, std::size_t& best_from) {
      const std::size_t i = least.Least(start_hyphen_cost_.data(), from, until,
                                        [&](std::size_t k) { return (from_hyphen_[k] != 0) == after_hyphen; });
      if (i == LeastStart::kNone) return;
      if (start_hyphen_cost_[i] + free_line < kInfinite) {
        best = start_hyphen_cost_[i] + free_line;
        best_from = i;
        return;
      }
      std::size_t k = until - 1;
      while ((from_hyphen_[k] != 0) != after_hyphen) --k;
      best = kInfinite;
      best_from = k;
    };
    weigh(least_plain_, false, w.best, w.best_from);
    weigh(least_hyphen_, true, w.best_b, w.best_b_from);
    return w;
  }

  void ForgetLeastStarts() {
    least_any_.Forget();
    least_plain_.Forget();
    least_hyphen_.Forget();
  }

  // The lines of the chosen way: after the last break the text gives, the
  // way back from the end.
  void EndChoose() {
    const std::size_t count = held_;
    if (Cost(count - 1) >= kInfinite) {
      // WordBreaks cuts every run longer than a line; a paragraph that still
      // cannot be set is a fault of the pass, reported rather than written.
      throw Error(ErrorKind::kRangeError, "A paragraph of " + std::to_string(vis_len_) +
                                       " bytes cannot be set in lines of " + std::to_string(width_) +
                                       " columns");
    }
    Trace(count - 1, false);
    Write(*out_);
  }

  // chosen_: the breaks after the window's first on the way to break j,
  // in order. Back from j: at each break the way its state took (in_run:
  // j ends the second or later hyphen of a run), and the state the break
  // before was in on that way.
  void Trace(std::size_t j, bool in_run) {
    chosen_.clear();
    while (j > 0) {
      chosen_.push_back(static_cast<std::uint32_t>(j));
      const bool j_hyphen = EndsInHyphen(breaks_[j].kind);
      const std::size_t i = in_run ? prev_b_[j] : prev_[j];
      in_run = Mask(i) != 0 && (state_[i] & (j_hyphen ? 2 : 1)) != 0;
      j = i;
    }
    std::reverse(chosen_.begin(), chosen_.end());
  }

  // A full window. Where every way the text after it may take passes
  // through one break (and state), the lines before that break are the
  // same whatever follows: they are written and their breaks dropped, and
  // the bytes are those of the paragraph chosen whole. Where the ways have
  // not met in the window's first quarter (a run of one letter, where each
  // place's way runs beside its neighbour's and never meets it; wide lines,
  // whose badness grows nearly in proportion to their free columns, so
  // that ways of equal cost run side by side), the bound is reached: the
  // best way to the latest reachable break is written up to its break
  // nearest an eighth of the window back, and the breaks after that are
  // weighed again from there. Only then may the lines differ from those of
  // the paragraph chosen whole. Each commit drops at least a quarter of the
  // window, so that finding where the ways meet stays linear; a window
  // where neither gives that much (lines of more breaks than it holds)
  // grows instead.
  void Commit() {
    const std::size_t count = held_;
    bool met_run = false;
    const std::size_t met = Met(met_run);
    if (met >= count / 4) {
      CommitTo(met, met_run);
      return;
    }
    std::size_t j = count - 1;
    while (j > 0 && Cost(j) >= kInfinite) --j;
    // The state of cost_[j]: the way a line after j without a hyphen takes.
    bool in_run = Mask(j) != 0 && (state_[j] & 1) != 0;
    const std::size_t keep = count - count / 8;
    while (j > keep) {
      const bool j_hyphen = EndsInHyphen(breaks_[j].kind);
      const std::size_t i = in_run ? prev_b_[j] : prev_[j];
      in_run = Mask(i) != 0 && (state_[i] & (j_hyphen ? 2 : 1)) != 0;
      j = i;
    }
    if (j < count / 4) {
      window_ *= 2;
      return;
    }
    CommitTo(j, in_run);
    lo_ = 0;
    hi_ = 0;
    for (std::size_t k = 1; k < held_; ++k) Step(k);
  }

  // The latest break (with its state in run) that every way still open
  // passes through; 0 where only the window's first is. The ways open are
  // those of the breaks a line may still start at, in either state; a
  // break no line reaches opens none. Each (break, state) has one way
  // back, so walking the window down once, with the number of ways still
  // apart, finds where they meet.
  std::size_t Met(bool& run) {
    const std::size_t count = held_;
    marks_.assign(count, 0);
    std::size_t apart = 0;
    const auto mark = [&](std::size_t i, bool in_run) {
      const std::uint8_t bit = in_run ? 2 : 1;
      apart += (marks_[i] & bit) == 0 ? 1 : 0;
      marks_[i] |= bit;
    };
    for (std::size_t i = lo_; i < count; ++i) {
      if (Cost(i) >= kInfinite && HyphenCost(i) >= kInfinite) continue;
      const bool hyphen = Mask(i) != 0;
      mark(i, hyphen && (state_[i] & 1) != 0);
      mark(i, hyphen && (state_[i] & 2) != 0);
    }
    Worked(count);
    for (std::size_t k = count - 1; k > 0; --k) {
      for (const bool in_run : {false, true}) {
        if ((marks_[k] & (in_run ? 2 : 1)) == 0) continue;
        if (apart == 1) {
          run = in_run;
          return k;
        }
        --apart;
        const std::size_t i = in_run ? prev_b_[k] : prev_[k];
        const bool k_hyphen = EndsInHyphen(breaks_[k].kind);
        mark(i, Mask(i) != 0 && (state_[i] & (k_hyphen ? 2 : 1)) != 0);
      }
    }
    return 0;
  }

  // Writes the lines of the way to break k (in state in_run) and drops
  // the breaks before k, which becomes the window's first.
  void CommitTo(std::size_t k, bool in_run) {
    Trace(k, in_run);
    Write(*out_);
    FeedIfWanted(feed_, *out_);
    ForgetLeastStarts();
    const std::size_t count = held_;
    std::copy(breaks_.begin() + static_cast<std::ptrdiff_t>(k), breaks_.begin() + static_cast<std::ptrdiff_t>(count),
              breaks_.begin());
    held_ = count - k;
    const auto drop = [&](auto& v) {
      std::copy(v.begin() + static_cast<std::ptrdiff_t>(k), v.begin() + static_cast<std::ptrdiff_t>(count), v.begin());
    };
    drop(state_);
    drop(from_hyphen_);
    if (badness_.empty()) {
      drop(start_cost_);
      drop(start_hyphen_cost_);
    } else {
      drop(cost_);
      drop(table_at_);
      drop(hyphen_start_);
    }
    // A way that leads before k is one no line takes any more.
    const auto shift = [&](std::vector<std::uint32_t>& v) {
      for (std::size_t i = 0; i < count - k; ++i) {
        const std::uint32_t p = v[i + k];
        v[i] = p > k ? static_cast<std::uint32_t>(p - k) : 0;
      }
    };
    shift(prev_);
    shift(prev_b_);
    lo_ = lo_ > k ? lo_ - k : 0;
    hi_ = hi_ > k ? hi_ - k : 0;
    plain_until_ = plain_until_ > k ? plain_until_ - k : 0;
    dropped_ += k;
    Worked(count);
  }

  void Write(std::vector<std::uint8_t>& out) {
    // Room for the lines at once, grown in steps of an eighth as TypesetParts
    // reserves it, and every line filled with spaces.
    const std::size_t lines_at = out.size();
    const std::size_t needed = lines_at + chosen_.size() * width_;
    std::size_t capacity = out.capacity();
    while (capacity < needed) capacity += capacity / 8 + width_;
    out.reserve(capacity);
    out.resize(needed, kSpace);
    std::size_t from = 0;
    std::uint8_t* next_line = out.data() + lines_at;
    for (const std::uint32_t j : chosen_) {
      const Break& a = breaks_[from];
      const Break& b = breaks_[j];
      from = j;
      const std::size_t start = a.next;
      const std::size_t len = b.pos - start;
      std::uint8_t* const dst = next_line;
      next_line += width_;
      const std::uint8_t* src = vis_.get() + start;
      const std::size_t visible = len + (AddsHyphen(b.kind) ? 1 : 0);
      const std::size_t gaps = b.gaps_pos - a.gaps_next;
      const bool justified = (b.kind != BreakKind::kEnd || continues_) && gaps > 0 && visible < width_;
      if (!justified) {
        std::memcpy(dst, src, len);
      } else {
        // Spread the free columns over the gaps: q each, and r of them one
        // more, as evenly spaced along the line as they go. The line's
        // spaces are those after its tokens but the last: each word is
        // copied whole with the space after it.
        const std::size_t free = width_ - visible;
        const std::size_t q = free / gaps;
        const std::size_t r = free % gaps;
        const Token* const before_gap = tokens_.data() + a.gaps_next;
        std::size_t s = 0;  // in src, the next byte to copy
        std::size_t d = 0;
        for (std::size_t g = 0; g < gaps; ++g) {
          const std::size_t word = before_gap[g].end + 1 - start - s;
          std::memcpy(dst + d, src + s, word);
          s += word;
          d += word + q + ((g + 1) * r / gaps - g * r / gaps);
        }
        std::memcpy(dst + d, src + s, len - s);
      }
      if (AddsHyphen(b.kind)) dst[justified ? width_ - 1 : len] = kHyphen;
    }
  }

  const std::size_t width_;
  const TypesetCodePage cp_;  // of the lines: k866 or k1251
  const CharTable table_;
  const platform::ByteTable in_;  // a byte of the text as the lines show it
  const bool soft_hyphens_;       // the text is in 1251, whose AD is a soft hyphen
  const Hyphenator& hyphenator_;
  const TypesetPenalties penalties_;
  const bool penalties_none_negative_ =
      std::min({penalties_.hyphen, penalties_.consecutive_hyphens, penalties_.third_hyphen,
                penalties_.short_word_at_end, penalties_.full_last_line, penalties_.hyphen_before_last,
                penalties_.lone_fragment, penalties_.wide_gap, penalties_.forbidden}) >= 0;
  const std::uint8_t nbsp_;  // the code page's no-break space
  // The most free columns of a line from a break before a run too long for
  // a line to a place inside it (see Offered).
  const std::size_t run_slack_ = std::min(kRunSlack, width_ / 4);
  // FactsTable: the byte a word shows and what it is.
  const std::array<std::uint32_t, 256> facts_;
  const internal::WordBytes words_;  // the bytes FactsTable gives nothing for
  const WordLists lists_;
  StopCheck* const stop_;  // may be null
  std::size_t work_ = 0;   // candidate lines weighed and bytes passed since the last stop check
  // Buffers kept from paragraph to paragraph.
  std::unique_ptr<std::uint8_t[]> vis_;  // the first vis_len_ bytes hold the paragraph's words
  std::size_t room_bytes_ = 0;            // of vis_, and (with kKeySlack more) of folded_
  std::uint32_t vis_len_ = 0;
  std::vector<Token> tokens_;
  std::vector<std::uint32_t> soft_;  // the soft hyphens' places in vis_, then one past every word
  std::vector<std::pair<std::uint32_t, BreakKind>> inner_;
  // The window of the break choice: the breaks from the last one whose
  // lines are written on, at most window_ of them (Commit), in the first
  // held_ places of breaks_, which grows with the other per-break arrays.
  std::vector<Break> breaks_;
  // The distinct penalties of the breaks, saturated, by Break::penalty.
  std::array<std::int64_t, 256> penalty_values_{};
  std::size_t penalty_count_ = 0;
  std::size_t held_ = 0;
  std::size_t room_ = 0;  // breaks_.size(), and that of the other per-break arrays
  std::vector<std::uint8_t>* out_ = nullptr;  // where the written lines go
  OutputFeed* feed_ = nullptr;                 // FeedTo
  std::size_t window_ = 0;
  std::size_t lo_ = 0;  // first break a line to the latest may start at
  std::size_t hi_ = 0;  // first break that would give it an empty line
  // One past the latest break that ends in no hyphen (the breaks from it
  // on all do: a run longer than the line cut at its letters; see Step).
  std::size_t plain_until_ = 0;
  std::size_t fragment_from_ = 0;  // FragmentStart of the paragraph
  // The penalties Step adds, saturated, for the paragraph.
  struct StepCosts {
    std::int64_t consecutive = 0;
    std::int64_t before_last = 0;
    std::int64_t third_hyphen = 0;
    std::int64_t full_last = 0;
    std::int64_t lone_fragment = 0;
    // No penalty is below 0, so that no cost is and a line's badness alone
    // bounds what a way through it costs.
    bool none_negative = false;
  } costs_;
  std::size_t dropped_ = 0;        // breaks dropped from the window's front, ever
  std::vector<std::uint8_t> marks_;  // Met's ways, bit 0 (1) out of run (in run)
  // Per break: the break before it on the way of a run of at most one
  // hyphen (prev_) and of two or more (prev_b_, hyphens only); state_ bit
  // 0 (1): Cost (HyphenCost) is that of the run of two.
  std::vector<std::uint32_t> prev_;
  std::vector<std::uint32_t> prev_b_;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint32_t> chosen_;
  internal::WordCache<std::uint32_t> hyphenated_;  // letters to Hyphenate's bits
  std::unique_ptr<std::uint8_t[]> folded_;  // Split's words folded, at the places of vis_
  // PatternPoints' batch: batch_size_ tokens that take patterns and their
  // points, the next asked for at batch_at_; the next batch looks at the
  // tokens from batch_from_ on. A fixed size, however long the paragraph.
  static constexpr std::size_t kBatch = 1024;
  std::array<std::uint32_t, kBatch> batch_token_{};
  std::array<std::uint64_t, kBatch> batch_points_{};
  std::size_t batch_at_ = 0;
  std::size_t batch_size_ = 0;
  std::size_t batch_from_ = 0;
  std::size_t read_ = 0;  // bytes of text read, which the caches' limits follow
  std::int64_t last_line_cost_ = 0;
  bool continues_ = false;  // the paragraph goes on after these bytes (Piece)
  std::vector<std::uint8_t> from_hyphen_;  // 1 where the break ends in a hyphen (not the start)
  // Per break, for lines wider than kTabledWidth (else empty): Cost and
  // HyphenCost (with costs_.consecutive where the break ends in a hyphen)
  // plus Next, what a line from it costs but for the line's own part (see
  // Step); they alone hold the break's costs.
  std::vector<std::int64_t> start_cost_;
  std::vector<std::int64_t> start_hyphen_cost_;
  // WeighFreeOpening's least start costs: of all starts (start_cost_), and
  // of those after no hyphen and after one (start_hyphen_cost_).
  LeastStart least_any_;
  LeastStart least_plain_;
  LeastStart least_hyphen_;
  std::vector<std::int64_t> badness_;  // Badness for free columns x gaps, for narrow lines
  // Per break, for lines of up to kTabledWidth (else empty): Cost; the
  // part of a line's index in badness_ that its start gives, Next *
  // (width_ + 1) - Gaps; what a line from it to a hyphen costs but for the
  // line's badness, HyphenCost and costs_.consecutive where it ends in one
  // (start_hyphen_cost_ less Next on wider lines).
  std::vector<std::int64_t> cost_;
  std::vector<std::ptrdiff_t> table_at_;
  std::vector<std::int64_t> hyphen_start_;
};

}  // namespace

namespace {

std::size_t PieceSize(std::size_t width) { return std::max(kPieceBytes, kPieceLines * width); }

// Walks a text part by part, from a part's start: where the part ends, and
// whether it is a piece of a paragraph that goes on after it. The paragraph's
// end is found once, however many pieces it has.
class PartWalk {
 public:
  PartWalk(std::span<const std::uint8_t> text, std::size_t width)
      : text_(text), piece_(PieceSize(width)) {}

  struct Part {
    std::size_t begin;
    std::size_t end;    // where its bytes end: a piece's cut, or the paragraph's line end
    std::size_t after;  // where the next part begins
    bool piece;
  };

  Part At(std::size_t pos) {
    if (pos >= line_end_ || pos < from_) {
      line_end_ = FindLineEndByte(text_, pos);
      from_ = pos;
    }
    const std::uint8_t* const t = text_.data();
    const std::size_t size = text_.size();
    const std::size_t end = line_end_;
    if (end - pos > piece_) {
      // A piece ends at a blank where its second half has one, else at the
      // first blank after it: a piece's last line is no word's end, and a
      // word cut there would lose its hyphen. A run longer than that is
      // set whole, or with the paragraph's end.
      std::size_t cut = pos + piece_;
      std::size_t blank = cut;
      while (blank > pos + piece_ / 2 && t[blank] > kSpace) --blank;
      if (t[blank] > kSpace) {
        blank = FindByteAtMost(text_.first(end), cut, kSpace);
      }
      if (blank < end) return Part{pos, blank, blank, true};
    }
    // CR LF is one paragraph end, a CR or an LF alone another.
    std::size_t after = end;
    if (end < size) after += (t[end] == kCr && end + 1 < size && t[end + 1] == kLf) ? 2 : 1;
    return Part{pos, end, after, false};
  }

 private:
  std::span<const std::uint8_t> text_;
  const std::size_t piece_;
  std::size_t from_ = 0;      // line_end_ is the first line end byte at or after from_
  std::size_t line_end_ = 0;
};

}  // namespace

std::size_t TypesetRoom(std::span<const std::uint8_t> text, std::int32_t line_width) {
  // Lines are nearly full, and each paragraph adds a part line.
  const auto width = static_cast<std::size_t>(line_width);
  const std::size_t ends = CountEitherByte(text, kLf, kCr);
  return text.size() + text.size() / 16 + std::min(ends, text.size()) * (width / 2) + width * 16;
}

std::size_t TypesetPieceSize(std::int32_t line_width) {
  return PieceSize(static_cast<std::size_t>(line_width));
}

std::vector<std::size_t> TypesetPartEnds(std::span<const std::uint8_t> text, std::int32_t line_width,
                                         std::size_t target) {
  std::vector<std::size_t> ends;
  PartWalk walk(text, static_cast<std::size_t>(line_width));
  const std::uint8_t* const t = text.data();
  const std::size_t size = text.size();
  target = std::max<std::size_t>(target, 1);
  std::size_t at = 0;
  while (at < size) {
    if (size - at <= target) {
      ends.push_back(size);
      break;
    }
    const std::size_t x = at + target;
    // The paragraphs that end before x are passed at once: a paragraph
    // begins after the last line end before x.
    std::size_t next = at;
    const auto* lf = static_cast<const std::uint8_t*>(::memrchr(t + at, kLf, x - at));
    const auto* cr = static_cast<const std::uint8_t*>(::memrchr(t + at, kCr, x - at));
    if (lf != nullptr || cr != nullptr) {
      const std::size_t q = std::max(lf != nullptr ? static_cast<std::size_t>(lf - t) : 0,
                                     cr != nullptr ? static_cast<std::size_t>(cr - t) : 0);
      next = q + ((t[q] == kCr && q + 1 < size && t[q + 1] == kLf) ? 2 : 1);
    }
    while (next < x) next = walk.At(next).after;
    ends.push_back(next);
    at = next;
  }
  return ends;
}

class TypesetPass::Impl {
 public:
  Impl(std::size_t width, TypesetCodePage code_page, const Hyphenator& hyphenator,
       const TypesetPenalties& penalties, StopCheck* stop)
      : typesetter(width, code_page, hyphenator, penalties, stop) {}
  Typesetter typesetter;
};

TypesetPass::TypesetPass(std::int32_t line_width, TypesetCodePage code_page,
                         const Hyphenator& hyphenator, const TypesetPenalties& penalties,
                         StopCheck* stop)
    : width_(static_cast<std::size_t>(line_width)),
      impl_(std::make_unique<Impl>(width_, code_page, hyphenator, penalties, stop)) {
  assert(line_width >= 3 && "a line holds at least a letter, a hyphen and one more");
}

TypesetPass::~TypesetPass() = default;

std::vector<std::uint8_t> TypesetPass::Parts(std::span<const std::uint8_t> text, std::size_t begin,
                                             std::size_t end, ProgressSink& progress,
                                             OutputFeed* feed) {
  assert(begin <= end && end <= text.size());
  std::vector<std::uint8_t> out;
  if (begin == end) return out;
  const std::size_t width = width_;
  const std::span<const std::uint8_t> own = text.subspan(begin, end - begin);
  // Room at once, and more in steps of an eighth (not by doubling, which
  // would hold twice the result at its peak).
  out.reserve(TypesetRoom(own, static_cast<std::int32_t>(width)));
  // Most texts take about their own size and a little more.
  platform::PrepareForWriting(out.data(), std::min(out.capacity(), own.size() + own.size() / 8));
  Typesetter& typesetter = impl_->typesetter;
  typesetter.WillRead(end - begin);
  typesetter.FeedTo(feed);
  const std::uint8_t* const t = text.data();
  const std::size_t size = text.size();
  int shown = -1;
  const auto show = [&](std::size_t done) {
    const int percent = static_cast<int>(static_cast<std::uint64_t>(done) * 100 / size);
    if (percent != shown) {
      shown = percent;
      progress.Show(static_cast<std::uint64_t>(percent));
    }
  };
  // Up to a line of the text after a part tells how it goes on.
  const auto after = [&](std::size_t at) {
    return at < size ? text.subspan(at, std::min(size - at, width + 64)) : std::span<const std::uint8_t>{};
  };
  PartWalk walk(text, width);
  std::size_t pos = begin;
  while (pos < end) {
    const PartWalk::Part part = walk.At(pos);
    if (part.piece) {
      typesetter.Worked(part.end - pos);
      typesetter.Piece(t + pos, part.end - pos, after(part.end), out);
    } else {
      typesetter.Worked(part.end - pos + 1);  // every paragraph, empty ones too
      typesetter.Paragraph(t + pos, part.end - pos, after(part.after), out);
    }
    FeedIfWanted(feed, out);
    pos = part.after;
    show(pos);
  }
  typesetter.FeedTo(nullptr);
  return out;
}

std::vector<std::uint8_t> TypesetParts(std::span<const std::uint8_t> text, std::size_t begin,
                                       std::size_t end, std::int32_t line_width,
                                       TypesetCodePage code_page, const Hyphenator& hyphenator,
                                       ProgressSink& progress, const TypesetPenalties& penalties,
                                       OutputFeed* feed, StopCheck* stop) {
  assert(begin <= end && end <= text.size());
  if (begin == end) return {};
  TypesetPass pass(line_width, code_page, hyphenator, penalties, stop);
  return pass.Parts(text, begin, end, progress, feed);
}

std::vector<std::uint8_t> TypesetLines(std::span<const std::uint8_t> text, std::int32_t line_width,
                                       TypesetCodePage code_page, const Hyphenator& hyphenator,
                                       ProgressSink& progress,
                                       const TypesetPenalties& penalties, OutputFeed* feed,
                                       StopCheck* stop) {
  return TypesetParts(text, 0, text.size(), line_width, code_page, hyphenator, progress, penalties,
                      feed, stop);
}

}  // namespace formatter
