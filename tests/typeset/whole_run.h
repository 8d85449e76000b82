// A whole Paginor run on a file, with packing replaced by keeping the text
// that would be packed: for tests of what the passes before packing make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "formatter/run.h"
#include "platform/console.h"

namespace typeset_test {

struct RunOutcome {
  int code;
  std::string console;
  std::string packed;  // the text packing was handed
};

// Paginor INPUT OUTPUT OPTIONS..., OUTPUT beside INPUT.
inline RunOutcome RunToPacking(const std::filesystem::path& input,
                               const std::vector<std::string>& options) {
  std::vector<std::string> args = {"Paginor", input.string(),
                                   (input.parent_path() / "out.sqz").string()};
  args.insert(args.end(), options.begin(), options.end());
  platform::StringConsole console;
  std::string packed;
  const int code = formatter::RunFormatter(
      args, console,
      [&](std::span<const std::uint8_t> t, const formatter::PackOptions&, platform::Console&) {
        packed.assign(t.begin(), t.end());
      });
  return {code, console.text(), packed};
}

}  // namespace typeset_test
