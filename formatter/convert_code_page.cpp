#include "formatter/convert_code_page.h"

#include <cstring>
#include <vector>

#include "platform/code_page.h"

namespace formatter {
namespace {

// Byte for byte through the table, eight bytes to a load and a store: the
// lookups of one word do not wait on each other's stores.
void ConvertBytes(std::uint8_t* p, std::size_t n, const platform::ByteTable& table) {
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    std::uint64_t converted = 0;
    for (int k = 0; k < 8; ++k) {
      converted |= std::uint64_t{table[(word >> (8 * k)) & 0xFF]} << (8 * k);
    }
    std::memcpy(p, &converted, 8);
  }
  for (; n > 0; --n, ++p) *p = table[*p];
}

// Texts from this size on are converted two bytes to a lookup, through a
// table of all byte pairs (128 KB) built for the call; below it building the
// table would cost more than it saves.
constexpr std::size_t kPairTableFrom = 1 << 18;

void ConvertInPlace(std::span<std::uint8_t> text, const platform::ByteTable& table) {
  if (text.size() < kPairTableFrom) {
    ConvertBytes(text.data(), text.size(), table);
    return;
  }
  std::vector<std::uint16_t> pairs(1 << 16);
  for (std::size_t hi = 0; hi < 256; ++hi) {
    for (std::size_t lo = 0; lo < 256; ++lo) {
      // The pair as a little-endian 16-bit load sees it.
      pairs[hi << 8 | lo] = static_cast<std::uint16_t>(table[hi] << 8 | table[lo]);
    }
  }
  std::uint8_t* p = text.data();
  std::size_t n = text.size();
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    // Written out: at -O2 the compiler leaves a loop of four in place.
    const std::uint64_t converted = std::uint64_t{pairs[word & 0xFFFF]} |
                                    std::uint64_t{pairs[(word >> 16) & 0xFFFF]} << 16 |
                                    std::uint64_t{pairs[(word >> 32) & 0xFFFF]} << 32 |
                                    std::uint64_t{pairs[word >> 48]} << 48;
    std::memcpy(p, &converted, 8);
  }
  ConvertBytes(p, n, table);
}

}  // namespace

void ConvertCodePage(std::span<std::uint8_t> text, std::int32_t recode_mode,
                     const Messages& messages, platform::Console& console) {
  WriteLine(console, messages.recode_title);
  if (recode_mode == kDos2Win) {
    ConvertInPlace(text, platform::kCp866To1251);
  } else if (recode_mode == kWin2Dos) {
    ConvertInPlace(text, platform::kCp1251To866);
  }
  WriteLine(console, messages.done);
}

}  // namespace formatter
