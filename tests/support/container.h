// A container taken apart for tests, through the viewer's own layout reader:
// the count, the offset table and each packed file as stored, nothing decoded,
// so that containers of stand-in packers can be read too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/files.h"

namespace pagi_test {

struct ContainerParts {
  std::string error;  // empty when the layout holds; else the viewer's message
  std::uint32_t count = 0;
  std::vector<std::uint32_t> offsets;
  std::vector<Bytes> chunks;  // each packed file as stored
};

[[nodiscard]] ContainerParts SplitContainer(const Bytes& file);

}  // namespace pagi_test
