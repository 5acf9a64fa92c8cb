/*
 * Checks the arithmetic behind the meters without any widget: tables of inputs run through the
 * laws that turn a level word or a loudness value into a pixel, then through the label, layout and
 * line selection rules. Positions count down from the top of a bar of h pixels, so a small number
 * is a loud signal and h is an empty bar. The expected numbers depend on integer truncation, so a
 * change of rounding in a law shows up here as a difference of one pixel.
 */
#include "meterlaws.h"

#include <gtest/gtest.h>

#include <string>

using namespace orlivex::meters;

namespace {

// The word is read as 20 * log10(v) cut to whole dB, over 41 dB starting at 56. 6553 gives 76 dB,
// 20 * 300 / 41 = 146 pixels of bar, so it starts at 300 - 146 = 154. 707 still cuts to 56 dB and
// an empty bar, while 708 reaches 57 and 7 pixels.
TEST(LevelLaw, BarAndPeakOfALevelWord) {
  const long long h = 300;
  const struct {
    long long v;
    long long position, peak;
    bool bar;
  } cases[] = {
      {0, 0, 0, false},       {1, 1, 0, false},        // under the range: neither bar nor peak line
      {630, 1, 0, false},     {631, 300, 300, false},  // the bottom of the range: a peak line at H only
      {707, 300, 300, false}, {708, 293, 293, true},  {6553, 154, 154, true},  // -20 dBFS
      {65535, 8, 8, true},  // the bar never reaches the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(levelPosition(c.v, h), c.position);
    EXPECT_EQ(peakPosition(c.v, h), c.peak);
    // Positions 0 and 1 mark a level under the range and h an empty bar, so none of the three
    // shows a bar.
    EXPECT_EQ(barShown(levelPosition(c.v, h), h), c.bar);
  }
}

TEST(LevelLaw, MetersUnderNinePixelsNeverShowABar) {
  // h is the widget's height less 6, so this runs from a widget of height 0 to one of 8, negative
  // bars included.
  for (long long h = -6; h < 3; ++h)
    for (long long v : {1LL, 631LL, 708LL, 6553LL, 20723LL, 65535LL}) {
      SCOPED_TRACE(std::to_string(h) + " " + std::to_string(v));
      EXPECT_FALSE(barShown(levelPosition(v, h), h));
      // Divided by 10 the words become 0 to 6553, which covers values louder than -14, inside the
      // range and quieter than -41.
      EXPECT_FALSE(barShown(loudnessPosition(v / 10, kLufs, h), h));
    }
}

TEST(LevelLaw, PixelFromTopOrBottom) {
  // 20723 reads 86 dB: 30/41 of the bar.
  EXPECT_EQ(toPixel(20723, true, 300, true), 81);
  // 30 * 300 / 41 is cut to 219, and the reading from the top is 300 - 219 = 81, so the two add up
  // to the bar.
  EXPECT_EQ(toPixel(20723, false, 300, true), 219);
  EXPECT_EQ(toPixel(0, true, 300, true), 0);
  // Under the range: the bar's bottom end for the meter, the raw law for the scale.
  EXPECT_EQ(toPixel(100, true, 300, true), 0);
  EXPECT_EQ(toPixel(100, false, 300, true), 0);
  EXPECT_EQ(toPixel(100, false, 300, false), -117);
}

// Loudness comes as hundredths without the sign: 2750 is -27.5, and (2750 - 1400) * 270 / 2700 =
// 135. Values beyond either end are held at 2 or at h.
TEST(LoudnessLaw, InsideAndOutsideTheRange) {
  const long long h = 270;
  const struct {
    int scale;
    long long v;
    long long position;
  } cases[] = {
      {kLufs, 2750, 135},                       // -27.5, half way between -14 and -41
      {kLufs, 4100, 270},                       // the bottom: no bar
      {kLufs, 6000, 270},                       // quieter than the bottom: still none
      {kLufs, 1400, 2},                         // the top: the full bar
      {kLufs, 1401, 2},       {kLufs, 500, 2},  // louder than the top: the full bar
      {kLufs, 0, 2},          {kLkfs, 2750, 135},     {kLufsWide, 3200, 135},  // -32, half way between -5 and
                                                                               // -59
      {kLufsWide, 5900, 270}, {kLufsWide, 9000, 270}, {kLufsWide, 500, 2},    {kLufsWide, 100, 2},
      {kLkfsWide, 3200, 135},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scale) + " " + std::to_string(c.v));
    EXPECT_EQ(loudnessPosition(c.v, c.scale, h), c.position);
    EXPECT_EQ(barShown(c.position, h), c.position < h);
  }
}

std::string labelsOf(int scale, int height, int th) {
  std::vector<MarkerLabel> labels;
  if (!markerLabels(scale, height, th, &labels)) return "none";
  std::string out;
  for (const MarkerLabel& l : labels) {
    // A PPM label is taller than its text: with th at 12 it is 12 + 29 - 14 = 27 rows, as 29 / 2
    // is cut to 14.
    EXPECT_EQ(l.bottom - l.top, scale == kDbuEbuPpm || scale == kDbuBbcPpm ? th + 29 - 29 / 2 : th);
    out += "[" + std::string(l.text) + "]" + std::to_string(l.top) + " ";
  }
  return out;
}

// A label's top is its pixel less half the text. On the level scales -10 dBFS lies at 81 of 300,
// so its top is 75. The loudness scales spread over the whole 306: -23 lies at 9 * 306 / 27 = 102,
// so its top is 96. The -14 label would start at -6 and is held at 0.
TEST(ScaleLabels, EveryScaleOfTheSetting) {
  // A scale 306 high (bars of 300 pixels) with 12-pixel text. The bottom label of the
  // bars stands inside the scale, not half below it.
  const struct {
    int scale;
    const char* labels;
  } cases[] = {
      {kDbfsRms, "[  0]2 [-10]75 [-20]148 [-30]221 [-40]293 "},
      {kDbuSmpte, "[+24]2 [+12]75 [ +4]148 [ -6]221 "},
      {kDbuEbu18, "[+18]2 [ +8]75 [  0]134 [-12]221 "},
      {kDbuEbu0, "[  0]2 [-16]75 [Tst]134 [-36]221 "},
      {kDbuEbuPpm, "[+12]17 [ +8]46 [ +4]75 [Tst]104 [ -4]133 [ -8]162 [-12]191 "},
      {kDbuBbcPpm, "[  7]17 [  6]46 [  5]75 [  4]104 [  3]133 [  2]162 [  1]191 "},
      {kLufs, "[-14]0 [-23]96 [-32]198 [-41]293 "},
      {kLufsWide, "[ -5]0 [-23]96 [-41]198 [-59]293 "},
      {kLkfs, "[-14]0 [-24]107 [-32]198 [-41]293 "},
      {kLkfsWide, "[ -5]0 [-24]101 [-41]198 [-59]293 "},
      {0x200000, "none"},
      {1, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_EQ(labelsOf(c.scale, 306, 12), c.labels);
  }
}

TEST(ScaleKinds, LoudnessAndLevelScales) {
  for (int s : {kLufs, kLufsWide, kLkfs, kLkfsWide}) {
    EXPECT_TRUE(isLoudnessScale(s));
    EXPECT_FALSE(isLevelScale(s));
  }
  for (int s : {kDbfsRms, kDbuSmpte, kDbuEbu18, kDbuEbu0, kDbuEbuPpm, kDbuBbcPpm}) {
    EXPECT_TRUE(isLevelScale(s));
    EXPECT_FALSE(isLoudnessScale(s));
  }
  // A value can be neither kind, so code must not take a scale for a level scale just because it
  // is not a loudness scale.
  for (int s : {1, 258, 0x200000, -1}) {
    EXPECT_FALSE(isLevelScale(s));
    EXPECT_FALSE(isLoudnessScale(s));
  }
}

// The loudness words hold one value in both 16-bit halves: 0x0578 is 1400 and 0x01F4 is 500, the
// top ends of the two ranges. A scale outside the table gives all ones.
TEST(MissingLevel, EachScaleHasItsStandIn) {
  const struct {
    int scale;
    uint32_t word;
  } cases[] = {
      {kDbfsRms, 0},
      {kDbuSmpte, 0},
      {kDbuEbu18, 0},
      {kDbuEbu0, 0},
      {kDbuEbuPpm, 0},
      {kDbuBbcPpm, 0},
      {kLufs, 0x05780578u},
      {kLkfs, 0x05780578u},
      {kLufsWide, 0x01F401F4u},
      {kLkfsWide, 0x01F401F4u},
      {0x200000, 0xFFFFFFFFu},
      {3, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(missingLevelWord(c.scale), c.word) << c.scale;
}

// A QRect made from two points includes both, so the scale is 27 x 288 and a meter 18 wide. Meters
// repeat every 19 pixels: 28 + 7 * 19 = 161.
TEST(MeterLayout, OneRowAtTheMainWindowsSize) {
  const MeterLayout l = meterLayout(192, 486, 8);
  EXPECT_FALSE(l.twoRows);
  EXPECT_EQ(l.upperScale, QRect(QPoint(0, 10), QPoint(26, 297)));
  EXPECT_EQ(l.meters[0], QRect(QPoint(28, 10), QPoint(45, 297)));
  EXPECT_EQ(l.meters[7], QRect(QPoint(161, 10), QPoint(178, 297)));
  EXPECT_EQ(l.pairButtons[0], QRect(QPoint(37, 299), QPoint(57, 316)));
}

TEST(MeterLayout, PartsStayApartAndAboveTheControls) {
  // The main window gives the panel 192 x 486 pixels.
  const ControlLayout c = controlLayout(192);
  for (int channels : {2, 8, 16}) {
    {
      const int h = 486;
      SCOPED_TRACE(channels);
      const MeterLayout l = meterLayout(192, h, channels);
      EXPECT_EQ(l.twoRows, channels > 8);
      // Up to 8 channels the layout holds 8 meters in one row, even for 2 channels; above that it
      // holds 16 in two rows.
      const int meters = l.twoRows ? 16 : 8;
      const int pairs = meters / 2;
      std::vector<QRect> parts = {l.upperScale};
      if (l.twoRows) parts.push_back(l.lowerScale);
      for (int i = 0; i < meters; ++i) parts.push_back(l.meters[i]);
      for (int j = 0; j < pairs; ++j) {
        parts.push_back(l.pairButtons[j]);
        // Under its pair's left meter, reaching over to the right one.
        const QRect left = l.meters[2 * j];
        // bottom() is the last row inside the rectangle, so a strictly greater top means that no
        // row is shared.
        EXPECT_GT(l.pairButtons[j].top(), left.bottom());
        EXPECT_GT(l.pairButtons[j].left(), left.left());
        EXPECT_LT(l.pairButtons[j].left(), l.meters[2 * j + 1].left());
      }
      for (size_t a = 0; a < parts.size(); ++a) {
        EXPECT_TRUE(QRect(0, 0, 192, h).contains(parts[a])) << a;
        EXPECT_LT(parts[a].bottom(), c.reset.top()) << a;
        EXPECT_GT(parts[a].height(), 17) << a;
        for (size_t b = a + 1; b < parts.size(); ++b)
          EXPECT_FALSE(parts[a].intersects(parts[b])) << a << " " << b;
      }
    }
  }
}

// Travel is judged against the last line: 570 after 500 moves down and lands on 583, 570 after 600
// moves up and lands on 561. An interlaced line outside the gap stays as it is, with updateLast
// false.
TEST(LineSelectStep, TheGapBetweenTheFieldsIsJumpedInTheDirectionOfTravel) {
  const long long lines = 1125;
  const struct {
    int line;
    long long last;
    bool interlaced;
    int lineOffset, iOffset;
    LineStep step;
  } cases[] = {
      // Field 2 after field 1: the gap runs from 562 to 582.
      {570, 500, true, 20, 583, {583, true}},
      {570, 600, true, 20, 583, {561, true}},
      {562, 0, true, 20, 583, {583, true}},
      {582, 700, true, 20, 583, {561, true}},
      {561, 0, true, 20, 583, {561, false}},
      {583, 0, true, 20, 583, {583, false}},
      // Field 1 starting after field 2: the gap runs from 582 to 598.
      {590, 0, true, 600, 20, {599, true}},
      {590, 595, true, 600, 20, {581, true}},
      {599, 0, true, 600, 20, {599, false}},
      // Progressive: every line stands and is the last line.
      {570, 600, false, 20, 583, {570, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " after " + std::to_string(c.last));
    const LineStep s = lineSelectStep(c.line, c.last, c.interlaced, c.lineOffset, c.iOffset, lines);
    EXPECT_EQ(s.line, c.step.line);
    EXPECT_EQ(s.updateLast, c.step.updateLast);
  }
}

// Lines up to half the height are doubled, so 270 gives 540 and not 539. From 271 on the result is
// 2 * (line - 270) - 1, which starts at 1 and ends at 539.
TEST(InterleavedLine, FirstFieldEvenSecondFieldOdd) {
  EXPECT_EQ(interleavedLine(0, 540), 0);
  EXPECT_EQ(interleavedLine(100, 540), 200);
  EXPECT_EQ(interleavedLine(270, 540), 540);
  EXPECT_EQ(interleavedLine(271, 540), 1);
  EXPECT_EQ(interleavedLine(540, 540), 539);
}

}  // namespace
