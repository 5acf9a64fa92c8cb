#include <gtest/gtest.h>

#include <string.h>

#include "qelutil_signal.h"

namespace {

TEST(SignalFormat, NamesFitTwentyCharactersAndUnknownsAreNamed) {
  char buf[64];
  for (uint32_t i = 0; const VIDSIGNALFORMAT* f = vidSignalFormatAt(i); ++i) {
    EXPECT_LE(vidSignalFormatToStr20(f->format, buf, sizeof(buf)), 20);
    EXPECT_EQ(vidSignalFormatInfo(f->format), f);
    EXPECT_EQ(vidSignalFormatFind(f->width, f->height, f->rate, f->scale, f->interlaced), f->format);
  }
  EXPECT_EQ(vidSignalFormatToStr20(33, buf, sizeof(buf)), 11);
  EXPECT_STREQ(buf, "1080p 29.97");
  EXPECT_EQ(vidSignalFormatToStr20(12345, buf, sizeof(buf)), 7);
  EXPECT_STREQ(buf, "Unknown");
  EXPECT_EQ(vidSignalFormatToStr20(33, buf, 5), 4);  // cut to the room, terminated
  EXPECT_STREQ(buf, "1080");
  EXPECT_EQ(vidSignalFormatToStr20(33, nullptr, 5), -1);
  EXPECT_EQ(vidSignalFormatFind(1920, 1080, 60000, 2002, 0), 33u);  // the same rate as a fraction
  EXPECT_EQ(vidSignalFormatFind(1921, 1080, 30000, 1001, 0), VIDSIGNAL_UNKNOWN);
}

}  // namespace
