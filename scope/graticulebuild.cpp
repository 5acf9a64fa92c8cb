/*
 * Computes vector and chromaticity graticule records straight into a caller's buffer, at the byte
 * offsets the painting reads. Writes pass through RecordWriter, which bounds them, and values
 * already in the record are read back through RecordReader. The vector builder writes its geometry
 * and lines, then has calcColours work out each target about the centre of an area at the origin
 * and shifts the result to the real placement. For BT.2020 it ends with the luma stick, which
 * takes centre and radius from the record, so those must have been written before. The BT.709 and
 * chromaticity builds first compare the stored size and stop when it matches.
 */
#include "graticulebuild.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sysutil.h"

namespace orlivex::tiles {

namespace {

// Bounded little-endian writes into a record.
class RecordWriter {
 public:
  // A null buffer counts as size 0, so the bounds checks then turn away every value.
  RecordWriter(uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}
  // Clears as much as fits and stops at the record's end, whereas put drops a value that does not
  // fit whole.
  void zero(size_t offset, size_t bytes) {
    if (offset <= m_size) memset(m_data + offset, 0, std::min(bytes, m_size - offset));
  }
  void i32(size_t offset, int32_t v) { put(offset, &v, sizeof(v)); }
  void i64(size_t offset, int64_t v) { put(offset, &v, sizeof(v)); }
  void real(size_t offset, double v) { put(offset, &v, sizeof(v)); }
  void line64(size_t offset, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    const int64_t v[4] = {x1, y1, x2, y2};
    put(offset, v, sizeof(v));
  }
  void lineReal(size_t offset, double x1, double y1, double x2, double y2) {
    const double v[4] = {x1, y1, x2, y2};
    put(offset, v, sizeof(v));
  }
  void box(size_t offset, const RECT& r) { put(offset, &r, sizeof(r)); }
  void boxReal(size_t offset, const tagRECTF& r) { put(offset, &r, sizeof(r)); }
  void target(size_t offset, const YMVS_COLOR& c) { put(offset, &c, sizeof(c)); }
  // Since put copies all of the field from the 16-byte buffer, field must not exceed 16. The zeros
  // after the text overwrite whatever longer text stood there; a field of 9 holds at most 8
  // characters and the closing zero.
  void text(size_t offset, const char* s, size_t field) {
    char buffer[16] = {};
    snprintf(buffer, std::min(sizeof(buffer), field), "%s", s);
    put(offset, buffer, field);
  }

 private:
  // All or nothing: a value that would cross the end is not written at all. The room left is found
  // by subtraction, because offset + bytes could wrap round for a huge offset.
  void put(size_t offset, const void* v, size_t bytes) {
    if (offset <= m_size && bytes <= m_size - offset) memcpy(m_data + offset, v, bytes);
  }
  uint8_t* m_data;
  size_t m_size;
};

constexpr double kRadPerDeg = M_PI / 180.0;

int64_t trunc64(double v) {
  return static_cast<int64_t>(v);
}

struct Target {
  double angle, magnitude;
};
// Angles in degrees, clockwise on the screen from the right-hand axis; magnitudes as
// fractions of the radius. Per standard: six targets at 100 %, then six at 75 %.
const Target kTargetTable[3][2][6] = {
    {{{10, 0.88}, {72, 0.91}, {129, 0.935}, {-171, 0.89}, {-109, 0.93}, {-52, 0.925}},
     {{10, 0.68}, {72, 0.68}, {129, 0.70}, {-171, 0.67}, {-109, 0.695}, {-52, 0.70}}},
    {{{5.5, 0.89}, {77, 0.89}, {130.5, 1.055}, {-174.5, 0.885}, {-103.5, 0.91}, {-50, 1.04}},
     {{5.38, 0.66}, {77, 0.67}, {130.5, 0.78}, {-174, 0.66}, {-103, 0.68}, {-50, 0.79}}},
    {{{4.2, 0.90}, {75, 0.93}, {129, 1.06}, {-174.5, 0.92}, {-106, 0.95}, {-52.5, 1.065}},
     {{4.2, 0.675}, {75, 0.695}, {129.5, 0.785}, {-174.5, 0.685}, {-106.5, 0.72}, {-52.5, 0.80}}},
};

}  // namespace

int calcColours(int w, int h, int radius, int index, YMVS_COLOR* box, double angle, double magnitude,
                RECT* label) {
  // The index picks only the shape and distance of the label; the 14 lines depend on angle and
  // magnitude alone. Either output pointer may be null, and that part is then skipped.
  if (index > 17 || index < 0) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(gen): %s\n\r", "Illegal colour selected in wave vector calc colours");
    return -1;
  }
  const int cx = w / 2, cy = h / 2;
  // Polar to pixel about (w/2, h/2); y grows downwards, which makes positive angles run clockwise.
  // With w = h = 600, radius 300, 10 degrees and 0.88, the offsets 259.99 and 45.84 are cut to 259
  // and 45, giving (559, 345).
  auto point = [&](double degrees, double m, int64_t& x, int64_t& y) {
    x = cx + trunc64(std::cos(degrees * kRadPerDeg) * m * radius);
    y = cy + trunc64(std::sin(degrees * kRadPerDeg) * m * radius);
  };
  // Offsets are relative to the target: a1 and a2 in degrees, m1 and m2 as fractions of the
  // radius.
  auto seg = [&](int line, double a1, double m1, double a2, double m2) {
    int64_t* l = box->line[line];
    point(angle + a1, magnitude + m1, l[0], l[1]);
    point(angle + a2, magnitude + m2, l[2], l[3]);
  };
  if (box) {
    seg(0, -2, 0, 2, 0);
    seg(1, 0, -0.03, 0, 0.03);
    seg(2, -2, -0.03, -2, 0.03);
    seg(3, 2, -0.03, 2, 0.03);
    seg(4, -2, -0.03, 2, -0.03);
    seg(5, -2, 0.03, 2, 0.03);
    seg(6, -5, -0.12, -5, -0.08);
    seg(7, -5, 0.08, -5, 0.12);
    seg(8, 5, -0.12, 5, -0.08);
    seg(9, 5, 0.08, 5, 0.12);
    seg(10, -5, -0.12, -3, -0.12);
    seg(11, 3, -0.12, 5, -0.12);
    seg(12, -5, 0.12, -3, 0.12);
    seg(13, 3, 0.12, 5, 0.12);
  }
  if (label) {
    // The label height follows the area below 600 rows, so 540 gives 18, and stays at 20 from
    // there on.
    const int s = h > 599 ? 20 : h / 30;
    // Pulls the label inwards from its target. The factor hangs on the magnitude, not on the 100 %
    // or 75 % set: 0.88 puts the anchor at about 0.686 of the radius, 0.68 at 0.476, and exactly
    // 0.70 already takes the larger factor.
    float f = magnitude >= 0.7 ? 0.78f : 0.7f;
    if (index == 2) f += 0.04f;
    // The anchor lies at magnitude x radius x f from the centre.
    int64_t ax, ay;
    point(angle, magnitude * f, ax, ay);
    // Narrow boxes are half as wide but still centred on the anchor: with s = 20 they start 5 to
    // its left and are 10 wide, the others start 10 to its left and are 20 wide.
    const bool narrow = index == 0 || index == 2 || index == 4;
    const int width = narrow ? s / 2 : s, before = narrow ? s / 4 : s / 2;
    label->left = static_cast<int32_t>(ax - before);
    label->right = label->left + width;
    label->top = static_cast<int32_t>(ay - s / 2);
    label->bottom = label->top + s;
  }
  return 0;
}

bool buildVectorRecord(uint8_t* record, size_t size, VectorTargets targets, const VectorPlacement& at,
                       uint32_t options) {
  using namespace vecrec;
  if (!record || size < vecrec::kSize || (options & 0x80000000u)) return false;
  const int w = at.w, h = at.h;
  // Clearing the lowest bit makes the side even, so side / 2 is exact: 541 becomes 540.
  const int side = std::min(w & ~1, h & ~1);
  const bool bt709 = targets == VectorTargets::Bt709;
  if (bt709) {
    const RecordReader stored(record, size);
    if (stored.low32(kSize64) == side && stored.low32(kHeight64) == h) return false;
  }
  // BT.709 leaves a margin around the circle: a height of 600 gives a radius of 270, where the
  // other standards get 300. Both forms of cy come to at.y + h / 2.
  const int r = bt709 ? h / 2 - h / 20 : h / 2;
  const int cx = at.x + side / 2, cy = bt709 ? at.y + h / 2 : at.y + r;
  RecordWriter out(record, size);
  if (!bt709) {
    out.i64(0, 0);
    out.i32(kAreaSize, side);
    out.i32(kAreaHeight, h);
    out.i32(kAreaRadius, r);
  }
  out.zero(24, 16);
  out.i64(kSize64, side);
  out.i64(kHeight64, h);
  out.i64(kRadius, r);
  out.i64(kCentreY, cy);
  out.i64(kCentreX, cx);

  auto at2 = [&](double dx, double dy, double m, int64_t& x, int64_t& y) {
    x = cx + trunc64(dx * m * r);
    y = cy + trunc64(dy * m * r);
  };
  // Draws along the direction (dx, dy) from m1 to m2, both fractions of the radius.
  auto ray = [&](int line, double dx, double dy, double m1, double m2) {
    int64_t x1, y1, x2, y2;
    at2(dx, dy, m1, x1, y1);
    at2(dx, dy, m2, x2, y2);
    out.line64(kLines + line * 32, x1, y1, x2, y2);
  };
  auto polar = [&](int line, double degrees, double m1, double m2) {
    ray(line, std::cos(degrees * kRadPerDeg), std::sin(degrees * kRadPerDeg), m1, m2);
  };
  // Phase ticks on the left of the circle: five above the horizontal axis, five below.
  const double ticks[5] = {2.6, 5.2, 7.8, 10.4, 13.0};
  for (int i = 0; i < 5; ++i) {
    // The outermost tick, at 13 degrees, reaches further inwards than the others.
    const double inner = i == 4 ? 0.95 : 0.97;
    polar(i, 180 + ticks[i], 1.0, inner);
    polar(5 + i, 180 - ticks[i], 1.0, inner);
  }
  // Axes, their outer ends inside the clip rectangle.
  const int64_t minX = at.clipX, maxX = int64_t(at.clipX) + at.clipW - 1;
  const int64_t minY = at.clipY, maxY = int64_t(at.clipY) + at.clipH - 1;
  // With r = 270 each arm runs from 108 to 288 pixels from the centre, just past the circle unless
  // the clip ends it earlier.
  const int64_t inner = trunc64(0.4 * r), outer = trunc64(1.07 * r);
  out.line64(kLines + 10 * 32, cx - inner, cy, std::max(cx - outer, minX), cy);
  out.line64(kLines + 11 * 32, cx + inner, cy, std::min(cx + outer, maxX), cy);
  out.line64(kLines + 12 * 32, cx, cy - inner, cx, std::max(cy - outer, minY));
  out.line64(kLines + 13 * 32, cx, cy + inner, cx, std::min(cy + outer, maxY));
  // Angle marker.
  const double marker[4][2] = {{-0.5, -0.866}, {0.866, -0.5}, {-0.866, 0.5}, {0.5, 0.866}};
  // Four directions 90 degrees apart, at 60, 150, 240 and 330 degrees; unlike the axes, these rays
  // are not held to the clip.
  for (int i = 0; i < 4; ++i) ray(14 + i, marker[i][0], marker[i][1], 0.4, 1.07);
  // Centre cross and the skin-tone line.
  const int64_t cross = trunc64(0.05 * r);
  out.line64(kLines + 18 * 32, cx - cross, cy, cx + cross, cy);
  out.line64(kLines + 19 * 32, cx, cy - cross, cx, cy + cross);
  ray(20, -0.5736, -0.8192, 0.1125, 0.7125);

  // Targets about the centre of a side x h area, then moved to the area's origin.
  const int standard = static_cast<int>(targets);
  for (int set = 0; set < 2; ++set) {
    const size_t boxes = set == 0 ? kBoxes100 : kBoxes75, labels = set == 0 ? kLabels100 : kLabels75;
    for (int i = 0; i < kTargets; ++i) {
      const Target& t = kTargetTable[standard][set][i];
      YMVS_COLOR box{};
      RECT label{};
      if (calcColours(side, h, r, i, &box, t.angle, t.magnitude, &label) != 0) continue;
      // calcColours centred the target on (side / 2, h / 2); adding the origin brings it onto the
      // circle's centre (cx, cy).
      for (auto& l : box.line) {
        l[0] += at.x;
        l[1] += at.y;
        l[2] += at.x;
        l[3] += at.y;
      }
      label.left += at.x;
      label.right += at.x;
      label.top += at.y;
      label.bottom += at.y;
      out.target(boxes + i * sizeof(YMVS_COLOR), box);
      out.box(labels + i * sizeof(RECT), label);
    }
  }
  if (targets == VectorTargets::Bt2020) buildLumaStick(record, size, at.x, at.clipW, at.clipH, at.clipX, options);
  return true;
}

void buildLumaStick(uint8_t* record, size_t size, int x, int clipW, int clipH, int clipX, uint32_t options) {
  using namespace vecrec;
  if (!record || size < vecrec::kSize || (options & 0x80000000u)) return;
  RecordWriter out(record, size);
  const int s = std::min(clipW & ~1, clipH & ~1);
  // The stick needs 30 columns beside the square: a clip of 630 x 600 has them, 629 x 600 does
  // not.
  if (clipW < s + 30) {
    out.i32(kStickSwitch, 0);
    return;
  }
  const RecordReader in(record, size);
  const int64_t cy = in.low32(kCentreY), r = in.low32(kRadius);
  const int64_t top = cy - r;
  // The stick starts 10 rows above the circle, so a circle this close to the top would push it to
  // row 0 or beyond.
  if (top <= 10) return;
  const int64_t d = int64_t(clipX) - x;
  const int64_t left = d + s - 27, right = d + s - 12, upper = top - 10, lower = cy + r + 10;
  const int64_t corners[4][2] = {{left, upper}, {right, upper}, {left, lower}, {right, lower}};
  for (int k = 0; k < 4; ++k) {
    out.i64(kStick + k * 16, corners[k][0]);
    out.i64(kStick + k * 16 + 8, corners[k][1]);
  }
  const struct {
    int64_t permille, start;
  } ticks[5] = {{1880, d + s - 36}, {128, d + s - 36}, {1442, d + s - 34}, {1004, d + s - 34}, {566, d + s - 34}};
  for (int k = 0; k < 5; ++k) {
    const int64_t y = top + r * ticks[k].permille / 1000;
    out.line64(kStickTicks + k * 32, ticks[k].start, y, left, y);
  }
}

bool buildCieRecord(uint8_t* record, size_t size, int w, int h) {
  using namespace cierec;
  if (!record || size < cierec::kSize) return false;
  const RecordReader stored(record, size);
  if (stored.real(kWidth) == w && stored.real(kHeight) == h) return false;
  RecordWriter out(record, size);
  // Also empties label entries that a smaller chart leaves unused.
  out.zero(0, cierec::kSize);
  out.real(kWidth, w);
  out.real(kHeight, h);
  // Rounded down to a multiple of 20 so that the ten grid steps divide evenly: 415 gives 400 and
  // steps of 40.
  const int W = w / 20 * 20, H = h / 20 * 20;
  for (int i = 0; i <= 10; ++i) {
    const int y = H - i * (H / 10), x = i * (W / 10);
    out.lineReal(kX + i * 32, 0, y, W, y);
    out.lineReal(kY + i * 32, x, 0, x, H);
  }
  out.i32(kCountXY, 11);
  // Labels go just below the chart but keep ten rows inside the area: for h = 600 the top is 590,
  // not 611.
  const int labelTop = std::min(H + h / 100 + 5, h - 10), labelBottom = std::min(labelTop + 10, h);
  for (int i = 0; i <= 10; ++i) {
    char text[8];
    snprintf(text, sizeof(text), "%1.1f", i / 10.0);
    const double y = H - i * (H / 10), x = i * (W / 10);
    // Up to 399 pixels only every second label is written, packed into entries 0 to 5. The count
    // stays 11, and the remaining entries are empty text from the clearing above. Height and width
    // decide separately.
    if (h > 399 || i % 2 == 0) {
      const int k = h > 399 ? i : i / 2;
      out.text(kTextsY + k * kLabelField, text, kLabelField);
      out.boxReal(kBoxesY + k * sizeof(tagRECTF), tagRECTF{0, y - 4, -(w / 100) - 2.0, i == 0 ? y : y + 4});
    }
    if (w > 399 || i % 2 == 0) {
      const int k = w > 399 ? i : i / 2;
      out.text(kTextsX + k * kLabelField, text, kLabelField);
      const tagRECTF box = i == 0 ? tagRECTF{-double(w / 10), double(labelTop), 0, double(labelBottom)}
                                  : tagRECTF{x, double(labelTop), x + 8, double(labelBottom)};
      out.boxReal(kBoxesX + k * sizeof(tagRECTF), box);
    }
  }
  out.i32(kLabelCount, 11);
  for (int j = 0; j <= 20; ++j) {
    const double y = h / 10 + j * (h / 20), x = j * (w / 20);
    out.lineReal(kP + j * 32, -(w / 100), y, w / 100, y);
    out.lineReal(kQ + j * 32, x, H - h / 100, x, H + h / 100);
  }
  out.i32(kCountPQ, 21);
  out.boxReal(0, tagRECTF{0, 0, double(W), double(H)});
  return true;
}

}  // namespace orlivex::tiles
