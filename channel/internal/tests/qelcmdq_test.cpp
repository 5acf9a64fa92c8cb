/*
 * Tests how m_NextCommand walks the command queue: which command it takes, which it drops and
 * which it leaves waiting, depending on the current state and the counter. Each walk test sets a
 * state, queues commands, calls m_NextCommand and then compares the return value, the commands
 * WalkChannel recorded in taken and the number still queued. Two further tests cover the name
 * placeholder that AddCmd fills in and the trace written around the queue lock.
 */
#include <gtest/gtest.h>

#include "internaltest.h"
#include "qelint.h"
#include "syncwait.h"

using namespace inttest;

namespace {

MEDIACMD* oldestQueued(CMediaChannel& ch) { return static_cast<MEDIACMD*>(d_ListTail(&ch.m_cmdQueue)); }

}  // namespace

// A paused channel has no running clip whose end must be awaited, so the deferred play goes at
// once although position 10 lies far from the end at 100. It is handed on without its deferred
// flag.
TEST(QueueWalk, DeferredPlayWhilePausedIsTakenAtOnce) {
  WalkChannel ch;
  ch.setState(ctPause, cmdflagSpeed | cmdflagEndAbs | cmdflagStrings, 10, 0, 0, 100);
  ch.queue(record(ctPlay, cmdflagDeferred));
  CQELTransTC2 counter;
  EXPECT_EQ(ch.m_NextCommand(&counter), 0);
  ASSERT_EQ(ch.taken.size(), 1u);
  EXPECT_EQ(ch.taken[0].command, static_cast<uint32_t>(ctPlay));
  EXPECT_EQ(ch.taken[0].flags & cmdflagDeferred, 0u);
  EXPECT_EQ(ch.taken[0].speed, MEDIACMD_SPEED_NORMAL);  // normalised
  EXPECT_EQ(ch.queued(), 0u);
}

TEST(QueueWalk, TimedRecordInTheFutureStaysQueued) {
  WalkChannel ch;
  ch.setState(ctPlay, cmdflagSpeed | cmdflagEndAbs, 10, MEDIACMD_SPEED_NORMAL, 0, 100);
  MEDIACMD r = record(ctRecord, cmdflagDeferred | cmdflagTimeMs | cmdflagTargetMs);
  // cmdalt carries the due time in milliseconds, here an hour ahead. The walk returns -1, keeps
  // the command and counts it as waiting.
  r.cmdalt = vsyncGetCurMs() + 3600000;
  ch.queue(r);
  CQELTransTC2 counter;
  EXPECT_EQ(ch.m_NextCommand(&counter), -1);
  EXPECT_EQ(ch.queued(), 1u);
  EXPECT_EQ(ch.m_deferredWaiting.load(), 1u);
  EXPECT_TRUE(ch.taken.empty());
}

TEST(QueueWalk, RedundantPlaysAreDiscardedAndCarryTheLoopFlag) {
  WalkChannel ch;
  // The state already plays at normal speed with no range set, so a plain play would change
  // nothing. It is dropped, but its loop flag still reaches the state: the first play sets it and
  // the second, without it, clears it.
  ch.setState(ctPlay, cmdflagSpeed, 10, MEDIACMD_SPEED_NORMAL, 0xFFFFFFFFu, 0xFFFFFFFFu);
  CQELTransTC2 counter;
  ch.queue(record(ctPlay, cmdflagLoop));
  EXPECT_EQ(ch.m_NextCommand(&counter), -1);
  EXPECT_EQ(ch.queued(), 0u);
  EXPECT_NE(ch.currentState().flags & cmdflagLoop, 0u);
  ch.queue(record(ctPlay));
  EXPECT_EQ(ch.m_NextCommand(&counter), -1);
  EXPECT_EQ(ch.currentState().flags & cmdflagLoop, 0u);
  EXPECT_TRUE(ch.taken.empty());
}

TEST(QueueWalk, PausesWithPositionsCollapseToTheLast) {
  WalkChannel ch;
  ch.setState(ctPause, cmdflagSpeed | cmdflagPosAbs, 0, 0);
  for (uint32_t p : {5u, 1u, 2u, 3u}) ch.queue(record(ctPause, cmdflagPosAbs, p));
  CQELTransTC2 counter;
  // The body is empty because the call does the work. Position 5 is taken by itself, then 1 and 2
  // give way to 3, so four queued pauses lead to two executed ones.
  while (ch.m_NextCommand(&counter) == 0 && ch.queued()) {
  }
  ASSERT_EQ(ch.taken.size(), 2u);
  EXPECT_EQ(ch.taken[0].position, 5u);
  EXPECT_EQ(ch.taken[1].position, 3u);
}

TEST(QueueWalk, ImmediateStopAndDeferredAbort) {
  struct Case {
    const char* name;
    uint32_t stateCommand;
    MEDIACMD last;
    uint32_t takenCommand;  // 0xFF: nothing taken
    // A stop during play also clears both deferred commands, while a stop when already stopped is
    // taken but leaves them. A deferred abort empties the queue, itself included, and hands
    // nothing on.
    uint32_t left;
  } cases[] = {
      {"stop while playing", ctPlay, record(ctStop), ctStop, 0},
      {"stop while stopped", ctStop, record(ctStop), ctStop, 2},
      {"deferred abort", ctPlay, record(ctAbort, cmdflagDeferred), 0xFF, 0},
  };
  for (const auto& c : cases) {
    WalkChannel ch;
    ch.setState(c.stateCommand, cmdflagSpeed | cmdflagEndAbs | cmdflagStrings,
                10, c.stateCommand == ctPlay ? MEDIACMD_SPEED_NORMAL : 0, 0, 1000);
    ch.queue(record(ctPlay, cmdflagDeferred));
    ch.queue(record(ctPause, cmdflagDeferred));
    ch.queue(c.last);
    CQELTransTC2 counter;
    // At 10, far short of the end at 1000, the deferred commands are not due, so only the last
    // command can cause a change.
    counter.SetTC(10);
    int r = ch.m_NextCommand(&counter);
    if (c.takenCommand == 0xFF) {
      EXPECT_EQ(r, -1) << c.name;
      EXPECT_TRUE(ch.taken.empty()) << c.name;
    } else {
      ASSERT_EQ(ch.taken.size(), 1u) << c.name;
      EXPECT_EQ(ch.taken[0].command, c.takenCommand) << c.name;
    }
    EXPECT_EQ(ch.queued(), c.left) << c.name;
    if (c.left) {
      EXPECT_NE(oldestQueued(ch)->flags & cmdflagDeferred, 0u);
    }
  }
}

TEST(QueueWalk, NotReadyOrEmpty) {
  WalkChannel ch;
  CQELTransTC2 counter;
  // An empty queue returns 0, whereas a channel that is not ready returns -1 and keeps its
  // commands.
  EXPECT_EQ(ch.m_NextCommand(&counter), 0);
  ch.m_cmdReady = false;
  ch.queue(record(ctStop));
  EXPECT_EQ(ch.m_NextCommand(&counter), -1);
  EXPECT_EQ(ch.queued(), 1u);
  ch.m_cmdReady = true;
}

// The record folder's placeholder becomes the channel alias.
TEST(Intake, ChannelNamePlaceholder) {
  struct Case {
    const char* alias;  // null: missing
    const char* name;
    uint32_t size;
    const char* expected;
  } cases[] = {
      {"CamA", "/rec/$CHANNEL_NAME$_take.mov", MEDIACMD_STD_SIZE, "/rec/CamA_take.mov"},
      {"CamA", "/rec/$CHANNEL_NAME$", MEDIACMD_STD_SIZE, "/rec/CamA"},
      {nullptr, "/rec/$CHANNEL_NAME$.mov", MEDIACMD_STD_SIZE, "/rec/.mov"},
      {"AVeryLongChannelAliasThatDoesNotFit", "$CHANNEL_NAME$", 100, "AVeryLongChann"},
  };
  int n = 0;
  for (const auto& c : cases) {
    WalkChannel ch;
    ch.m_open = 1;
    snprintf(ch.m_configKey, sizeof ch.m_configKey, "QEL\\Internal%d", 50 + n++);
    if (c.alias) setString(ch.m_configKey, "ChannelAlias", c.alias);
    MEDIACMD r = record(ctRecord, cmdflagStrings | cmdflagNoReturn);
    mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, c.name);
    r.size = c.size;
    // A byte past a short record must survive.
    if (c.size < MEDIACMD_STD_SIZE) reinterpret_cast<char*>(&r)[c.size] = 'Z';
    ch.AddCmd(&r);
    char out[256];
    mediaCmdGetString(&r, MEDIACMD_NAMES_OFFSET, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.name;
    if (c.size < MEDIACMD_STD_SIZE) {
      EXPECT_EQ(reinterpret_cast<char*>(&r)[c.size], 'Z');
    }
  }
}

TEST(QueueWalk, InstrumentationTracesTheQueueLock) {
  WalkChannel ch;
  ch.setState(ctPause, cmdflagSpeed, 0, 0);
  ch.queue(record(ctStop));
  LogWatch log;
  gdwInstrumentInt = 1;
  CQELTransTC2 counter;
  ch.m_NextCommand(&counter);
  // Tracing is switched off before the checks, so a failed assertion cannot leave it on for later
  // tests.
  gdwInstrumentInt = 0;
  std::string text = log.text();
  size_t order = 0;
  for (const char* step : {"cs-forbid-bc-call ", "cs-forbid-bc-success ", "cs-permit-bc-call ", "cs-permit-bc-success "}) {
    // Searching from the previous match makes the order count: the lock must be requested and
    // obtained before it is given back.
    size_t at = text.find(step, order);
    ASSERT_NE(at, std::string::npos) << step;
    order = at;
  }
  EXPECT_NE(text.find("\nqelcmdq("), std::string::npos);
}
