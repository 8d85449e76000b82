// Containers built by hand for the viewer's tests, independent of the packer:
// each chunk is a packed file whose stream holds literals only (a 0 bit and
// the byte, nine bits each), behind its header; the header, the checksum and
// the layout come from format/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/container_layout.h"
#include "format/crc16.h"
#include "format/endian.h"
#include "format/packed_file.h"

namespace viewer_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes AsBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Overwrites the 32-bit little-endian field at `at`.
inline void PutU32(Bytes& out, std::size_t at, std::uint32_t v) {
  const auto bytes = format::StoreLe32(v);
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// The packed file of `text` as a stream of literals, widths 8 and 13.
inline Bytes PackLiterals(std::span<const std::uint8_t> text) {
  Bytes stream;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const std::uint8_t b : text) {
    acc = (acc << 9) | b;  // flag 0, then the byte
    bits += 9;
    while (bits >= 8) {
      stream.push_back(static_cast<std::uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
    acc &= (1u << bits) - 1;
  }
  // The final byte: the last 0 to 7 bits left-aligned.
  stream.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));

  format::LzHeader header;
  header.CountBits = 8;
  header.OffsetBits = 13;
  header.UnpackedSize = static_cast<std::uint32_t>(text.size());
  header.PackedSize = static_cast<std::uint32_t>(stream.size());
  header.Checksum = format::Crc16(text);
  const auto head = format::SerializeHeader(header);
  Bytes file(head.size() + stream.size());
  std::copy(stream.begin(), stream.end(), std::copy(head.begin(), head.end(), file.begin()));
  return file;
}

// The count, the table and the packed files back to back.
inline Bytes BuildContainer(const std::vector<Bytes>& packed_files) {
  const auto count = static_cast<std::uint32_t>(packed_files.size());
  Bytes out = format::EmptyTable(count);
  for (std::size_t k = 1; k <= count; ++k) {
    PutU32(out, static_cast<std::size_t>(format::OffsetEntryAt(k)), static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), packed_files[k - 1].begin(), packed_files[k - 1].end());
  }
  return out;
}

// A container of `text` cut into 45000-byte chunks, as the formatter cuts it.
inline Bytes ContainerOfText(std::span<const std::uint8_t> text) {
  constexpr std::size_t kChunk = format::kContainerChunkSize;
  std::vector<Bytes> packed;
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min(kChunk, text.size() - pos);
    packed.push_back(PackLiterals(text.subspan(pos, n)));
    pos += n;
  } while (pos < text.size());
  return BuildContainer(packed);
}

}  // namespace viewer_test
