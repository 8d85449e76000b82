// Reading a packed file back: header checks, then the token stream decoded
// from 64-bit words with every field bounded by what the file holds.
//
// A file is accepted only as the packer writes it: the magic, widths of 1 or
// more with a sum of at most 31, the fixed fields, exactly 22 + PackedSize
// bytes, a stream that gives exactly UnpackedSize bytes and then ends in the
// last payload byte with zero bits after it, matches that stay inside the
// window and the bytes already decoded and never reach the bytes they make,
// and the CRC of the result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/packed_file.h"

namespace packer {

struct DecodeResult {
  bool ok = false;
  std::string error;               // when !ok: what is wrong and at which byte offset of the file
  format::LzHeader header{};               // the parsed header (valid when the header could be read)
  std::vector<std::uint8_t> data;  // the decoded bytes (when ok)
};

// Decodes one whole packed file (header + payload, nothing after it). Never reads past `file`.
// A header that claims more than `max_unpacked` bytes is refused before any
// decoding: a few bytes of stream can stand for gigabytes of output.
[[nodiscard]] DecodeResult DecodePacked(std::span<const std::uint8_t> file,
                                        std::uint32_t max_unpacked = UINT32_MAX);

}  // namespace packer
