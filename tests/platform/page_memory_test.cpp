#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Sizes on both sides of a small page and of the point where large pages
// are asked for: every byte asked for is there, zeroed and writable.
TEST(PageMemory, ZeroedAndWritableOverWhatWasAskedFor) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4095}, std::size_t{4097},
                                  (std::size_t{512} << 10) - 1, std::size_t{512} << 10,
                                  (std::size_t{3} << 20) + 5}) {
    SCOPED_TRACE(bytes);
    PageMemory memory(bytes);
    ASSERT_NE(memory.data(), nullptr);
    ASSERT_GE(memory.size(), bytes);
    std::byte* const data = memory.data();
    EXPECT_TRUE(std::all_of(data, data + bytes, [](std::byte b) { return b == std::byte{0}; }));
    std::fill(data, data + bytes, std::byte{0xA5});
    EXPECT_EQ(data[bytes - 1], std::byte{0xA5});
  }
}

TEST(PageMemory, EmptyAndMoved) {
  PageMemory none(0);
  EXPECT_EQ(none.size(), 0u);

  PageMemory first(std::size_t{1} << 20);
  std::byte* const data = first.data();
  data[12345] = std::byte{7};
  PageMemory second(std::move(first));
  EXPECT_EQ(first.data(), nullptr);
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(second.data(), data);
  EXPECT_EQ(second.data()[12345], std::byte{7});
  PageMemory third(100);
  third = std::move(second);
  EXPECT_EQ(third.data(), data);
  EXPECT_EQ(second.data(), nullptr);
}

// Preparing a buffer for writing is only a hint: whatever its start and
// size, and whatever it already holds (a heap block reused, one that shares
// pages with its neighbours), no byte inside or around it changes.
TEST(PrepareForWriting, KeepsEveryByteInAndAroundTheBuffer) {
  struct Case {
    std::size_t offset;
    std::size_t size;
  };
  const std::size_t large = std::size_t{2} << 20;
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 4095}, Case{4096, 4096}, Case{17, 100000},
                       Case{5, 3 * large + 12345}, Case{large - 7, large + 9}}) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
    std::vector<std::uint8_t> block(c.offset + c.size + 4096);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 131 + 7);
    const std::vector<std::uint8_t> before = block;
    PrepareForWriting(block.data() + c.offset, c.size);
    EXPECT_TRUE(block == before);
  }
}

}  // namespace
}  // namespace platform
