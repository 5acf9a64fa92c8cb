/*
 * Exercises the pool through DFrameMem alone, comparing the free-byte figure before and after to
 * check the accounting. The budget is process-wide state, so the fixture sets it to 64 MiB before
 * each test and puts the 4 GiB default back afterwards; a frame left unreleased would still count
 * against later tests.
 */
#include "framepool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "dlist.h"

namespace {

class FramePool : public ::testing::Test {
 protected:
  void SetUp() override { DFrameMem(DFRAME_SET_POOL_SIZE, 64u << 20); }
  void TearDown() override { DFrameMem(DFRAME_SET_POOL_SIZE, 4ull << 30); }
};

TEST_F(FramePool, AllocatedFramesAreClearedRecordsWithTheirBuffer) {
  int64_t before = DFrameMem(DFRAME_FREE_MEMORY);
  DFRAME* f = nullptr;
  // The command is DFRAME_ALLOC (10) with the DFRAME_NO_WAIT bit, which the pool masks off.
  ASSERT_EQ(DFrameMem(0x8000000A, 1000, 9664, &f), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->dwRecordSize, 9664u);
  EXPECT_EQ(f->qwCapacity, 1000u);
  EXPECT_EQ(f->qwBytes, 0u);
  for (size_t i = sizeof(DFRAME); i < 9664; ++i) ASSERT_EQ(reinterpret_cast<uint8_t*>(f)[i], 0) << i;
  memset(f->pData, 7, 1000);  // the buffer is usable to its capacity
  EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), before - 9664 - 1000);

  ASSERT_EQ(DFrameMem(DFRAME_RELEASE, 0, 0, &f), 0);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), before);
}

TEST_F(FramePool, AReferenceSharesTheDataAndMayJoinAnotherList) {
  DFRAME* f = nullptr;
  ASSERT_EQ(DFrameMem(DFRAME_ALLOC, 64, DFRAME_RECORD_SIZE, &f), 0);
  // Eight bytes take in the terminating zero, which the string comparison further down needs.
  memcpy(f->pData, "picture", 8);
  f->qwBytes = 8;
  DLIST a, b;
  d_ListInit(&a);
  d_ListInit(&b);
  ASSERT_EQ(d_ListAddHead(&a, f), 1);
  EXPECT_NE(DFrameMem(DFRAME_RELEASABLE, 0, 0, &f), 0);

  DFRAME* copy = nullptr;
  ASSERT_EQ(DFrameMem(DFRAME_DUPLICATE, 0, &f, &copy), 0);
  ASSERT_NE(copy, f);
  EXPECT_EQ(copy->pData, f->pData);
  EXPECT_EQ(copy->qwBytes, 8u);
  EXPECT_EQ(d_ListAddHead(&b, copy), 1);  // its own link
  EXPECT_EQ(DFrameMem(DFRAME_RELEASABLE, 0, 0, &f), 0);
  EXPECT_EQ(DFrameMem(DFRAME_RELEASABLE, 0, 0, &copy), 0);

  d_ListRemove(&a, f);
  ASSERT_EQ(DFrameMem(DFRAME_RELEASE, 0, 0, &f), 0);
  // Releasing the first frame freed its record only; the buffer lives on until the copy goes too.
  EXPECT_STREQ(reinterpret_cast<char*>(copy->pData), "picture");  // still held by the copy
  EXPECT_NE(DFrameMem(DFRAME_RELEASABLE, 0, 0, &copy), 0);
  d_ListRemove(&b, copy);
  EXPECT_EQ(DFrameMem(DFRAME_RELEASE, 0, 0, &copy), 0);
  d_ListClose(&a);
  d_ListClose(&b);
}

TEST_F(FramePool, GrowKeepsTheContent) {
  DFRAME* f = nullptr;
  ASSERT_EQ(DFrameMem(DFRAME_ALLOC, 16, DFRAME_RECORD_SIZE, &f), 0);
  memcpy(f->pData, "0123456789", 10);
  f->qwBytes = 10;
  ASSERT_EQ(DFrameMem(DFRAME_GROW, 1 << 20, 0, &f), 0);
  EXPECT_EQ(f->qwCapacity, 1u << 20);
  EXPECT_EQ(memcmp(f->pData, "0123456789", 10), 0);
  EXPECT_EQ(DFrameMem(DFRAME_GROW, 100, 0, &f), 0);  // already large enough
  EXPECT_EQ(f->qwCapacity, 1u << 20);
  DFrameMem(DFRAME_RELEASE, 0, 0, &f);
}

TEST_F(FramePool, FailuresAreReportedAndChangeNothing) {
  // A non-null start value shows that a failed allocation clears the pointer.
  DFRAME* f = reinterpret_cast<DFRAME*>(0x1);
  EXPECT_NE(DFrameMem(DFRAME_ALLOC, 65u << 20, DFRAME_RECORD_SIZE, &f), 0);  // above the budget
  EXPECT_EQ(f, nullptr);

  DFRAME onStack;
  memset(&onStack, 0, sizeof onStack);
  DFRAME* p = &onStack;
  // Refused because the address is not in the pool's table; the pointer is left as it was, unlike
  // after a successful release.
  EXPECT_EQ(DFrameMem(DFRAME_RELEASE, 0, 0, &p), -1);  // not the pool's
  EXPECT_EQ(p, &onStack);
  EXPECT_EQ(DFrameMem(DFRAME_RELEASE, 0, 0, nullptr), -1);
  DFRAME* copy = nullptr;
  EXPECT_EQ(DFrameMem(DFRAME_DUPLICATE, 0, &p, &copy), -1);
  EXPECT_EQ(copy, nullptr);

  int64_t free0 = DFrameMem(DFRAME_FREE_MEMORY);
  DFrameMem(DFRAME_SET_POOL_SIZE, 0);
  EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), 0);
  // Even a frame without data needs room for its record, so a zero budget refuses it.
  EXPECT_NE(DFrameMem(DFRAME_ALLOC, 0, 0, &f), 0);
  DFrameMem(DFRAME_SET_POOL_SIZE, 64u << 20);
  EXPECT_EQ(DFrameMem(DFRAME_FREE_MEMORY), free0);
}

}  // namespace
