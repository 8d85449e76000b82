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
  // Each packed file is decoded and compared with its chunk before it is
  // appended, so that a packer that wrote a truncated or damaged file fails
  // the run instead of spoiling the container. Paginor always checks.
  bool check_packed = false;
};

// Throws formatter::Error on every failure, and when SIGINT, SIGTERM or
// SIGHUP arrives meanwhile (the packer running then is killed); the output
// path then keeps what it held and no temporary file stays.
void PackChunks(std::span<const std::uint8_t> work_text, const PackOptions& options,
                platform::Console& console);

}  // namespace formatter
