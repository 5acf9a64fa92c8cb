/*
 * Checks the channel registry, the frame information, the video standard and the stepped clock.
 * The registry and the clock are process-wide, so each channel test uses its own number and gives
 * back its references, and the clock test switches stepping off at the end.
 */
#include "syncwait.h"
#include "syncwait_testing.h"
#include "syncwaitchannel.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

TEST(SyncWaitChannel, IsFoundByItsNameWhileHeld) {
  CSyncWaitChannel* state = syncwaitGet(7301);
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(state->GetName(), "syncwait-7301");

  CSyncWaitChannel* found = syncwaitFind("syncwait-7301");
  EXPECT_EQ(found, state);
  EXPECT_EQ(syncwaitFind("syncwait-7302"), nullptr);
  // A leading part of a held name must not match.
  EXPECT_EQ(syncwaitFind("syncwait-730"), nullptr);
  EXPECT_EQ(syncwaitFind(nullptr), nullptr);

  // The find took a reference: the state outlives the first release.
  EXPECT_EQ(syncwaitRelease(state), 0);
  // This find adds a reference as well, bringing the count from 1 back to 2, so two releases
  // follow before the name disappears.
  EXPECT_EQ(syncwaitFind("syncwait-7301"), state);
  EXPECT_EQ(syncwaitRelease(state), 0);
  EXPECT_EQ(syncwaitRelease(state), 0);
  EXPECT_EQ(syncwaitFind("syncwait-7301"), nullptr);
}

TEST(SyncWaitChannel, GivesTheFrameWordOfTheLatestFrameInformation) {
  CSyncWaitChannel* state = syncwaitGet(7310);
  ASSERT_NE(state, nullptr);
  uint32_t word = 0xAAAAAAAAu;
  EXPECT_EQ(state->GetFrameInfoWord(&word), -1);
  // A failed call leaves the caller's word as it was.
  EXPECT_EQ(word, 0xAAAAAAAAu);

  const uint32_t first[5] = {100, 0x01020304u, 0, 0, 0};
  // One word longer than the five that are kept; the sixth bounds nothing and is dropped.
  const uint32_t second[6] = {101, 0, 0, 0, 0, 0xFFFFFFFFu};
  EXPECT_EQ(state->PutFrameInfo(first, sizeof first), 0);
  EXPECT_EQ(state->PutFrameInfo(second, sizeof second), 0);
  EXPECT_EQ(state->GetFrameInfoWord(&word), 0);
  EXPECT_EQ(word, 101u);

  // A record of the frame word alone is enough; anything shorter, or none, is refused
  // and the latest stays.
  const uint32_t onlyFrame = 102;
  EXPECT_EQ(state->PutFrameInfo(&onlyFrame, sizeof onlyFrame), 0);
  const uint8_t tooShort[3] = {1, 2, 3};
  EXPECT_EQ(state->PutFrameInfo(tooShort, sizeof tooShort), -1);
  EXPECT_EQ(state->PutFrameInfo(nullptr, 20), -1);
  EXPECT_EQ(state->GetFrameInfoWord(&word), 0);
  EXPECT_EQ(word, 102u);
  EXPECT_EQ(state->GetFrameInfoWord(nullptr), -1);
  EXPECT_EQ(syncwaitRelease(state), 0);
}

TEST(SyncWait, KeepsTheVBlankStandard) {
  vsyncVBlankStandard(0x1100401Du);
  EXPECT_EQ(vsyncGetVBlankStandard(), 0x1100401Du);
  vsyncVBlankStandard(0x10000019u);
  EXPECT_EQ(vsyncGetVBlankStandard(), 0x10000019u);
}

TEST(SyncWait, SteppedClockAnswersWhileOn) {
  vsyncTestSetClock(1, 1000);
  EXPECT_EQ(vsyncGetCurMs(), 1000u);
  vsyncTestStepClock(40);
  EXPECT_EQ(vsyncGetCurMs(), 1040u);
  vsyncTestSetClock(1, 0xFFFFFFF0u);
  vsyncTestStepClock(0x20);
  // 0xFFFFFFF0 plus 0x20 is 0x100000010, of which 0x10 remains.
  EXPECT_EQ(vsyncGetCurMs(), 0x10u);  // the low 32 bits wrap
  // Left on, stepping would freeze the clock for whatever runs later in this process.
  vsyncTestSetClock(0, 0);
}

}
