/*
 * Each function here turns sizes, points or clock readings into rectangles, texture sizes or timer
 * delays and keeps no state, so a value that must last, such as PaceStep::last, goes back to the
 * caller and comes in again. Scene rectangles are doubles around the tile centre with y up, while
 * the QRect results have inclusive corners, which explains the many + 1 and - 1 terms.
 * nominalHeight feeds extraLines, and that feeds zoneRects. Its frame and the picture top from
 * sceneRects are what activeRegionOutline needs, and outlineSpan moves such rectangles to centred
 * vertices.
 */
#include "tilegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orlivex::tiles {

namespace {

// Difference of two readings of the wrapping millisecond clock.
int32_t since(uint32_t a, uint32_t b) {
  // The unsigned subtraction wraps, so the sign survives a clock rollover: a = 5 and b =
  // 0xFFFFFFFB give 10. The readings must lie less than 2^31 ms apart.
  return static_cast<int32_t>(a - b);
}

// Rounds toward zero, so -0.5 becomes 0 and not -1. The value must fit an int.
int trunc(double v) {
  return static_cast<int>(v);
}

int roundDown4(int v) {
  return v / 4 * 4;
}

}  // namespace

bool frameRate(uint32_t rate, uint32_t scale, double& fps, uint32_t& periodMs) {
  if (rate == 0 || scale == 0) return false;
  fps = static_cast<double>(rate) / static_cast<double>(scale);
  // 30000 / 1001 is 29.97 frames per second, and 1000 / 29.97 = 33.37 becomes 33 ms.
  const double period = std::trunc(1000.0 / fps);
  // Above 1000 frames per second the period would be 0 and the pacer would spin.
  periodMs = period < 1.0 ? 1u : static_cast<uint32_t>(period);
  return true;
}

PaceStep paceTick(uint32_t frameMs, uint32_t lastMs, uint32_t nowMs, uint32_t periodMs, bool showAll) {
  PaceStep s;
  s.last = lastMs;
  // This test comes before the showAll one, so a stalled layer backs off in both modes. The
  // difference counts in both directions, as the kept time can run ahead of the clock. It is
  // widened to 64 bits because abs of the smallest 32-bit value would overflow.
  if (frameMs == lastMs && std::abs(static_cast<int64_t>(since(nowMs, lastMs))) > 200) {
    s.stale = true;
    s.restartMs = 100;
    return s;
  }
  if (!showAll && frameMs == lastMs) {
    const int32_t rest = since(lastMs + periodMs, nowMs);
    // With last 1000, period 40 and now 1010 the timer waits 30 ms. An overdue frame is polled
    // every 2 ms, and the cap limits the wait when last is ahead of now.
    s.restartMs = rest > 0 ? std::min<int32_t>(rest, static_cast<int32_t>(periodMs)) : 2;
    return s;
  }
  // With showAll a repeated frame still repaints, under a made-up time one period on, which is
  // also what last keeps.
  if (frameMs == lastMs) frameMs = lastMs + periodMs;
  s.last = frameMs;
  s.repaint = true;
  const uint32_t next = frameMs + periodMs;
  // The timer aims 5 ms ahead of the next frame. For frame 1000 and period 40, now 1010 waits 25
  // ms, now 1035 waits 0, and now 1036 is already missed.
  if (since(next, nowMs + 5) < 0) {
    s.missed = true;
    s.restartMs = 2;
  } else {
    s.restartMs = std::min<int32_t>(since(next, nowMs) - 5, static_cast<int32_t>(periodMs));
  }
  return s;
}

bool sceneRects(int w, int h, uint32_t videoW, uint32_t videoH, SceneRect& full, SceneRect& picture) {
  if (w == 0 || h == 0 || videoW == 0 || videoH == 0) return false;
  full.left = -w / 2.0;
  full.right = w / 2.0;
  full.top = h / 2.0;
  full.bottom = -h / 2.0;
  picture = full;
  // Picture pixels per tile pixel on each axis; the larger ratio limits the fit. For 1920x1080 in
  // 800x600 they are 2.4 and 1.8, so the full width is kept and top becomes 1080 / 2.4 / 2 = 225.
  const double rw = static_cast<double>(videoW) / w, rh = static_cast<double>(videoH) / h;
  if (rw > rh) {
    picture.top = (videoH / rw) / 2.0;
    picture.bottom = -picture.top;
  } else {
    picture.right = (videoW / rh) / 2.0;
    picture.left = -picture.right;
  }
  return true;
}

bool fullViewportRect(int w, int h, SceneRect& out) {
  if (w == 0 || h == 0) return false;
  out.left = -w / 2.0;
  out.bottom = -h / 2.0;
  out.right = -out.left;
  out.top = -out.bottom;
  return true;
}

QRect squareGraticuleRect(const QRect& widget) {
  // An odd difference puts its spare pixel on the right or bottom: 301x200 gives d = 101, cut 50
  // left and 51 right. The inset then leaves 152x152. A shorter side of 48 or less yields an
  // invalid rectangle.
  const int d = widget.width() - widget.height();
  QRect r = widget;
  if (d > 0)
    r.adjust(d / 2, 0, -(d - d / 2), 0);
  else if (d < 0)
    r.adjust(0, -d / 2, 0, -(-d - (-d) / 2));
  return r.adjusted(24, 24, -24, -24);
}

// t and b are measured downwards from the top edge, so they are subtracted in the y-up scene. With
// full.top 300, t = 20 and b = 70 give top 280 and bottom 230.
SceneRect plotArea(const SceneRect& full, double l, double t, double r, double b) {
  SceneRect p = full;
  p.left += l;
  p.right = p.left + (r - l);
  p.top -= t;
  p.bottom = p.top - (b - t);
  return p;
}

void meshPanOffset(int panX, int panY, const SceneRect& full, double& ax, double& ay) {
  ax = ay = 0.0;
  if (panX == 0 && panY == 0) return;
  // full.left is half the tile width, so this is the pan as a fraction of the whole width: 80
  // pixels in an 800 wide tile give 80 / 400 * 0.5 = 0.1. The zero tests here and below prevent a
  // division by zero.
  if (full.left != 0.0) ax = panX / std::fabs(full.left) * 0.5;
  if (full.top != 0.0) ay = panY / std::fabs(full.top) * 0.5;
}

uint32_t nominalHeight(uint32_t videoW, uint32_t videoH) {
  switch (videoW) {
    case 720:
      // 720x512 counts as 486 lines and 720x608 as 576.
      return videoH < 515 ? 486 : 576;
    case 1280:
      return 720;
    case 1920:
      return 1080;
    default:
      return videoH;
  }
}

int extraLines(int windowW, uint32_t videoW, uint32_t videoH) {
  if (videoW == 0) return 0;
  // Subtracted as doubles, because 480 - 486 in uint32_t would wrap to a huge count.
  const double lines = static_cast<double>(videoH) - static_cast<double>(nominalHeight(videoW, videoH));
  // A frame shorter than the nominal height has no extra lines.
  if (lines <= 0) return 0;
  // Lines are scaled by the horizontal ratio: 720x512 in a 360 wide window has 26 extra lines,
  // which take 13 rows.
  return trunc(static_cast<double>(windowW) / videoW * lines);
}

ZoneRects zoneRects(const QRect& widget, int windowW, int windowH, uint32_t videoW, uint32_t videoH,
                    const SafeFractions& graphic, const SafeFractions& action, const SafeFractions& title) {
  ZoneRects z;
  if (windowW == 0 || windowH == 0 || videoW == 0 || videoH == 0) return z;
  const int x1 = widget.left(), y1 = widget.top(), x2 = widget.right(), y2 = widget.bottom();
  const double W = videoW, H = videoH;
  // A window narrower in shape than the picture has its bands above and below. An 800x600 widget
  // with 1920x1080 video shows 450 rows, so dy = (599 - 450 + 1) / 2 = 75.
  if (static_cast<double>(windowW) / windowH <= W / H) {
    z.dx = 0;
    z.dy = (y2 - y1 - trunc((x2 - x1 + 1) * H / W) + 1) / 2;
  } else {
    z.dy = 0;
    z.dx = (x2 - x1 - trunc(W / H * (y2 - y1 + 1)) + 1) / 2;
  }
  z.extra = extraLines(windowW, videoW, videoH);
  // Only the widget's extent is kept; the rectangles below start from (0, 0) whatever its
  // position.
  z.sw = x2 - x1;
  z.sh = y2 - y1;
  if (z.sw % 2 == 0) z.sw -= 2;
  if (z.sh % 2 == 0) z.sh -= 2;
  const int dx = z.dx, dy = z.dy, sw = z.sw, sh = z.sh;
  // The offset is mirrored at the far corner: in the 800x600 example rows 75 to 524, which are 450
  // inclusive rows.
  z.picture = QRect(QPoint(dx, dy), QPoint(sw - dx, sh - dy));
  z.frame = z.picture;
  // The extra lines come off the end with the larger row numbers, which is the picture's top since
  // rows count from the tile's bottom.
  z.active = QRect(QPoint(dx, dy), QPoint(sw - dx, sh - (z.extra + dy)));
  const int o = z.extra + dy;
  const int width = sw + 1 - 2 * dx, height = sh + 1 - dy - o;
  // Safe areas are fractions of the active rectangle, without bands or extra lines. Each margin is
  // truncated separately: 0.1 of 800 columns moves the left corner to 80 and the right one to 799
  // - 80 = 719.
  auto area = [&](const SafeFractions& f) {
    return QRect(QPoint(trunc(f.left * width) + dx, trunc(f.top * height) + dy),
                 QPoint(sw - dx - trunc(f.right * width), sh - o - trunc(f.bottom * height)));
  };
  z.graphic = area(graphic);
  z.action = area(action);
  z.title = area(title);
  return z;
}

QRect activeRegionOutline(int windowW, int windowH, uint32_t videoW, uint32_t videoH, double pictureTop,
                          const QRect& frame, int left, int right, int top, int bottom) {
  if (windowW == 0 || windowH == 0 || videoW == 0 || videoH == 0) return QRect();
  const double W = videoW, H = videoH;
  int yTop, yBottom;
  if (static_cast<double>(windowH) / windowW > H / W) {
    // Bands above and below the picture.
    const double span = std::fabs(2.0 * pictureTop);
    const double k = span / H;
    // Height of the band below the picture, rounded: (600 - 450.5) * 0.5 + 1 = 75.75 becomes 75.
    const int u = trunc((windowH - (span + 0.5)) * 0.5 + 1.0);
    // Both edges move by 2 so that the region keeps its height.
    if (top >= static_cast<int>(videoH)) {
      top -= 2;
      bottom -= 2;
    }
    yTop = trunc(windowH - (top * k + u));
    yBottom = trunc(windowH - (bottom * k + u));
  } else {
    const double span = frame.bottom() - frame.top() + 1;
    yTop = trunc(span - top * span / H + frame.top());
    yBottom = trunc(span - bottom * span / H + frame.top());
  }
  const double span = frame.right() - frame.left() + 1;
  const int xLeft = trunc(left * span / W + frame.left());
  const int xRight = trunc(right * span / W + frame.left() - 1);
  // After the flip the bottom edge has the smaller row, so yBottom goes into the top-left corner.
  return QRect(QPoint(xLeft, yBottom), QPoint(xRight - 1, yTop - 1));
}

QRect outlineSpan(const QRect& r, int widgetW, int widgetH) {
  const int hw = widgetW / 2, hh = widgetH / 2;
  // The + 1 turns an inclusive last pixel into its outer edge, so (0, 0) to (799, 599) in an
  // 800x600 widget spans -400 to 400 and -300 to 300.
  return QRect(QPoint(r.left() - hw, r.top() - hh), QPoint(r.right() - hw + 1, r.bottom() - hh + 1));
}

bool innerRegion(QPoint start, QPoint end, int windowW, int windowH, uint32_t videoW, uint32_t videoH,
                 InnerRegion& out) {
  if (start.x() == -1 || start.y() == -1 || end.x() == -1 || end.y() == -1) return false;
  if (windowW == 0 || windowH == 0 || videoW == 0 || videoH == 0) return false;
  const double W = videoW, H = videoH, w = windowW, h = windowH;
  // Removes the band, then scales to picture pixels. For 1920x1080 in 800x600, shown is 450 and
  // each band 75, so y = 300 gives (300 - 75) / 450 * 1080 = 540.
  auto map = [&](double x, double y, int& column, int& row) {
    if (W / w <= H / h) {
      // The picture fills the height, bands left and right.
      const double shown = W * h / H, band = w - shown;
      column = trunc((x - band / 2) / shown * W);
      row = trunc(y / h * H);
    } else {
      const double shown = H * w / W;
      row = trunc((y - (h - shown) / 2) / shown * H);
      column = trunc(x / w * W);
    }
  };
  int cl, rt, cr, rb;
  // Taking the smaller and larger coordinates first lets the drag run in any direction.
  map(std::min(start.x(), end.x()), std::min(start.y(), end.y()), cl, rt);
  map(std::max(start.x(), end.x()), std::max(start.y(), end.y()), cr, rb);
  const int iw = static_cast<int>(videoW), ih = static_cast<int>(videoH);
  // A corner in a band maps before the picture's first column or row: it is the edge.
  cl = std::clamp(cl, 0, iw);
  // The limit is the full width, not the last column, because right and bottom are exclusive.
  cr = std::clamp(cr, 0, iw);
  rt = std::clamp(rt, 0, ih);
  rb = std::clamp(rb, 0, ih);
  out.left = std::min(cl, iw);
  out.right = cr < out.left ? out.left + 2 : std::min(cr, iw);
  out.top = std::min(rt, ih);
  out.bottom = rb < out.top ? out.top + 1 : std::min(rb, ih);
  return true;
}

Zoom wheelZoom(Zoom z, int delta, Qt::KeyboardModifiers modifiers, const ZoomLimits& limits) {
  // A delta of 0 counts as a step down.
  const float s = delta > 0 ? limits.step : -limits.step;
  auto move = [&](float v) {
    v += s;
    if (v > limits.maximum) return limits.maximum;
    if (v < limits.minimum) return limits.minimum;
    // Repeated float steps of 0.1 need not land exactly on 1.0, so a near hit is snapped to it.
    if (v > 0.9999f && v < 1.0001f) return 1.0f;
    return v;
  };
  // Modifiers outside these three, such as the keypad flag, are ignored. Shift, or two of the
  // three together, matches no branch and leaves the zoom as it is.
  const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  if (held == Qt::NoModifier) {
    // Copying x first removes an earlier difference: x 1.2 and y 2.0 both go to 1.3.
    z.y = z.x;
    z.x = move(z.x);
    z.y = move(z.y);
  } else if (held == Qt::ControlModifier) {
    z.x = move(z.x);
  } else if (held == Qt::AltModifier) {
    z.y = move(z.y);
  }
  return z;
}

bool fieldLineVisible(int y, bool interlaced, int lineOffset, int iOffset, uint32_t videoH) {
  if (!interlaced) return true;
  const int half = static_cast<int>(videoH / 2);
  // The hidden lines form one band. With videoH 1080, lineOffset 560 and iOffset 2 it is 542 to
  // 559; with iOffset 560 and lineOffset 0 it is 541 to 559.
  if (iOffset < lineOffset) return y >= lineOffset || y < half + iOffset;
  return y >= iOffset || y < half + 1;
}

bool axisLine(int x1, int y1, int x2, int y2, bool byY, QLine& out) {
  if (byY && y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  // 64-bit differences cannot overflow for endpoints far apart.
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  if (dx == 0 && dy == 0) return false;
  // Steps back toward the start, so (0, 0) to (10, 3) ends at (9, 0). It needs distinct values,
  // which holds because a zero-length line has returned and the longer axis is used.
  auto shortOf = [](int from, int to) { return to > from ? to - 1 : to + 1; };
  if (std::llabs(dy) > std::llabs(dx))
    out = QLine(x1, y1, x1, shortOf(y1, y2));
  else
    out = QLine(x1, y1, shortOf(x1, x2), y1);
  return true;
}

int textureCount(int drawType) {
  return drawType >= 3 && drawType <= 5 ? 3 : 1;
}

// The index matters only for types 3 and 5, where texture 0 has full width and the others half.
// Type 2 keeps the texel count while changing the shape: 1920x1080 becomes 960x2160.
TextureShape textureShape(int drawType, uint32_t options, int index, uint32_t videoW, uint32_t videoH) {
  TextureShape t;
  const int W = static_cast<int>(videoW), H = static_cast<int>(videoH);
  switch (drawType) {
    case 2:
      t.linear = false;
      t.red16 = true;
      t.width = W / 2;
      t.height = 2 * H;
      break;
    case 3:
    case 5:
      t.linear = false;
      t.red16 = true;
      if (index == 0) {
        t.width = W;
        t.height = (options & 0x40000000u) ? 2 * H : H;
      } else {
        t.width = W / 2;
        t.height = H;
      }
      break;
    case 4:
      t.linear = false;
      t.red16 = true;
      t.width = W;
      t.height = H;
      break;
    case 6:
      // Width and height stay 0 here, so test storage before using them.
      t.storage = false;
      break;
    case 7:
      t.width = t.height = 1024;
      break;
    default:
      t.width = W;
      t.height = H;
      break;
  }
  return t;
}

QRect quadRect(int count, int i, int width, int height, bool inset) {
  const int X = width - 1, Y = height - 1;
  // Half height, half width and a third of the width: 800x600 gives 300, 400 and 266. Neighbours
  // share an edge column in the 4 and 6 layouts, such as 0 to 400 and 400 to 800; the pair layout
  // overlaps by two, 0 to 400 and 399 to 799.
  const int c = (Y + 1) / 2, e = (X + 1) / 2, d = (X + 1) / 3;
  int x1 = 0, y1 = 0, x2 = X, y2 = Y;
  auto set = [&](int a, int b, int cc, int dd) {
    x1 = a;
    y1 = b;
    x2 = cc;
    y2 = dd;
  };
  switch (count) {
    case 2:
      if (i == 0)
        set(0, 0, e, Y);
      else
        set(X - e, 0, X, Y);
      break;
    case 4:
      switch (i) {
        case 1:
          set(e, 0, 2 * e, c);
          break;
        case 2:
          set(0, c, e, 2 * c);
          break;
        case 3:
          set(e, c, 2 * e, 2 * c);
          break;
        default:
          set(0, 0, e, c);
          break;  // tile 0, and the hidden tiles 4 and 5
      }
      break;
    case 6:
      if (i < 3)
        set(i * d, 0, (i + 1) * d, c);
      else
        set((i - 3) * d, c, (i - 2) * d, 2 * c);
      break;
    default:
      break;
  }
  // Pulling in every edge opens a gap between neighbours: 2 to 398 and 402 to 798 leave three
  // columns free.
  if (inset) {
    x1 += 2;
    y1 += 2;
    x2 -= 2;
    y2 -= 2;
  }
  return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

uint32_t areaTextureWidth(int count, int width) {
  int w = width;
  if (count == 2 || count == 4)
    w = 2 * width;
  else if (count == 6)
    w = 3 * width;
  // Rounded after multiplying, so three tiles of 333 give 999 and then 996. The clamp keeps a
  // negative size from becoming a huge unsigned one.
  return static_cast<uint32_t>(std::max(0, roundDown4(w)));
}

uint32_t areaTextureHeight(int count, int height) {
  const int h = (count == 4 || count == 6) ? 2 * height : height;
  return static_cast<uint32_t>(std::max(0, roundDown4(h)));
}

Composite compositeLayout(int count, const QVector<QSize>& shots) {
  // An absent shot counts as 0x0, so a short list still yields every position of the layout.
  auto shot = [&](int k) { return k < shots.size() ? shots[k] : QSize(0, 0); };
  const int W0 = shot(0).width(), H0 = shot(0).height();
  Composite c;
  switch (count) {
    case 6: {
      // Second row start, made even to match the total height: H0 = 271 gives 270 and a height of
      // 540.
      const int R = 2 * (H0 / 2);
      c.size = QSize(3 * W0 / 4 * 4, H0 / 2 * 4);
      // Positions add up the real shot widths while the size is rounded down to a multiple of 4,
      // so up to three last columns can fall outside.
      c.at = {QPoint(0, 0),
              QPoint(W0, 0),
              QPoint(W0 + shot(1).width(), 0),
              QPoint(0, R),
              QPoint(shot(3).width(), R),
              QPoint(shot(3).width() + shot(4).width(), R)};
      break;
    }
    case 4: {
      const int R = 2 * (H0 / 2);
      c.size = QSize(roundDown4(2 * W0), H0 / 2 * 4);
      c.at = {QPoint(0, 0), QPoint(W0, 0), QPoint(0, R), QPoint(shot(2).width(), R)};
      break;
    }
    case 2:
      c.size = QSize(roundDown4(2 * W0), roundDown4(H0));
      c.at = {QPoint(0, 0), QPoint(W0, 0)};
      break;
    default:
      c.size = QSize(roundDown4(W0), roundDown4(H0));
      c.at = {QPoint(0, 0)};
      break;
  }
  return c;
}

}  // namespace orlivex::tiles
