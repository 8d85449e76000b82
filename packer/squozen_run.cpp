/*
 * Turns command-line words into a packing run and an exit code. RunSqueezer has the words parsed
 * into a PackerSettings, stops early on help or a refused setting, then drives one LzPacker
 * through load, optional search for widths, configure, compress and save. Each step needs the one
 * before it, and the packer holds the file's state between them. Failures up to the load return at
 * once, while later ones only set the exit code so that the buffers are still released.
 */
#include "packer/squozen_run.h"

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "format/packed_file.h"
#include "packer/lz_packer.h"
#include "platform/input_file.h"

namespace packer {
namespace {

constexpr const char* kHelpPieces[] = {
    "Help:",
    "\t-h\tShows this help text\n",
    "\t-c\tNr count bits\t(count + offset must be set under 32)\n",
    "\t-o\tNr offset bits\n",
    "\t-s\tSource file to be compressed\n",
    "\t-d\tDestination file\n",
    ("\n\tIf Count and offset is not set squozen will try to find best settings for count and "
     "offset.\n\n"),
};

// Indexed by code + 1, from ERROR_UNKNOWN to ERROR_NO_DSTNAME.
constexpr const char* kErrorMessages[] = {
    "ERROR_UNKNOWN\n",
    "ERROR_NO_ERROR\n",
    "ERROR_COUNT_OFFSET_TOO_LARGE\n",
    "ERROR_COUNT_ZERO\n",
    "ERROR_OFFSET_ZERO\n",
    "ERROR_AUTOSETTINGS_CONFLICT\n",
    "ERROR_NO_SRCNAME\n",
    "ERROR_NO_DSTNAME\n",
};

// Compares plain characters, so neither the locale nor a negative char value affects the result.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Counted past the limit only as far as needed to know it is past.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Clamping after each digit keeps value at 2^31 or less, so the next multiplication by ten
    // cannot overflow 64 bits however long the text is. "3000000000" stops at 2147483648 and
    // returns 2147483647; with a minus sign it returns -2147483648.
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);  // -2^31 at the lowest
}

int ParseCommandLine(std::span<const std::string> args, PackerSettings& settings,
                     platform::Console& console) {
  // Starts from defaults, so nothing from an earlier parse survives, even when help ends this one.
  settings = PackerSettings{};
  if (args.size() <= 1) {
    PrintHelp(console);
    return HELP_SHOWN;
  }
  // A value is examined again in its own turn, so a value that reads as an
  // option acts as one too.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that comes last has no value and is passed over, leaving its setting and
    // AutoSettings as they were.
    const bool has_value = i + 1 < args.size();
    if (arg == "-c") {
      if (has_value) {
        // With "-c -o 5" the value "-o" reads as 0, then the next turn sets OffsetBits to 5, and
        // the run ends in ERROR_COUNT_ZERO.
        settings.CountBits = ReadInteger(args[i + 1]);
        settings.AutoSettings = false;
      }
    } else if (arg == "-h") {
      PrintHelp(console);
      return HELP_SHOWN;
    } else if (arg == "-o") {
      if (has_value) {
        settings.OffsetBits = ReadInteger(args[i + 1]);
        settings.AutoSettings = false;
      }
    } else if (arg == "-s") {
      if (has_value) settings.SourceName = args[i + 1];
    } else if (arg == "-d") {
      if (has_value) settings.DestinationName = args[i + 1];
    }
  }
  // 64-bit, so that widths near the 32-bit limits do not wrap; a negative
  // width is refused like zero, after the sum.
  if (std::int64_t{settings.CountBits} + settings.OffsetBits > std::int64_t{format::kMaxWidthSum}) {
    return ERROR_COUNT_OFFSET_TOO_LARGE;
  }
  // Zero widths are normal while AutoSettings holds. Giving just one of the two clears it, so "-c
  // 4" alone leaves OffsetBits at 0 and is refused on the next line.
  if (settings.CountBits <= 0 && !settings.AutoSettings) return ERROR_COUNT_ZERO;
  if (settings.OffsetBits <= 0 && !settings.AutoSettings) return ERROR_OFFSET_ZERO;
  if (settings.SourceName.empty()) return ERROR_NO_SRCNAME;
  if (settings.DestinationName.empty()) return ERROR_NO_DSTNAME;
  return ERROR_NO_ERROR;
}

void PrintError(int code, platform::Console& console) {
  // Keeps code + 1 within the table's indexes 0 to 7; HELP_SHOWN has no entry and falls in here.
  if (code < ERROR_UNKNOWN || code > ERROR_NO_DSTNAME) {
    Log(console, "UNKNOWN ERROR\n");
    return;
  }
  Log(console, "%s", kErrorMessages[code + 1]);
}

void PrintHelp(platform::Console& console) {
  for (const char* piece : kHelpPieces) Log(console, "%s", piece);
}

void Log(platform::Console& console, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the second pass needs its own copy, taken before the first
  // one runs.
  std::va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (size > 0) {
    // One extra byte for the terminator vsnprintf writes; the console gets the text without it. An
    // empty message or a formatting error skips this block and only flushes.
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, again);
    console.Write(std::string_view(buffer.data(), static_cast<std::size_t>(size)));
  }
  va_end(again);
  // Each message shows at once: the search can take a while after its line.
  console.Flush();
}

int RunSqueezer(std::span<const std::string> args, platform::Console& console) {
  LzPacker packer;
  Log(console, "Squozen cmd line version %s\n", kPackerVersion);
  Log(console, "Packs one file into an LZ77 bit stream for phone text readers.\n");
  Log(console, "Free to use and to share; it comes with no warranty.\n\n");

  PackerSettings settings;
  const int code = ParseCommandLine(args, settings, console);
  if (code == HELP_SHOWN) return kExitSuccess;
  if (code != ERROR_NO_ERROR) {
    PrintError(code, console);
    return kExitFailure;
  }
  // A packed file saved over its source would lose the source.
  if (platform::IsSameFile(settings.SourceName, settings.DestinationName)) {
    Log(console, "ERROR: Failed to save file: the destination is the source file\n");
    return kExitFailure;
  }
  if (!packer.LoadFile(settings.SourceName)) {
    Log(console, "ERROR: Failed to load file\n");
    return kExitFailure;
  }
  int exit_code = kExitSuccess;
  try {
    // Widths given by hand are at least 1 here, so the cast keeps their value; in automatic mode
    // both start at 0 until the search sets them.
    std::uint32_t count_bits = static_cast<std::uint32_t>(settings.CountBits);
    std::uint32_t offset_bits = static_cast<std::uint32_t>(settings.OffsetBits);
    if (settings.AutoSettings) {
      Log(console, "Getting best settings... please wait\n");
      packer.FindBestSettings(count_bits, offset_bits);
      Log(console, "Count[%u] Offset[%u]\n", count_bits, offset_bits);
    }
    packer.Configure(static_cast<std::uint16_t>(count_bits),
                     static_cast<std::uint16_t>(offset_bits));
    const std::uint32_t size = packer.Compress();
    Log(console, "Compressed size[%u bytes]\n", size);
    if (packer.SaveFile(settings.DestinationName)) {
      Log(console, "File saved!\n");
    } else {
      Log(console, "Failed to save file");
      exit_code = kExitFailure;
    }
  } catch (const std::bad_alloc&) {
    Log(console, "ERROR: Not enough memory to compress\n");
    exit_code = kExitFailure;
  }
  // Reached after a good save, a failed one or a memory shortage alike.
  packer.ReleaseBuffers();
  return exit_code;
}

int RunSqueezer(int argc, char** argv, platform::Console& console) {
  std::vector<std::string> args;
  // A negative argc cast to size_t would ask for a huge reservation. With no arguments the list
  // stays empty, which shows the help and counts as success.
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return RunSqueezer(args, console);
}

}  // namespace packer
