// Containers built by hand for the viewer's tests, independent of the packer:
// each chunk is a packed file whose stream holds literals only (a 0 bit and
// the byte, nine bits each), behind a 22-byte header with its CRC-16/X-25.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace viewer_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes AsBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline void PutU32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void AppendU32(Bytes& out, std::uint32_t v) {
  out.resize(out.size() + 4);
  PutU32(out, out.size() - 4, v);
}

// CRC-16/X-25, bit by bit.
inline std::uint16_t SlowCrc16(std::span<const std::uint8_t> data) {
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : data) {
    for (int i = 0; i < 8; ++i) {
      const bool bit = ((crc ^ b) & 1) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1);
      if (bit) crc ^= 0x8408;
      b = static_cast<std::uint8_t>(b >> 1);
    }
  }
  return static_cast<std::uint16_t>(crc ^ 0xFFFF);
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

  Bytes file = {0x4C, 0x5A, 8, 13};
  AppendU32(file, static_cast<std::uint32_t>(text.size()));
  AppendU32(file, static_cast<std::uint32_t>(stream.size()));
  const std::uint16_t crc = SlowCrc16(text);
  file.push_back(static_cast<std::uint8_t>(crc >> 8));
  file.push_back(static_cast<std::uint8_t>(crc));
  file.insert(file.end(), {4, 0, 0, 0, 0, 0, 1, 0});
  file.insert(file.end(), stream.begin(), stream.end());
  return file;
}

// The count, the table and the packed files back to back.
inline Bytes BuildContainer(const std::vector<Bytes>& packed_files) {
  Bytes out;
  AppendU32(out, static_cast<std::uint32_t>(packed_files.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(4 + 4 * packed_files.size());
  for (const Bytes& p : packed_files) {
    AppendU32(out, offset);
    offset += static_cast<std::uint32_t>(p.size());
  }
  for (const Bytes& p : packed_files) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A container of `text` cut into 45000-byte chunks, as the formatter cuts it.
inline Bytes ContainerOfText(std::span<const std::uint8_t> text) {
  constexpr std::size_t kChunk = 45000;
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
