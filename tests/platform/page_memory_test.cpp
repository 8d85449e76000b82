#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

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

}  // namespace
}  // namespace platform
