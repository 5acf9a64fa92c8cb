#include "qelutil.h"
#include "qelutil_signal.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

TEST(QelUtil, FindChannelTakesChannelsOutLowestFirst) {
  struct Case {
    uint32_t mask;
    std::vector<int> channels;
  } cases[] = {
      {0, {}}, {1, {0}}, {0x5, {0, 2}}, {0x80000001u, {0, 31}}, {0xF0, {4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    uint32_t m = c.mask;
    std::vector<int> got;
    for (int ch; (ch = findChannel(&m, 0)) != -1;) got.push_back(ch);
    EXPECT_EQ(got, c.channels) << std::hex << c.mask;
    EXPECT_EQ(m, 0u);
    EXPECT_EQ(totalChannels(c.mask), c.channels.size());
  }
  EXPECT_EQ(findChannel(nullptr, 0), -1);
}

TEST(QelUtil, InitMediaCmdMakesTheDefaultRecord) {
  MEDIACMD c;
  memset(&c, 0x5A, sizeof c);
  initMediaCmd(&c);
  EXPECT_EQ(c.magic, MEDIACMD_MAGIC);
  EXPECT_EQ(c.size, MEDIACMD_STD_SIZE);
  EXPECT_EQ(c.channel, -1);
  EXPECT_EQ(c.command, static_cast<uint32_t>(ctPause));
  EXPECT_EQ(c.flags, 0u);
  EXPECT_EQ(c.speed, MEDIACMD_SPEED_NOT_GIVEN);
  EXPECT_EQ(c.videoMask & c.audioMask & c.infoMask & c.position & c.start & c.end, ~0u);
  EXPECT_EQ(c.cmdalt, 0u);
  for (uint8_t b : c.data) ASSERT_EQ(b, 0);
  for (uint8_t b : c.link) ASSERT_EQ(b, 0);
}

// A state record with every field given, as a channel keeps it while it plays.
MEDIACMD playingState() {
  MEDIACMD s;
  mediaCmdInit(&s, ctPlay, cmdflagSpeed | cmdflagPosAbs | cmdflagStartAbs | cmdflagEndAbs | cmdflagLoop, 0);
  s.speed = MEDIACMD_SPEED_NORMAL;
  s.position = 100;
  s.start = 10;
  s.end = 500;
  s.videoMask = 1;
  s.audioMask = 3;
  s.infoMask = 0;
  mediaCmdSetClipId(&s, "CLIP0001");
  return s;
}

TEST(QelUtil, CopyMediaCmdMergesByTheSourceFlags) {
  CMediaCmd merger;
  struct Case {
    const char* name;
    uint32_t command, flags, keep;
    int32_t speed;
    uint32_t position, start, end;
    // expected state afterwards
    uint32_t flagsOut;
    int32_t speedOut;
    uint32_t positionOut, startOut, endOut;
  } cases[] = {
      // A Pause without fields: speed 0 given; position stays; start, end and the loop bit drop.
      {"pause", ctPause, 0, 0, 0, 0, 0, 0, 0x50, 0, 100, 10, 500},
      // Loop kept by the caller.
      {"pause keep loop", ctPause, 0, cmdflagLoop, 0, 0, 0, 0, 0x400050, 0, 100, 10, 500},
      // A Play to a new position with a given speed.
      {"play", ctPlay, cmdflagSpeed | cmdflagPosAbs, 0, -65520, 7, 0, 0, 0x50, -65520, 7, 10, 500},
      // A Record without speed gets normal speed; a new range replaces the old one.
      {"record", ctRecord, cmdflagStartAbs | cmdflagEndAbs, 0, 0, 0, 1, 2, 0x550, 0xFFF0, 100, 1, 2},
      // A relative position replaces the absolute flag.
      {"relative", ctPause, cmdflagPosRel, 0, 0, 5, 0, 0, 0x90, 0, 5, 10, 500},
      // Commands above 19 without speed: speed not given, and the speed flag stays from before.
      {"switch", ctSwitch, 0, 0, 0, 0, 0, 0, 0x50, MEDIACMD_SPEED_NOT_GIVEN, 100, 10, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MEDIACMD state = playingState();
    MEDIACMD cmd;
    mediaCmdInit(&cmd, c.command, c.flags, 0);
    cmd.speed = c.speed;
    cmd.position = c.position;
    cmd.start = c.start;
    cmd.end = c.end;
    EXPECT_EQ(merger.copyMediaCmd(&state, &cmd, c.keep), c.flagsOut);
    EXPECT_EQ(state.flags, c.flagsOut);
    EXPECT_EQ(state.command, c.command);
    EXPECT_EQ(state.speed, c.speedOut);
    EXPECT_EQ(state.position, c.positionOut);
    EXPECT_EQ(state.start, c.startOut);
    EXPECT_EQ(state.end, c.endOut);
    EXPECT_EQ(state.videoMask, 1u);  // masks only with the masks flag
  }
}

TEST(QelUtil, CopyMediaCmdTakesMasksCmdaltAndClipWithinTheRecord) {
  CMediaCmd merger;
  MEDIACMD state = playingState();
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctGetValue, cmdflagMasks | cmdflagStrings, 95);
  cmd.videoMask = 2;
  cmd.audioMask = 12;
  cmd.infoMask = 1;
  mediaCmdSetClipId(&cmd, "NEXT");
  merger.copyMediaCmd(&state, &cmd, 0);
  EXPECT_EQ(state.videoMask, 2u);
  EXPECT_EQ(state.audioMask, 12u);
  EXPECT_EQ(state.infoMask, 1u);
  EXPECT_EQ(state.cmdalt, 95u);
  EXPECT_EQ(state.size, MEDIACMD_STD_SIZE);
  char id[9];
  mediaCmdGetClipId(&state, id);
  EXPECT_STREQ(id, "NEXT");

  // The file name and the target name behind the clip id reach the state.
  mediaCmdPutString(&cmd, MEDIACMD_NAMES_OFFSET, "/media/next.mov");
  mediaCmdPutString(&cmd, MEDIACMD_NAMES_OFFSET + 16, "target");
  merger.copyMediaCmd(&state, &cmd, 0);
  char file[64];
  mediaCmdGetString(&state, MEDIACMD_NAMES_OFFSET, file, sizeof file);
  EXPECT_STREQ(file, "/media/next.mov");
  mediaCmdGetString(&state, MEDIACMD_NAMES_OFFSET + 16, file, sizeof file);
  EXPECT_STREQ(file, "target");

  // A sender's record of 85 bytes: nothing past its clip id is read, even without a zero.
  mediaCmdPutString(&state, MEDIACMD_NAMES_OFFSET, "clip.mov");
  memset(cmd.data, 'A', 64);
  cmd.size = MEDIACMD_CLIPID_SIZE;
  merger.copyMediaCmd(&state, &cmd, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(state.data), 9), std::string(9, 'A'));
  char name[32];
  mediaCmdGetString(&state, MEDIACMD_NAMES_OFFSET, name, sizeof name);
  EXPECT_STREQ(name, "clip.mov");
}

// A description takes a format's size, rate and scan; the caller's row order, stride,
// FourCC and the other frame-type flags stay.
TEST(QelUtil, SignalFormatToVideoDescription) {
  struct Case {
    uint32_t code;
    int32_t heightBefore;
    int32_t width, height;
    uint32_t rate, scale, scan;
  } cases[] = {
      {0x11A04219, 1080, 720, 576, 25, 1, QEL_FRAME_INTERLACED},
      {0x2640F03B, -486, 3840, -2160, 60000, 1001, QEL_FRAME_PROGRESSIVE},
      {0x4380B217, 720, 1920, 1080, 24000, 1001, QEL_FRAME_INTERLACED},  // segmented frames
  };
  for (const Case& c : cases) {
    QELVIDEO v{};
    v.bmi.biWidth = 720;
    v.bmi.biHeight = c.heightBefore;
    v.fourcc = 0x76323130;
    v.rowBytes = 1920;
    v.frameType = 0x80000000u | QEL_FRAME_FIELD_ORDER | QEL_FRAME_SCAN_MASK;
    ASSERT_EQ(vidSignalFormatToQELVid(c.code, &v), 0) << std::hex << c.code;
    EXPECT_EQ(v.bmi.biWidth, c.width);
    EXPECT_EQ(v.bmi.biHeight, c.height);
    EXPECT_EQ(v.rate, c.rate);
    EXPECT_EQ(v.scale, c.scale);
    EXPECT_EQ(v.frameType, 0x80000000u | QEL_FRAME_FIELD_ORDER | c.scan);
    EXPECT_EQ(v.fourcc, 0x76323130u);
    EXPECT_EQ(v.rowBytes, 1920u);
  }
  QELVIDEO v{};
  v.bmi.biWidth = 33;
  const QELVIDEO before = v;
  for (uint32_t bad : {0u, 0x2380B21Fu, VIDSIGNAL_UNKNOWN}) {
    EXPECT_EQ(vidSignalFormatToQELVid(bad, &v), -1) << bad;
    EXPECT_EQ(memcmp(&v, &before, sizeof v), 0) << bad;
  }
  EXPECT_EQ(vidSignalFormatToQELVid(0x2380B21D, nullptr), -1);
}

}  // namespace
