// Containers for tests and benches: built with the real packer at the
// formatter's widths, as Paginor writes them, and taken apart through the
// viewer's own layout reader (the count, the offset table and each packed
// file as stored, nothing decoded, so that containers of stand-in packers can
// be read too).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/files.h"

namespace pagi_test {

// The packed file the real packer makes of `text` at the formatter's widths
// (formatter::kPackerCountBits, formatter::kPackerOffsetBits).
[[nodiscard]] Bytes PackText(std::span<const std::uint8_t> text);

// A container as the formatter writes it: the chunk count, the offsets, and
// each of `chunks` packed by PackText, back to back. The chunks are taken as
// given, so a test may make them of any size.
[[nodiscard]] Bytes BuildContainer(const std::vector<Bytes>& chunks);

// A container of `text` cut into format::kContainerChunkSize pieces, as the
// formatter cuts it (one empty chunk for an empty text).
[[nodiscard]] Bytes ContainerOfText(std::span<const std::uint8_t> text);

struct ContainerParts {
  std::string error;  // empty when the layout holds; else the viewer's message
  std::uint32_t count = 0;
  std::vector<std::uint32_t> offsets;
  std::vector<Bytes> chunks;  // each packed file as stored
};

[[nodiscard]] ContainerParts SplitContainer(const Bytes& file);

}  // namespace pagi_test
