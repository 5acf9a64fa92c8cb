/*
 * Turns level words and loudness values into pixel positions, and works out the rectangles of
 * labels, meters and controls. The functions depend only on their arguments: they share no state
 * and need no call order. Level words pass through levelDb and levelFraction before a height is
 * applied, so a change there moves bars, peak lines and level labels together. Loudness follows
 * its own law in loudnessPosition, and markerY chooses between the two kinds of label by the low
 * 16 bits of the scale.
 */
#include "meterlaws.h"

#include <cmath>
#include <cstdlib>

namespace orlivex::meters {

namespace {

long long truncMul(long long h, double f) {
  return static_cast<long long>(std::trunc(static_cast<double>(h) * f));
}

// Where a label of a loudness scale is centred: fractions of the widget height.
const double kThird = 0.33333333333333337;
// Each fraction is the label's distance from the top of its range: -32 on 14 to 41 is 18/27, -41
// on 5 to 59 is 36/54.
const double kTwoThirds = 0.6666666666666667;
const double kTenOf27 = 0.37037037037037035;
const double kNineteenOf54 = 0.35185185185185186;

struct LevelLabel {
  const char* text;
  long long level;
};

}  // namespace

bool isLoudnessScale(int scale) {
  return scale == kLufs || scale == kLufsWide || scale == kLkfs || scale == kLkfsWide;
}

bool isLevelScale(int scale) {
  switch (scale) {
    case kDbfsRms:
    case kDbuSmpte:
    case kDbuEbu18:
    case kDbuEbu0:
    case kDbuEbuPpm:
    case kDbuBbcPpm:
      return true;
    default:
      return false;
  }
}

// Truncation makes the bars move in whole-dB steps: 20000 is 86.02 dB and counts as 86. Levels 0
// and 1 both answer 0, so callers test for level 0 themselves.
int levelDb(long long v) {
  if (v <= 0) return 0;
  return static_cast<int>(std::trunc(20.0 * (std::log(static_cast<double>(v)) / 2.302585092994046)));
}

// The largest 16-bit word truncates to 96 dB and so reaches 40/41, just short of 1.
double levelFraction(long long v) {
  return (levelDb(v) - 56) / 41.0;
}

long long levelPosition(long long v, long long h) {
  if (v <= 0) return 0;
  double f = levelFraction(v);
  // Under the range, fraction 1 makes e 0 and the answer 1: not zero, yet below the 2 that
  // barShown needs. In range, level 20000 with h 294 gives 294 - 215 = 79.
  if (f < 0) f = 1;
  const long long e = h - truncMul(h, f);
  return e == 0 ? 1 : e;
}

long long peakPosition(long long v, long long h) {
  if (v <= 0) return 0;
  double f = levelFraction(v);
  if (f < 0) f = 1;
  return h - truncMul(h, f);
}

long long toPixel(long long v, bool fromTop, long long h, bool belowAsEnd) {
  if (v == 0) return 0;
  double f = levelFraction(v);
  if (f < 0 && belowAsEnd) f = fromTop ? 1 : 0;
  return fromTop ? h - truncMul(h, f) : truncMul(h, f);
}

long long loudnessPosition(long long v, int scale, long long h) {
  const bool wide = (scale & 0xFF) == 1;
  const double top = wide ? 5 : 14;
  const double bottom = wide ? 59 : 41;
  const double span = wide ? 54 : 27;
  // On the narrow range with h 290, 2300 gives x 23, c -18/27 and position 96. A value clamped to
  // the bottom gives c 0 and position h, which barShown rejects.
  double x = static_cast<double>(v) / 100.0;
  if (x < top) x = top;
  if (x > bottom) x = bottom;
  const double c = (x - bottom) / span;
  const long long position = truncMul(h, 1 - std::fabs(c));
  // Near the top the law reaches 0 and 1, which paint no bar: the loudest show the
  // full bar instead.
  return position < 2 ? 2 : position;
}

bool barShown(long long position, long long h) {
  return position >= 2 && h > position;
}

long long markerY(long long v, int scale, long long h) {
  // Loudness scales have low bits set and bring a finished pixel in v; the dBFS and dBU scales
  // have them clear and bring a level word.
  if (scale & 0xFFFF) return v;
  if (v == 0) return 0;
  return h - truncMul(h, levelFraction(v));
}

QRect markerOffset(QRect rect, long long v, int th, int scale, long long h) {
  const int top = static_cast<int>(markerY(v, scale, h) - th / 2);
  rect.setTop(top);
  // QRect's bottom is inclusive, so the rectangle covers th + 1 rows.
  rect.setBottom(top + th);
  return rect;
}

bool markerLabels(int scale, int height, int th, std::vector<MarkerLabel>* labels) {
  labels->clear();
  const long long h = height - 6;
  const QRect start(QPoint(0, 3), QPoint(0, th + 3));
  // y is a pixel or a level word depending on the scale, because markerY interprets it.
  auto at = [&](const char* text, long long y) {
    QRect r = markerOffset(start, y, th, scale, h);
    // A label centred on the bottom of the bars would stand partly below the scale.
    if (r.bottom() > height - 1) r.translate(0, height - 1 - r.bottom());
    labels->push_back({text, r.top(), r.bottom()});
  };
  auto levels = [&](std::initializer_list<LevelLabel> list) {
    for (const LevelLabel& l : list) at(l.text, l.level);
  };
  auto evenly = [&](std::initializer_list<const char*> list) {
    // A height of 300 gives a step of 29: the first label's box starts at 17, the seventh at 191.
    const int s = height / 10 - 1;
    int top = 3 + s / 2;
    int bottom = th + 3 + s;
    for (const char* text : list) {
      labels->push_back({text, top, bottom});
      top += s;
      bottom += s;
    }
  };
  auto part = [&](double fraction) { return static_cast<long long>(std::trunc(height * fraction)); };

  switch (scale) {
    case kDbfsRms:
      // The bars reach down to L = 56, -40 dBFS: the scale says so.
      levels({{"  0", 65536}, {"-10", 20723}, {"-20", 6552}, {"-30", 2070}, {"-40", 655}});
      return true;
    case kDbuSmpte:
      levels({{"+24", 65536}, {"+12", 20723}, {" +4", 6552}, {" -6", 2070}});
      return true;
    case kDbuEbu18:
      levels({{"+18", 65536}, {" +8", 20723}, {"  0", 8000}, {"-12", 2070}});
      return true;
    case kDbuEbu0:
      levels({{"  0", 65536}, {"-16", 20723}, {"Tst", 8000}, {"-36", 2070}});
      return true;
    case kDbuEbuPpm:
      evenly({"+12", " +8", " +4", "Tst", " -4", " -8", "-12"});
      return true;
    case kDbuBbcPpm:
      evenly({"  7", "  6", "  5", "  4", "  3", "  2", "  1"});
      return true;
    case kLufs:
      at("-14", th / 2);
      at("-23", part(kThird));
      at("-32", part(kTwoThirds));
      at("-41", h);
      return true;
    case kLufsWide:
      at(" -5", th / 2);
      at("-23", part(kThird));
      at("-41", part(kTwoThirds));
      at("-59", h);
      return true;
    case kLkfs:
      at("-14", th / 2);
      at("-24", part(kTenOf27));
      at("-32", part(kTwoThirds));
      at("-41", h);
      return true;
    case kLkfsWide:
      at(" -5", th / 2);
      at("-24", part(kNineteenOf54));
      at("-41", part(kTwoThirds));
      at("-59", h);
      return true;
    default:
      return false;
  }
}

uint32_t missingLevelWord(int scale) {
  if (isLevelScale(scale)) return 0;
  if (scale == kLufs || scale == kLkfs) return 0x05780578u;          // 1400 in both halves
  if (scale == kLufsWide || scale == kLkfsWide) return 0x01F401F4u;  // 500
  // An unknown scale keeps the unanswered value itself, all bits set.
  return 0xFFFFFFFFu;
}

MeterLayout meterLayout(int w, int h, int channels) {
  MeterLayout l;
  const int col = w / 10;
  // Corners are inclusive: w 408 gives col 40 and mw 40, and meter 0 spans x 49 to 88, which is 40
  // pixels.
  const int mw = (w - 8) / 10;
  auto corners = [](int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
  };
  if (channels <= 8) {
    const int bottom = h - 171 - mw;
    l.upperScale = corners(0, 10, mw + 8, bottom);
    for (int i = 0; i < 8; ++i) l.meters[i] = corners((i + 1) * col + 9, 10, (i + 1) * col + mw + 8, bottom);
  } else {
    l.twoRows = true;
    const int u = (h - 180) / 2;
    // Setting the low bit gives 2u + 1 - mw for even and odd h alike, which keeps both rows
    // equally tall: h 580 and 581 both give u 200, and with mw 40 the rows run 10 to 161 and 210
    // to 361.
    const int lowerBottom = ((h - 180) | 1) - mw;
    l.upperScale = corners(0, 10, mw + 8, u - mw + 1);
    l.lowerScale = corners(0, u + 10, mw + 8, lowerBottom);
    for (int i = 0; i < 8; ++i)
      l.meters[i] = corners((i + 1) * col + 9, 10, (i + 1) * col + mw + 8, u - mw + 1);
    for (int i = 8; i < 16; ++i)
      l.meters[i] = corners((i - 7) * col + 9, u + 10, (i - 7) * col + mw + 8, lowerBottom);
  }
  for (int j = 0; j < 8; ++j) {
    const QRect m = l.meters[2 * j];
    const int x1 = m.left(), x2 = m.right(), y2 = m.bottom();
    // Starting half a meter in makes the button straddle its pair: meters at 49 to 88 and 89 to
    // 128 get a button from 69 to 111. With one row, meters 8 to 15 are null rectangles and pairs
    // 4 to 7 come out empty.
    const int f = (x2 - x1 + 1) / 2;
    l.pairButtons[j] = corners(x1 + f, y2 + 2, x2 + f + 3, y2 + 2 + x2 - x1);
  }
  return l;
}

ControlLayout controlLayout(int w) {
  auto corners = [](int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
  };
  ControlLayout c;
  c.reset = corners(5, 336, 74, 365);
  // These three share one rectangle and cover one another if shown together.
  c.loudnessKind = c.config = c.peakMode = corners(80, 336, 184, 365);
  c.surround = corners(7, 371, 186, 400);
  c.freeze = corners(5, 411, 74, 440);
  c.freezeType = corners(78, 411, 157, 440);
  c.lineSelect = corners(5, 447, 84, 476);
  c.lineEdit = corners(90, 447, w - 16, 476);
  return c;
}

LineStep lineSelectStep(int line, long long lastLine, bool interlaced, int lineOffset, int iOffset,
                        long long signalLines) {
  if (!interlaced) return {line, true};
  long long lo, hi;
  if (lineOffset > iOffset) {
    lo = iOffset + signalLines / 2;
    hi = lineOffset - 1;
  } else {
    lo = signalLines / 2;
    hi = iOffset;
  }
  // The gap runs from lo up to, but not including, hi. With iOffset 20, lineOffset 583 and 1080
  // signal lines it is 560 to 581: stepping up from 559 lands on 582, stepping down from 582 lands
  // on 559.
  if (lo <= line && line < hi) return {static_cast<int>(lastLine < line ? hi : lo - 1), true};
  return {line, false};
}

long long interleavedLine(long long line, long long activeLines) {
  const long long half = activeLines / 2;
  return line <= half ? 2 * line : 2 * (line - half) - 1;
}

}  // namespace orlivex::meters
