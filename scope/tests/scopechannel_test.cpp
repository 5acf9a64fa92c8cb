/*
 * Checks three helpers that need no open channel: choosing the flags and name to open a board
 * with, merging fresh video information into what is kept, and reading the text out of a reply.
 * The tables and records are built by hand, with values on both sides of each limit.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "scopechannel.h"

using namespace orlivex::scope;

namespace {

// Boards 13 to 17 have fixed names and 18 takes the name passed in, as UTF-8. A named board adds
// 0x1000 to the flags 0x700; 12 and 19 are the neighbours just outside.
TEST(OpenSpecFor, NamesTheBackEndOfEachBoard) {
  const struct {
    uint32_t board;
    uint32_t flags;
    bool named;
    const char* name;
  } cases[] = {
      {13, 0x1700, true, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}HwBoard"},
      {14, 0x1700, true, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AdobeTransmitter"},
      {15, 0x1700, true, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk"},
      {16, 0x1700, true, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}OpenFX"},
      {17, 0x1700, true, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}Assimilate"},
      {18, 0x1700, true, "ndi://Studio (Cam \xc3\xa9)"},
      {0, 0x700, false, ""},
      {4, 0x700, false, ""},
      {12, 0x700, false, ""},
      {19, 0x700, false, ""},
  };
  for (const auto& c : cases) {
    const OpenSpec s = openSpecFor(c.board, QString::fromUtf8("ndi://Studio (Cam \xc3\xa9)"));
    EXPECT_EQ(s.flags, c.flags) << c.board;
    EXPECT_EQ(s.named, c.named) << c.board;
    EXPECT_EQ(s.name, QByteArray(c.name)) << c.board;
  }
}

// Width and height count as one pair, rate and scale as another: a zero in either half keeps both
// old values, so 720 is not mixed with 1920. The fourcc is taken regardless.
TEST(TakeVideoInfo, ZeroSizeOrRateKeepsThePreviousValues) {
  QELVIDEO kept = {};
  kept.bmi.biWidth = 1920;
  kept.bmi.biHeight = 1080;
  kept.rate = 30000;
  kept.scale = 1001;

  QELVIDEO fresh = {};
  fresh.bmi.biWidth = 0;
  fresh.bmi.biHeight = 720;
  fresh.rate = 50;
  fresh.scale = 0;
  fresh.fourcc = 7;
  takeVideoInfo(fresh, kept);
  EXPECT_EQ(qelVideoWidth(kept), 1920u);
  EXPECT_EQ(qelVideoHeight(kept), 1080u);
  EXPECT_EQ(kept.rate, 30000u);
  EXPECT_EQ(kept.scale, 1001u);
  EXPECT_EQ(kept.fourcc, 7u);

  fresh.bmi.biWidth = 1280;
  fresh.scale = 1;
  takeVideoInfo(fresh, kept);
  EXPECT_EQ(qelVideoWidth(kept), 1280u);
  EXPECT_EQ(qelVideoHeight(kept), 720u);
  EXPECT_EQ(kept.rate, 50u);
  EXPECT_EQ(kept.scale, 1u);
}

TEST(RecordText, StopsAtTheRecordSizeAndTheTerminator) {
  MEDIACMD r;
  mediaCmdInit(&r);
  // 12 bytes are the 11 characters and their terminator.
  memcpy(r.data, "1080i 59.94", 12);
  EXPECT_EQ(recordText(r), QString("1080i 59.94"));

  // A reply that says it is 80 bytes long holds 4 bytes of text, terminated or not.
  r.size = MEDIACMD_HEADER_SIZE + 4;
  EXPECT_EQ(recordText(r), QString("1080"));

  // A size beyond the record is cut to the record, and an unterminated area is read
  // only up to its end.
  r.size = 1u << 30;
  memset(r.data, 'x', sizeof(r.data));
  EXPECT_EQ(recordText(r).size(), static_cast<int>(sizeof(r.data)));

  // The header is 76 bytes, and 10 - 76 would wrap to a huge unsigned length, so a short size
  // needs its own check. The area is still full of x, so a wrong length would show.
  r.size = 10;  // below the header: no text
  EXPECT_TRUE(recordText(r).isEmpty());
}

}  // namespace
