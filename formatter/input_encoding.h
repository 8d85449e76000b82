// The input's encoding ("/e"): the loaded bytes are turned into code page
// 1251 before any pass, so that every pass (and "/r") sees the text it has
// always seen.
//
// UTF-8 is decoded by the rules of RFC 3629 (no overlong forms, no
// surrogates, nothing above U+10FFFF); a byte order mark at the start is
// dropped. A character that page 1251 lacks takes its best fit
// (platform::BestFitTo1251), so the text may grow or shrink; a combining
// breve or diaeresis after и, у, е or і makes the letter that page 1251 has
// (й, ў, ё, ї). KOI8-R and 866 go through byte tables, one byte for one.
//
// "auto" picks one of the four encodings from the bytes. UTF-8 wins when its
// multi-byte sequences decode to characters that texts use (letters, accents,
// punctuation) and broken sequences are rare: at most one for every
// kUtf8ErrorRatio good ones, so that a book with a damaged byte or a cut last
// character still reads as UTF-8. Otherwise each single-byte page is scored
// by how likely its reading of the bytes is as Russian prose: the sum, over
// every byte above 127, of the log probability of its character, letters
// weighted by their frequency in Russian and by case, signs of print
// (quotes, dashes, "№") fairly likely, pseudographics and unused bytes hardly
// ever; in the first 64 KB each small letter followed by a capital costs
// as well, which gives away a page whose cases are swapped. The best score
// wins; ties go to 1251, which needs no conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace formatter {

enum class InputEncoding { kUtf8, kKoi8r, kCp1251, kCp866, kAuto };

// The value of "/e": "utf8", "koi8r", "cp1251", "cp866" or "auto", exactly.
[[nodiscard]] std::optional<InputEncoding> ParseInputEncoding(std::string_view value);

// The value of "/e" that names `encoding`.
[[nodiscard]] std::string_view EncodingOptionName(InputEncoding encoding);

// The usual name: "UTF-8", "KOI8-R", "CP1251", "CP866".
[[nodiscard]] std::string_view EncodingDisplayName(InputEncoding encoding);

// UTF-8 sequences that break the rules among this many good multi-byte ones
// still leave a text UTF-8 for "auto".
inline constexpr std::size_t kUtf8ErrorRatio = 16;

// The offset of the first byte of the first invalid UTF-8 sequence; empty
// when the whole text is valid.
[[nodiscard]] std::optional<std::size_t> FindInvalidUtf8(std::span<const std::uint8_t> text);

// What "auto" chooses for `text`: never kAuto.
struct Detection {
  InputEncoding encoding = InputEncoding::kCp1251;
  std::size_t invalid_utf8 = 0;  // broken sequences, when UTF-8 was chosen
};
[[nodiscard]] Detection DetectInputEncoding(std::span<const std::uint8_t> text);

// Whether a text taken as it stands (no "/e") is written in page 866: "auto"
// chooses 866 for it (DetectInputEncoding), and most of its Cyrillic
// letters, read as 866, stand beside another one, as the letters of words
// do. The second test keeps a text in 1251 whose only bytes above 127 are
// signs of print (dashes, quotes, soft hyphens inside Latin words) in 1251:
// "auto" may well take such bytes for 866's letters, but those stand alone,
// between spaces and Latin letters.
[[nodiscard]] bool ReadsAs866(std::span<const std::uint8_t> text);

// The text in page 1251; `encoding` is not kAuto. Each invalid UTF-8
// sequence (its longest start that could still have been valid, or one byte)
// becomes one '?'.
[[nodiscard]] std::vector<std::uint8_t> ConvertTo1251(std::span<const std::uint8_t> text,
                                                      InputEncoding encoding);

// ConvertTo1251(text, kUtf8) written after what `out` holds, the same bytes
// as if converted alone (a byte order mark at the start of `text` dropped, a
// combining mark composing only with a letter of `text`), without a vector
// of its own: `out` grows in place, so a caller that reserved its room once
// converts many pieces without an allocation each.
void AppendUtf8As1251(std::span<const std::uint8_t> text, std::vector<std::uint8_t>& out);

// The run's step: the loaded input in page 1251, and for "auto" what it
// chose (DetectInputEncoding). Throws Error (ErrorKind::kEncodingError) when "utf8" is
// named and the text is not valid UTF-8 (the message gives the byte offset),
// and for "auto" when the file starts with a UTF-16 byte order mark.
struct ConvertedInput {
  std::vector<std::uint8_t> text;
  std::optional<Detection> detection;  // only for "auto"
};
[[nodiscard]] ConvertedInput ConvertInput(std::span<const std::uint8_t> input,
                                          InputEncoding encoding, const std::string& path);

}  // namespace formatter
