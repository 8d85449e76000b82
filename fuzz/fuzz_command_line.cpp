// Command-line splitting and what both programs make of the parameters.
//
// platform::SplitCommandLine must never keep a quote, must keep every byte
// that is neither a blank outside quotes nor a quote, and must give back the
// same parameters from a line that quotes each of them. (A lone quote makes
// an empty parameter, which no quoting gives back: a pair of quotes that opens
// a parameter is skipped.) The formatter's option reading may fail only with its conversion
// error; the packer's must return a code from its table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formatter/error.h"
#include "formatter/settings.h"
#include "packer/squozen_run.h"
#include "platform/command_line.h"
#include "platform/console.h"

namespace {

// The bytes a split must keep, in order: the line up to its first zero byte,
// less the quotes and the blanks outside quotes.
std::string KeptBytes(std::string_view line) {
  std::string kept;
  bool quoted = false;
  for (const char c : line) {
    if (c == '\0') break;
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted || !platform::IsCommandLineBlank(c)) {
      kept += c;
    }
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> params = platform::SplitCommandLine(line);

  std::string joined;
  std::string requoted;
  bool has_empty = false;
  for (const std::string& p : params) {
    if (p.find('"') != std::string::npos) std::abort();
    has_empty = has_empty || p.empty();
    joined += p;
    requoted += " \"" + p + "\"";
  }
  if (joined != KeptBytes(line)) std::abort();
  if (!has_empty && platform::SplitCommandLine(requoted) != params) std::abort();

  // Parameter 0 is the program in both command lines.
  std::vector<std::string> args = {"Paginor"};
  args.insert(args.end(), params.begin(), params.end());
  try {
    (void)formatter::ReadCommandLine(args);
  } catch (const formatter::Error& e) {
    if (e.kind != formatter::ErrorKind::kConvertError) std::abort();
  }
  args[0] = "cmdSquozen";
  platform::StringConsole console;
  packer::PackerSettings settings;
  const int code = packer::ParseCommandLine(args, settings, console);
  if (code < packer::ERROR_NO_ERROR || code > packer::HELP_SHOWN ||
      code == packer::ERROR_AUTOSETTINGS_CONFLICT) {
    std::abort();
  }
  return 0;
}
