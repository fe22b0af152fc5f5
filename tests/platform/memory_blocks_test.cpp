// Memory blocks: handles, rounding, the cap, resizing and byte copies.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/memory.hpp"
#include "platform/runtime.hpp"

namespace kv {
namespace {

// Returns 0 when f throws nothing, so comparing the result with an error code also catches a
// missing error. Exceptions of other types pass through.
int code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code;
  }
  return 0;
}

TEST(MemoryBlocks, AllocRoundsUpAndHandlesAreNeverZero) {
  MemoryBlocks m(1024);
  std::uint16_t a = m.alloc_block(1);
  std::uint16_t b = m.alloc_block(16);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(m.size(a), 16u);
  EXPECT_EQ(m.size(b), 16u);
  // Free space is counted in units of 16 bytes: the two blocks take 32 of 1024 bytes, leaving 62
  // units.
  EXPECT_EQ(m.largest_free_block(), (1024u - 32u) / 16u);
  EXPECT_EQ(m.alloc_block(1024), 0);  // refused beyond the cap
  EXPECT_EQ(m.alloc_block(SIZE_MAX), 0) << "a request near the size limit must not wrap";
  // resize_block returns true when it refuses, the reverse of what a reader may expect. Rounding
  // SIZE_MAX - 3 up to a multiple of 16 would wrap to 0, so a wrapped size would look like a tiny,
  // acceptable request.
  EXPECT_TRUE(m.resize_block(b, SIZE_MAX - 3));
  EXPECT_EQ(m.size(b), 16u);
  m.free_block(a);
  EXPECT_FALSE(m.valid(a));
  EXPECT_EQ(m.largest_free_block(), (1024u - 16u) / 16u);
}

TEST(MemoryBlocks, HandlesWrapWithoutZero) {
  MemoryBlocks m(1 << 20);
  // 70000 allocations exceed the 65536 values of a 16-bit handle, so the numbering has to wrap and
  // must step over 0, which means failure.
  for (int i = 0; i < 70000; ++i) {
    std::uint16_t s = m.alloc_block(0);
    ASSERT_NE(s, 0) << "allocation " << i;
    m.free_block(s);
  }
}

TEST(MemoryBlocks, ResizeKeepsContentAndRespectsTheCap) {
  MemoryBlocks m(256);
  std::uint16_t s = m.alloc_block(16);
  m.copy_to_block(s, 0, "abc");
  EXPECT_FALSE(m.resize_block(s, 100));
  // 100 bytes round up to 7 units of 16, or 112. The later request for 300 exceeds the cap of 256
  // and leaves this size as it was.
  EXPECT_EQ(m.size(s), 112u);
  EXPECT_EQ(m.copy_from_block(s, 0, 3), "abc");
  EXPECT_TRUE(m.resize_block(s, 300));
  EXPECT_EQ(m.size(s), 112u);
  EXPECT_TRUE(m.resize_block(0x7777, 16));  // not a block
}

TEST(MemoryBlocks, LargestFreeBlockIsAtMostFFFF) {
  MemoryBlocks m(std::size_t{4} << 20);
  // 4 MiB is 262144 units, too many for 16 bits, so the answer is held at 0xFFFF.
  EXPECT_EQ(m.largest_free_block(), 0xFFFFu);
}

TEST(MemoryBlocks, CopiesAndRangeErrors) {
  MemoryBlocks m;
  std::uint16_t a = m.alloc_block(32), b = m.alloc_block(32);
  m.copy_to_block_padded(a, 2, "XY", 6, '.');
  // Offsets 2 to 7 hold the padded text; the zeros around it show that a new block starts zeroed.
  EXPECT_EQ(m.copy_from_block(a, 0, 9), std::string("\0\0XY....\0", 9));
  m.copy_block_to_block(a, 2, b, 0, 6);
  EXPECT_EQ(m.copy_from_block(b, 0, 6), "XY....");
  // A plain forward byte copy would reread bytes it had just written and smear 'X' over the whole
  // range.
  m.copy_block_to_block(b, 0, b, 1, 6);  // overlapping
  EXPECT_EQ(m.copy_from_block(b, 0, 7), "XXY....");
  EXPECT_EQ(m.data(a, 2, 1)[0], 'X');
  EXPECT_EQ(code_of([&] { m.copy_from_block(a, 30, 3); }), err::out_of_memory);
  EXPECT_EQ(code_of([&] { m.copy_to_block(a, 31, "ab"); }), err::out_of_memory);
  EXPECT_EQ(code_of([&] { m.copy_to_block_padded(a, 0, "", 33, ' '); }), err::out_of_memory);
  EXPECT_EQ(code_of([&] { m.copy_block_to_block(a, 0, b, 30, 4); }), err::out_of_memory);
  EXPECT_EQ(code_of([&] { m.data(0x7777, 0, 1); }), err::out_of_memory);
  // Even a request for zero bytes fails when its offset lies beyond the 32-byte block.
  EXPECT_EQ(code_of([&] { m.data(a, 33, 0); }), err::out_of_memory);
}

TEST(MemoryBlocks, CapFromEnvironment) {
  ::setenv("KV_MEMORY_KB", "1", 1);
  MemoryBlocks m = MemoryBlocks::from_environment();
  ::unsetenv("KV_MEMORY_KB");
  EXPECT_EQ(m.largest_free_block(), 64u);
  // With the variable unset the cap falls back to 400 KB, which is 25600 units.
  EXPECT_EQ(MemoryBlocks::from_environment().largest_free_block(), 400u * 1024u / 16u);
}

}  // namespace
}  // namespace kv
