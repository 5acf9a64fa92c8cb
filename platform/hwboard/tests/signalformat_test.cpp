/*
 * Looks signal formats up by index, by code and by rate and size, then has a built-in board switch
 * to the same codes and report them. The SignalFormat tests are plain calls without a board. The
 * BoardFormat tests share a fixture that resets the test state on both sides of each test, opens a
 * channel, and sends each get or set as one command record whose return code is kept beside the
 * reply. A channel must be open before any value is sent.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "hwboard.h"
#include "hwboard_testing.h"
#include "qelutil_signal.h"
#include "ymcfg.h"

namespace {

// Walks the table by index until the lookup gives null, and takes each entry's code back through
// the name, code and picture lookups.
TEST(SignalFormat, NamesFitTwentyCharactersAndUnknownsAreNamed) {
  char buf[64];
  uint32_t count = 0;
  for (uint32_t i = 0; const VIDSIGNALFORMAT* f = vidSignalFormatAt(i); ++i, ++count) {
    // The buffer has room for 64, so the limit of 20 is kept by the names themselves and not by
    // cutting.
    EXPECT_LE(vidSignalFormatToStr20(f->format, buf, sizeof(buf)), 20);
    EXPECT_EQ(vidSignalFormatInfo(f->format), f);
    // Segmented-frame formats are reached only by their codes.
    if (VIDSIGNAL_SCAN(f->format) != VIDSIGNAL_SCAN_PSF) {
      // The last argument means progressive, hence the inverted flag. Getting the own code back
      // also means that no two entries outside segmented frame may share rate, scale, size and
      // scan.
      EXPECT_EQ(vidGetSignalFormat(f->rate, f->scale, f->width, f->height, !f->interlaced), f->format)
          << std::hex << f->format;
    }
  }
  EXPECT_EQ(count, 65u);  // the setup window's 69 rows, four of which share a code
  // The answer is the number of characters without the zero: "1080p 29.97" has 11.
  EXPECT_EQ(vidSignalFormatToStr20(0x2380B21D, buf, sizeof(buf)), 11);
  EXPECT_STREQ(buf, "1080p 29.97");
  EXPECT_EQ(vidSignalFormatToStr20(33, buf, sizeof(buf)), 7);
  EXPECT_STREQ(buf, "Unknown");
  EXPECT_EQ(vidSignalFormatToStr20(0x2380B21D, buf, 5), 4);  // cut to the room, terminated
  EXPECT_STREQ(buf, "1080");
  // Without a buffer the answer is -1, which is distinct from an empty name of length 0.
  EXPECT_EQ(vidSignalFormatToStr20(0x2380B21D, nullptr, 5), -1);
}

// Pictures stored with extra lines, rates written as other fractions, and sizes or rates
// the system has no format for.
TEST(SignalFormat, PicturesFindTheirFormat) {
  // Rates match by value and not by their terms: 60000/2002 equals 30000/1001, and 2997/100 is
  // 29.97, close enough to 29.97003. Heights go to the format's own: 1088 and 1114 to 1080, 480
  // and 512 to 486, 608 to 576. Width gets no such slack, as 1921 finds nothing, and a scale of 0
  // gives unknown.
  struct Case {
    uint32_t rate, scale, width, height, progressive, want;
  } cases[] = {
      {60000, 2002, 1920, 1080, 1, 0x2380B21D}, {30000, 1001, 1920, 1088, 1, 0x2380B21D},
      {30000, 1001, 1920, 1114, 1, 0x2380B21D}, {30000, 1001, 1920, 1080, 0, 0x1380B21D},
      {2997, 100, 720, 486, 0, 0x1120421D},     {30000, 1001, 720, 512, 0, 0x1120421D},
      {30000, 1001, 720, 480, 0, 0x1120421D},   {25, 1, 720, 608, 0, 0x11A04219},
      {24, 1, 2048, 1556, 1, 0x2510C018},       {24, 1, 2048, 1080, 1, 0x2380C018},
      {30000, 1001, 720, 486, 1, VIDSIGNAL_UNKNOWN},  // no progressive 486-line format
      {30000, 1001, 1921, 1080, 1, VIDSIGNAL_UNKNOWN},
      {30000, 1001, 1920, 1200, 1, VIDSIGNAL_UNKNOWN},
      {31, 1, 1920, 1080, 1, VIDSIGNAL_UNKNOWN},
      {30000, 0, 1920, 1080, 1, VIDSIGNAL_UNKNOWN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vidGetSignalFormat(c.rate, c.scale, c.width, c.height, c.progressive), c.want)
        << c.width << "x" << c.height << " " << c.rate << "/" << c.scale;
}

// Both calling forms: the rate as a fraction, or rate / scale in whole numbers with the
// scale beside it.
TEST(SignalFormat, TimecodeTypeOfAFrameRate) {
  // In the second form the rate has lost its fraction: 24000/1001 is 23.976, passed as 23 with
  // scale 1001, and must still give 132 as the exact fraction does. The scale decides: 29 with
  // 1001 gives 4, but 29 with 1 is no known rate and gives 2, the answer that 12.5 and 0 get too.
  struct Case {
    double fps;
    unsigned scale;
    uint32_t want;
  } cases[] = {
      {24000.0 / 1001, 1, 132}, {23, 1001, 132}, {24, 1, 1},    {25, 1, 8},        {30000.0 / 1001, 1, 4},
      {29, 1001, 4},            {30, 1, 2},      {48, 1, 1},    {47, 1001, 132},   {50, 1, 16},
      {60000.0 / 1001, 1, 32},  {59, 1001, 32},  {60, 1, 64},   {100, 1, 68},      {29.97, 1001, 4},
      {29, 1, 2},               {12.5, 1, 2},    {0, 1, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(vidGetTCType(c.fps, c.scale), c.want) << c.fps << "/" << c.scale;
  // Leaving out the scale counts as scale 1.
  EXPECT_EQ(vidGetTCType(25), 8u);
}

// Holds one open channel and the return code of the last command sent through it.
class BoardFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    hwbTestReset();
    hwbTestUseSteppedClock(1000);  // frames only when the format changes
  }
  void TearDown() override {
    // The channel is closed before the reset, so the state is not reset under an open handle. A
    // test may therefore leave its last channel open.
    if (h) avClose(&h);
    hwbTestReset();
  }
  // No channel number is added to AVOPEN_LOCAL here, which selects channel 0 and the settings
  // under Internal0.
  void open() { h = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr); }
  // Sends a get or set for the value numbered id, which travels in cmdalt; the flags 0x10040 are
  // cmdflagCmdAlt and cmdflagPosAbs. A set carries its new value in position, while a get leaves
  // it at the not-given mark.
  MEDIACMD value(uint32_t command, uint32_t id, uint32_t position = 0xFFFFFFFFu) {
    MEDIACMD r;
    mediaCmdInit(&r, command, 0x10040, id);
    r.position = position;
    // The reply is written into the same record, so the copy returned holds the answer in position
    // and any text in data.
    result = avSetMode(&h, &r);
    return r;
  }
  HWBHANDLE h = nullptr;
  // 1 when the last command was accepted, -1 when it was refused; value() overwrites it on each
  // call.
  long result = 0;
};

// The codes of the IP dialog's format list and a row of each further kind of the setup
// window's list: the table, the names and the built-in board speak the same codes.
TEST_F(BoardFormat, CodesNameFindAndSwitchTheBoard) {
  // Segmented-frame rows have progressive 0 because the board reports them as interlaced. The
  // order matters in one place: the last row is the format the board must still have after the
  // refused codes below.
  struct Case {
    uint32_t code;
    const char* name;
    uint32_t width, height, rate, scale, progressive;
  } cases[] = {
      {0x1380B21D, "1080i 59.94", 1920, 1080, 30000, 1001, 0},
      {0x1380B219, "1080i 50", 1920, 1080, 25, 1, 0},
      {0x2380B23C, "1080p 60", 1920, 1080, 60, 1, 1},
      {0x2380B23B, "1080p 59.94", 1920, 1080, 60000, 1001, 1},
      {0x2380B232, "1080p 50", 1920, 1080, 50, 1, 1},
      {0x2380B21E, "1080p 30", 1920, 1080, 30, 1, 1},
      {0x2380B21D, "1080p 29.97", 1920, 1080, 30000, 1001, 1},
      {0x2380B219, "1080p 25", 1920, 1080, 25, 1, 1},
      {0x2380B218, "1080p 24", 1920, 1080, 24, 1, 1},
      {0x2380B217, "1080p 23.98", 1920, 1080, 24000, 1001, 1},
      {0x2640F017, "2160p 23.98", 3840, 2160, 24000, 1001, 1},
      {0x2640F018, "2160p 24", 3840, 2160, 24, 1, 1},
      {0x2640F019, "2160p 25", 3840, 2160, 25, 1, 1},
      {0x2640F01D, "2160p 29.97", 3840, 2160, 30000, 1001, 1},
      {0x2640F01E, "2160p 30", 3840, 2160, 30, 1, 1},
      {0x2640F032, "2160p 50", 3840, 2160, 50, 1, 1},
      {0x2640F03B, "2160p 59.94", 3840, 2160, 60000, 1001, 1},
      {0x2640F03C, "2160p 60", 3840, 2160, 60, 1, 1},
      {0x26410017, "4096x2160p 23.98", 4096, 2160, 24000, 1001, 1},
      {0x26410018, "4096x2160p 24", 4096, 2160, 24, 1, 1},
      {0x26410019, "4096x2160p 25", 4096, 2160, 25, 1, 1},
      {0x2641001D, "4096x2160p 29.97", 4096, 2160, 30000, 1001, 1},
      {0x2641001E, "4096x2160p 30", 4096, 2160, 30, 1, 1},
      {0x26410030, "4096x2160p 48", 4096, 2160, 48, 1, 1},
      {0x26410032, "4096x2160p 50", 4096, 2160, 50, 1, 1},
      {0x2641003B, "4096x2160p 59.94", 4096, 2160, 60000, 1001, 1},
      {0x2641003C, "4096x2160p 60", 4096, 2160, 60, 1, 1},
      {0x1120421D, "525i 59.94", 720, 486, 30000, 1001, 0},
      {0x11A04219, "625i 50", 720, 576, 25, 1, 0},
      {0x2210903B, "720p 59.94", 1280, 720, 60000, 1001, 1},
      {0x2380C019, "2048x1080p 25", 2048, 1080, 25, 1, 1},
      {0x2510C017, "2048x1556p 23.98", 2048, 1556, 24000, 1001, 1},
      {0x4380B21D, "1080PsF 29.97", 1920, 1080, 30000, 1001, 0},
      {0x4640F018, "2160PsF 24", 3840, 2160, 24, 1, 0},
      {0x1380B23C, "1080p30 3G-B DL", 1920, 1080, 60, 1, 0},
  };
  open();
  ASSERT_NE(h, nullptr);
  char name[32];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vidSignalFormatToStr20(c.code, name, sizeof(name));
    EXPECT_STREQ(name, c.name);
    // A segmented-frame code cannot be found from its picture: 0x4380B21D has the same rate, size
    // and progressive 0 as 0x1380B21D, and the lookup can answer only one of them.
    if (VIDSIGNAL_SCAN(c.code) != VIDSIGNAL_SCAN_PSF) {
      EXPECT_EQ(vidGetSignalFormat(c.rate, c.scale, c.width, c.height, c.progressive), c.code);
    }

    value(ctSetValue, 900, c.code);
    ASSERT_EQ(result, 1);
    // Set through 900, the code must be readable through both 900 and 417, with the name as text
    // in the data area.
    for (uint32_t id : {900u, 417u}) {
      const MEDIACMD r = value(ctGetValue, id);
      EXPECT_EQ(r.position, c.code) << id;
      EXPECT_STREQ(reinterpret_cast<const char*>(r.data), c.name) << id;
    }
    QELVIDEO v{};
    // Success is 0 here, unlike avSetMode, which answers 1.
    ASSERT_EQ(avGetInfo(&h, 1, 1, &v), 0);
    EXPECT_EQ(qelVideoWidth(v), c.width);
    EXPECT_EQ(qelVideoHeight(v), c.height);
    EXPECT_EQ(v.rate, c.rate);
    EXPECT_EQ(v.scale, c.scale);
    EXPECT_EQ(v.frameType, c.progressive ? QEL_FRAME_PROGRESSIVE : QEL_FRAME_INTERLACED);
  }
  // Numbers that are not codes change nothing.
  for (uint32_t bad : {0u, 33u, 0x2380B21Fu}) {
    // 0x2380B21F differs from the valid 0x2380B21E only in its lowest byte, so a code must match
    // as a whole.
    value(ctSetValue, 900, bad);
    EXPECT_EQ(result, -1) << bad;
  }
  // After three refusals the board still has the format of the last table row.
  EXPECT_EQ(value(ctGetValue, 900).position, cases[sizeof(cases) / sizeof(cases[0]) - 1].code);
}

// The board starts in the format the channel's "SignalFormat" names, when it is a code.
TEST_F(BoardFormat, OpensInTheConfiguredFormat) {
  // The rows build on each other: the first must run before anything is stored. The third
  // overwrites the good code of the second with 12345, and the board then opens in the default
  // 0x2380B21D, not in the format it had before.
  struct Case {
    bool stored;
    uint32_t value, want;
  } cases[] = {{false, 0, 0x2380B21D}, {true, 0x11A04219, 0x11A04219}, {true, 12345, 0x2380B21D}};
  for (const Case& c : cases) {
    uint32_t v = c.value;
    if (c.stored) {
      ASSERT_EQ(ymCFGValueDword(-1, "QEL\\Internal0", "SignalFormat", &v, 1), 0);
    }
    open();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(value(ctGetValue, 900).position, c.want) << c.value;
    // The setting is read on opening, so each row needs a channel of its own.
    avClose(&h);
  }
  // Internal0 still holds 12345 at this point, so 625i 50 can only have come from the Internal2
  // setting.
  uint32_t pal = 0x11A04219;
  ymCFGValueDword(-1, "QEL\\Internal2", "SignalFormat", &pal, 1);
  h = avOpen(1, 0xFFFF, AVOPEN_LOCAL | 2, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(value(ctGetValue, 900).position, 0x11A04219u) << "channel 2 reads its own root";
}

}  // namespace
