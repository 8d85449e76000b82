#include "formatter/input_encoding.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formatter/error.h"
#include "platform/code_page.h"

namespace formatter {
namespace {

// The UTF-8 byte order mark, and those of UTF-16 (little and big end first).
constexpr std::array<std::uint8_t, 3> kUtf8Bom = {0xEF, 0xBB, 0xBF};
constexpr std::array<std::uint8_t, 2> kUtf16LeBom = {0xFF, 0xFE};
constexpr std::array<std::uint8_t, 2> kUtf16BeBom = {0xFE, 0xFF};

template <std::size_t N>
bool StartsWith(std::span<const std::uint8_t> text, const std::array<std::uint8_t, N>& prefix) {
  if (text.size() < N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (text[i] != prefix[i]) return false;
  }
  return true;
}

// One step of UTF-8 decoding at text[pos]. For a valid sequence `length` is
// its size; for an invalid one it is the size of its longest start that could
// still have become valid (at least 1), and `valid` is false.
struct Utf8Step {
  char32_t c = 0;
  std::uint8_t length = 1;
  bool valid = false;
};

bool IsContinuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// The high bit of each of eight bytes: ASCII is taken eight bytes at a time.
constexpr std::uint64_t kHighBits = 0x8080808080808080;

Utf8Step DecodeUtf8(std::span<const std::uint8_t> text, std::size_t pos) {
  const std::uint8_t lead = text[pos];
  if (lead < 0x80) return {lead, 1, true};
  int extra = 0;
  char32_t c = 0;
  // The second byte's range narrows for E0, ED, F0 and F4: no overlong
  // forms, no surrogates, nothing above U+10FFFF (RFC 3629, section 4).
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    c = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    c = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return {};
  }
  for (int k = 1; k <= extra; ++k) {
    if (pos + k >= text.size()) return {0, static_cast<std::uint8_t>(k), false};
    const std::uint8_t b = text[pos + k];
    const bool fits = k == 1 ? (b >= second_low && b <= second_high) : IsContinuation(b);
    if (!fits) return {0, static_cast<std::uint8_t>(k), false};
    c = (c << 6) | (b & 0x3F);
  }
  return {c, static_cast<std::uint8_t>(extra + 1), true};
}

// Characters that books in Russian or other European languages hold.
bool IsTextCharacter(char32_t c) {
  return (c >= 0x00A0 && c <= 0x024F) ||  // Latin-1 signs and letters, Latin Extended
         (c >= 0x0300 && c <= 0x036F) ||  // combining accents
         (c >= 0x0370 && c <= 0x052F) ||  // Greek, Cyrillic
         (c >= 0x2000 && c <= 0x22FF) ||  // punctuation, currency, letterlike, arrows, math
         c == 0xFEFF;
}

// Frequencies of the letters а to я in Russian prose, in hundredths of a per
// cent: the commonly quoted counts over the Russian National Corpus (о 10.97%,
// е 8.45%, а 8.01%, ...). ё, mostly printed as е, has the share of ъ.
constexpr std::array<int, 32> kRussianLetterFrequency = {
    801, 159, 454, 170, 298, 845, 94,  165, 735, 121, 349, 440, 321, 670, 1097, 281,  // а to п
    473, 547, 626, 262, 26,  97,  48,  144, 73,  36,  4,   190, 174, 32,  64,   201,  // р to я
};
constexpr int kYoFrequency = 4;
constexpr double kFrequencyUnit = 10000.0;

// Shares of a character above 127 in prose, by its class. Capitals are
// rarer than small letters, but the share given to them is kept well above
// prose's one in twenty-five, so that headings in capitals do not outweigh
// the case pairs below; signs of print (quotes, dashes, "№") are a few in a
// thousand; letters of other Cyrillic alphabets, pseudographics and bytes
// without a character hardly ever occur.
constexpr double kLowerShare = 0.75;
constexpr double kUpperShare = 0.25;
constexpr double kOtherCyrillicShare = 2e-4;
constexpr double kPrintSignShare = 2e-3;
constexpr double kOtherShare = 1e-6;
constexpr double kNoCharacterShare = 1e-8;

bool IsPrintSign(char32_t c) {
  switch (c) {
    case 0x00A0: case 0x00A9: case 0x00AB: case 0x00AD: case 0x00B0: case 0x00B7: case 0x00BB:
    case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C: case 0x201D:
    case 0x201E: case 0x2022: case 0x2026: case 0x2116:
      return true;
    default:
      return false;
  }
}

double CharacterWeight(char32_t c) {
  double share = kOtherShare;
  if (c >= 0x0430 && c <= 0x044F) {
    share = kRussianLetterFrequency[c - 0x0430] / kFrequencyUnit * kLowerShare;
  } else if (c >= 0x0410 && c <= 0x042F) {
    share = kRussianLetterFrequency[c - 0x0410] / kFrequencyUnit * kUpperShare;
  } else if (c == 0x0451) {
    share = kYoFrequency / kFrequencyUnit * kLowerShare;
  } else if (c == 0x0401) {
    share = kYoFrequency / kFrequencyUnit * kUpperShare;
  } else if ((c >= 0x0400 && c <= 0x045F) || c == 0x0490 || c == 0x0491) {
    share = kOtherCyrillicShare;
  } else if (IsPrintSign(c)) {
    share = kPrintSignShare;
  } else if (c == platform::kNoCodePoint) {
    share = kNoCharacterShare;
  }
  return std::log(share);
}

// A small letter followed at once by a capital ("кТО") is rare in prose but
// is what a page with the cases swapped makes of every capitalised word, and
// it tells KOI8-R from 1251 where capitals abound (headings in capitals).
// Looked at in the first kCasePairSpan bytes only: a longer text is judged
// by its letters alone.
constexpr double kSmallThenCapitalShare = 1e-3;
constexpr std::size_t kCasePairSpan = 64 * 1024;

enum class LetterCase : std::uint8_t { kNone, kSmall, kCapital };

struct PageModel {
  InputEncoding encoding;
  std::array<double, 256> weight;  // log share of each byte's character; 0 below 128
  std::array<LetterCase, 256> letter_case;
};

LetterCase CaseOf(char32_t c) {
  if ((c >= 0x0430 && c <= 0x044F) || c == 0x0451) return LetterCase::kSmall;
  if ((c >= 0x0410 && c <= 0x042F) || c == 0x0401) return LetterCase::kCapital;
  return LetterCase::kNone;
}

PageModel MakePageModel(InputEncoding encoding, const platform::CodePointTable& page) {
  PageModel model{encoding, {}, {}};
  for (int b = 0x80; b < 256; ++b) {
    model.weight[b] = CharacterWeight(page[b]);
    model.letter_case[b] = CaseOf(page[b]);
  }
  return model;
}

std::size_t SmallThenCapitalPairs(std::span<const std::uint8_t> text, const PageModel& model) {
  std::size_t pairs = 0;
  LetterCase previous = LetterCase::kNone;
  for (const std::uint8_t b : text.first(std::min(text.size(), kCasePairSpan))) {
    const LetterCase current = model.letter_case[b];
    pairs += previous == LetterCase::kSmall && current == LetterCase::kCapital;
    previous = current;
  }
  return pairs;
}

// In the order that breaks ties.
const std::array<PageModel, 3>& PageModels() {
  static const std::array<PageModel, 3> models = {
      MakePageModel(InputEncoding::kCp1251, platform::kCp1251CodePoints),
      MakePageModel(InputEncoding::kKoi8r, platform::kKoi8rCodePoints),
      MakePageModel(InputEncoding::kCp866, platform::kCp866CodePoints),
  };
  return models;
}

InputEncoding ScoreSingleBytePages(std::span<const std::uint8_t> text) {
  std::array<std::uint64_t, 256> count{};
  for (const std::uint8_t b : text) ++count[b];
  const std::array<PageModel, 3>& models = PageModels();
  InputEncoding best = models[0].encoding;
  double best_score = 0;
  for (std::size_t m = 0; m < models.size(); ++m) {
    double score = 0;
    for (int b = 0x80; b < 256; ++b) score += static_cast<double>(count[b]) * models[m].weight[b];
    score += static_cast<double>(SmallThenCapitalPairs(text, models[m])) *
             std::log(kSmallThenCapitalShare);
    if (m == 0 || score > best_score) {
      best = models[m].encoding;
      best_score = score;
    }
  }
  return best;
}

// Letters that page 1251 composes from a base letter and a combining mark.
std::optional<std::uint8_t> Compose1251(std::uint8_t base, char32_t mark) {
  constexpr char32_t kBreve = 0x0306;
  constexpr char32_t kDiaeresis = 0x0308;
  if (mark == kBreve) {
    switch (base) {
      case 0xE8: return 0xE9;  // и й
      case 0xC8: return 0xC9;  // И Й
      case 0xF3: return 0xA2;  // у ў
      case 0xD3: return 0xA1;  // У Ў
      default: return std::nullopt;
    }
  }
  if (mark == kDiaeresis) {
    switch (base) {
      case 0xE5: return 0xB8;  // е ё
      case 0xC5: return 0xA8;  // Е Ё
      case 0xB3: return 0xBF;  // і ї
      case 0xB2: return 0xAF;  // І Ї
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// A UTF-8 reading of the text, in page 1251, and what it found.
struct Utf8Reading {
  std::vector<std::uint8_t> text;
  std::optional<std::size_t> first_invalid;  // offset in the input, the BOM included
  std::size_t invalid = 0;                   // invalid sequences
  std::size_t text_sequences = 0;            // valid multi-byte sequences of text characters
  bool bom = false;
  bool abandoned = false;                    // stopped early: not UTF-8 for "auto"
};

// Two-byte sequences by lead byte (C0 to DF) and continuation: the 1251 byte,
// or -1 when page 1251 lacks the character or the pair is overlong.
struct TwoByteTable {
  std::array<std::int16_t, 32 * 64> byte{};
  constexpr TwoByteTable() {
    for (int lead = 0; lead < 32; ++lead) {
      for (int low = 0; low < 64; ++low) {
        const auto c = static_cast<char32_t>(lead << 6 | low);
        byte[lead * 64 + low] = lead < 2 ? -1 : static_cast<std::int16_t>(platform::Cp1251ByteOf(c));
      }
    }
  }
};
constexpr TwoByteTable kTwoByteTo1251;

// Copies the ASCII bytes at text[pos] (at least one), eight at a time where
// a whole word is ASCII; returns how many were copied.
[[gnu::always_inline]] inline std::size_t CopyAscii(std::span<const std::uint8_t> text, std::size_t pos, std::uint8_t* out) {
  std::size_t copied = 0;
  while (pos + copied + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + pos + copied, 8);
    if ((word & kHighBits) != 0) break;
    std::memcpy(out + copied, &word, 8);
    copied += 8;
  }
  if (copied == 0) out[copied++] = text[pos];
  return copied;
}

// Copies the run of two-byte characters at text[pos] that page 1251 has (the
// Cyrillic letters of a Russian text), each a text character; returns how
// many characters were copied.
[[gnu::always_inline]] inline std::size_t CopyTwoByteRun(std::span<const std::uint8_t> text, std::size_t pos,
                           std::uint8_t* out) {
  std::size_t count = 0;
  for (; pos + 1 < text.size() && (text[pos] & 0xE0) == 0xC0 && IsContinuation(text[pos + 1]);
       pos += 2) {
    const int byte = kTwoByteTo1251.byte[(text[pos] - 0xC0) * 64 + (text[pos + 1] & 0x3F)];
    if (byte < 0) break;
    out[count++] = static_cast<std::uint8_t>(byte);
  }
  return count;
}

// Writes the page 1251 form of the valid character `step` after the n bytes
// of out: its byte, the letter it composes with the one before, or its best
// fit. Returns the new size.
std::size_t Put1251(const Utf8Step& step, std::uint8_t* out, std::size_t n) {
  if (const int byte = platform::Cp1251ByteOf(step.c); byte >= 0) {
    out[n++] = static_cast<std::uint8_t>(byte);
    return n;
  }
  if (n > 0) {
    if (const std::optional<std::uint8_t> composed = Compose1251(out[n - 1], step.c)) {
      out[n - 1] = *composed;
      return n;
    }
  }
  const platform::FitBytes fit = platform::BestFitTo1251(step.c);
  assert(fit.size <= step.length && "a best fit outgrew its UTF-8 form");
  for (std::uint8_t k = 0; k < fit.size; ++k) out[n++] = fit.bytes[k];
  return n;
}

// With `give_up` the reading stops once so many sequences are broken that
// the text cannot pass for UTF-8 (every two bytes left could not make up for
// them): single-byte texts are found out within their first lines.
// The reading is written after what `out` holds (a letter composes only
// with one of its own text); reading.text is left empty.
void ReadUtf8Into(std::span<const std::uint8_t> input, bool give_up, std::vector<std::uint8_t>& into,
                  Utf8Reading& reading) {
  reading.bom = StartsWith(input, kUtf8Bom);
  const std::size_t skipped = reading.bom ? kUtf8Bom.size() : 0;
  const std::span<const std::uint8_t> text = input.subspan(skipped);
  // No character's 1251 form, best fits included, is longer than its UTF-8
  // form, so the input's size bounds the output.
  const std::size_t start = into.size();
  into.resize(start + text.size());
  std::uint8_t* const out = into.data() + start;
  std::size_t n = 0;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    if (text[pos] < 0x80) {
      const std::size_t copied = CopyAscii(text, pos, out + n);
      n += copied;
      pos += copied;
      continue;
    }
    if (const std::size_t pairs = CopyTwoByteRun(text, pos, out + n); pairs > 0) {
      n += pairs;
      pos += 2 * pairs;
      reading.text_sequences += pairs;
      continue;
    }
    const Utf8Step step = DecodeUtf8(text, pos);
    if (!step.valid) {
      if (!reading.first_invalid) reading.first_invalid = skipped + pos;
      ++reading.invalid;
      if (give_up && !reading.bom &&
          reading.invalid * kUtf8ErrorRatio > reading.text_sequences + (size - pos) / 2) {
        reading.abandoned = true;
        break;
      }
      out[n++] = '?';
      pos += step.length;
      continue;
    }
    pos += step.length;
    reading.text_sequences += IsTextCharacter(step.c);
    n = Put1251(step, out, n);
  }
  into.resize(start + n);
}

Utf8Reading ReadUtf8(std::span<const std::uint8_t> input, bool give_up) {
  Utf8Reading reading;
  ReadUtf8Into(input, give_up, reading.text, reading);
  return reading;
}

bool PassesForUtf8(const Utf8Reading& reading) {
  if (reading.abandoned) return false;
  return reading.bom ||
         (reading.text_sequences > 0 && reading.invalid * kUtf8ErrorRatio <= reading.text_sequences);
}

std::vector<std::uint8_t> ThroughTable(std::span<const std::uint8_t> text,
                                       const platform::ByteTable& table) {
  std::vector<std::uint8_t> out(text.begin(), text.end());
  platform::ConvertBytes(out, table);
  return out;
}

std::string Hex2(std::uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(b));
  return text;
}

// A UTF-16 byte order mark, and the zero bytes that spaces and Latin
// letters of UTF-16 have: "яю" or "юя" opening a text in page 1251 has none.
bool LooksLikeUtf16(std::span<const std::uint8_t> text) {
  constexpr std::size_t kLookAhead = 256;
  if (!StartsWith(text, kUtf16LeBom) && !StartsWith(text, kUtf16BeBom)) return false;
  const std::span<const std::uint8_t> head = text.first(std::min(text.size(), kLookAhead));
  return std::find(head.begin(), head.end(), 0) != head.end();
}

// DetectInputEncoding, keeping the UTF-8 reading in *utf8_text when UTF-8
// wins, so that "/e auto" does not read the text twice.
Detection Detect(std::span<const std::uint8_t> text, std::vector<std::uint8_t>* utf8_text) {
  Utf8Reading reading = ReadUtf8(text, true);
  if (!PassesForUtf8(reading)) return {ScoreSingleBytePages(text), 0};
  if (utf8_text != nullptr) *utf8_text = std::move(reading.text);
  return {InputEncoding::kUtf8, reading.invalid};
}

[[noreturn]] void ReportInvalidUtf8(std::span<const std::uint8_t> input, std::size_t offset,
                                    const std::string& path) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) line += input[i] == '\n';
  throw Error(ErrorKind::kEncodingError, "File " + path + " is not valid UTF-8: byte " +
                                    Hex2(input[offset]) + " at offset " + std::to_string(offset) +
                                    " (line " + std::to_string(line) +
                                    ") begins no valid character; name the file's encoding "
                                    "with /e, or give /e auto");
}

}  // namespace

std::optional<InputEncoding> ParseInputEncoding(std::string_view value) {
  for (const InputEncoding e : {InputEncoding::kUtf8, InputEncoding::kKoi8r, InputEncoding::kCp1251,
                                InputEncoding::kCp866, InputEncoding::kAuto}) {
    if (value == EncodingOptionName(e)) return e;
  }
  return std::nullopt;
}

std::string_view EncodingOptionName(InputEncoding encoding) {
  switch (encoding) {
    case InputEncoding::kUtf8: return "utf8";
    case InputEncoding::kKoi8r: return "koi8r";
    case InputEncoding::kCp1251: return "cp1251";
    case InputEncoding::kCp866: return "cp866";
    case InputEncoding::kAuto: return "auto";
  }
  return "";
}

std::string_view EncodingDisplayName(InputEncoding encoding) {
  switch (encoding) {
    case InputEncoding::kUtf8: return "UTF-8";
    case InputEncoding::kKoi8r: return "KOI8-R";
    case InputEncoding::kCp1251: return "CP1251";
    case InputEncoding::kCp866: return "CP866";
    case InputEncoding::kAuto: return "auto";
  }
  return "";
}

std::optional<std::size_t> FindInvalidUtf8(std::span<const std::uint8_t> text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Step step = DecodeUtf8(text, pos);
    if (!step.valid) return pos;
    pos += step.length;
  }
  return std::nullopt;
}

Detection DetectInputEncoding(std::span<const std::uint8_t> text) {
  return Detect(text, nullptr);
}

bool ReadsAs866(std::span<const std::uint8_t> text) {
  if (DetectInputEncoding(text).encoding != InputEncoding::kCp866) return false;
  std::array<std::uint8_t, 256> cyrillic{};  // 1 for a Cyrillic letter of 866
  for (int b = 0x80; b < 256; ++b) {
    const char32_t c = platform::kCp866CodePoints[b];
    cyrillic[b] = c >= 0x0400 && c <= 0x04FF;
  }
  std::size_t letters = 0;
  std::size_t in_words = 0;  // of them, those beside another Cyrillic letter
  // Without branches: each byte's flag with those of the bytes either side.
  std::uint8_t before = 0;
  std::uint8_t here = text.empty() ? 0 : cyrillic[text[0]];
  for (std::size_t i = 1; i <= text.size(); ++i) {
    const std::uint8_t after = i < text.size() ? cyrillic[text[i]] : 0;
    letters += here;
    in_words += here & (before | after);
    before = here;
    here = after;
  }
  return in_words * 2 > letters;
}

void AppendUtf8As1251(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out) {
  Utf8Reading reading;
  ReadUtf8Into(text, false, out, reading);
}

std::vector<std::uint8_t> ConvertTo1251(std::span<const std::uint8_t> text,
                                        InputEncoding encoding) {
  switch (encoding) {
    case InputEncoding::kUtf8: return ReadUtf8(text, false).text;
    case InputEncoding::kKoi8r: return ThroughTable(text, platform::kKoi8rTo1251);
    case InputEncoding::kCp866: return ThroughTable(text, platform::kCp866To1251);
    case InputEncoding::kCp1251: break;
    case InputEncoding::kAuto: assert(false && "the caller detects first"); break;
  }
  return {text.begin(), text.end()};
}

ConvertedInput ConvertInput(std::span<const std::uint8_t> input, InputEncoding encoding,
                            const std::string& path) {
  if (encoding == InputEncoding::kUtf8) {
    Utf8Reading reading = ReadUtf8(input, false);
    if (reading.first_invalid) ReportInvalidUtf8(input, *reading.first_invalid, path);
    return {std::move(reading.text), std::nullopt};
  }
  if (encoding != InputEncoding::kAuto) return {ConvertTo1251(input, encoding), std::nullopt};

  if (LooksLikeUtf16(input)) {
    throw Error(ErrorKind::kEncodingError, "File " + path +
                                      " begins with a UTF-16 byte order mark; /e reads UTF-8, "
                                      "KOI8-R, CP1251 and CP866: save it as UTF-8 first");
  }
  std::vector<std::uint8_t> utf8_text;
  const Detection detection = Detect(input, &utf8_text);
  if (detection.encoding == InputEncoding::kUtf8) return {std::move(utf8_text), detection};
  return {ConvertTo1251(input, detection.encoding), detection};
}

}  // namespace formatter
