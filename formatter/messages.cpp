/*
 * Builds the program's texts while compiling and hands them out in two forms. Each literal is
 * typed in UTF-8 and passes through In1251 into a constant that lives as long as the program.
 * Messages1251 returns views of the first six constants, while ConsoleMessages decodes all of them
 * through the same code page table into strings the caller owns. Nothing here changes at run time,
 * so the two may be called in any order.
 */
#include "formatter/messages.h"

#include <array>
#include <cstddef>

#include "platform/code_page.h"

namespace formatter {
namespace {

template <std::size_t N>
struct Text1251 {
  // N counts the literal's UTF-8 bytes and its closing zero. Every character takes at least one of
  // those bytes and yields exactly one here, so the array cannot overflow; `size` marks the used
  // part.
  std::array<std::uint8_t, N> bytes{};
  std::size_t size = 0;
  [[nodiscard]] constexpr std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// Turns a UTF-8 literal into its code page 1251 bytes while compiling; a
// character that page 1251 lacks stops the build.
template <std::size_t N>
consteval Text1251<N> In1251(const char8_t (&utf8)[N]) {
  Text1251<N> out;
  std::size_t i = 0;
  while (i + 1 < N) {  // the literal's closing zero is not part of the text
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    char32_t c = 0;
    int extra = 0;
    if (lead < 0x80) {
      c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      // Two-byte form: for "П" (D0 9F) the lead leaves 0x10, and the loop below makes (0x10 << 6)
      // | 0x1F = 0x41F, which page 1251 holds at 0xCF.
      c = lead & 0x1F;
      extra = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      c = lead & 0x0F;
      extra = 2;
    } else {
      // A throw reached during constant evaluation is a compile error, so this never happens at
      // run time.
      throw "message character outside the basic plane";
    }
    ++i;
    for (int k = 0; k < extra; ++k) c = (c << 6) | (static_cast<std::uint8_t>(utf8[i++]) & 0x3F);
    int byte = -1;
    for (int b = 0; b < 256 && byte < 0; ++b) {
      if (platform::kCp1251CodePoints[b] == c) byte = b;
    }
    if (byte < 0) throw "message character missing from code page 1251";
    out.bytes[out.size++] = static_cast<std::uint8_t>(byte);
  }
  return out;
}

constexpr auto kBanner = In1251(
    u8"\r\n"
    u8"Paginor\r\n"
    u8"Утилита форматирования текстовых документов\r\n");

constexpr auto kUsage = In1251(
    u8"Строка запуска:\r\n"
    u8"Paginor <InputFile> <OutputFile> [доп. параметры]\r\n"
    u8"Дополнительные параметры:\r\n"
    u8"/r <X> - сменить кодировку текста, где X:\r\n"
    u8"         0 - не перекодировать\r\n"
    u8"         1 - Dos2Win\r\n"
    u8"         2 - Win2Dos\r\n"
    u8"/p <X> - Убрать разрывы строк в пределах абзаца,\r\n"
    u8"         где X - количество пробелов в начале абзаца\r\n"
    u8"         0 - просто убрать пробелы.\r\n"
    u8"/l <X> - Разбить текст на строки длиной X\r\n");

// Unlike the banner and usage, the texts from here on carry no line end; those ending in a space
// expect a value after them on the same line.
constexpr auto kJoinTitle = In1251(u8"Удаление разрывов строк и лишних пробелов.");
constexpr auto kRecodeTitle = In1251(u8"Смена кодировки текста.");
constexpr auto kBreakTitle = In1251(u8"Разбивка на строки и форматирование");
constexpr auto kDone = In1251(u8"Готово.");
constexpr auto kAutoEncoding = In1251(u8"Кодировка текста определена автоматически: ");
constexpr auto kInvalidUtf8Replaced = In1251(u8"Испорченных знаков UTF-8 заменено на «?»: ");
constexpr auto kBookRead = In1251(u8"Книга ");
constexpr auto kBookDamaged = In1251(u8"Книга повреждена, прочитано то, что удалось восстановить. Первая ошибка, ");
constexpr auto kBookLine = In1251(u8"строка ");
constexpr auto kBookIgnoresJoin = In1251(u8"/p не действует на книгу: её абзацы известны.");
constexpr auto kBookIgnoresEncoding = In1251(u8"/e не действует на книгу: её кодировка известна.");
constexpr auto kBookIgnoresDos2Win = In1251(u8"/r 1 не действует на книгу: её текст уже в кодировке 1251.");

std::string ForConsole(std::span<const std::uint8_t> stored) {
  return platform::ToUtf8(stored, platform::kCp1251CodePoints);
}

}  // namespace

// The members are filled by position and share one type, so a swapped pair would still compile:
// keep the order of StoredMessages.
StoredMessages Messages1251() {
  return {kBanner.view(), kUsage.view(), kJoinTitle.view(),
          kRecodeTitle.view(), kBreakTitle.view(), kDone.view()};
}

Messages ConsoleMessages() {
  return {ForConsole(kBanner.view()),     ForConsole(kUsage.view()),
          ForConsole(kJoinTitle.view()),  ForConsole(kRecodeTitle.view()),
          ForConsole(kBreakTitle.view()), ForConsole(kDone.view()),
          ForConsole(kAutoEncoding.view()), ForConsole(kInvalidUtf8Replaced.view()),
          ForConsole(kBookRead.view()),     ForConsole(kBookDamaged.view()),
          ForConsole(kBookLine.view()),     ForConsole(kBookIgnoresJoin.view()),
          ForConsole(kBookIgnoresEncoding.view()), ForConsole(kBookIgnoresDos2Win.view())};
}

// A text that already ends in CR LF, as the banner does, gets an empty line after it.
void WriteLine(platform::Console& console, std::string_view text) {
  console.Write(text);
  console.Write(kLineEnd);
}

}  // namespace formatter
