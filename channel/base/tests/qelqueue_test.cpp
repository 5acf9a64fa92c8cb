// The command queue: what AddCmd queues, rewrites, refuses or executes at once, and
// which command GetCmd hands the worker.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "testchannel.h"

using qeltest::LogWatch;
using qeltest::makeCmd;
using qeltest::queued;
using qeltest::queuedCommands;
using qeltest::TestChannel;

namespace {

constexpr uint32_t kNG = MEDIACMD_NOT_GIVEN;
// The fastest Play the queue accepts; reverse play has the same limit with a minus sign.
constexpr int32_t kMax = 90 * MEDIACMD_SPEED_NORMAL;

MEDIACMD takeNext(CQELBase& ch, int* result = nullptr) {
  MEDIACMD rec;
  // Also sets the record's size, which tells GetCmd how many bytes it may copy out.
  mediaCmdInit(&rec);
  rec.command = 0xEEEE;  // reads so when nothing was taken
  MEDIACMD* out = &rec;
  int r = ch.GetCmd(out);
  if (result) *result = r;
  return rec;
}

// Sets the no-return flag on every command, so AddCmd does not spend time on an answer nobody
// reads. The result is AddCmd's own: 0 for queued, other values for a refusal.
int add(CQELBase& ch, uint32_t command, uint32_t flags = 0, uint32_t position = kNG) {
  MEDIACMD c = makeCmd(command, flags | cmdflagNoReturn, position);
  return ch.AddCmd(&c);
}

TEST(AddCmd, RefusesNullAndBadMagicUnchanged) {
  // The channel is not opened in this test, so whatever AddCmd had queued would still be in the
  // list to be counted.
  TestChannel ch;
  EXPECT_EQ(ch.AddCmd(nullptr), 2);
  MEDIACMD c = makeCmd(ctPlay);
  // A wrong magic is refused before anything is written to the record, hence the comparison of all
  // its bytes below.
  c.magic = 0xFA250201u;
  MEDIACMD before = c;
  EXPECT_EQ(ch.AddCmd(&c), 1);
  EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
  EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), 0u);
}

TEST(AddCmd, SizeZeroReadsAsEightyFiveAndShortRecordsCopyOverDefaults) {
  TestChannel ch;
  MEDIACMD stop = makeCmd(ctStop, cmdflagNoReturn);
  stop.size = 0;
  EXPECT_EQ(ch.AddCmd(&stop), 0);
  // The assumed size is written back into the caller's record.
  EXPECT_EQ(stop.size, 85u);

  MEDIACMD shortRec = makeCmd(ctEject, cmdflagNoReturn);
  // Only the first 40 bytes count as given. The queued copy starts from default values and takes
  // just those bytes, so the three fields set below must not show up in it.
  shortRec.size = 40;
  shortRec.speed = 5;  // past the record's size: not part of it
  shortRec.cmdalt = 9;
  shortRec.videoMask = 3;
  EXPECT_EQ(ch.AddCmd(&shortRec), 0);
  EXPECT_EQ(shortRec.size, 40u);
  std::vector<MEDIACMD*> q = queued(ch);
  // The Stop comes first, so the short record's copy is the second entry.
  ASSERT_EQ(q.size(), 2u);
  const MEDIACMD& copy = *q[1];
  EXPECT_EQ(copy.command, ctEject);
  EXPECT_EQ(copy.size, MEDIACMD_STD_SIZE);  // the queued copy is a whole record
  EXPECT_EQ(copy.speed, MEDIACMD_SPEED_NOT_GIVEN);
  EXPECT_EQ(copy.cmdalt, kNG);
  EXPECT_EQ(copy.videoMask, kNG);
}

TEST(AddCmd, PlayOnlyAndRecordOnlyModes) {
  // In play-only mode a Stop is turned into a Pause, in record-only mode a Pause into a Stop, and
  // both still answer 0. Commands that cannot be replaced answer -1 and queue nothing. The log
  // names a group rather than the command: Switch is reported as Play, RecStop and Transfer as
  // Record.
  struct Case {
    uint32_t playFlags, recordFlags, command;
    int want;
    const char* line;
    uint32_t queuedAs;  // 0xFFFF: nothing queued
  } cases[] = {
      {1, 0, ctStop, 0, "STATUS(vbcMediaCmd): Stop:rejected(PlayOnlyMode)", ctPause},
      {0, 1, ctPause, 0, "STATUS(vbcMediaCmd): Pause:rejected(RecordOnlyMode)", ctStop},
      {0, 1, ctPlay, -1, "STATUS(vbcMediaCmd): Play:rejected(RecordOnlyMode)", 0xFFFF},
      {0, 1, ctSwitch, -1, "STATUS(vbcMediaCmd): Play:rejected(RecordOnlyMode)", 0xFFFF},
      {1, 0, ctRecord, -1, "STATUS(vbcMediaCmd): Record:rejected(PlayOnlyMode)", 0xFFFF},
      {1, 0, ctRecStop, -1, "STATUS(vbcMediaCmd): Record:rejected(PlayOnlyMode)", 0xFFFF},
      {1, 0, ctTransfer, -1, "STATUS(vbcMediaCmd): Record:rejected(PlayOnlyMode)", 0xFFFF},
      {1, 0, ctPlay, 0, nullptr, ctPlay},
      {0, 1, ctRecord, 0, nullptr, ctRecord},
  };
  for (const Case& c : cases) {
    TestChannel ch;
    ch.m_playFlags = c.playFlags;
    ch.m_recordFlags = c.recordFlags;
    // Has to exist before AddCmd runs, or the line would be missed.
    LogWatch log;
    MEDIACMD cmd = makeCmd(c.command, cmdflagNoReturn);
    EXPECT_EQ(ch.AddCmd(&cmd), c.want) << c.command;
    if (c.line) {
      EXPECT_TRUE(log.has(c.line)) << c.line;
    }
    std::vector<uint32_t> q = queuedCommands(ch);
    if (c.queuedAs == 0xFFFF) {
      EXPECT_TRUE(q.empty()) << c.command;
    } else {
      EXPECT_EQ(q, std::vector<uint32_t>{c.queuedAs}) << c.command;
    }
  }
}

TEST(AddCmd, PlaySpeedIsClampedToTheMaximumWithItsSign) {
  // A speed of 200 times normal is cut to 90 times and -200 to -90, while the exact limit and -3
  // pass unchanged. Without the speed flag the field is ignored, however large it is.
  struct Case {
    uint32_t flags;
    int32_t speed, want;
  } cases[] = {
      {cmdflagSpeed, 200 * MEDIACMD_SPEED_NORMAL, kMax},
      {cmdflagSpeed, -200 * MEDIACMD_SPEED_NORMAL, -kMax},
      {cmdflagSpeed, kMax, kMax},
      {cmdflagSpeed, -3 * MEDIACMD_SPEED_NORMAL, -3 * MEDIACMD_SPEED_NORMAL},
      {0, 200 * MEDIACMD_SPEED_NORMAL, MEDIACMD_SPEED_NORMAL},  // no speed given: normal speed
  };
  for (const Case& c : cases) {
    TestChannel ch;
    MEDIACMD cmd = makeCmd(ctPlay, c.flags | cmdflagNoReturn);
    cmd.speed = c.speed;
    ASSERT_EQ(ch.AddCmd(&cmd), 0);
    std::vector<MEDIACMD*> q = queued(ch);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]->speed, c.want) << c.speed;
  }
}

TEST(AddCmd, DeferredCommandsStopAtTheQueueLimit) {
  TestChannel ch;
  // These commands carry no deferred flag, yet they fill the room that deferred ones are measured
  // against: the next deferred Record is refused with 2, while a plain Pause still gets in.
  for (uint32_t i = 0; i < CQELBase::kMaxQueuedDeferred; ++i) ASSERT_EQ(add(ch, ctChanSelect), 0);
  EXPECT_EQ(add(ch, ctRecord, cmdflagDeferred), 2);
  EXPECT_EQ(add(ch, ctPause), 0);
  EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), CQELBase::kMaxQueuedDeferred + 1);
  // The atomic counter has to agree with the list, so a refused command must not be counted.
  EXPECT_EQ(ch.m_queuedCmds.load(), CQELBase::kMaxQueuedDeferred + 1);
}

TEST(AddCmd, APauseFlushesTheTransportCommandsBeforeIt) {
  TestChannel ch;
  add(ch, ctStop);
  add(ch, ctRecord);
  add(ch, ctRecStop);
  add(ch, ctPlay);
  MEDIACMD still = makeCmd(ctPlay, cmdflagSpeed | cmdflagNoReturn);
  still.speed = 0;  // a Play at speed 0 flushes as well, but is not flushed
  ch.AddCmd(&still);
  add(ch, ctPause);
  add(ch, ctEject);
  add(ch, ctPlay, cmdflagDeferred);
  // None of the first four is left. The Pause did not remove the Play at speed 0, Eject is no
  // transport command, and the deferred Play arrived after the flush.
  ASSERT_EQ(queuedCommands(ch), (std::vector<uint32_t>{ctPlay, ctPause, ctEject, ctPlay}));

  // This Pause removes the deferred Play, but neither the still Play nor the earlier Pause.
  EXPECT_EQ(add(ch, ctPause), 0);
  EXPECT_EQ(queuedCommands(ch), (std::vector<uint32_t>{ctPlay, ctPause, ctEject, ctPause}));
  EXPECT_EQ(queued(ch)[0]->speed, 0);

  add(ch, ctPause, cmdflagDeferred);  // a deferred Pause flushes nothing
  EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), 5u);
}

TEST(FlushTransportCmds, AnyOtherTypeRemovesTheOtherTransportCommandsAndEjectValues) {
  TestChannel ch;
  for (uint32_t c : {ctPause, ctStop, ctPlay, ctRecord, ctRecStop, ctEject, ctChanSelect}) add(ch, c);
  // AddCmd runs value commands at once and never queues them, so this one is put into the list
  // directly. It is allocated rather than local because the flush removes it.
  auto* eject = static_cast<MEDIACMD*>(YMAlloc(sizeof(MEDIACMD)));
  mediaCmdInit(eject, ctSetValue, 0, 509);
  d_ListAddHead(&ch.m_cmdQueue, eject);
  // The five removed are the value command, Pause, Stop, Record and RecStop; the Play stays
  // because it is the type passed in.
  EXPECT_EQ(ch.FlushTransportCmds(ctPlay), 5);
  EXPECT_EQ(queuedCommands(ch), (std::vector<uint32_t>{ctPlay, ctEject, ctChanSelect}));
}

TEST(AddCmd, ReturnsTheChannelStateUnlessNoReturn) {
  TestChannel ch;
  // The state itself carries the no-return flag, and the answer checked further down must not pass
  // it on.
  ch.setState(ctPlay, cmdflagPosAbs | cmdflagSpeed | cmdflagNoReturn, 300, 0, 0, MEDIACMD_SPEED_NORMAL);
  ch.m_signalFormat = 50;  // a doubling channel
  ch.m_tcType = 8;

  MEDIACMD keep = makeCmd(ctPlay, cmdflagPosAbs | cmdflagNoReturn, 100);
  ASSERT_EQ(ch.AddCmd(&keep), 0);
  // The caller's own record is converted in place, 100 to 200, and with no-return nothing converts
  // it back.
  EXPECT_EQ(keep.position, 200u);  // converted in, left so
  EXPECT_EQ(keep.command, ctPlay);
  EXPECT_EQ(queued(ch).back()->position, 200u);

  MEDIACMD back = makeCmd(ctPlay, cmdflagPosAbs, 100);
  back.cmdalt = 0x1234;
  ASSERT_EQ(ch.AddCmd(&back), 0);
  // The command is queued with its own converted position before the caller's record is
  // overwritten with the state.
  EXPECT_EQ(queued(ch).back()->position, 200u);
  EXPECT_EQ(back.position, 150u);  // the state's position, halved
  EXPECT_EQ(back.speed, MEDIACMD_SPEED_NORMAL);
  // The caller's cmdalt is replaced along with the rest, so a caller that needs it later has to
  // keep a copy.
  EXPECT_EQ(back.cmdalt, 0u);
  EXPECT_EQ(back.flags & cmdflagNoReturn, 0u);
  EXPECT_EQ(back.size, MEDIACMD_STD_SIZE);
}

TEST(AddCmd, AShortRecordIsNeverReadOrWrittenPastItsSize) {
  TestChannel ch;
  ch.m_signalFormat = 50;  // doubling: positions at bytes 64 to 75 would be converted
  ch.m_tcType = 8;
  ch.setState(ctPause, cmdflagPosAbs, 42);
  std::vector<uint8_t> buf(sizeof(MEDIACMD), 0xCC);
  auto* small = reinterpret_cast<MEDIACMD*>(buf.data());
  mediaCmdInit(small, ctChanSelect, cmdflagPosAbs);
  // The init call filled the record, so the pattern is laid down again from byte 60 on to reveal
  // any write behind the stated size.
  memset(buf.data() + 60, 0xCC, buf.size() - 60);
  small->size = 60;
  ASSERT_EQ(ch.AddCmd(small), 0);
  EXPECT_EQ(small->size, 60u);
  // The state is still returned, as far as it fits into the 60 bytes.
  EXPECT_EQ(small->command, ctPause);
  for (size_t i = 60; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCC) << i;
}

TEST(AddCmd, DoublingChannelConvertsPositionsAndValueIds) {
  TestChannel ch;
  ch.m_signalFormat = 50;
  ch.m_tcType = 8;
  // On the way in a value command's position is doubled and raised by one, so 10 arrives as 21.
  // Zero and the not-given marker pass unchanged.
  struct Case {
    uint32_t position, wantAsked;
  } cases[] = {{10, 21}, {0, 0}, {kNG, kNG}};
  for (const Case& c : cases) {
    MEDIACMD get = makeCmd(ctGetValue, cmdflagPosAbs, c.position);
    get.cmdalt = 1000001;
    ch.AddCmd(&get);
    EXPECT_EQ(ch.valueSeen.position, c.wantAsked) << c.position;
  }
  EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), 0u);  // value commands are never queued

  // The answer words of a timecode come back halved; "not supported" stays -1.
  ch.valueAnswer = [](MEDIACMD* cmd) {
    cmd->position = 400;
    cmd->videoMask = 40;
    cmd->audioMask = kNG;
  };
  MEDIACMD tc = makeCmd(ctGetValue, 0, kNG);
  tc.cmdalt = 1;
  ch.AddCmd(&tc);
  // Position and video mask are halved, 400 to 200 and 40 to 20, although the request carries no
  // position flags.
  EXPECT_EQ(tc.position, 200u);
  EXPECT_EQ(tc.videoMask, 20u);
  EXPECT_EQ(tc.audioMask, kNG);

  ch.valueAnswer = [](MEDIACMD* cmd) { cmd->position = kNG; };
  MEDIACMD none = makeCmd(ctGetValue);
  none.cmdalt = 1;
  // A handler that leaves the position as not given makes AddCmd answer -1, and halving must not
  // turn the marker into an ordinary number.
  EXPECT_EQ(ch.AddCmd(&none), -1);
  EXPECT_EQ(none.position, kNG);

  // A start and end frame answer (value id 10) converts out through its flags.
  ch.valueAnswer = [](MEDIACMD* cmd) {
    cmd->flags = cmdflagPosAbs | cmdflagStartAbs;
    cmd->position = 90;
    cmd->start = 30;
  };
  MEDIACMD end = makeCmd(ctGetValue);
  end.cmdalt = 10;
  ch.AddCmd(&end);
  EXPECT_EQ(end.position, 45u);
  EXPECT_EQ(end.start, 15u);
}

TEST(AddCmd, FactorChannelsScaleEveryPosition) {
  // The factors are 1, 1.5, 2 and 3 in table order, so 100 is queued as 100, 150, 200 and 300.
  struct Case {
    uint32_t code, rate, scale, position, want;
  } cases[] = {{25, 0, 0, 100, 100}, {20, 20, 1, 100, 150}, {48, 0, 0, 100, 200}, {72, 0, 0, 100, 300}};
  for (const Case& c : cases) {
    TestChannel ch;
    ch.m_signalFormat = c.code;
    ch.m_hwInfo.rate = c.rate;
    ch.m_hwInfo.scale = c.scale;
    ASSERT_EQ(add(ch, ctRecStop, cmdflagPosAbs, c.position), 0);
    EXPECT_EQ(queued(ch)[0]->position, c.want) << c.code;
  }
}

TEST(AddCmd, RecordSpeedScalesLikeAFrameCount) {
  TestChannel ch;
  ch.m_signalFormat = 50;
  ch.m_tcType = 8;
  MEDIACMD rec = makeCmd(ctRecord, cmdflagSpeed | cmdflagNoReturn);
  // The negative sign has to survive the doubling.
  rec.speed = -MEDIACMD_SPEED_NORMAL;
  ch.AddCmd(&rec);
  EXPECT_EQ(queued(ch)[0]->speed, -2 * MEDIACMD_SPEED_NORMAL);
}

TEST(AddCmd, EditAndStateCommandsRunAtOnce) {
  // The numbers 10 to 15 are the test channel's handler results, passed through by AddCmd. With
  // inserting inhibited the command is refused before any handler runs; with deleting inhibited a
  // Delete runs Blank instead and answers 11.
  struct Case {
    uint32_t command, insInhibit, delInhibit;
    int want;
    const char* handler;
  } cases[] = {
      {ctInsert, 0, 0, 10, "Insert"},     {ctInsert, 1, 0, -1, nullptr},      {ctBlank, 0, 0, 11, "Blank"},
      {ctDelete, 0, 0, 12, "Delete"},     {ctDelete, 0, 1, 11, "Blank"},      {ctTrim, 0, 0, 13, "Trim"},
      {ctGetState, 0, 0, 14, "GetState"}, {ctSetState, 0, 0, 15, "SetState"},
  };
  for (const Case& c : cases) {
    TestChannel ch;
    ch.m_insInhibit = c.insInhibit;
    ch.m_delInhibit = c.delInhibit;
    MEDIACMD cmd = makeCmd(c.command);
    EXPECT_EQ(ch.AddCmd(&cmd), c.want) << c.command;
    // Exactly one handler may run, or none at all for the refused Insert.
    EXPECT_EQ(ch.handlers, c.handler ? std::vector<std::string>{c.handler} : std::vector<std::string>{});
    EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), 0u);
  }
}

TEST(AddCmd, TimecodeSourcesDecideFrameCountAndVitcLookup) {
  {
    TestChannel ch;
    // This timecode source makes positions frame counts, and the flag is set in the caller's
    // record as well.
    ch.m_tcSource = 7;
    MEDIACMD c = makeCmd(ctStop, cmdflagPosAbs | cmdflagNoReturn, 10);
    ch.AddCmd(&c);
    EXPECT_NE(c.flags & cmdflagUseFrameCount, 0u);
  }
  {
    TestChannel ch;
    ch.m_tcSource = 1;
    // The offset must leave no trace in the result, which is 10 + 5 from the lookup alone.
    ch.m_tcOffset = 1000;
    ch.vitcToTc = [](uint32_t p) { return static_cast<int>(p + 5); };
    MEDIACMD c = makeCmd(ctStop, cmdflagPosAbs | cmdflagNoReturn, 10);
    ch.AddCmd(&c);
    EXPECT_EQ(queued(ch)[0]->position, 15u);  // the VITC answer replaces the formatted position
  }
}

TEST(GetCmd, TakesTheOldestAndCopiesIntoTheCallersSize) {
  TestChannel ch;
  MEDIACMD first = makeCmd(ctEject, cmdflagNoReturn);
  first.cmdalt = 1;
  MEDIACMD second = makeCmd(ctEject, cmdflagNoReturn);
  second.cmdalt = 2;
  // The text starts behind the 100 bytes the caller will offer, so copying the whole record would
  // damage the pattern there.
  mediaCmdPutString(&first, 150, "past the caller's room");
  ch.AddCmd(&first);
  ch.AddCmd(&second);

  std::vector<uint8_t> buf(sizeof(MEDIACMD), 0xCC);
  auto* small = reinterpret_cast<MEDIACMD*>(buf.data());
  // The magic is filled in by GetCmd, while the size has to be set by the caller because it limits
  // the copy.
  small->magic = 0;
  small->size = 100;
  MEDIACMD* out = small;
  ASSERT_EQ(ch.GetCmd(out), 0);
  EXPECT_EQ(small->size, 100u);
  EXPECT_EQ(small->magic, MEDIACMD_MAGIC);
  EXPECT_EQ(small->cmdalt, 1u);
  for (size_t i = 100; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xCC) << i;

  int r = 0;
  EXPECT_EQ(takeNext(ch, &r).cmdalt, 2u);
  EXPECT_EQ(r, 0);
  // An empty queue answers -1.
  takeNext(ch, &r);
  EXPECT_EQ(r, -1);

  ch.AddCmd(&second);
  MEDIACMD* none = nullptr;
  EXPECT_EQ(ch.GetCmd(none), -1);  // taken and freed
  EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), 0u);
}

TEST(GetCmd, ATargetTimeIsNotDueEarly) {
  TestChannel ch;
  // Position 10 is far from the end at 500, so the end of the running operation cannot be what
  // releases the command.
  ch.setState(ctPlay, cmdflagEndAbs | cmdflagSpeed, 10, 0, 500, MEDIACMD_SPEED_NORMAL);  // still running
  // The test clock stands still until it is stepped, which makes the limit exact.
  vsyncTestSetClock(1, 5000);
  MEDIACMD timed = makeCmd(ctPlay, 0x10007 | cmdflagNoReturn);
  timed.cmdalt = 5000;
  ASSERT_EQ(ch.AddCmd(&timed), 0);

  int r = 0;
  takeNext(ch, &r);
  EXPECT_EQ(r, -1);  // 5000 - 33 x 6 is below 5000
  // A command that is held back stays in the queue and is counted as waiting.
  EXPECT_EQ(ch.m_deferredWaiting.load(), 1u);
  // The command becomes due once the clock is 33 x 6 = 198 past its target. This step leads to
  // 5197, one short, and the next one to 5198.
  vsyncTestStepClock(33 * 6 - 1);
  takeNext(ch, &r);
  EXPECT_EQ(r, -1);
  vsyncTestStepClock(1);
  MEDIACMD got = takeNext(ch, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(got.cmdalt, 5000u);
  // Later tests must not inherit the fixed clock.
  vsyncTestSetClock(0, 0);
}

TEST(GetCmd, ADeferredCommandWaitsForTheCurrentOperation) {
  // A deferred command is held only while a Play or Record still moves toward a given limit.
  // Forward play and recording run until the position reaches the end, 50 here, and reverse play
  // until it reaches the start, 2. Without an end flag, at speed 0, or in any other listed state
  // there is nothing to wait for.
  struct Case {
    const char* what;
    uint32_t command, flags, position, start, end;
    int32_t speed;
    bool due;
  } cases[] = {
      {"stopped", ctStop, 0, 0, 0, 0, 0, true},
      {"paused", ctPause, cmdflagPosAbs, 9, 0, 0, 0, true},
      {"playing without end", ctPlay, cmdflagSpeed, 9, 0, 0, MEDIACMD_SPEED_NORMAL, true},
      {"playing toward its end", ctPlay, cmdflagSpeed | cmdflagEndAbs, 9, 0, 50, MEDIACMD_SPEED_NORMAL,
       false},
      {"playing at its end", ctPlay, cmdflagSpeed | cmdflagEndAbs, 50, 0, 50, MEDIACMD_SPEED_NORMAL, true},
      {"reverse toward its start", ctPlay, cmdflagSpeed | cmdflagEndAbs, 9, 2, 50, -MEDIACMD_SPEED_NORMAL,
       false},
      {"reverse at its start", ctPlay, cmdflagSpeed | cmdflagEndAbs, 2, 2, 50, -MEDIACMD_SPEED_NORMAL, true},
      {"still", ctPlay, cmdflagSpeed | cmdflagEndAbs, 9, 0, 50, 0, true},
      {"recording toward its end", ctRecord, cmdflagEndAbs, 9, 0, 50, MEDIACMD_SPEED_NOT_GIVEN, false},
      {"recording at its end", ctRecord, cmdflagEndAbs, 50, 0, 50, MEDIACMD_SPEED_NOT_GIVEN, true},
      {"ejecting", ctEject, cmdflagEndAbs, 9, 0, 50, MEDIACMD_SPEED_NOT_GIVEN, true},
  };
  for (const Case& c : cases) {
    TestChannel ch;
    ch.setState(c.command, c.flags, c.position, c.start, c.end, c.speed);
    add(ch, ctPlay, cmdflagDeferred);
    int r = 0;
    takeNext(ch, &r);
    EXPECT_EQ(r == 0, c.due) << c.what;
  }
}

TEST(GetCmd, APauseWithTriggerReleasesOneDeferredCommand) {
  TestChannel ch;
  ch.setState(ctPause, cmdflagTrigger, 0);
  add(ch, ctPlay, cmdflagDeferred);
  int r = 0;
  takeNext(ch, &r);
  EXPECT_EQ(r, 0);
  // The trigger is cleared in the channel's state as it is used, so it cannot release another
  // command later.
  EXPECT_EQ(ch.state()->flags & cmdflagTrigger, 0u);
}

TEST(GetCmd, AbortWithDeferredDropsEveryDeferredCommandAndTakesTheOldestOther) {
  TestChannel ch;
  ch.setState(ctPlay, cmdflagSpeed | cmdflagEndAbs, 9, 0, 50, MEDIACMD_SPEED_NORMAL);  // defers
  add(ch, ctPlay, cmdflagDeferred);
  add(ch, ctAbort, cmdflagDeferred);
  add(ch, ctEject);
  add(ch, ctRecord, cmdflagDeferred);
  add(ch, ctChanSelect);
  int r = 0;
  // The Abort itself disappears with the deferred Play and Record. Eject is not deferred, so the
  // running Play does not hold it back.
  EXPECT_EQ(takeNext(ch, &r).command, ctEject);
  EXPECT_EQ(queuedCommands(ch), std::vector<uint32_t>{ctChanSelect});
}

TEST(GetCmd, OverrideDeferredDropsTheDeferredCommandsBehindIt) {
  TestChannel ch;
  ch.setState(ctPlay, cmdflagSpeed | cmdflagEndAbs, 9, 0, 50, MEDIACMD_SPEED_NORMAL);
  add(ch, ctPlay, cmdflagDeferred);
  add(ch, ctRecord, cmdflagDeferred | cmdflagOverrideDeferred);
  add(ch, ctPlay, cmdflagDeferred);
  add(ch, ctRecStop, cmdflagDeferred);
  int r = 0;
  takeNext(ch, &r);
  // The first Play is ahead of the overriding Record, so it stays and still waits for the running
  // operation; nothing can be taken yet.
  EXPECT_EQ(r, -1);
  std::vector<MEDIACMD*> q = queued(ch);
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1]->command, ctRecord);
  // The flag is cleared after its one use, so deferred commands queued later are not dropped by
  // it.
  EXPECT_EQ(q[1]->flags & cmdflagOverrideDeferred, 0u);
}

TEST(GetCmd, AStopTakesAwayEverythingButAbsolutePositionsAndRecStops) {
  TestChannel ch;
  add(ch, ctStop);
  add(ch, ctPlay);
  add(ch, ctRecStop);
  add(ch, ctEject, cmdflagPosAbs, 7);
  int r = 0;
  EXPECT_EQ(takeNext(ch, &r).command, ctStop);
  // Taking the Stop removes the Play. The RecStop stays because of its type, the Eject because of
  // its absolute position.
  EXPECT_EQ(queuedCommands(ch), (std::vector<uint32_t>{ctRecStop, ctEject}));
}

TEST(AddCmd, AnExceptionInAHandlerIsCaughtAndLogged) {
  struct Throwing : TestChannel {
    // Throws a plain int, so a handler that caught only standard exceptions would let it through.
    int ValueCmd(MEDIACMD*) override { throw 1; }
  } ch;
  LogWatch log;
  // A value command runs inside AddCmd, on the caller's thread, so an uncaught exception would end
  // up in the caller.
  MEDIACMD c = makeCmd(ctSetValue);
  c.cmdalt = 3000;
  EXPECT_EQ(ch.AddCmd(&c), -1);
  EXPECT_TRUE(log.has("CAUTION(vbcMediaCmd): \nQELMediaCmd::AddCmd() Exception"));
}

TEST(FlushTransportCmds, TracesTheQueueLockWhenInstrumented) {
  TestChannel ch;
  // Queued before the log is watched and tracing is on, so the lock taken by AddCmd is not
  // counted.
  add(ch, ctStop);
  LogWatch log;
  gdwInstrumentBaseClass = 1;
  EXPECT_EQ(ch.FlushTransportCmds(ctPause), 1);
  takeNext(ch);
  // The flag is global and is switched off before the checks, so it is reset even if one of them
  // fails.
  gdwInstrumentBaseClass = 0;
  for (const char* mark :
       {"cs-forbid-bc-call ", "cs-forbid-bc-success ", "cs-permit-bc-call ", "cs-permit-bc-success "}) {
    // The flush and the GetCmd behind takeNext each take the lock once. With four marks per lock
    // this gives the eight lines counted at the end.
    EXPECT_EQ(log.count(std::string(") : ") + mark), 2u) << mark;
  }
  EXPECT_EQ(log.count("\nqelmediacmd("), 8u);
}

// Producers on their own threads against the worker: every command arrives once, each
// producer's in its own order.
TEST(QueueStress, ProducersAgainstTheWorker) {
  constexpr int kProducers = 4;
  constexpr uint32_t kEach = 400;
  TestChannel ch;
  std::vector<std::pair<int32_t, uint32_t>> seen;  // written by the worker only
  // Has to be set before Open starts the worker, which calls it without a lock.
  ch.onTaken = [&seen](const MEDIACMD& c) { seen.emplace_back(c.channel, c.cmdalt); };
  ch.worker = TestChannel::Worker::Consume;
  ch.Open(0);

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&ch, p] {
      for (uint32_t i = 0; i < kEach; ++i) {
        // These two kinds do not flush or abort others, so no command may go missing. Every third
        // one asks for the channel state back, which exercises that path while the worker is
        // running.
        MEDIACMD c = makeCmd(i % 2 ? ctEject : ctChanSelect, i % 3 ? cmdflagNoReturn : 0u);
        // Producer and sequence number travel inside the record, so the order can be checked
        // afterwards.
        c.channel = p;
        c.cmdalt = i;
        EXPECT_EQ(ch.AddCmd(&c), 0);
      }
    });
  }
  for (auto& t : producers) t.join();
  ASSERT_TRUE(TestChannel::waitFor([&] { return ch.m_queuedCmds.load() == 0; }, 20000));
  // The list of seen commands has no lock, so the worker has to be stopped before this thread
  // reads it.
  ch.Close();

  ASSERT_EQ(seen.size(), size_t{kProducers} * kEach);
  std::map<int32_t, uint32_t> next;
  // Each producer's count starts at 0, since the map creates missing entries as zero. How the
  // producers interleave is left open.
  for (auto [producer, seq] : seen) EXPECT_EQ(seq, next[producer]++) << "producer " << producer;
}

// The same with transport commands that flush, defer and abort one another: nothing is
// lost twice or kept after the queue has drained.
TEST(QueueStress, MixedTransportCommands) {
  TestChannel ch;
  std::atomic<int> taken{0};
  ch.onTaken = [&taken](const MEDIACMD&) { ++taken; };
  ch.worker = TestChannel::Worker::Consume;
  ch.Open(0);
  // Pairs of command and flags that between them flush, wait, override and abort.
  const uint32_t kinds[][2] = {{ctPlay, 0},
                               {ctPause, 0},
                               {ctStop, 0},
                               {ctPlay, cmdflagDeferred},
                               {ctRecord, cmdflagDeferred | cmdflagOverrideDeferred},
                               {ctAbort, cmdflagDeferred},
                               {ctEject, 0},
                               {ctRecStop, cmdflagPosAbs}};
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (uint32_t i = 0; i < 300; ++i) {
        // Adding the thread number shifts the sequence, so equal steps in different threads send
        // different kinds.
        const auto& k = kinds[(i + p) % 8];
        MEDIACMD c = makeCmd(k[0], k[1], 5);
        // The result is not checked, because a full queue may refuse a deferred command here.
        ch.AddCmd(&c);
      }
    });
  }
  for (auto& t : producers) t.join();
  // Closing may leave commands in the queue; the loop below drains them on this thread.
  ch.Close();
  // A stopped channel lets every deferred command run; an override may take one pass.
  for (int i = 0; i < 10000 && d_ListCount(&ch.m_cmdQueue) > 0; ++i) {
    int r = 0;
    takeNext(ch, &r);
    if (r == 0) ++taken;
  }
  // How many commands are taken depends on timing, since flushes and aborts drop a varying number
  // of the 1200 sent.
  EXPECT_GT(taken.load(), 0);
  EXPECT_EQ(d_ListCount(&ch.m_cmdQueue), 0u);
}

}  // namespace
