/*
 * Checks that entries and leaves balance and that leaving at zero is refused.
 */
#include <gtest/gtest.h>

#include "movload.h"

TEST(MovLoad, EntriesBalance) {
  // Counts are compared with the starting value.
  uint32_t base = qtEnterCount();
  EXPECT_EQ(qtEnter(0), 0);
  EXPECT_EQ(qtEnter(0), 0);
  EXPECT_EQ(qtEnterCount(), base + 2);
  EXPECT_EQ(qtLeave(0), 0);
  EXPECT_EQ(qtLeave(0), 0);
  EXPECT_EQ(qtEnterCount(), base);
}

TEST(MovLoad, LeaveWithoutEnterIsRefused) {
  while (qtEnterCount() > 0) qtLeave(0);
  EXPECT_EQ(qtLeave(0), -1);
  EXPECT_EQ(qtEnterCount(), 0u);
}
