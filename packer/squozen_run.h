// The packer's command line and run: options into settings, validation with
// fixed error codes, then load, settings search or given widths, compress and
// save, every message through Log to the console.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace packer {

// What ParseCommandLine returns; the names are the messages PrintError prints.
enum ErrorCode : int {
  ERROR_UNKNOWN = -1,
  ERROR_NO_ERROR = 0,
  ERROR_COUNT_OFFSET_TOO_LARGE = 1,
  ERROR_COUNT_ZERO = 2,
  ERROR_OFFSET_ZERO = 3,
  ERROR_AUTOSETTINGS_CONFLICT = 4,
  ERROR_NO_SRCNAME = 5,
  ERROR_NO_DSTNAME = 6,
  HELP_SHOWN = 7,
};

inline constexpr const char* kPackerVersion = "0.2";
// -1 reaches the shell as 255.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = -1;

struct PackerSettings {
  std::int32_t CountBits = 0;
  std::int32_t OffsetBits = 0;
  bool AutoSettings = true;  // cleared by -c or -o
  std::string SourceName;
  std::string DestinationName;
};

// Leading white space, an optional sign, then decimal digits up to the first
// other character; no digits read as 0. Values beyond the 32-bit range read
// as the nearest limit.
[[nodiscard]] std::int32_t ReadInteger(std::string_view text);

// `args` starts with the program's own name. Prints the help text itself when
// it returns HELP_SHOWN; prints nothing else.
[[nodiscard]] int ParseCommandLine(std::span<const std::string> args, PackerSettings& settings,
                                   platform::Console& console);
void PrintError(int code, platform::Console& console);
void PrintHelp(platform::Console& console);
// Formats one message like printf and writes it out at once.
void Log(platform::Console& console, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The whole run; returns the exit code (kExitSuccess or kExitFailure).
[[nodiscard]] int RunSqueezer(std::span<const std::string> args, platform::Console& console);
[[nodiscard]] int RunSqueezer(int argc, char** argv, platform::Console& console);

}  // namespace packer
