// The number reading of both programs, against slow references written
// straight from the rules:
// - the formatter's option values (formatter::ParseNumber): leading blanks
//   (codes 1 to 32), then a sign and decimal digits within the signed 32-bit
//   range, or "$", "x", "X", "0x", "0X" and one to eight significant
//   hexadecimal digits taken as 32 bits; nothing may follow;
// - the packer's widths (packer::ReadInteger): leading white space, a sign,
//   decimal digits up to the first other byte, clamped to the 32-bit range;
//   no digits read as 0.
// A number the formatter reads must also read back from its decimal form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "formatter/settings.h"
#include "packer/squozen_run.h"

namespace {

constexpr std::int64_t kMin = -2147483648LL;
constexpr std::int64_t kMax = 2147483647LL;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::int32_t> ReferenceParseNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 1 &&
         static_cast<unsigned char>(s[i]) <= 32) {
    ++i;
  }
  s.remove_prefix(i);
  if (s.empty()) return std::nullopt;
  std::string_view hex;
  bool is_hex = false;
  if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') {
    is_hex = true;
    hex = s.substr(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    is_hex = true;
    hex = s.substr(2);
  }
  if (is_hex) {
    if (hex.empty()) return std::nullopt;
    std::size_t first = 0;
    while (first < hex.size() && hex[first] == '0') ++first;
    if (hex.size() - first > 8) {
      for (const char c : hex) {
        if (HexValue(c) < 0) return std::nullopt;
      }
      return std::nullopt;  // more than 32 bits
    }
    std::uint32_t value = 0;
    for (const char c : hex) {
      if (HexValue(c) < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint32_t>(HexValue(c));
    }
    return static_cast<std::int32_t>(value);
  }
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::size_t first = 0;
  while (first < s.size() && s[first] == '0') ++first;
  for (const char c : s) {
    if (!IsDigit(c)) return std::nullopt;
  }
  if (s.size() - first > 10) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t k = first; k < s.size(); ++k) value = value * 10 + (s[k] - '0');
  if (negative) value = -value;
  if (value < kMin || value > kMax) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::int32_t ReferenceReadInteger(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  while (i < s.size() && s[i] == '0') ++i;
  std::size_t end = i;
  while (end < s.size() && IsDigit(s[end])) ++end;
  if (end - i > 10) return negative ? static_cast<std::int32_t>(kMin) : static_cast<std::int32_t>(kMax);
  std::int64_t value = 0;
  for (std::size_t k = i; k < end; ++k) value = value * 10 + (s[k] - '0');
  if (negative) value = -value;
  if (value < kMin) value = kMin;
  if (value > kMax) value = kMax;
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const std::optional<std::int32_t> number = formatter::ParseNumber(text);
  if (number != ReferenceParseNumber(text)) std::abort();
  if (number && formatter::ParseNumber(std::to_string(*number)) != number) std::abort();

  if (packer::ReadInteger(text) != ReferenceReadInteger(text)) std::abort();
  return 0;
}
