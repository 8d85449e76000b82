// The formatter's last step: the working text cut into chunks, each packed by
// the packer program, and the output container written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/console.h"

namespace formatter {

struct PackOptions {
  std::string output_path;
  bool keep_temp_files = false;  // "/dbg"
  // The packer program; empty: looked up beside the formatter's own program.
  std::string packer_program;
};

// Throws formatter::Error on every failure.
void PackChunks(std::span<const std::uint8_t> work_text, const PackOptions& options,
                platform::Console& console);

}  // namespace formatter
