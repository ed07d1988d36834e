// The buffer a file's text is read into: where its memory starts, and what growing keeps.
#include "model/text_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace tavrik::model {
namespace {

std::uintptr_t address(const TextBuffer& b) {
  return reinterpret_cast<std::uintptr_t>(b.view().data());
}

TEST(TextBuffer, StartsOnAPageBoundaryAndOnALargePageWhenLarge) {
  // A copy into memory a few bytes past a page boundary is what this buffer exists to avoid.
  for (const std::size_t bytes :
       {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20, (std::size_t{4} << 20) + 1}) {
    TextBuffer b;
    ASSERT_TRUE(b.reserve(bytes));
    EXPECT_GE(b.capacity(), bytes);
    EXPECT_EQ(address(b) % 4096, 0u) << bytes;
    if (TextBuffer::LARGE_PAGES && bytes >= (std::size_t{1} << 20)) {
      EXPECT_EQ(address(b) % (std::size_t{2} << 20), 0u) << bytes;
      EXPECT_EQ(b.capacity() % (std::size_t{2} << 20), 0u) << bytes;
    }
    // All of it is there to be written.
    std::memset(b.data(), 'x', b.capacity());
  }
}

TEST(TextBuffer, GrowingKeepsTheTextAndMovingHandsItOver) {
  TextBuffer b;
  ASSERT_TRUE(b.reserve(3));
  std::memcpy(b.data(), "abc", 3);
  b.set_size(3);
  ASSERT_TRUE(b.reserve(2));  // never shrinks
  ASSERT_TRUE(b.reserve(3u << 20));
  EXPECT_EQ(b.view(), "abc");
  TextBuffer moved = std::move(b);
  EXPECT_EQ(moved.view(), "abc");
  // The buffer moved from is left empty, not sharing the memory.
  EXPECT_EQ(b.view(), "");  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_FALSE(moved.reserve(SIZE_MAX - 10));
  EXPECT_FALSE(moved.reserve((std::size_t{1} << 40) + 1));
  EXPECT_EQ(moved.view(), "abc");
}

}  // namespace
}  // namespace tavrik::model
