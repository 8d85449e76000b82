/*
 * Picks one of two platform byte tables by mode and applies it in place.
 */
#include "formatter/convert_code_page.h"

#include "platform/code_page.h"

namespace formatter {

void ConvertCodePage(std::span<std::uint8_t> text, std::int32_t recode_mode) {
  if (recode_mode == kDos2Win) {
    platform::ConvertBytes(text, platform::kCp866To1251);
  } else if (recode_mode == kWin2Dos) {
    // This need not undo an earlier Dos2Win pass, since best-fit bytes can coincide.
    platform::ConvertBytes(text, platform::kCp1251To866);
  }
}

}  // namespace formatter
