/*
 * Turns the command line's strings into a Settings value, starting from the defaults in the
 * struct. ReadCommandLine walks the options and hands each value to a reader, which throws where
 * the parser beneath it returns empty. ParseNumber chooses between the hexadecimal and decimal
 * parsers by prefix alone. Nothing is kept between calls, and a throw leaves the caller with no
 * partial settings.
 */
#include "formatter/settings.h"

#include <limits>

#include "formatter/error.h"
#include "platform/command_line.h"

namespace formatter {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(d);
    // Testing after every digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit arithmetic cannot wrap however long the text is. Leading zeros are harmless.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::optional<std::int32_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Catches a lone sign too, which would otherwise pass the loop below and read as 0.
  if (text.empty()) return std::nullopt;
  // 2147483648 fits only with the minus sign.
  const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > limit) return std::nullopt;
  }
  // The negation is done in 64 bits: for -2147483648, value is 2147483648, which an int32 could
  // not hold before the sign is applied.
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t ReadNumber(const std::string& value) {
  const std::optional<std::int32_t> number = ParseNumber(value);
  if (!number) throw Error(ErrorKind::kConvertError, "'" + value + "' is not a valid integer value");
  return *number;
}

InputEncoding ReadEncoding(const std::string& value) {
  const std::optional<InputEncoding> encoding = ParseInputEncoding(value);
  if (!encoding) {
    throw Error(ErrorKind::kConvertError, "'" + value +
                                     "' is not an input encoding: /e takes utf8, koi8r, cp1251, "
                                     "cp866 or auto");
  }
  return *encoding;
}

InputKind ReadInputKind(const std::string& value) {
  if (value == "auto") return InputKind::kAuto;
  if (value == "text") return InputKind::kText;
  throw Error(ErrorKind::kConvertError,
              "'" + value + "' is not an input kind: /f takes text or auto");
}

}  // namespace

std::optional<std::int32_t> ParseNumber(std::string_view text) {
  while (!text.empty() && platform::IsCommandLineBlank(text[0])) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // A sign is not accepted before a prefix: "-$10" goes to ParseDecimal, which fails at '$'.
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return ParseHex(text.substr(1));
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2));
  }
  return ParseDecimal(text);
}

std::optional<Settings> ReadCommandLine(std::span<const std::string> args) {
  // Parameter i is args[i]; args[0], the program, is never examined.
  const std::size_t count = args.empty() ? 0 : args.size() - 1;
  if (count < 2) return std::nullopt;
  // Static because param returns a reference to it, which must stay valid after the lambda
  // returns.
  static const std::string kNone;
  const auto param = [&](std::size_t i) -> const std::string& {
    return i < args.size() ? args[i] : kNone;
  };
  Settings settings;
  // The step is one even after an option that takes a value. In "/l 60", 60 is looked at next and
  // matches nothing; in "/l /t", ReadNumber throws on "/t" before it could count as an option.
  for (std::size_t i = 3; i <= count; ++i) {
    const std::string& p = args[i];
    if (p == "/p" || p == "/P") {
      settings.paragraph_indent = ReadNumber(param(i + 1));
      settings.join_paragraphs = true;
    } else if (p == "/r" || p == "/R") {
      settings.recode_mode = ReadNumber(param(i + 1));
    } else if (p == "/l" || p == "/L") {
      settings.line_width = ReadNumber(param(i + 1));
    } else if (p == "/e" || p == "/E") {
      settings.input_encoding = ReadEncoding(param(i + 1));
    } else if (p == "/f" || p == "/F") {
      settings.input_kind = ReadInputKind(param(i + 1));
    } else if (p == "/dbg") {
      settings.keep_temp_files = true;
    } else if (p == "/t" || p == "/T") {
      settings.typeset = true;
    }
  }
  settings.input_path = args[1];
  settings.output_path = args[2];
  return settings;
}

}  // namespace formatter
