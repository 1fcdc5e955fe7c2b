// The guard-page buffers that tests and fuzz targets rely on: every access
// inside a tail works, the first byte past it and any write into a read-only
// area stop the process.
#include "guarded_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using delta::testing::GuardedBuffer;

// Keeps the compiler from dropping or moving the faulting access.
template <typename T>
T Touch(const T* p) {
  return *static_cast<const volatile T*>(p);
}

TEST(GuardedBuffer, TailEndsAtTheGuardAndIsUsable) {
  GuardedBuffer buffer(1000);
  ASSERT_GE(buffer.capacity(), 1000u);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, buffer.capacity() / 4}) {
    std::int32_t* tail = buffer.Tail<std::int32_t>(n);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(tail + n), buffer.end());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(tail) % alignof(std::int32_t), 0u);
    for (std::size_t i = 0; i < n; ++i) tail[i] = static_cast<std::int32_t>(i);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(tail[i], static_cast<std::int32_t>(i));
  }
}

TEST(GuardedBuffer, ReadOnlyTailHoldsWhatWasCopied) {
  GuardedBuffer buffer(100, GuardedBuffer::Access::ReadOnly);
  const std::uint8_t first[] = {1, 2, 3};
  const std::uint8_t* copy = buffer.CopyToTail(first, sizeof first);
  EXPECT_EQ(copy + sizeof first, buffer.end());
  EXPECT_EQ(std::memcmp(copy, first, sizeof first), 0);
  const std::uint8_t second[] = {9, 8};
  copy = buffer.CopyToTail(second, sizeof second);
  EXPECT_EQ(Touch(copy), 9);
  EXPECT_EQ(Touch(copy + 1), 8);
}

using GuardedBufferDeathTest = ::testing::Test;

TEST_F(GuardedBufferDeathTest, AccessPastTheTailFaults) {
  GuardedBuffer buffer(64);
  GuardedBuffer input(64, GuardedBuffer::Access::ReadOnly);
  const std::uint8_t* bytes = input.Tail<std::uint8_t>(5);
  std::int16_t* samples = buffer.Tail<std::int16_t>(3);
  EXPECT_DEATH(Touch(bytes + 5), "");
  EXPECT_DEATH(samples[3] = 1, "");
  EXPECT_DEATH(Touch(buffer.Tail<std::uint8_t>(0)), "");
}

TEST_F(GuardedBufferDeathTest, WriteToReadOnlyFaults) {
  GuardedBuffer buffer(64, GuardedBuffer::Access::ReadOnly);
  std::uint8_t* bytes = buffer.Tail<std::uint8_t>(4);
  EXPECT_DEATH(*static_cast<volatile std::uint8_t*>(bytes) = 1, "");
}

}  // namespace
