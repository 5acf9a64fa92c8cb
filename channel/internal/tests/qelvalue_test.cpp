// The channel's own answers: refused values, the timecode-type rules, the state reply,
// texts kept inside the caller's record, data rates, the reset and XML configuration.
#include <gtest/gtest.h>

#include <string>

#include "fourcc.h"
#include "hwboard_testing.h"
#include "internaltest.h"
#include "mediafixture.h"
#include "mediaio_testing.h"
#include "qelint.h"
#include "syshelp_testing.h"

using namespace inttest;

namespace {

// Hands single command records to a rigged channel and checks the return value, the fields written
// back into the same record and what was passed on to the test hardware. value builds such a
// record, and script plants the hardware's reply to one id before the command is sent. Channel
// members such as m_tcType, m_tcSource and m_hwInfo are inputs to the rules under test, so the
// tests set them before the call. Where a test looks at hardware traffic, it clears the hardware's
// log first, so that earlier traffic is not mistaken for the answer.
MEDIACMD value(uint32_t command, uint32_t id, uint32_t position = 0, uint32_t flags = cmdflagCmdAlt) {
  MEDIACMD r;
  mediaCmdInit(&r, command, flags, id);
  r.position = position;
  return r;
}

std::string clipOf(const MEDIACMD& r) {
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(&r, id);
  return id;
}

// The id is handed to the board separately from the reply. fields tells which of position and end
// the reply carries: callers pass HWB_F_POSITION or HWB_F_END to match, or 0 when the result alone
// matters.
void script(uint32_t id, uint32_t command, uint32_t fields, long result, uint32_t position, uint32_t end = 0) {
  HWB_SCRIPT s{};
  s.command = command;
  s.fields = fields;
  s.result = result;
  s.position = position;
  s.end = end;
  hwbTestScript(id, &s);
}

}  // namespace

TEST(Values, WithoutHardwareOrFileEveryCommandIsRefused) {
  RigChannel ch;
  // The handle is kept and put back before the second check, so the refusal there can come only
  // from the zeroed magic. Id 1022 is one the channel does answer, so the id is not the reason in
  // either case.
  HWBHANDLE hw = ch.m_hHardware;
  ch.m_hHardware = nullptr;
  MEDIACMD r = value(ctGetValue, 1022);
  EXPECT_EQ(ch.ValueCmd(&r), -1);
  ch.m_hHardware = hw;
  MEDIACMD noMagic = value(ctGetValue, 1022);
  noMagic.magic = 0;
  EXPECT_EQ(ch.ValueCmd(&noMagic), -1);
}

TEST(Values, AnIdNobodyAnswersIsClearedAndUnsupported) {
  RigChannel ch;
  MEDIACMD r = value(ctGetValue, 5000, 0, cmdflagCmdAlt | cmdflagStrings | cmdflagStartAbs);
  // Start, end and the clip id are filled in so that clearing them can be seen. A refused record
  // must not hand the caller's own values back as if they were an answer.
  r.start = 5;
  r.end = 6;
  mediaCmdSetClipId(&r, "TAKE1");
  EXPECT_EQ(ch.ValueCmd(&r), -1);
  EXPECT_EQ(r.position, MEDIACMD_NOT_GIVEN);
  EXPECT_EQ(r.flags, 0u);
  EXPECT_EQ(r.start, MEDIACMD_NOT_GIVEN);
  EXPECT_EQ(r.end, MEDIACMD_NOT_GIVEN);
  EXPECT_EQ(clipOf(r), "");

  // Asking whether a value is supported is itself a valid command, so an unknown id gives 0 here
  // and not the -1 of a GetValue.
  MEDIACMD supported = value(ctValueSupported, 5000);
  EXPECT_EQ(ch.ValueCmd(&supported), 0);
  MEDIACMD known = value(ctValueSupported, 1022);
  EXPECT_EQ(ch.ValueCmd(&known), 1);
}

TEST(Values, TimecodeTypeFollowsTheStandard) {
  struct Case {
    uint32_t standard;
    bool hd;
    uint32_t stored;
    uint32_t command;
    uint32_t requested;
    uint32_t answer;  // also the type stored afterwards
  } cases[] = {
      {14, false, 2, ctSetValue, 16, 4},    {14, false, 4, ctSetValue, 8, 8},    {14, false, 128, ctSetValue, 3, 1},
      {14, false, 16, ctGetValue, 0, 1},    {23, false, 4, ctGetValue, 0, 128},  {24, false, 4, ctSetValue, 2, 1},
      {25, false, 1, ctSetValue, 2, 8},     {119, false, 32, ctGetValue, 0, 32}, {119, false, 32, ctSetValue, 2, 4},
      {50, true, 8, ctSetValue, 2, 16},     {50, true, 16, ctSetValue, 2, 8},    {50, false, 16, ctSetValue, 4, 8},
      {59, true, 4, ctSetValue, 8, 32},     {60, true, 4, ctSetValue, 8, 64},    {60, false, 4, ctSetValue, 8, 2},
      {59, false, 128, ctSetValue, 1, 4},   {60, false, 128, ctSetValue, 1, 2},  {60, true, 16, ctSetValue, 1, 2},
      {59, false, 8, ctGetValue, 0, 2},     {60, false, 32, ctSetValue, 32, 32}, {29, false, 2, ctSetValue, 8, 4},
      {30, false, 2, ctSetValue, 32, 2},    {30, false, 2, ctSetValue, 4, 4},
  };
  RigChannel ch;
  for (const auto& c : cases) {
    const std::string name = "standard " + std::to_string(c.standard) + " stored " + std::to_string(c.stored) +
                             (c.command == ctSetValue ? " set " : " get ") + std::to_string(c.requested);
    // The standard goes into the low byte, which is zero in 0x1120A200. The largest one in the
    // table, 119, is 0x77 and still fits.
    ch.m_signalFormat = 0x1120A200u | c.standard;
    ch.m_hiDef = c.hd;
    ch.m_tcType = c.stored;
    hwbTestLogClear();
    MEDIACMD r = value(c.command, 8, c.requested);
    EXPECT_EQ(ch.ValueCmd(&r), static_cast<int>(c.answer)) << name;
    EXPECT_EQ(ch.m_tcType, c.answer) << name;
    HWB_LOGENTRY e{};
    // A SetValue reaches the hardware in every case, a GetValue only when it had to correct the
    // stored type. At standard 14 a stored 16 becomes 1 and the hardware is told; at 119 a stored
    // 32 stays and nothing is sent.
    const bool told = hwbTestLogFindLast(ctSetValue, 8, &e) == 0;
    EXPECT_EQ(told, c.command == ctSetValue || c.answer != c.stored) << name;
    if (told) {
      EXPECT_EQ(e.sent.position, c.answer) << name;
    }
  }
}

TEST(StateReply, InsideAPendingClipChangeTheOldRangeIsDeferred) {
  RigChannel ch;
  hwbTestInjectStatus(ch.m_hHardware, AVSTATE_PLAY);
  snprintf(ch.m_prevClip.clip, sizeof ch.m_prevClip.clip, "OLD");
  // The old clip runs from 100 to 200 and the new state asks for 300 to 400. The position 120
  // given below still lies in the old range, so the reply keeps 100 and 200 and is marked as
  // deferred.
  ch.m_prevClip.start = 100;
  ch.m_prevClip.end = 200;
  ch.m_prevClip.position = 110;
  ch.setState(ctPlay, cmdflagSpeed | cmdflagPosAbs | cmdflagStartAbs | cmdflagEndAbs, 120, MEDIACMD_SPEED_NORMAL, 300,
              400);
  MEDIACMD r = record(ctGetState);
  EXPECT_EQ(ch.m_cmdGetState(&r), 0);
  EXPECT_EQ(r.command, static_cast<uint32_t>(ctPlay));
  EXPECT_EQ(r.start, 100u);
  EXPECT_EQ(r.end, 200u);
  EXPECT_TRUE(r.flags & cmdflagDeferred);

  // Beyond the old clip the change completes and the reply is no longer deferred.
  ch.setState(ctPlay, cmdflagSpeed | cmdflagPosAbs | cmdflagStartAbs | cmdflagEndAbs, 250, MEDIACMD_SPEED_NORMAL, 300,
              400);
  MEDIACMD later = record(ctGetState);
  ch.m_cmdGetState(&later);
  EXPECT_FALSE(later.flags & cmdflagDeferred);
  EXPECT_EQ(later.start, 300u);
  // A position of "not given" marks that no clip change is pending any more. 250 lies past the old
  // end of 200, so this reply completed the change.
  EXPECT_EQ(ch.m_prevClip.position, MEDIACMD_NOT_GIVEN);
}

TEST(StateReply, LtcSourceAnswersTheLtcWordAndSetsTheOffset) {
  RigChannel ch;
  DFRAME* f = nullptr;
  // The timecode travels in the frame's info block, so a frame holding 1000 has to be queued
  // before the channel can report it.
  ASSERT_EQ(avGetPlayFrame(&ch.m_hHardware, 1, 1, &f, 64), 0);
  FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(f->info);
  info->frame = 10;
  info->ltc = 1000;
  f->qwBytes = 64;
  ASSERT_EQ(avPutPlayFrame(&ch.m_hHardware, 1, 1, &f, 0), 0);
  MEDIACMD pause = record(ctPause);
  ch.m_toHw(&pause);
  // The simulated clock is moved on by hand to give the board time to show the queued frame. The
  // test then asks which frame is shown instead of assuming a number.
  hwbTestAdvanceMs(100);
  const long shown = avFrame(ch.m_hHardware, 1, 1, nullptr, nullptr);

  ch.m_tcSource = 1;
  MEDIACMD r = record(ctGetState);
  ch.m_cmdGetState(&r);
  EXPECT_EQ(r.position, 1000u);
  EXPECT_FALSE(r.flags & cmdflagUseFrameCount);
  // The offset is the shown frame minus the timecode and may be negative: frame 10 with timecode
  // 1000 would give -990. With source 4 the position is the frame count itself, so the offset goes
  // back to 0.
  EXPECT_EQ(ch.m_tcOffset, static_cast<int64_t>(shown) - 1000);

  ch.m_tcSource = 4;
  MEDIACMD frames = record(ctGetState);
  ch.m_cmdGetState(&frames);
  EXPECT_EQ(frames.position, static_cast<uint32_t>(shown));
  EXPECT_TRUE(frames.flags & cmdflagUseFrameCount);
  EXPECT_EQ(ch.m_tcOffset, 0);
}

TEST(StateReply, HandsOnTheTimecodeFollowsTheFrameAndHoldsTheClipEnd) {
  RigChannel ch;
  DFRAME* f = nullptr;
  ASSERT_EQ(avGetPlayFrame(&ch.m_hHardware, 1, 1, &f, 64), 0);
  FRAME_INFO* info = reinterpret_cast<FRAME_INFO*>(f->info);
  info->frame = 10;
  info->ltc = 1000;
  f->qwBytes = 64;
  ASSERT_EQ(avPutPlayFrame(&ch.m_hHardware, 1, 1, &f, 0), 0);
  MEDIACMD pause = record(ctPause);
  ch.m_toHw(&pause);
  hwbTestAdvanceMs(100);
  const long shown = avFrame(ch.m_hHardware, 1, 1, nullptr, nullptr);
  // A clip of 5 frames ends at frame 4, so the hold can be seen only if the board is already past
  // that frame.
  ASSERT_GT(shown, 4);
  ch.m_tcSource = 4;
  ch.m_clipLength = 5;
  ch.setState(ctPause, cmdflagSpeed, 0);
  MEDIACMD r = record(ctGetState);
  ch.m_cmdGetState(&r);
  // The timecode comes back in cmdalt although source 4 makes the position a frame count.
  EXPECT_EQ(r.cmdalt, 1000u);
  uint32_t word = 0;
  ASSERT_EQ(ch.m_pSyncWait->GetFrameInfoWord(&word), 0);
  EXPECT_EQ(word, 1000u) << "the timecode reaches the shared state";
  // The hold applies to the reply alone. The channel's own state keeps the real frame, while
  // r.position stops at 4.
  EXPECT_EQ(ch.currentState().position, static_cast<uint32_t>(shown)) << "the state follows the frame";
  EXPECT_EQ(r.position, 4u) << "held at the clip's last frame";
  // A length of 0 means that no clip end is known, so the position is no longer held.
  ch.m_clipLength = 0;
  MEDIACMD open = record(ctGetState);
  ch.m_cmdGetState(&open);
  EXPECT_EQ(open.position, static_cast<uint32_t>(shown));
}

TEST(StateReply, NeverWritesPastASmallRecord) {
  RigChannel ch;
  MEDIACMD r = record(ctGetState);
  // The pattern makes stray writes visible. A size of 80 leaves 4 bytes behind the 76 byte header,
  // so data[0] to data[3] may change and everything from data[4] on must still be 0x5A.
  memset(r.data, 0x5A, sizeof r.data);
  r.size = 80;
  ch.m_cmdGetState(&r);
  EXPECT_EQ(r.size, 80u);
  for (size_t i = 4; i < sizeof r.data; ++i) ASSERT_EQ(r.data[i], 0x5A) << "byte " << 76 + i;
}

TEST(Values, ChannelCountOf1022) {
  RigChannel ch;
  // The channel count can be read but not set. The refused SetValue still rewrites the record, so
  // the start and end given here come back as not given.
  MEDIACMD set = value(ctSetValue, 1022, 3, cmdflagCmdAlt | cmdflagStartAbs | cmdflagEndAbs);
  set.start = 1;
  set.end = 2;
  EXPECT_EQ(ch.ValueCmd(&set), -1);
  EXPECT_EQ(set.start, MEDIACMD_NOT_GIVEN);
  EXPECT_EQ(set.end, MEDIACMD_NOT_GIVEN);
  MEDIACMD get = value(ctGetValue, 1022);
  EXPECT_EQ(ch.ValueCmd(&get), 7);
}

TEST(Values, AliasesOfChannelZeroAndASmallRecord) {
  RigChannel ch;
  ch.m_channel = 0;
  // The key is set to match channel 0, whose alias the SetValue below stores. The other three
  // aliases are planted directly under their own keys.
  snprintf(ch.m_configKey, sizeof ch.m_configKey, "QEL\\Internal0");
  setString("QEL\\Internal1", "ChannelAlias", "One");
  setString("QEL\\Internal2", "ChannelAlias", "Two");
  setString("QEL\\Internal3", "ChannelAlias", "Three");
  MEDIACMD set = value(ctSetValue, 1054, 0, cmdflagCmdAlt | cmdflagStrings);
  mediaCmdPutString(&set, MEDIACMD_NAMES_OFFSET, "Studio A");
  EXPECT_EQ(ch.ValueCmd(&set), 1);

  MEDIACMD get = value(ctGetValue, 1054);
  const int length = ch.ValueCmd(&get);
  const char* area = reinterpret_cast<const char*>(&get) + MEDIACMD_NAMES_OFFSET;
  // Each name counts with its terminator: 9 + 4 + 4 + 6 = 23. The length has to be passed
  // explicitly, or the string would end at the first zero byte.
  const std::string expected("Studio A\0One\0Two\0Three\0", 23);
  EXPECT_EQ(length, 23);
  EXPECT_EQ(std::string(area, 23), expected);
  EXPECT_EQ(get.flags & 0x2040u, 0x2040u);

  // A record of 97 bytes holds 12 bytes of text: the list is cut there and terminated.
  MEDIACMD small = value(ctGetValue, 1054);
  memset(small.data, 0x5A, sizeof small.data);
  small.size = 97;
  const int cut = ch.ValueCmd(&small);
  const char* smallArea = reinterpret_cast<const char*>(&small) + MEDIACMD_NAMES_OFFSET;
  // "Studio A" and its terminator take 9 of the 12 bytes. The 3 that remain cannot hold "One" with
  // its terminator, so the last byte must be the zero that closes the cut list.
  EXPECT_LE(cut, 12);
  EXPECT_EQ(smallArea[11], '\0');
  EXPECT_EQ(std::string(smallArea), "Studio A");
  // The header takes 76 bytes, so index 97 - 76 = 21 is the first data byte outside the record.
  for (size_t i = 97 - 76; i < sizeof small.data; ++i) ASSERT_EQ(small.data[i], 0x5A) << "byte " << 76 + i;
}

TEST(Values, RawFrameDataStaysInsideTheRecord) {
  RigChannel ch;
  testmedia::ClipSpec big;
  big.frames = 2;
  big.pairs = 0;
  const std::string bigPath = ch.m_dir + "/big.mov";
  ASSERT_EQ(testmedia::writeClip(bigPath, big), "");
  testmedia::ClipSpec tiny = big;
  tiny.width = 96;
  tiny.height = 2;
  const std::string tinyPath = ch.m_dir + "/tiny.mov";
  ASSERT_EQ(testmedia::writeClip(tinyPath, tiny), "");

  // The handle is swapped for plain clip files because the frame is read from whatever the clip
  // space handle refers to. The original is put back at the end, so the rig gets its own file
  // back.
  MFHANDLE space = ch.m_hClipSpaceFile;
  ch.m_hClipSpaceFile = mfOpen(bigPath.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(ch.m_hClipSpaceFile, nullptr);
  MEDIACMD get = value(ctGetValue, 1000004, 0);
  // At 2 bytes a pixel, the frame needs 96 x 32 x 2 = 6144 bytes. It is refused as a whole, with a
  // byte count of 0, and not cut to fit.
  EXPECT_EQ(ch.ValueCmd(&get), -1) << "96 x 32 pixels do not fit 4112 bytes";
  EXPECT_EQ(get.end, 0u);
  mfClose(&ch.m_hClipSpaceFile);

  ch.m_hClipSpaceFile = mfOpen(tinyPath.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
  MEDIACMD fits = value(ctGetValue, 1000004, 1);
  EXPECT_EQ(ch.ValueCmd(&fits), 1);
  EXPECT_EQ(fits.end, 96u * 2 * 2);
  mfClose(&ch.m_hClipSpaceFile);
  ch.m_hClipSpaceFile = space;

  // A SetValue whose byte count runs past the record writes nothing.
  mfTestLogCalls(1);
  MEDIACMD set = value(ctSetValue, 1000004, 0);
  // For a SetValue, end gives the number of data bytes. Everything behind the 76 byte header would
  // just be allowed, so one more is the smallest count that must fail.
  set.end = sizeof(MEDIACMD) - 76 + 1;
  EXPECT_EQ(ch.ValueCmd(&set), -1);
  for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
    MF_CALL c{};
    if (mfTestCallGet(i, &c) == 0) {
      EXPECT_NE(c.kind, static_cast<uint32_t>(MF_CALL_WRITE));
    }
  }
  mfTestLogCalls(0);
}

// A named file is described from its first frame: its start time code counted in the
// channel's timecode type (0 without one), the end that many frames on.
TEST(Values, FilePropertiesStartAtTheFilesFirstFrame) {
  struct Case {
    const char* what;
    uint32_t firstLtc, fileTcType, channelTcType;
    uint32_t start;
  };
  // 10 hours at 25 frames are 10 x 3600 x 25 = 900000. In the last case one hour is 90000 in the
  // file but 3600 x 30 = 108000 for the channel: the time of day is kept and the frame number
  // changes.
  const Case cases[] = {
      {"no time code", 0, 0, 8, 0},
      {"10:00:00:00 at 25 frames", 900000, 8, 8, 900000},
      {"01:00:00:00 at 25 frames, channel counting 30", 90000, 8, 2, 108000},
  };
  RigChannel ch;
  int n = 0;
  for (const Case& k : cases) {
    testmedia::ClipSpec spec;
    spec.frames = 12;
    spec.pairs = 0;
    spec.firstLtc = k.firstLtc;
    spec.tcType = k.fileTcType;
    const std::string path = ch.m_dir + "/props" + std::to_string(n++) + ".mov";
    ASSERT_EQ(testmedia::writeClip(path, spec), "") << k.what;
    ch.m_tcType = k.channelTcType;
    // The position 7 is there to be overwritten: the reply has to bring back 0.
    MEDIACMD r = value(ctGetValue, 1100004, 7, cmdflagCmdAlt | cmdflagStrings);
    mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, path.c_str());
    EXPECT_EQ(ch.ValueCmd(&r), 0) << k.what;
    EXPECT_EQ(r.start, k.start) << k.what;
    EXPECT_EQ(r.end, k.start + 12) << k.what;
    EXPECT_EQ(r.position, 0u) << k.what;
    // The reply's speed field carries the timecode type in which start and end are counted, and
    // that is the channel's type, not the file's.
    EXPECT_EQ(r.speed, static_cast<int32_t>(k.channelTcType)) << k.what;
    EXPECT_EQ(r.flags & 0x510u, 0x510u) << k.what;
  }
  MEDIACMD missing = value(ctGetValue, 1100004, 0, cmdflagCmdAlt | cmdflagStrings);
  mediaCmdPutString(&missing, MEDIACMD_NAMES_OFFSET, (ch.m_dir + "/none.mov").c_str());
  EXPECT_EQ(ch.ValueCmd(&missing), -1);
}

TEST(RecordRates, ZeroDivisorsAnswerMinusOneAndLeaveTheRate) {
  RigChannel ch;
  ch.m_hwInfo.bmi.biCompression = YM_FOURCC('B', 'G', 'R', 'A');
  // An arbitrary rate, chosen so that the refused commands below can be seen to leave it alone.
  ch.m_recKBPerSec = 777;

  script(904, ctGetValue, HWB_F_END, 1, 0, 0);
  MEDIACMD r904 = value(ctGetValue, 904);
  EXPECT_EQ(ch.ValueCmd(&r904), -1);
  script(904, ctGetValue, HWB_F_END, 1, 0, 4);
  MEDIACMD by4 = value(ctGetValue, 904);
  // The division comes first and drops its remainder: 777 / 4 is 194, times 100 gives 19400.
  // Multiplying first would give 19425.
  EXPECT_EQ(ch.ValueCmd(&by4), 777 / 4 * 100);
  MEDIACMD set904 = value(ctSetValue, 904, 5);
  EXPECT_EQ(ch.ValueCmd(&set904), -1);

  // The request of 5 is valid here, but the hardware answers with position 0, which cannot serve
  // as a divisor. The refusal must come before m_recKBPerSec is touched.
  script(903, ctSetValue, HWB_F_POSITION, 1, 0);
  MEDIACMD set903 = value(ctSetValue, 903, 5);
  EXPECT_EQ(ch.ValueCmd(&set903), -1);
  EXPECT_EQ(ch.m_recKBPerSec, 777u);
  MEDIACMD zero903 = value(ctSetValue, 903, 0);
  EXPECT_EQ(ch.ValueCmd(&zero903), -1);

  // No picture: the rate stays 0 and the GetValue cannot divide by it.
  ch.m_recKBPerSec = 0;
  ch.m_hwInfo.bmi.biWidth = 0;
  script(903, ctGetValue, HWB_F_POSITION, 1, 0);
  MEDIACMD get903 = value(ctGetValue, 903);
  EXPECT_EQ(ch.ValueCmd(&get903), -1);
  EXPECT_EQ(ch.m_recKBPerSec, 0u);
}

TEST(RecordRates, UhdFiguresDoNotWrap) {
  RigChannel ch;
  QELVIDEO& v = ch.m_hwInfo;
  v.bmi.biCompression = YM_FOURCC('v', '2', '1', '0');
  v.bmi.biWidth = 3840;
  v.bmi.biHeight = 2160;
  v.bmi.biBitCount = 20;
  v.rate = 60000;
  v.scale = 1001;

  // 3840 x 2160 x 59 pictures a second: P x 16 runs past 32 bits.
  const uint64_t p = 3840ull * 2160 * 59;
  script(903, ctGetValue, HWB_F_POSITION, 1, 0);
  MEDIACMD get903 = value(ctGetValue, 903);
  const uint32_t kb = static_cast<uint32_t>(p * 16 / 6144);
  // With these figures kb is 7,829,913,600 / 6144 = 1,274,400, and the answer is 97,873,920 /
  // 1,274,400, cut to 76.
  EXPECT_EQ(ch.ValueCmd(&get903), static_cast<int>(p * 2 / 10 / kb));
  EXPECT_EQ(ch.m_recKBPerSec, kb);

  script(731, ctGetValue, HWB_F_POSITION, 1, 2);
  ch.m_checkRecKPerSec();
  MEDIACMD get902 = value(ctGetValue, 902);
  // v refers to the channel's own structure and the test does not set biSizeImage, so the expected
  // value uses the size the channel holds. The product with 60000 passes 32 bits for images above
  // about 71,582 bytes.
  EXPECT_EQ(ch.ValueCmd(&get902), static_cast<int>(60000ull * v.bmi.biSizeImage / 1001 / 1024));

  // Bytes a second at full quality: end x 10,000 would wrap in 32 bits.
  script(731, ctGetValue, HWB_F_POSITION, 1, 8);
  v.quality = 10000;
  MEDIACMD set902 = value(ctSetValue, 902, 1);
  ch.ValueCmd(&set902);
  // Here the rate is used as a fraction, about 59.94, and not cut to 59 as for value 903. The
  // reply holds bytes a second in end and a fortieth of that in start.
  const uint64_t perSecond = static_cast<uint64_t>(60000.0 / 1001 * v.bmi.biSizeImage);
  EXPECT_EQ(set902.end, static_cast<uint32_t>(perSecond));
  EXPECT_EQ(set902.start, static_cast<uint32_t>(perSecond / 40));
  EXPECT_EQ(ch.m_recKBPerSec, static_cast<uint32_t>(perSecond / 1024));

  // The two figures differ by 25 MiB, and the expected frame count is based on the smaller one, 8
  // TiB.
  SysTestScriptDiskSpace(1, (8ull << 40) + (25ull << 20), 8ull << 40);
  MEDIACMD free913 = value(ctGetValue, 913);
  const int frames = ch.ValueCmd(&free913);
  // The scripted disk is switched off before the checks, so a failed ASSERT cannot leave it in
  // place for later tests. The next line also guards the division by the buffer size.
  SysTestScriptDiskSpace(0, 0, 0);
  ASSERT_GT(ch.m_recordBufferSize, 0u);
  EXPECT_EQ(frames, static_cast<int>((8ull << 40) / ch.m_recordBufferSize));
  EXPECT_GT(frames, 300000);
}

TEST(Reset, ReopensTheHardwareAndQueuesAPause) {
  RigChannel ch;
  // Forgets the calls made while the rig opened its hardware, so the first open found below
  // belongs to the reset.
  hwbTestCallClear();
  MEDIACMD reset = value(ctSetValue, 733, 0);
  EXPECT_EQ(ch.ValueCmd(&reset), 0);
  // The list holds the ready flag as seen at each sleep during the reset. It must not be empty, or
  // the loop after it would pass without checking anything; the flag has to be down throughout and
  // up again at the end.
  ASSERT_FALSE(ch.readyWhileSleeping.empty());
  for (bool ready : ch.readyWhileSleeping) EXPECT_FALSE(ready);
  EXPECT_TRUE(ch.m_cmdReady.load());
  EXPECT_NE(ch.m_hHardware, nullptr);

  // -1 stands for "not seen". The first close and the first open are noted by their place in the
  // call log, which shows that the old handle is closed before the new one is opened.
  int closedAt = -1, openedAt = -1;
  for (uint32_t i = 0; i < hwbTestCallCount(); ++i) {
    HWB_CALL c{};
    if (hwbTestCallGet(i, &c) != 0) continue;
    if (c.kind == HWB_CALL_CLOSE && closedAt < 0) closedAt = static_cast<int>(i);
    if (c.kind == HWB_CALL_OPEN && openedAt < 0) openedAt = static_cast<int>(i);
  }
  EXPECT_GE(closedAt, 0);
  EXPECT_GT(openedAt, closedAt);

  bool pause = false;
  for (const MEDIACMD& q : ch.queuedRecords()) pause = pause || q.command == ctPause;
  EXPECT_TRUE(pause);
}

TEST(XmlConfiguration, NamesFromAQueryDeleteNothing) {
  for (bool fromQuery : {true, false}) {
    // A channel each: the spaces the first case loads stay open until it closes.
    RigChannel ch;
    const std::string xml = ch.m_dir + "/studio.xml";
    const std::string log = ch.m_dir + "/studio.log", edl = ch.m_dir + "/studio.edl";
    orlivex::test::writeFile(log, "#orlivex-edl 1\n");
    orlivex::test::writeFile(edl, "#orlivex-edl 1\n");
    // The two log and edl files share the base name of the XML path. Sent locally, the command
    // removes them both; with the query flag they must survive. The cast gives both branches of
    // the conditional the same type.
    MEDIACMD r = value(ctSetValue, 1100005, 8, cmdflagCmdAlt | (fromQuery ? uint32_t(cmdflagFromQuery) : 0u));
    mediaCmdPutString(&r, MEDIACMD_HEADER_SIZE, xml.c_str());
    ch.ValueCmd(&r);
    EXPECT_EQ(ymOSFileExists(log.c_str()) != 0, fromQuery) << (fromQuery ? "from a query" : "local");
    EXPECT_EQ(ymOSFileExists(edl.c_str()) != 0, fromQuery) << (fromQuery ? "from a query" : "local");
  }
}

TEST(Values, MonitorRefusedForAQueryIsSentByTheNextLocalCommand) {
  RigChannel ch;
  ch.setState(ctPause, cmdflagSpeed);
  // A result of -12 makes the hardware refuse the monitor command. As it came from a query, the
  // channel notes the wish in m_delayedMonitor instead of dropping it.
  script(64000, ctSetValue, 0, -12, 0);
  MEDIACMD query = value(ctSetValue, 64000, 1, cmdflagCmdAlt | cmdflagFromQuery);
  ch.ValueCmd(&query);
  EXPECT_TRUE(ch.m_delayedMonitor.load());
  // With the refusal removed, the later attempt can get through.
  hwbTestScriptClear(64000);

  // Another query leaves it armed; the next local command sends it.
  MEDIACMD again = value(ctGetValue, 1022, 0, cmdflagCmdAlt | cmdflagFromQuery);
  ch.ValueCmd(&again);
  EXPECT_TRUE(ch.m_delayedMonitor.load());
  // Cleared after both queries, so the entry found for 64000 can come only from the local command.
  hwbTestLogClear();
  LogWatch log;
  MEDIACMD local = value(ctGetValue, 1022);
  ch.ValueCmd(&local);
  EXPECT_FALSE(ch.m_delayedMonitor.load());
  EXPECT_TRUE(log.has("Delayed Monitor On (remote Initiated)"));
  HWB_LOGENTRY e{};
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64000, &e), 0);
  // The delayed command keeps the requested value 1 but drops the query flag, so the hardware sees
  // it as a local one.
  EXPECT_EQ(e.sent.position, 1u);
  EXPECT_FALSE(e.sent.flags & cmdflagFromQuery);
}
