// The code page pass: the whole text from page 866 to 1251 ("Dos2Win") or
// from 1251 to 866 ("Win2Dos"), byte for byte, so that its length and line
// breaks stay. A byte without a counterpart becomes its best-fit byte
// (platform/code_page.h). Zero bytes are converted past, and stay zero.
#pragma once

#include <cstdint>
#include <span>

namespace formatter {

enum RecodeMode : std::int32_t {
  kNoRecode = 0,
  kDos2Win = 1,
  kWin2Dos = 2,
};

// Converts `text` in place for mode 1 or 2; any other mode changes nothing.
// The pass is one sweep and shows no percentages.
void ConvertCodePage(std::span<std::uint8_t> text, std::int32_t recode_mode);

}  // namespace formatter
