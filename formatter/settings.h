// The formatter's settings, read once from its command line, and the reading
// of the numbers that its options take.
//
// Parameters 1 and 2 are always the two paths. From parameter 3 on every
// parameter is examined, the values of earlier options included; an option
// reads the parameter behind it (the empty string past the last one), and a
// later option overrides an earlier one. Options match exactly and case-
// sensitively: "/p" "/P" "/r" "/R" "/l" "/L" take a number, "/e" "/E" the
// name of the input's encoding, "/f" "/F" what the input is ("text" or
// "auto"), "/dbg", "/t" and "/T" take none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formatter/input_encoding.h"

namespace formatter {

// "/f": whether a book (FB2, EPUB) is read as one, or every file as text.
enum class InputKind { kAuto, kText };

struct Settings {
  std::string input_path;
  std::string output_path;
  bool join_paragraphs = false;        // "/p" given
  std::int32_t paragraph_indent = 0;   // value of "/p"
  std::int32_t recode_mode = 0;        // value of "/r": 1 Dos2Win, 2 Win2Dos
  std::int32_t line_width = 0;         // value of "/l"; 0 or less: no line breaking
  bool keep_temp_files = false;        // "/dbg"
  bool typeset = false;                // "/t" or "/T": typeset mode replaces line breaking
  std::optional<InputEncoding> input_encoding;  // "/e"; empty: the bytes as they stand
  InputKind input_kind = InputKind::kAuto;      // "/f"
};

// The narrowest line the line breaker can build: its cut rules look at the
// last three bytes of a line.
inline constexpr std::int32_t kMinLineWidth = 3;

// A signed 32-bit number: leading blanks, then an optional sign and decimal
// digits, or a hexadecimal number after "$", "x", "X", "0x" or "0X" whose 32
// bits are taken as they stand (FFFFFFFF is -1). Nothing may follow the
// digits. Empty when the text is no such number.
[[nodiscard]] std::optional<std::int32_t> ParseNumber(std::string_view text);

// args[0] is the program; the parameters follow. Empty when fewer than two
// parameters are given. Throws Error (ErrorKind::kConvertError) for a value
// that is not a number, not the name of an encoding, or not an input kind.
[[nodiscard]] std::optional<Settings> ReadCommandLine(std::span<const std::string> args);

}  // namespace formatter
