/*
 * Drives the internal channel's exported entry points and checks their result codes, log lines and
 * stored settings. Most tests put a stack-allocated stub channel straight into the global channel
 * table or preview pointer, call an entry point by channel number, then clear the slot before the
 * stub goes out of scope. The open and close tests use the real path instead and work through the
 * settings store. Globals and stored values outlive a test, so a changed switch has to be put
 * back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "hwboard_testing.h"
#include "internaltest.h"
#include "qelint.h"

using namespace inttest;

namespace {

// A channel that answers as fully open and throws from intake.
class ThrowingChannel : public WalkChannel {
 public:
  // Marked open so that a command gets as far as AddCmd; a channel still opening is answered with
  // -1 before that.
  ThrowingChannel() { m_open = 1; }
  int AddCmd(MEDIACMD*) override { throw std::runtime_error("intake"); }
};

}  // namespace

TEST(EntryPoints, ChannelNumbers) {
  WalkChannel preview;  // command-ready, open-complete clear: "still opening"
  WalkChannel ready;
  ready.m_open = 1;
  _pPreview = &preview;
  _pCMC[3] = &ready;
  struct Case {
    unsigned channel;
    int32_t recordChannel;
    int result;
    uint32_t positionAfter;
    int32_t channelAfter;
  } cases[] = {
      {64, -1, -1, MEDIACMD_NOT_GIVEN, -1},  // the preview channel, still opening
      {65, -1, 1, 77, -1},                   // beyond the table
      {5, -1, 1, 77, -1},                    // an empty slot
      {3, -1, 0, 77, 3},                     // filled in
      {3, 7, 0, 77, 7},                      // kept
  };
  for (const auto& c : cases) {
    // With NoReturn the record is not overwritten by the channel's state, so position 77 shows
    // that the caller's record survived. The still-opening case is the exception: its position
    // becomes MEDIACMD_NOT_GIVEN.
    MEDIACMD r = record(ctStop, cmdflagNoReturn, 77);
    r.channel = c.recordChannel;
    EXPECT_EQ(intCmd(c.channel, &r), c.result) << c.channel;
    EXPECT_EQ(r.position, c.positionAfter) << c.channel;
    EXPECT_EQ(r.channel, c.channelAfter) << c.channel;
  }
  int v = 0, a = 0, i = 0;
  EXPECT_EQ(intGetCurrentChannels(64, &v, &a, &i), 0);
  EXPECT_EQ(intGetCurrentChannels(65, &v, &a, &i), 1);
  EXPECT_EQ(intGetCurrentChannels(3, nullptr, nullptr, nullptr), 0);
  MEDIACMD s = record(ctRecord);
  EXPECT_EQ(intSetState(65, &s), 1);
  _pPreview = nullptr;
  _pCMC[3] = nullptr;
}

TEST(EntryPoints, ExceptionFromIntakeGivesMinusTwo) {
  ThrowingChannel ch;
  _pCMC[4] = &ch;
  LogWatch log;
  MEDIACMD r = record(ctPlay);
  EXPECT_EQ(intCmd(4, &r), -2);
  EXPECT_TRUE(log.has("ERROR(qelI): Add Exception"));
  _pCMC[4] = nullptr;
}

TEST(EntryPoints, CloseOfEmptySlotWritesSwitchesBack) {
  // Both switches get the reverse of the values restored at the end of the test, so the store can
  // only match if closing wrote them. Slot 7 is empty and 70 lies beyond the table; both answer 1.
  gdwEnableLargeRW = 0;
  gdwMatchOutputToClip = 1;
  EXPECT_EQ(intClose(7), 1);
  EXPECT_EQ(intClose(70), 1);
  uint32_t v = 99;
  ASSERT_TRUE(getDword("QEL\\Advanced", "EnableLargeRW", &v));
  EXPECT_EQ(v, 0u);
  ASSERT_TRUE(getDword("QEL\\Advanced", "MatchOutputToClip", &v));
  EXPECT_EQ(v, 1u);
  // Later tests open channels, which read these switches back from the store.
  gdwEnableLargeRW = 1;
  gdwMatchOutputToClip = 0;
  setDword("QEL\\Advanced", "EnableLargeRW", 1);
  setDword("QEL\\Advanced", "MatchOutputToClip", 0);
}

TEST(EntryPoints, OpenLimitAndReopen) {
  hwbTestReset();
  setDword("QEL\\Internal0", "Enabled", 1);
  LogWatch log;
  // All bits set means the limit has not been read yet, so opening goes to the store. With the
  // limit then at 1, channel 0 fits and channel 1 is refused.
  gdwMaxIntChannels = 0xFFFFFFFFu;
  EXPECT_EQ(intOpen(1), -1);  // "MaxIntChannels" missing: written as 1
  EXPECT_TRUE(log.has("WARNING(qelI): Maximum internal channels reached"));
  uint32_t max = 0;
  ASSERT_TRUE(getDword("QEL\\Config", "MaxIntChannels", &max));
  EXPECT_EQ(max, 1u);
  EXPECT_TRUE(log.has("[Int] Open() "));
  EXPECT_TRUE(log.has("Done[Int] Open() "));

  ASSERT_EQ(intOpen(0), 0);
  CMediaChannel* first = _pCMC[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(intOpen(0), 0);
  EXPECT_EQ(_pCMC[0], first);

  // A queued command answers with the state unless NoReturn is set.
  MEDIACMD kept = record(ctPause, cmdflagNoReturn, 12345);
  EXPECT_EQ(intCmd(0, &kept), 0);
  EXPECT_EQ(kept.channel, 0);
  EXPECT_EQ(kept.command, static_cast<uint32_t>(ctPause));
  EXPECT_EQ(kept.position, 12345u);
  MEDIACMD answered = record(ctPause, 0, 12345);
  EXPECT_EQ(intCmd(0, &answered), 0);
  EXPECT_NE(answered.position, 12345u);  // the state's position came back
  EXPECT_EQ(answered.magic, MEDIACMD_MAGIC);

  EXPECT_EQ(intClose(0), 0);
  EXPECT_EQ(_pCMC[0], nullptr);
  // Closing the channel puts the limit back to unread, so a later open takes it from the store
  // again.
  EXPECT_EQ(gdwMaxIntChannels, 0xFFFFFFFFu);
}

TEST(EntryPoints, DeferredRecordOnFullQueueGivesTwo) {
  WalkChannel ch;
  ch.m_open = 1;
  _pCMC[6] = &ch;
  // Fills the deferred queue exactly to its bound, so the next deferred command is the first one
  // without room.
  for (uint32_t i = 0; i < CQELBase::kMaxQueuedDeferred; ++i) ch.queue(record(ctPlay, cmdflagDeferred));
  MEDIACMD r = record(ctRecord, cmdflagDeferred);
  EXPECT_EQ(intCmd(6, &r), 2);
  _pCMC[6] = nullptr;
}

TEST(EntryPoints, StopInPlayOnlyModeIsQueuedAsPause) {
  WalkChannel ch;
  ch.m_open = 1;
  ch.m_playFlags = 1;
  _pCMC[8] = &ch;
  MEDIACMD r = record(ctStop, cmdflagNoReturn);
  EXPECT_EQ(intCmd(8, &r), 0);
  // The count is asserted first because the next line dereferences the head of the list.
  ASSERT_EQ(ch.queued(), 1u);
  EXPECT_EQ(static_cast<MEDIACMD*>(d_ListHead(&ch.m_cmdQueue))->command, static_cast<uint32_t>(ctPause));
  _pCMC[8] = nullptr;
}

TEST(EntryPoints, PlainEntryPointsAnswerZero) {
  LogWatch log;
  EXPECT_EQ(intInit(), 0);
  EXPECT_EQ(intStart(), 0);
  EXPECT_EQ(intConfigure(), 0);
  EXPECT_EQ(intGetGlobalChannels(), 0);
  EXPECT_EQ(intSetChannels(), 0);
  EXPECT_EQ(intPreviewCmd(nullptr), -1);
  EXPECT_EQ(intPreviewClose(), 0);
  EXPECT_EQ(intQuit(), 0);
  EXPECT_TRUE(log.has("\n\r[Int] Init() "));
  EXPECT_TRUE(log.has("Done[Int] Quit() "));
}
