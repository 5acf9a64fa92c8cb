/*
 * Compares whole buffers after a copy, so a byte missed, shifted or written outside the asked
 * range shows up, and checks that zero counts and null pointers change nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ymcopy.h"

TEST(CopyMemoryFast, CopiesExactlyTheCountAtAnyAlignment) {
  for (size_t offset : {0, 1, 3}) {
    for (size_t bytes : {1, 7, 64, 4099}) {
      // Eight spare bytes leave at least five 0xEE guards behind the range, even at offset 3.
      std::vector<uint8_t> src(bytes + 8), dst(bytes + 8, 0xEE);
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 31 + 7);
      CopyMemoryFast(dst.data() + offset, src.data() + offset, bytes);
      for (size_t i = 0; i < dst.size(); ++i) {
        const bool inside = i >= offset && i < offset + bytes;
        ASSERT_EQ(dst[i], inside ? src[i] : 0xEE) << offset << " " << bytes << " " << i;
      }
    }
  }
}

TEST(CopyMemoryFast, NothingHappensForNoBytesOrNullPointers) {
  uint8_t a = 1, b = 2;
  CopyMemoryFast(&a, &b, 0);
  CopyMemoryFast(nullptr, &b, 1);
  CopyMemoryFast(&a, nullptr, 1);
  EXPECT_EQ(a, 1);
}
