#include "formatter/pack_chunks.h"

namespace formatter {

// Not written yet: the run ends after line breaking.
void PackChunks(std::span<const std::uint8_t>, const PackOptions&, platform::Console&) {}

}  // namespace formatter
