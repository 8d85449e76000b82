// The checksum of the packed file.
#pragma once

#include <cstdint>
#include <span>

namespace format {

// CRC-16/X-25 (HDLC FCS): reflected polynomial 0x8408, initial 0xFFFF, final
// complement. "123456789" gives 0x906E; no bytes give 0.
[[nodiscard]] std::uint16_t Crc16(std::span<const std::uint8_t> data);

}  // namespace format
