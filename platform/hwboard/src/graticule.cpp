// Graticule records answered with value id 64019, in the layouts the tiles paint.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "hwb_internal.h"
#include "hwb_scope.h"

namespace hwb {
namespace {

constexpr size_t kVectorSize = 16112, kWaveSize = 15944, kHistSize = 5384, kCieSize = 8096, kAudioSize = 1896,
                 kIpTimingSize = 6544;

class Rec {
 public:
  Rec(uint8_t* p, size_t n) : p_(p), n_(n) { memset(p_, 0, n_); }
  void i32(size_t off, int32_t v) { put(off, &v, 4); }
  void i64(size_t off, int64_t v) { put(off, &v, 8); }
  void dbl(size_t off, double v) { put(off, &v, 8); }
  void byte(size_t off, uint8_t v) { put(off, &v, 1); }
  void line64(size_t off, double x1, double y1, double x2, double y2) {
    i64(off, std::lround(x1));
    i64(off + 8, std::lround(y1));
    i64(off + 16, std::lround(x2));
    i64(off + 24, std::lround(y2));
  }
  void lineD(size_t off, double x1, double y1, double x2, double y2) {
    dbl(off, x1);
    dbl(off + 8, y1);
    dbl(off + 16, x2);
    dbl(off + 24, y2);
  }
  void box32(size_t off, int l, int t, int r, int b) {
    i32(off, l);
    i32(off + 4, t);
    i32(off + 8, r);
    i32(off + 12, b);
  }
  void boxD(size_t off, double l, double t, double r, double b) {
    dbl(off, l);
    dbl(off + 8, t);
    dbl(off + 16, r);
    dbl(off + 24, b);
  }
  void text(size_t off, const char* s, size_t field) {
    size_t n = std::min(strlen(s), field - 1);
    put(off, s, n);
  }

 private:
  void put(size_t off, const void* v, size_t len) {
    if (off + len <= n_) memcpy(p_ + off, v, len);
  }
  uint8_t* p_;
  size_t n_;
};

constexpr double kDeg = M_PI / 180.0;

// Vectorscope: circle, ticks, axes, markers and the BT.709 colour targets, placed where
// the texture fill draws the chroma of those colours (see renderVector).
size_t vectorRecord(uint32_t w, uint32_t h, uint8_t* out) {
  Rec r(out, kVectorSize);
  const uint32_t m = std::min(w, h);
  const double cx = w / 2.0, cy = h / 2.0;
  const double half = 0.45 * m;                    // half side of the scope square
  const double perCode = half / kVecHalfRange;     // pixels per code value
  const double radius = 0.5646 * 896.0 * perCode;  // the largest bar chroma of BT.709
  const int size = static_cast<int>(std::min(w & ~1u, h & ~1u));
  r.i32(8, size);
  r.i32(12, static_cast<int32_t>(h));
  r.i32(16, static_cast<int32_t>(radius));
  r.i64(40, size);
  r.i64(48, h);
  r.i64(56, std::lround(radius));
  r.i64(64, std::lround(cy));
  r.i64(72, std::lround(cx));
  auto polar = [&](double angleDeg, double k, double& x, double& y) {
    x = cx + cos(angleDeg * kDeg) * k * radius;
    y = cy + sin(angleDeg * kDeg) * k * radius;
  };
  auto seg = [&](size_t off, double a1, double k1, double a2, double k2) {
    double x1, y1, x2, y2;
    polar(a1, k1, x1, y1);
    polar(a2, k2, x2, y2);
    r.line64(off, x1, y1, x2, y2);
  };
  // Phase ticks on the left of the circle.
  const double ticks[5] = {2.6, 5.2, 7.8, 10.4, 13.0};
  for (int i = 0; i < 5; ++i) {
    double inner = ticks[i] == 13.0 ? 0.95 : 0.97;
    seg(80 + i * 32, 180 - ticks[i], 1.0, 180 - ticks[i], inner);
    seg(80 + (5 + i) * 32, 180 + ticks[i], 1.0, 180 + ticks[i], inner);
  }
  const double axes[4] = {180, 0, 270, 90};
  for (int i = 0; i < 4; ++i) seg(80 + (10 + i) * 32, axes[i], 0.4, axes[i], 1.07);
  const double marker[4] = {240, 330, 150, 60};  // screen directions of the angle marker
  for (int i = 0; i < 4; ++i) seg(80 + (14 + i) * 32, marker[i], 0.4, marker[i], 1.07);
  r.line64(80 + 18 * 32, cx - 0.05 * radius, cy, cx + 0.05 * radius, cy);
  r.line64(80 + 19 * 32, cx, cy - 0.05 * radius, cx, cy + 0.05 * radius);
  seg(80 + 20 * 32, 235, 0.1125, 235, 0.7125);  // skin tone, 125 degrees counter-clockwise
  // Targets: blue, cyan, green, yellow, red, magenta.
  static const double rgb[6][3] = {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}};
  static const char* names[6] = {"B", "Cy", "G", "Yl", "R", "Mg"};
  const int s = h > 599 ? 20 : static_cast<int>(h / 30);
  for (int set = 0; set < 2; ++set) {
    const double level = set == 0 ? 1.0 : 0.75;
    const size_t boxes = set == 0 ? 752 : 3536, labels = set == 0 ? 3440 : 6224;
    for (int i = 0; i < 6; ++i) {
      uint16_t y, cb, cr;
      rgbToYCbCr10(rgb[i][0] * level, rgb[i][1] * level, rgb[i][2] * level, y, cb, cr);
      const double dx = (cb - 512.0) * perCode, dy = -(cr - 512.0) * perCode;
      const double k = std::sqrt(dx * dx + dy * dy) / radius, th = atan2(dy, dx) / kDeg;
      const size_t b = boxes + i * 448;
      seg(b + 0 * 32, th - 2, k, th + 2, k);
      seg(b + 1 * 32, th, k - 0.03, th, k + 0.03);
      seg(b + 2 * 32, th - 2, k - 0.03, th - 2, k + 0.03);
      seg(b + 3 * 32, th + 2, k - 0.03, th + 2, k + 0.03);
      seg(b + 4 * 32, th - 2, k - 0.03, th + 2, k - 0.03);
      seg(b + 5 * 32, th - 2, k + 0.03, th + 2, k + 0.03);
      seg(b + 6 * 32, th - 5, k - 0.12, th - 5, k - 0.08);
      seg(b + 7 * 32, th - 5, k + 0.08, th - 5, k + 0.12);
      seg(b + 8 * 32, th + 5, k - 0.12, th + 5, k - 0.08);
      seg(b + 9 * 32, th + 5, k + 0.08, th + 5, k + 0.12);
      seg(b + 10 * 32, th - 5, k - 0.12, th - 3, k - 0.12);
      seg(b + 11 * 32, th + 3, k - 0.12, th + 5, k - 0.12);
      seg(b + 12 * 32, th - 5, k + 0.12, th - 3, k + 0.12);
      seg(b + 13 * 32, th + 3, k + 0.12, th + 5, k + 0.12);
      // Label box on the centre's side of the target, clear of its large box (k - 0.12)
      // and, for the 75% set, of the 100% box further out: the names of the set in
      // view never cover a target. One-letter names get half the width.
      double ax, ay;
      polar(th, k - 0.22, ax, ay);
      const int bw = (i % 2 == 0) ? s / 2 : s;
      r.box32(labels + i * 16, static_cast<int>(ax) - bw / 2, static_cast<int>(ay) - s / 2,
              static_cast<int>(ax) - bw / 2 + bw, static_cast<int>(ay) - s / 2 + s);
    }
  }
  for (int i = 0; i < 6; ++i) {
    r.text(6320 + i * 3, names[i], 3);
    const int32_t c = static_cast<int32_t>(rgb[i][0]) | (static_cast<int32_t>(rgb[i][1]) << 8) |
                      (static_cast<int32_t>(rgb[i][2]) << 16);
    r.i32(6340 + i * 4, c);
  }
  r.i32(16096, 0);  // no luma stick
  return kVectorSize;
}

// y of a code value in a section of the waveform area.
double levelY(const WaveLayout& l, double code) {
  return l.top + (1023.5 - code) / 1024.0 * (l.bottom - l.top);
}

size_t waveformRecord(uint32_t flags, uint32_t drawType, uint32_t w, uint32_t h, uint8_t* out) {
  Rec r(out, kWaveSize);
  const WaveLayout l = waveLayout(flags, drawType, w, h);
  r.box32(0, l.left, l.top, l.right, l.bottom);
  r.dbl(32, w);
  r.dbl(40, h);
  r.lineD(48, l.left, l.top, l.left, l.bottom);
  r.lineD(80, l.right, l.top, l.right, l.bottom);
  const bool tenBit = true;
  (void)tenBit;
  // Luma (or R'G'B') scale: 0 to 100 % in quarters; chroma scale: -50 to +50.
  static const struct {
    double code;
    const char* text;
  } luma[] = {{940, "100"}, {721, "75"}, {502, "50"}, {283, "25"}, {64, "0"}},
    chroma[] = {{960, "+50"}, {736, "+25"}, {512, "0"}, {288, "-25"}, {64, "-50"}};
  for (int i = 0; i < 5; ++i) {
    double ya = levelY(l, luma[i].code), yb = levelY(l, chroma[i].code);
    r.lineD(112 + i * 32, l.left, ya, l.right, ya);
    r.lineD(1712 + i * 32, l.left, yb, l.right, yb);
    r.text(10908 + i * 9, luma[i].text, 9);
    r.text(11358 + i * 9, chroma[i].text, 9);
    // Boxes centred on their line, moved down where they would touch the top edge.
    const int ta = std::max(3, static_cast<int>(ya) - 7), tb = std::max(3, static_cast<int>(yb) - 7);
    r.box32(11808 + i * 16, 2, ta, l.left - 3, ta + 14);
    r.box32(12608 + i * 16, 2, tb, l.left - 3, tb + 14);
  }
  r.i32(4912, 5);
  r.i32(4916, 5);
  r.i32(4920, 0);
  // Dashed lines at the legal limits beyond 0 and 100 %.
  const double over = levelY(l, 1019), under = levelY(l, 4);
  r.lineD(4928, l.left, over, l.right, over);
  r.lineD(4960, l.left, under, l.right, under);
  r.i32(8128, 2);
  r.i32(8132, 0);
  r.i32(13408, 5);
  r.i32(13412, 5);
  r.byte(15924, 1);
  r.i32(15936, l.section);
  return kWaveSize;
}

size_t histogramRecord(uint32_t flags, uint32_t w, uint32_t h, uint8_t* out) {
  Rec r(out, kHistSize);
  const bool one = (flags & 2) != 0;
  const int left = kHistogramLeft, right = left + static_cast<int>(histogramPlotWidth(w)), top = 4;
  const int section = one ? static_cast<int>(h) - 4 : (static_cast<int>(h) - 4) / 3;
  const int bottom = top + section - 16;
  r.box32(0, left, top, right, bottom);
  r.lineD(48, left, top, left, bottom);
  r.lineD(80, right, top, right, bottom);
  // The labels stand under the last band: Cr in the YCbCr display, whose chroma the
  // layer spreads so that -50 .. +50 fall on the lines of 0 .. 100 (renderHistogram).
  const bool chromaLast = !one && !(flags & 0x40000000u);
  static const struct {
    double code;
    const char* text;
    const char* chroma;
  } grid[] = {
      {64, "0", "-50"}, {283, "25", "-25"}, {502, "50", "0"}, {721, "75", "+25"}, {940, "100", "+50"}};
  for (int i = 0; i < 5; ++i) {
    const double x = left + (grid[i].code + 0.5) / 1024.0 * (right - left);
    r.lineD(112 + i * 32, x, top, x, bottom);
    r.lineD(1712 + i * 32, x, bottom, x, bottom + 3);
    r.text(3844 + i * 9, chromaLast ? grid[i].chroma : grid[i].text, 9);
    r.i32(4296 + i * 4, 3);  // white
    r.box32(4504 + i * 16, static_cast<int>(x) - 14, bottom + 2, static_cast<int>(x) + 14, bottom + 15);
  }
  r.i32(3312, 5);
  r.lineD(3320, left, bottom, right, bottom);
  r.i32(3640, 1);
  r.i32(3840, 0);
  r.i32(4496, 5);
  r.i32(5312, section);
  return kHistSize;
}

size_t cieRecord(uint32_t w, uint32_t h, uint8_t* out) {
  Rec r(out, kCieSize);
  // A square chart (x and y on one scale, as the diagram is drawn), with room for the
  // axis labels on the left and below (their boxes clear of the tile's edge); centred in
  // the width that is left.
  const double roomW = w > 50 ? w - 42.0 : w, roomH = h > 40 ? h - 35.0 : h;
  const double side = std::max(1.0, std::min(roomW, roomH));
  const double left = (w > 50 ? 34.0 : 0.0) + std::max(0.0, (roomW - side) / 2), top = h > 40 ? 9.0 : 0.0;
  const double right = left + side, bottom = top + side;
  r.boxD(0, left, top, right, bottom);
  r.dbl(48, w);
  r.dbl(56, h);
  // Every other label where their boxes would touch.
  const bool everyOther = side / 10 < 28;
  for (int i = 0; i <= 10; ++i) {
    const double y = bottom - i * side / 10, x = left + i * side / 10;
    r.lineD(3272 + i * 32, left, y, right, y);
    r.lineD(3624 + i * 32, x, top, x, bottom);
    // Ticks on the axes: the painter puts the labels with them.
    r.lineD(64 + i * 32, left - 4, y, left, y);
    r.lineD(1664 + i * 32, x, bottom, x, bottom + 4);
    if (everyOther && i % 2) continue;
    char t[9];
    snprintf(t, sizeof(t), "%1.1f", i / 10.0);
    r.text(3980 + i * 9, t, 9);
    r.text(4430 + i * 9, t, 9);
    r.boxD(4888 + i * 32, std::max(0.0, left - 32), y - 7, left - 5, y + 7);
    // Below the y labels' boxes: the two at the origin do not touch.
    r.boxD(6488 + i * 32, x - 12, bottom + 10, x + 12, bottom + 24);
  }
  r.i32(3976, 11);
  r.i32(4880, 11);
  r.i32(3264, 11);
  return kCieSize;
}

// Audio and IP timing records: plot area at 0 (int32 left, top, right, bottom; the tile
// stretches the texture over it, so it is the whole tile, as the images are drawn, and
// stays so with the graticule hidden), up to 50 lines of int64 coordinates at 64 (count
// at 56), up to 9 label boxes at 1668 with their texts of 9 bytes at 1812 (count at
// 1664); the IP timing record's tail is unused. Placed where the images draw
// (audioscope.cpp).
class AudioRec {
 public:
  AudioRec(uint8_t* out, size_t size, uint32_t flags, uint32_t w, uint32_t h)
      : r_(out, size), hidden_((flags & 0x80000000u) != 0) {
    r_.box32(0, 0, 0, static_cast<int>(w), static_cast<int>(h));
  }
  bool hidden() const { return hidden_; }
  void line(double x1, double y1, double x2, double y2) {
    if (lines_ >= 50) return;
    r_.line64(64 + lines_ * 32, x1, y1, x2, y2);
    r_.i32(56, ++lines_);
  }
  // A label box of the text's size centred on (x, y).
  void label(double x, double y, const char* text) {
    if (labels_ >= 9) return;
    // High enough for the tile's label font, so that the text stays inside its box.
    const int w = 8 * static_cast<int>(std::min<size_t>(strlen(text), 8)) + 6, h = 18;
    const int l = static_cast<int>(std::lround(x)) - w / 2, t = static_cast<int>(std::lround(y)) - h / 2;
    r_.box32(1668 + labels_ * 16, l, t, l + w, t + h);
    r_.text(1812 + labels_ * 9, text, 9);
    r_.i32(1664, ++labels_);
  }

 private:
  Rec r_;
  bool hidden_;
  int lines_ = 0, labels_ = 0;
};

size_t audioRecord(uint32_t drawType, uint32_t flags, uint32_t w, uint32_t h, uint8_t* out) {
  AudioRec r(out, kAudioSize, flags, w, h);
  if (r.hidden()) return kAudioSize;
  const double W = w, H = h;
  switch (drawType) {
    case 130: {
      const GonioSquare sq = gonioSquare(w, h);
      const double half = sq.hx, l = sq.cx - half, t = sq.cy - half, rt = sq.cx + half, b = sq.cy + half;
      const GonioMode mode = gonioMode(flags);
      if (mode == kGonioPolar) {
        // Half circle over the base line, with the mono axis and the two sides at 45 degrees.
        r.line(l, b, rt, b);
        const int arc = 24;
        for (int i = 0; i < arc; ++i) {
          const double a1 = M_PI * i / arc, a2 = M_PI * (i + 1) / arc;
          r.line(sq.cx + cos(a1) * half, b - sin(a1) * 2 * half, sq.cx + cos(a2) * half,
                 b - sin(a2) * 2 * half);
        }
        r.line(sq.cx, b, sq.cx, t);
        r.line(sq.cx, b, sq.cx - half * M_SQRT1_2, b - 2 * half * M_SQRT1_2);
        r.line(sq.cx, b, sq.cx + half * M_SQRT1_2, b - 2 * half * M_SQRT1_2);
        r.label(sq.cx, t - 8, "M");
        r.label(sq.cx - half * 0.8, b - 2 * half * 0.8, "L");
        r.label(sq.cx + half * 0.8, b - 2 * half * 0.8, "R");
        break;
      }
      r.line(l, t, rt, t);
      r.line(rt, t, rt, b);
      r.line(rt, b, l, b);
      r.line(l, b, l, t);
      r.line(sq.cx, t, sq.cx, b);
      r.line(l, sq.cy, rt, sq.cy);
      if (mode == kGonioMidSide) {
        // Left alone lies up and to the left, right alone up and to the right.
        r.line(l, t, rt, b);
        r.line(rt, t, l, b);
        r.label(sq.cx, t + 9, "M");
        r.label(rt - 10, sq.cy - 9, "S");
        r.label(l + 12, t + 9, "L");
        r.label(rt - 12, t + 9, "R");
      } else {
        r.line(l, b, rt, t);  // mono
        r.label(rt - 10, sq.cy - 9, "L");
        r.label(sq.cx + 10, t + 9, "R");
      }
      break;
    }
    case 131: {
      const double band = std::max<uint32_t>(1, h / 8);
      r.line(0, band, W, band);
      static const struct {
        double c;
        const char* text;
      } marks[] = {{-1, "-1"}, {-0.5, "-0.5"}, {0, "0"}, {0.5, "+0.5"}, {1, "+1"}};
      for (const auto& m : marks) {
        const double x = phaseColumn(m.c, w);
        r.line(x, 0, x, H);
        r.label(std::max(16.0, std::min(W - 16, x)), band + 10, m.text);
      }
      break;
    }
    case 132: {
      r.line(0, H - 1, W, H - 1);
      if (flags & kAudioHistLinear) {
        static const struct {
          double v;
          const char* text;
        } marks[] = {{-1, "-1"}, {-0.5, "-0.5"}, {0, "0"}, {0.5, "+0.5"}, {1, "+1"}};
        for (const auto& m : marks) {
          const double x = std::max(0.0, std::min(W - 1, (m.v + 1) / 2 * W));
          r.line(x, 0, x, H);
          r.label(std::max(16.0, std::min(W - 16, x)), 12, m.text);
        }
        break;
      }
      // dBFS marks on both halves: 0 at the edges, the floor of the range in the middle.
      static const struct {
        double db;
        const char* text;
      } marks[] = {{0, "0"}, {-20, "-20"}, {-40, "-40"}};
      for (const auto& m : marks) {
        const double pos = (m.db + kAudioHistRange) / kAudioHistRange * W / 2;
        for (int side = -1; side <= 1; side += 2) {
          const double x = std::max(0.0, std::min(W - 1, W / 2 + side * pos));
          r.line(x, 0, x, H);
          r.label(std::max(14.0, std::min(W - 14, x)), 12, m.text);
        }
      }
      r.line(W / 2, 0, W / 2, H);
      r.label(W / 2, 12, "-60");
      break;
    }
    case 0x40000: {
      for (int side = 0; side < 2; ++side) {
        const bool right = side == 1;
        for (double v : {1.0, 0.0, -1.0}) {
          const double y = audioWaveRow(h, right, v);
          r.line(0, y, W, y);
        }
        r.label(14, audioWaveRow(h, right, 0.5), right ? "R" : "L");
      }
      r.line(0, h / 2, W, h / 2);
      break;
    }
    default:
      break;
  }
  return kAudioSize;
}

// IP timing chart: packet arrival offset (up) over the frame time (right), zero in the
// middle. The tile paints no graticule of this kind: the texture fill draws these lines.
size_t ipTimingRecord(uint32_t flags, uint32_t w, uint32_t h, uint8_t* out) {
  AudioRec r(out, kIpTimingSize, flags, w, h);
  if (r.hidden()) return kIpTimingSize;
  const double W = w;
  const IpTimingChart c = ipTimingChart(w, h);
  r.line(c.left, c.top, c.left, c.bottom);
  r.line(c.left, c.bottom, c.right, c.bottom);
  static const char* yText[5] = {"+100us", "+50us", "0", "-50us", "-100us"};
  for (int i = 0; i < 5; ++i) {
    const double y = c.top + (c.bottom - c.top) * i / 4.0;
    r.line(c.left - 4, y, c.right, y);
    r.label(c.left / 2.0, y, yText[i]);
  }
  static const char* xText[4] = {"0", "1/3", "2/3", "frame"};
  for (int i = 0; i < 4; ++i) {
    const double x = c.left + (c.right - c.left) * i / 3.0;
    r.line(x, c.bottom, x, c.bottom + 4);
    r.label(std::min(W - 24, x), c.bottom + 12, xText[i]);
  }
  return kIpTimingSize;
}

}  // namespace

uint32_t vectorPlotSide(uint32_t w, uint32_t h) {
  return std::max<uint32_t>(1, static_cast<uint32_t>(std::ceil(0.9 * std::min(w, h))));
}

uint32_t histogramPlotWidth(uint32_t w) {
  return w > kHistogramLeft + 8 + 1 ? w - kHistogramLeft - 8 : 1;
}

IpTimingChart ipTimingChart(uint32_t w, uint32_t h) {
  IpTimingChart c;
  c.left = std::min<int>(52, static_cast<int>(w) / 4);
  c.top = std::min<int>(10, static_cast<int>(h) / 8);
  c.right = std::max(c.left + 1, static_cast<int>(w) - 8);
  c.bottom = std::max(c.top + 1, static_cast<int>(h) - std::min<int>(24, static_cast<int>(h) / 4));
  return c;
}

WaveLayout waveLayout(uint32_t flags, uint32_t drawType, uint32_t w, uint32_t h) {
  WaveLayout l;
  l.left = 36;
  l.right = static_cast<int>(w) - 6;
  const bool onlyLuma = (flags & 2) && (drawType & 0xFF) != 4;
  const bool stacked = !(flags & 0x60000000u) && !onlyLuma;
  if (stacked) {
    // Three sections: the tile stretches each part over (3S - T) / 3 rows from T down,
    // so with T = 0 part k starts exactly at k S, where the painter shifts section k.
    // The codes leave room below them for the section's name, which the painter puts
    // there, not over the black level.
    constexpr int kNameRoom = 18;
    l.top = 0;
    l.section = static_cast<int>(h) / 3;
    l.part = (3 * l.section - l.top) / 3;
    l.bottom = l.top + std::max(l.part - kNameRoom, std::min(l.part, 8));
  } else {
    l.top = 6;
    l.bottom = static_cast<int>(h) - 22;
    l.section = l.bottom - l.top;
    l.part = l.section;
  }
  if (l.right <= l.left) l.right = l.left + 1;
  if (l.bottom <= l.top) l.bottom = l.top + 1;
  if (l.part < l.bottom - l.top) l.part = l.bottom - l.top;
  return l;
}

uint32_t waveScaleRows(const WaveLayout& l, uint32_t rows) {
  if (l.part <= 0) return rows;
  const uint64_t scale = static_cast<uint64_t>(rows) * static_cast<uint32_t>(l.bottom - l.top);
  return static_cast<uint32_t>((scale + static_cast<uint32_t>(l.part) / 2) / static_cast<uint32_t>(l.part));
}

size_t buildGraticule(uint32_t drawType, uint32_t flags, uint32_t w, uint32_t h, uint8_t* out, size_t room) {
  if (!out || w == 0 || h == 0) return 0;
  switch (drawType) {
    case 2:
      return room >= kVectorSize ? vectorRecord(w, h, out) : 0;
    case 3:
    case 4:
    case 5:
      return room >= kWaveSize ? waveformRecord(flags, drawType, w, h, out) : 0;
    case 6:
      return room >= kHistSize ? histogramRecord(flags, w, h, out) : 0;
    case 7:
      return room >= kCieSize ? cieRecord(w, h, out) : 0;
    case 130:
    case 131:
    case 132:
    case 0x40000:
      return room >= kAudioSize ? audioRecord(drawType, flags, w, h, out) : 0;
    case 16:
      return room >= kIpTimingSize ? ipTimingRecord(flags, w, h, out) : 0;
    default:
      return 0;
  }
}

}  // namespace hwb
