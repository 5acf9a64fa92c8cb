// Resolving positions against the channel state, conversion between frame counts and
// the timecode types a frame rate allows.
#include <gtest/gtest.h>

#include "testchannel.h"

using qeltest::makeCmd;
using qeltest::TestChannel;

namespace {

// Marks a position, start or end that was not given. Conversions must pass it through unchanged
// and must not produce it by arithmetic.
constexpr uint32_t kNG = MEDIACMD_NOT_GIVEN;

// A playing channel at the given absolute position, which is the base that relative fields are
// added to.
MEDIACMD stateAt(uint32_t position) {
  MEDIACMD s = makeCmd(ctPlay, cmdflagPosAbs, position);
  return s;
}

TEST(FormatCmd, RefusesNullBadMagicAndShortRecordsUnchanged) {
  TestChannel ch(false);
  EXPECT_EQ(ch.m_formatCmd(nullptr, stateAt(0)), 2);
  // Each row breaks one condition only: a wrong magic with an accepted size, then the right magic
  // with a size one byte short.
  for (auto [magic, size] : {std::pair<uint32_t, uint32_t>{0x12345678u, 4188u}, {MEDIACMD_MAGIC, 4187u}}) {
    MEDIACMD c = makeCmd(ctStop);
    c.magic = magic;
    c.size = size;
    // Taken after the bad value is set, so the comparison covers the whole record as it was handed
    // in.
    MEDIACMD before = c;
    EXPECT_EQ(ch.m_formatCmd(&c, stateAt(50)), 1);
    EXPECT_EQ(memcmp(&c, &before, sizeof c), 0);
  }
}

// One row per record: what formatting against a state at position 100 makes of it.
TEST(FormatCmd, ResolvesFieldsByCommand) {
  // With the state at 100, a Stop at relative 5 becomes absolute 105, and an end of 0xFFFFFFF6,
  // which is -10, becomes 90. A missing start turns into 0 while a missing end stays not given.
  // Play keeps its relative position, and Pause keeps a missing one where Stop and Play take 100.
  struct Case {
    const char* what;
    uint32_t command, flags, position, start, end;
    int32_t speed;
    uint32_t wantFlags, wantPosition, wantStart, wantEnd;
    int32_t wantSpeed;
  } cases[] = {
      {"Play keeps a relative position", ctPlay, cmdflagPosRel | cmdflagSpeed, 5, kNG, kNG, 7,
       cmdflagPosRel | cmdflagSpeed, 5, 0, kNG, 7},
      {"Stop resolves a relative position", ctStop, cmdflagPosRel, 5, kNG, kNG, 7, cmdflagPosAbs, 105, 0, kNG,
       7},
      {"Pause without position keeps it", ctPause, 0, kNG, kNG, kNG, 7, 0, kNG, 0, kNG, 7},
      {"Stop without position takes the state's", ctStop, 0, kNG, kNG, kNG, 7, 0, 100, 0, kNG, 7},
      {"Record keeps start and end", ctRecord, cmdflagPosAbs, 10, 3, 4, 7, cmdflagPosAbs, 10, 3, 4, 7},
      {"relative start and end become absolute", ctStop, cmdflagStartRel | cmdflagEndRel, kNG, 10,
       0xFFFFFFF6u, 7, cmdflagStartAbs | cmdflagEndAbs, 100, 110, 90, 7},
      {"both bits count as absolute", ctStop, cmdflagStartAbs | cmdflagStartRel, kNG, 10, kNG, 7,
       cmdflagStartAbs | cmdflagStartRel, 100, 10, kNG, 7},
      {"Play without speed gets normal speed", ctPlay, 0, kNG, kNG, kNG, 7, 0, 100, 0, kNG,
       MEDIACMD_SPEED_NORMAL},
      {"Play with speed keeps it", ctPlay, cmdflagSpeed, kNG, kNG, kNG, 7, cmdflagSpeed, 100, 0, kNG, 7},
  };
  for (const Case& c : cases) {
    TestChannel ch(false);
    MEDIACMD r = makeCmd(c.command, c.flags, c.position);
    r.start = c.start;
    r.end = c.end;
    // The odd value 7 shows whether the speed was touched; only a Play without the speed flag has
    // it replaced.
    r.speed = c.speed;
    // Formatting changes the record in place, so the checks below mean nothing if it was refused.
    ASSERT_EQ(ch.m_formatCmd(&r, stateAt(100)), 0) << c.what;
    EXPECT_EQ(r.flags, c.wantFlags) << c.what;
    EXPECT_EQ(r.position, c.wantPosition) << c.what;
    EXPECT_EQ(r.start, c.wantStart) << c.what;
    EXPECT_EQ(r.end, c.wantEnd) << c.what;
    EXPECT_EQ(r.speed, c.wantSpeed) << c.what;
  }
}

TEST(SetPosition, AppliesTheTimecodeOffset) {
  // The offset is added to timecode positions but not to frame counts. With an offset of 1000 and
  // the using-current flag, 2000 becomes 3000, whereas 500, below the offset, stays as it is and
  // gets the frame-count flag. Using-current also keeps a relative position relative.
  struct Case {
    int64_t offset;
    uint32_t command, flags, position;
    uint32_t wantFlags, wantPosition;
  } cases[] = {
      {1000, ctStop, cmdflagUsingCurrent | cmdflagPosAbs, 500,
       cmdflagUsingCurrent | cmdflagPosAbs | cmdflagUseFrameCount, 500},
      {1000, ctStop, cmdflagUsingCurrent | cmdflagPosAbs, 2000, cmdflagUsingCurrent | cmdflagPosAbs, 3000},
      {1000, ctStop, cmdflagUsingCurrent | cmdflagPosRel, 2000, cmdflagUsingCurrent | cmdflagPosRel, 3000},
      {1000, ctStop, cmdflagUsingCurrent | cmdflagUseFrameCount | cmdflagPosAbs, 2000,
       cmdflagUsingCurrent | cmdflagUseFrameCount | cmdflagPosAbs, 2000},
      {-100, ctStop, cmdflagPosAbs, 250, cmdflagPosAbs, 150},
      {-100, ctStop, cmdflagPosAbs | cmdflagUseFrameCount, 250, cmdflagPosAbs | cmdflagUseFrameCount, 250},
      {40, ctStop, cmdflagPosRel, 5, cmdflagPosAbs, 100 + 5 + 40},
      {40, ctStop, cmdflagPosRel | cmdflagUseFrameCount, 5, cmdflagPosAbs | cmdflagUseFrameCount, 105},
      {40, ctStop, 0, kNG, 0, 77},  // the fallback, without the offset
  };
  for (const Case& c : cases) {
    TestChannel ch(false);
    ch.m_tcOffset = c.offset;
    MEDIACMD r = makeCmd(c.command, c.flags, c.position);
    // 100 is the base for relative positions, 77 the fallback when neither position flag is set.
    // Relative 5 with offset 40 gives 100 + 5 + 40 = 145 and becomes absolute.
    ch.m_setPosition(&r, 100, 77);
    EXPECT_EQ(r.flags, c.wantFlags) << c.offset << " " << c.position;
    EXPECT_EQ(r.position, c.wantPosition) << c.offset << " " << c.position;
  }
}

TEST(SetStartEnd, ApplyTheOffsetWithoutCommandExceptions) {
  TestChannel ch(false);
  ch.m_tcOffset = 10;
  // Formatting leaves a Play's relative position alone, but its relative start is resolved: 100 +
  // 5 + 10 = 115. The absolute end only gains the offset, 50 + 10 = 60.
  MEDIACMD r = makeCmd(ctPlay, cmdflagStartRel | cmdflagEndAbs);
  r.start = 5;
  r.end = 50;
  ch.m_setStart(&r, 100, 0);
  ch.m_setEnd(&r, 100, kNG);
  EXPECT_EQ(r.start, 115u);
  EXPECT_EQ(r.end, 60u);
  EXPECT_EQ(r.flags, cmdflagStartAbs | cmdflagEndAbs);

  // With using-current the base of 100 is not added and the relative flag stays.
  MEDIACMD u = makeCmd(ctStop, cmdflagUsingCurrent | cmdflagStartRel);
  u.start = 5;
  ch.m_setStart(&u, 100, 0);
  EXPECT_EQ(u.start, 15u);  // stays an offset, moved by the timecode offset
  EXPECT_EQ(u.flags, cmdflagUsingCurrent | cmdflagStartRel);
}

TEST(ConvertCmdTC, DoublingTowardTheChannelAndBack) {
  TestChannel ch(false);
  MEDIACMD r = makeCmd(ctPlay, cmdflagPosRel | cmdflagStartAbs | cmdflagEndAbs, 0xFFFFFFFDu);  // -3
  r.start = 7;
  r.end = kNG;
  // The last argument gives the direction: 1 converts toward the channel and doubles, 0 converts
  // back and halves. The end stays not given although its flag is set.
  ch.ConvertCmdTC(&r, 1);
  EXPECT_EQ(static_cast<int32_t>(r.position), -6);
  EXPECT_EQ(r.start, 14u);
  EXPECT_EQ(r.end, kNG);

  // The own-frames flag exempts a record from conversion.
  MEDIACMD own = makeCmd(ctPlay, cmdflagPosRel | cmdflagOwnFrames, 5);
  ch.ConvertCmdTC(&own, 1);
  EXPECT_EQ(own.position, 5u);

  // The odd 201 loses its half frame on the way back, and cmdalt drops by 16 in the same call.
  MEDIACMD back = makeCmd(ctGetValue, 0x10042, 201);
  back.cmdalt = 1000;
  ch.ConvertCmdTC(&back, 0);
  EXPECT_EQ(back.position, 100u);
  EXPECT_EQ(back.cmdalt, 984u);

  // A plain arithmetic shift would give -4 here, so signed offsets need a real division.
  MEDIACMD rel = makeCmd(ctPlay, cmdflagPosRel, 0xFFFFFFF9u);  // -7 halves toward zero
  ch.ConvertCmdTC(&rel, 0);
  EXPECT_EQ(static_cast<int32_t>(rel.position), -3);
}

TEST(ConvertCmdTC, FixedFactorTruncatesTowardZero) {
  TestChannel ch(false);
  MEDIACMD rel = makeCmd(ctPlay, cmdflagPosRel, 0xFFFFFFF7u);  // -9
  // In this form the factor multiplies toward the channel and divides on the way back: -9 / 2 is
  // -4.5, cut to -4. Below, 101 x 1.5 is 151.5, cut to 151.
  ch.ConvertCmdTC(&rel, 2.0, 0);
  EXPECT_EQ(static_cast<int32_t>(rel.position), -4);

  MEDIACMD abs = makeCmd(ctPlay, cmdflagPosAbs | cmdflagEndAbs, 101);
  abs.end = kNG;
  ch.ConvertCmdTC(&abs, 1.5, 1);
  EXPECT_EQ(abs.position, 151u);
  EXPECT_EQ(abs.end, kNG);

  MEDIACMD none = makeCmd(ctPlay, 0, 40);  // neither bit: not given, whatever the value
  ch.ConvertCmdTC(&none, 3.0, 1);
  EXPECT_EQ(none.position, 40u);

  // Four times this value no longer fits 32 bits. The test leaves the resulting frame open and
  // only forbids the marker value.
  MEDIACMD huge = makeCmd(ctPlay, cmdflagPosAbs, 0xF0000000u);
  ch.ConvertCmdTC(&huge, 4.0, 1);
  EXPECT_NE(huge.position, kNG);  // an overflowing frame never reads as "not given"
}

TEST(RateScale, ModeByFrameRateAndTimecodeType) {
  // The mode depends on rate and timecode type together: 50 doubles with type 8 but needs nothing
  // with 16, and 100 doubles with 16 but takes a factor of 4 with 8. A rate of 20 gives 1.5, that
  // is 30 / 20. The high bit in the last row does not change the result for 48.
  struct Case {
    uint32_t code, tcType, rate, scale;
    QELRATESCALE::Mode mode;
    double factor;
  } cases[] = {
      {25, 8, 0, 0, QELRATESCALE::None, 1},       {29, 4, 0, 0, QELRATESCALE::None, 1},
      {48, 1, 0, 0, QELRATESCALE::Factor, 2},     {71, 128, 0, 0, QELRATESCALE::Factor, 3},
      {50, 8, 0, 0, QELRATESCALE::Doubling, 1},   {50, 16, 0, 0, QELRATESCALE::None, 1},
      {60, 64, 0, 0, QELRATESCALE::None, 1},      {59, 4, 0, 0, QELRATESCALE::Doubling, 1},
      {100, 16, 0, 0, QELRATESCALE::Doubling, 1}, {100, 8, 0, 0, QELRATESCALE::Factor, 4},
      {119, 32, 0, 0, QELRATESCALE::Doubling, 1}, {119, 4, 0, 0, QELRATESCALE::Factor, 4},
      {20, 2, 20, 1, QELRATESCALE::Factor, 1.5},  {0, 2, 0, 0, QELRATESCALE::None, 1},
      {0, 2, 30, 1, QELRATESCALE::None, 1},       {0x10000000 | 48, 1, 0, 0, QELRATESCALE::Factor, 2},
  };
  for (const Case& c : cases) {
    TestChannel ch(false);
    ch.m_signalFormat = c.code;
    ch.m_tcType = c.tcType;
    ch.m_hwInfo.rate = c.rate;
    ch.m_hwInfo.scale = c.scale;
    QELRATESCALE rs = ch.m_rateScale();
    EXPECT_EQ(rs.mode, c.mode) << c.code << "/" << c.tcType;
    // In the other modes the factor column is only a filler.
    if (rs.mode == QELRATESCALE::Factor) {
      EXPECT_DOUBLE_EQ(rs.factor, c.factor) << c.code;
    }
  }
}

TEST(TcType, GetCorrectsTheStoredTypeByFrameRate) {
  // The allowed types form a bit mask: 0x8F is 1, 2, 4, 8 and 128 together, and 24 is 8 and 16. A
  // stored type that shares a bit with the mask is kept, which is why 6 survives a mask of 2.
  // Otherwise a replacement is chosen, and not simply the lowest bit: with mask 6, a stored 8
  // becomes 4 at 29 but 2 at 30.
  struct Case {
    uint32_t code;
    bool big;
    uint32_t stored, wantAllowed, wantType;
  } cases[] = {
      {14, false, 128, 0x8F, 128}, {15, false, 16, 0x8F, 1}, {23, false, 4, 128, 128}, {24, false, 2, 1, 1},
      {72, false, 1, 1, 1},        {25, false, 16, 8, 8},    {29, false, 2, 6, 2},     {29, false, 8, 6, 4},
      {30, false, 8, 6, 2},        {50, false, 16, 8, 8},    {50, true, 16, 24, 16},   {100, true, 1, 24, 8},
      {59, false, 32, 6, 4},       {59, true, 32, 102, 32},  {60, true, 1, 102, 2},    {119, false, 32, 4, 4},
      {119, true, 32, 36, 32},     {33, false, 4, 2, 2},     {33, false, 6, 2, 6},
  };
  for (const Case& c : cases) {
    TestChannel ch(false);
    ch.m_signalFormat = c.code;
    ch.m_allowBigTimeCode = c.big;
    ch.m_tcType = c.stored;
    uint32_t allowed = 0;
    // Through the settings object too: the channel's own rules answer.
    CQELSettings& settings = ch;
    EXPECT_EQ(settings.getTcType(&allowed), static_cast<int>(c.wantType)) << c.code << " " << c.stored;
    EXPECT_EQ(allowed, c.wantAllowed) << c.code;
    // The correction is written back to the channel, so this getter changes state.
    EXPECT_EQ(ch.m_tcType, c.wantType) << c.code;
  }
}

TEST(TcType, SetAcceptsOnlyTheTypesTheFrameRateAllows) {
  // Success answers the type itself, refusal -1. Setting is looser than reading: without big
  // timecode, 32 is accepted at 119 although getTcType would then allow only 4.
  struct Case {
    uint32_t code;
    bool big;
    uint32_t type;
    int want;
    uint32_t wantStored;
  } cases[] = {
      {14, false, 128, 128, 128}, {14, false, 16, -1, 4},   {23, false, 128, 128, 128},
      {23, false, 1, -1, 4},      {48, false, 1, 1, 1},     {25, false, 8, 8, 8},
      {25, false, 16, -1, 4},     {29, false, 2, 2, 2},     {30, false, 8, -1, 4},
      {50, false, 16, 16, 16},    {100, false, 4, -1, 4},   {59, false, 32, -1, 4},
      {60, true, 64, 64, 64},     {119, false, 32, 32, 32}, {119, false, 2, -1, 4},
      {33, false, 2, 2, 2},       {33, false, 8, -1, 4},
  };
  for (const Case& c : cases) {
    TestChannel ch(false);
    ch.m_signalFormat = c.code;
    ch.m_allowBigTimeCode = c.big;
    // A known start value, so that a refused type visibly leaves the stored one alone.
    ch.m_tcType = 4;
    EXPECT_EQ(ch.setTcType(c.type), c.want) << c.code << " " << c.type;
    EXPECT_EQ(ch.m_tcType, c.wantStored) << c.code << " " << c.type;
  }
}

TEST(TcType, SixteenOnFiftyWithoutBigTimecodeIsTakenThenCorrected) {
  TestChannel ch(false);
  ch.m_signalFormat = 50;
  EXPECT_EQ(ch.setTcType(16), 16);
  uint32_t allowed = 0;
  // The mask is now 8 alone and shares no bit with 16, so reading replaces what was just accepted.
  EXPECT_EQ(ch.getTcType(&allowed), 8);
  EXPECT_EQ(allowed, 8u);
}

}  // namespace
