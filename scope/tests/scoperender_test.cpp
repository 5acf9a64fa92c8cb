// Scope images of the built-in board's 75% bars, as a tile draws them: the hardware
// layer's image fill under the graticule painter, grabbed from a real OpenGL context
// (needs an X display: run under Xvfb). Every check reads the pictures: where the traces
// lie against the graticule lines that the same tile paints, and where the labels are.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainter>
#include <QRect>

#include <array>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gltestsupport.h"
#include "glvideocontainer.h"
#include "hwboard_testing.h"
#include "hwcmd.h"
#include "signalgeometry.h"

namespace {

using gltest::waitFor;

enum : uint32_t { kVector = 2, kWaveform = 3, kWaveformRgb = 4, kHistogram = 6, kChromaticity = 7 };

// ---- What the bars hold (BT.709, 10-bit narrow range).

struct Bar {
  const char* name;
  double r, g, b;
};
// The seven bars, left to right, at 75%.
const Bar kBars[7] = {{"W", .75, .75, .75}, {"Yl", .75, .75, 0}, {"Cy", 0, .75, .75}, {"G", 0, .75, 0},
                      {"Mg", .75, 0, .75},  {"R", .75, 0, 0},    {"B", 0, 0, .75}};

struct Codes {
  double y, cb, cr, r, g, b;
};
Codes codesOf(const Bar& bar) {
  const double ey = 0.2126 * bar.r + 0.7152 * bar.g + 0.0722 * bar.b;
  return {64 + 876 * ey,
          512 + 896 * (bar.b - ey) / 1.8556,
          512 + 896 * (bar.r - ey) / 1.5748,
          64 + 876 * bar.r,
          64 + 876 * bar.g,
          64 + 876 * bar.b};
}

// CIE 1931 xy of a bar's colour (BT.709 primaries; a bar's components are equal or 0, so
// the transfer curve does not move its chromaticity).
void cieOf(const Bar& bar, double& x, double& y) {
  const double r = bar.r > 0, g = bar.g > 0, b = bar.b > 0;
  const double X = 0.4124 * r + 0.3576 * g + 0.1805 * b, Y = 0.2126 * r + 0.7152 * g + 0.0722 * b,
               Z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
  x = X / (X + Y + Z);
  y = Y / (X + Y + Z);
}

// ---- Reading the pictures.

// A grab as plain (not premultiplied) ARGB pixels.
class Picture {
 public:
  explicit Picture(const QImage& img) : m_img(img.convertToFormat(QImage::Format_ARGB32)) {}
  int width() const { return m_img.width(); }
  int height() const { return m_img.height(); }
  QRgb at(int x, int y) const { return reinterpret_cast<const QRgb*>(m_img.constScanLine(y))[x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }
  const QImage& image() const { return m_img; }

 private:
  QImage m_img;
};

// A trace pixel: brighter than the dark ground.
bool lit(const Picture& trace, int x, int y) {
  const QRgb p = trace.at(x, y);
  return std::max({qRed(p), qGreen(p), qBlue(p)}) > 40;
}
// A graticule line pixel: drawn, and light.
bool linePixel(const Picture& g, int x, int y) {
  const QRgb p = g.at(x, y);
  return qAlpha(p) >= 50 && qRed(p) >= 110;
}
// The inside of a label box: drawn, and black.
bool labelFill(const Picture& g, int x, int y) {
  const QRgb p = g.at(x, y);
  return qAlpha(p) >= 50 && std::max({qRed(p), qGreen(p), qBlue(p)}) <= 40;
}

// The label boxes the graticule holds: its black filled areas.
std::vector<QRect> labelBoxes(const Picture& g) {
  std::vector<QRect> boxes;
  std::vector<uint8_t> seen(static_cast<size_t>(g.width()) * g.height(), 0);
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x) {
      if (seen[static_cast<size_t>(y) * g.width() + x] || !labelFill(g, x, y)) continue;
      QRect box(x, y, 1, 1);
      int area = 0;
      std::vector<QPoint> stack{QPoint(x, y)};
      seen[static_cast<size_t>(y) * g.width() + x] = 1;
      while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        ++area;
        box |= QRect(p, QSize(1, 1));
        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
          const QPoint q = p + d;
          if (!g.inside(q.x(), q.y())) continue;
          uint8_t& s = seen[static_cast<size_t>(q.y()) * g.width() + q.x()];
          if (s || !labelFill(g, q.x(), q.y())) continue;
          s = 1;
          stack.push_back(q);
        }
      }
      if (area >= 30) boxes.push_back(box);
    }
  return boxes;
}

bool inLabel(const std::vector<QRect>& boxes, int x, int y) {
  for (const QRect& b : boxes)
    if (b.adjusted(-2, -2, 2, 2).contains(x, y)) return true;
  return false;
}

// Rows (or columns) where a graticule line runs through at least `share` of the given
// columns (or rows), merged into one position per line.
std::vector<double> lines(const Picture& g, bool rows, int from, int to, const std::vector<int>& across,
                          const std::vector<QRect>& labels, double share) {
  std::vector<double> found;
  int runStart = -1;
  for (int v = from; v <= to + 1; ++v) {
    bool on = false;
    if (v <= to) {
      int hits = 0;
      for (int a : across) {
        const int x = rows ? a : v, y = rows ? v : a;
        if (g.inside(x, y) && !inLabel(labels, x, y) && linePixel(g, x, y)) ++hits;
      }
      on = hits >= share * across.size();
    }
    if (on && runStart < 0) runStart = v;
    if (!on && runStart >= 0) {
      // The line's centre: its antialiased rows weighed by how much they are drawn.
      double sum = 0, weight = 0;
      for (int u = std::max(from, runStart - 1); u <= std::min(to, v); ++u)
        for (int a : across) {
          const int x = rows ? a : u, y = rows ? u : a;
          if (!g.inside(x, y) || inLabel(labels, x, y)) continue;
          const double k = qAlpha(g.at(x, y)) * qRed(g.at(x, y)) / 65025.0;
          sum += k * u;
          weight += k;
        }
      found.push_back(weight > 0 ? sum / weight : (runStart + v - 1) / 2.0);
      runStart = -1;
    }
  }
  return found;
}

std::vector<int> spread(int from, int to, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(from + (to - from) * i / std::max(1, count - 1));
  return v;
}

std::string describe(const std::vector<double>& v) {
  std::string out;
  for (double d : v) out += " " + std::to_string(static_cast<int>(d));
  return out;
}

// Distance from `want` to the nearest lit pixel of column x (rows from..to), or a large
// number.
double nearestLitRow(const Picture& trace, int x, int from, int to, double want) {
  double best = 1e9;
  for (int y = std::max(0, from); y <= std::min(trace.height() - 1, to); ++y) {
    if (!lit(trace, x, y)) continue;
    // The centre of this run of lit rows, weighed by brightness.
    int end = y;
    double sum = 0, weight = 0;
    for (; end <= std::min(trace.height() - 1, to) && lit(trace, x, end); ++end) {
      const QRgb p = trace.at(x, end);
      const double k = std::max({qRed(p), qGreen(p), qBlue(p)});
      sum += k * end;
      weight += k;
    }
    best = std::min(best, std::fabs(sum / weight - want));
    y = end;
  }
  return best;
}

// The pictures of one tile: the scope alone, and its graticule.
struct Shot {
  Picture trace;
  Picture graticule;
  std::vector<QRect> labels;
};

class ScopeImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gltest::glApplication("scope_render_tests"); }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    hwbTestReset();
    ChannelWriteLock lock;
    g_dChanInt = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_dChanInt, nullptr);
  }

  void TearDown() override {
    container.reset();
    g_activeRegion = QRect();
    {
      ChannelWriteLock lock;
      if (g_dChanInt) avClose(&g_dChanInt);
    }
    hwbTestReset();
  }

  void drawType(uint32_t slot, uint32_t type) {
    MEDIACMD d = g_defaultMediaCmd;
    d.command = ctSetValue;
    d.flags = 0x10570;
    d.cmdalt = 64007;
    d.infoMask = slot;
    d.position = type;
    d.start = 0x800000;
    d.end = 50;
    d.videoMask = 0;
    d.audioMask = 0;
    ASSERT_EQ(SetMode(&d), 1);
  }

  // The board in a format, its picture held so that every grab sees the same frame: a
  // frame of the new format's width.
  void format(uint32_t code, uint32_t width) {
    ASSERT_EQ(qtValueSet(900, code), 1);
    ASSERT_EQ(qtValueSet(300, 0), 1);
    ASSERT_TRUE(waitFor(
        [&] {
          MEDIACMD r = g_defaultMediaCmd;
          r.command = ctGetValue;
          r.flags = 0x10040;
          r.cmdalt = 701;
          return SetMode(&r) > 0 && r.start == width;
        },
        60000));
    ASSERT_EQ(qtValueSet(300, 3), 1);
  }

  void makeContainer(int count) {
    // The scope area of the main window on a 1920 x 1080 screen.
    container = std::make_unique<GLVideoContainer>(nullptr);
    container->resize(1712, 1040);
    container->setVisibleQuads(count);
    container->SetVideoRateScale(24, 1);
    for (int i = 0; i < 6; ++i) {
      container->setChannel(i, g_dChanInt);
      // The layer's images come from its scope worker: a tile shows its type once it
      // has drawn a frame of it.
      QObject::connect(container->tile(i), &GLVideo::frameDrawn, [this, i](int type) { drawnType[i] = type; });
    }
    container->show();
  }

  // Waits until each tile shows its type at the board's picture size with a graticule
  // and its picture stays the same, then grabs the scope alone and the graticule. The
  // tiles are waited for together: every turn of the event loop paints them all.
  bool shoot(const std::vector<std::pair<int, uint32_t>>& wanted, uint32_t videoW, std::vector<Shot*>& out) {
    auto ready = [&](int tile, uint32_t type) {
      GLVideo* t = container->tile(tile);
      uint w = 0, h = 0;
      container->GetVideoSize(tile, w, h);
      return t->texture(0) != GLVideo::kNoTexture && t->drawType() == static_cast<int>(type) &&
             drawnType[tile] == static_cast<int>(type) && t->lastFrameMs() != 0 && w == videoW &&
             t->hasGraticulePixmap();
    };
    if (!waitFor(
            [&] {
              for (const auto& [tile, type] : wanted)
                if (!ready(tile, type)) return false;
              return true;
            },
            400000))
      return false;
    // The picture is held, and the layer makes an image it lacks for the held frame when
    // asked (the grab's own paint asks): one more frame drawn since the tile settled is
    // enough.
    std::vector<uint32_t> last;
    std::vector<int> seen(wanted.size(), 0);
    for (const auto& w : wanted) last.push_back(container->tile(w.first)->lastFrameMs());
    if (!waitFor(
            [&] {
              bool all = true;
              for (size_t k = 0; k < wanted.size(); ++k) {
                const uint32_t now = container->tile(wanted[k].first)->lastFrameMs();
                if (now != last[k]) ++seen[k], last[k] = now;
                all = all && seen[k] >= 1;
              }
              return all;
            },
            200000))
      return false;
    out.clear();
    for (const auto& [tile, type] : wanted) {
      GLVideo* t = container->tile(tile);
      const QImage graticule = t->graticulePixmap().toImage();
      t->clearGraticule();
      const QImage trace = container->grabFrameBuffer(tile);
      t->updateGraticule();
      shots.push_back(std::make_unique<Shot>(Shot{Picture(trace), Picture(graticule), {}}));
      Shot* shot = shots.back().get();
      shot->labels = labelBoxes(shot->graticule);
      out.push_back(shot);
      const std::string name = "tile" + std::to_string(tile) + "_type" + std::to_string(type) + "_" +
                               std::to_string(videoW) + "_" + std::to_string(t->width());
      if (const char* dir = std::getenv("SCOPE_RENDER_DIR")) {
        trace.save(QString("%1/%2_trace.png").arg(dir, name.c_str()));
        graticule.save(QString("%1/%2_graticule.png").arg(dir, name.c_str()));
        // As the tile shows it: the graticule over the scope.
        QImage view = trace.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter(&view).drawImage(0, 0, graticule);
        view.save(QString("%1/%2_view.png").arg(dir, name.c_str()));
      }
    }
    return true;
  }

  std::unique_ptr<GLVideoContainer> container;
  int drawnType[6] = {};
  std::vector<std::unique_ptr<Shot>> shots;
};

// ---- Checks by scope.

// Every label box lies wholly inside the tile, clear of its edges, and holds no trace.
void checkLabels(const Shot& s) {
  const QRect tile(0, 0, s.trace.width(), s.trace.height());
  for (const QRect& b : s.labels) {
    EXPECT_TRUE(tile.adjusted(1, 1, -1, -1).contains(b))
        << "label box at " << b.x() << "," << b.y() << " " << b.width() << "x" << b.height() << " is cut off";
    int covered = 0;
    for (int y = b.top() + 1; y < b.bottom(); ++y)
      for (int x = b.left() + 1; x < b.right(); ++x) covered += lit(s.trace, x, y);
    EXPECT_EQ(covered, 0) << "label box at " << b.x() << "," << b.y() << " lies over the trace";
    // The text keeps off the frame (a sign on the frame reads as another character): the
    // inside's first and last columns are dark. Holes of glyphs are lower than a frame.
    if (b.height() < 10) continue;
    for (int y = b.top(); y <= b.bottom(); ++y)
      for (int x : {b.left(), b.right()})
        EXPECT_TRUE(labelFill(s.graticule, x, y))
            << "label box at " << b.x() << "," << b.y() << ": its text touches the frame at " << x << "," << y;
  }
}

// How far a trace's centre may lie from its line's: a pixel, and a quarter for the two
// centres being read from antialiased pixels.
constexpr double kOnLine = 1.0;

// Waveforms (stacked Y, Cb, Cr or R, G, B): each bar's trace and the black level on the
// line of its level in its section.
void checkWaveform(const Shot& s, bool rgb) {
  checkLabels(s);
  const int w = s.graticule.width(), h = s.graticule.height();
  const std::vector<double> rows =
      lines(s.graticule, true, 0, h - 1, spread(w * 3 / 10, w * 9 / 10, 24), s.labels, 0.8);
  ASSERT_EQ(rows.size(), 15u) << "five scale lines in each of three sections" << describe(rows);
  // The area's edges: the columns the frame lines fill over the first section.
  const std::vector<double> cols =
      lines(s.graticule, false, 0, w - 1, spread(int(rows[0]) + 2, int(rows[4]) - 2, 12), s.labels, 0.9);
  ASSERT_GE(cols.size(), 2u);
  const double left = cols.front(), right = cols.back();
  ASSERT_GT(right - left, w / 2);
  for (int section = 0; section < 3; ++section) {
    const double* l = &rows[section * 5];  // top to bottom
    const bool chroma = !rgb && section > 0;
    // Code -> row through the section's own lines (0 % and 100 %, or -50 and +50).
    const double topCode = chroma ? 960 : 940;
    auto rowOf = [&](double code) { return l[4] + (code - 64) / (topCode - 64) * (l[0] - l[4]); };
    // The inner lines lie where their levels say.
    const double inner[3] = {chroma ? 736.0 : 721.0, chroma ? 512.0 : 502.0, chroma ? 288.0 : 283.0};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(l[k + 1], rowOf(inner[k]), 1.0) << "section " << section;
    for (int i = 0; i < 7; ++i) {
      const Codes c = codesOf(kBars[i]);
      const double level = rgb ? (section == 0   ? c.r
                                  : section == 1 ? c.g
                                                 : c.b)
                               : (section == 0   ? c.y
                                  : section == 1 ? c.cb
                                                 : c.cr);
      const double black = chroma ? 512 : 64;
      const int x = static_cast<int>(std::lround(left + (i + 0.5) / 7 * (right - left)));
      const int from = static_cast<int>(l[0]) - 12, to = static_cast<int>(l[4]) + 12;
      EXPECT_LE(nearestLitRow(s.trace, x, from, to, rowOf(level)), kOnLine)
          << "section " << section << " bar " << kBars[i].name << " at code " << level;
      EXPECT_LE(nearestLitRow(s.trace, x, from, to, rowOf(black)), kOnLine)
          << "section " << section << " black under bar " << kBars[i].name;
      // Nothing lit away from the levels the column holds (the moving box is white).
      for (int y = std::max(0, from); y <= std::min(h - 1, to); ++y) {
        if (!lit(s.trace, x, y)) continue;
        const double d = std::min({std::fabs(y - rowOf(level)), std::fabs(y - rowOf(black)),
                                   std::fabs(y - rowOf(chroma ? 512 : 940))});
        EXPECT_LE(d, 2.0) << "stray trace in section " << section << " at row " << y << " over bar "
                          << kBars[i].name;
        if (d > 2.0) break;
      }
    }
  }
}

// Bounding box of some lines of a vector record's target.
QRect targetBox(const std::array<uint8_t, 16112>& rec, size_t base, int first, int last) {
  QRect box;
  for (int k = first; k <= last; ++k) {
    int64_t c[4];
    memcpy(c, rec.data() + base + k * 32, sizeof(c));
    const QRect line = QRect(QPoint(int(std::min(c[0], c[2])), int(std::min(c[1], c[3]))),
                             QPoint(int(std::max(c[0], c[2])), int(std::max(c[1], c[3]))));
    box = box.isNull() ? line : (box | line);
  }
  return box;
}

// Whether any of a target's 14 lines runs through the rectangle.
bool crossesTarget(const std::array<uint8_t, 16112>& rec, size_t base, const QRect& r) {
  for (int k = 0; k < 14; ++k) {
    int64_t c[4];
    memcpy(c, rec.data() + base + k * 32, sizeof(c));
    const double len = std::hypot(double(c[2] - c[0]), double(c[3] - c[1]));
    for (double t = 0; t <= 1.0; t += 0.5 / std::max(1.0, len)) {
      const QPoint p(int(std::lround(c[0] + t * (c[2] - c[0]))), int(std::lround(c[1] + t * (c[3] - c[1]))));
      if (r.contains(p)) return true;
    }
  }
  return false;
}

// Vectorscope: each bar's point inside its 75% target; each name readable, clear of
// every target and of the trace, inside the tile.
void checkVector(const Shot& s, const std::array<uint8_t, 16112>& rec) {
  const QRect tile(0, 0, s.trace.width(), s.trace.height());
  const QFontMetrics fm(QApplication::font());
  for (int t = 0; t < 6; ++t) {
    char name[3] = {};
    memcpy(name, rec.data() + 6320 + t * 3, 2);
    const Bar* bar = nullptr;
    for (const Bar& b : kBars)
      if (std::string(b.name) == name) bar = &b;
    ASSERT_NE(bar, nullptr) << name;
    const QRect small = targetBox(rec, 3536 + t * 448, 0, 5).adjusted(-1, -1, 1, 1);
    int inside = 0;
    for (int y = small.top(); y <= small.bottom(); ++y)
      for (int x = small.left(); x <= small.right(); ++x) inside += tile.contains(x, y) && lit(s.trace, x, y);
    EXPECT_GT(inside, 0) << "no trace in the 75% box of " << name;

    int32_t box[4];
    memcpy(box, rec.data() + 6224 + t * 16, sizeof(box));
    // The name is drawn from the box's corner: its text may reach beyond the box.
    const QRect label = QRect(QPoint(box[0], box[1]), QPoint(box[2] - 1, box[3] - 1)) |
                        QRect(box[0], box[1], fm.horizontalAdvance(name), fm.height());
    EXPECT_TRUE(tile.adjusted(1, 1, -1, -1).contains(label)) << name << " is cut off";
    for (int u = 0; u < 6; ++u)
      for (size_t set : {size_t(752), size_t(3536)})
        EXPECT_FALSE(crossesTarget(rec, set + u * 448, label)) << name << " lies on a target box";
    int covered = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x)
        covered += tile.contains(x, y) && lit(s.trace, x, y);
    EXPECT_EQ(covered, 0) << name << " lies over the trace";
  }
}

// Histogram (Y, Cb, Cr bands): each level's bar where the scale lines put it.
void checkHistogram(const Shot& s) {
  checkLabels(s);
  const int w = s.graticule.width(), h = s.graticule.height();
  const std::vector<double> bottoms =
      lines(s.graticule, true, 0, h - 1, spread(w * 3 / 10, w * 9 / 10, 24), s.labels, 0.8);
  ASSERT_EQ(bottoms.size(), 3u) << "the base line of each band";
  double top = 0;
  for (int band = 0; band < 3; ++band) {
    const double bottom = bottoms[band];
    const int a = static_cast<int>(bottom - 0.8 * (bottom - top)), b = static_cast<int>(bottom) - 2;
    const std::vector<double> cols = lines(s.graticule, false, 0, w - 1, spread(a, b, 16), s.labels, 0.8);
    ASSERT_EQ(cols.size(), 7u) << "band " << band << ": the frame and five scale lines";
    // Lines at 0, 25, 50, 75, 100 % of luma (codes 64 .. 940); chroma's -50 .. +50 on them.
    auto colOf = [&](double code) {
      const double leq = band == 0 ? code : 64 + (code - 64) * 876.0 / 896.0;
      return cols[1] + (leq - 64) / 876 * (cols[5] - cols[1]);
    };
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(cols[2 + k], colOf(band == 0 ? 283 + 219 * k : 288 + 224 * k), 1.0);
    std::vector<double> wanted{band == 0 ? 64.0 : 512.0};
    for (const Bar& bar : kBars) {
      const Codes c = codesOf(bar);
      wanted.push_back(band == 0 ? c.y : band == 1 ? c.cb : c.cr);
    }
    // Bars stand on the base line: a lit pixel over a column that is dark at the base is
    // another band's row bleeding in.
    for (int y = static_cast<int>(top) + 1; y < static_cast<int>(bottom) - 1; ++y)
      for (int x = 0; x < w; ++x) {
        if (!lit(s.trace, x, y)) continue;
        bool based = false;
        for (int dx = -1; dx <= 1; ++dx)
          based = based || (s.trace.inside(x + dx, int(bottom) - 1) && lit(s.trace, x + dx, int(bottom) - 1));
        EXPECT_TRUE(based) << "band " << band << ": stray trace at " << x << "," << y;
        if (!based) y = int(bottom);  // one report per band
      }
    for (double code : wanted) {
      const double want = colOf(code);
      double best = 1e9;
      for (int x = std::max(0, int(want) - 6); x <= std::min(w - 1, int(want) + 6); ++x)
        for (int y = static_cast<int>(bottom) - 3; y < static_cast<int>(bottom); ++y)
          if (s.trace.inside(x, y) && lit(s.trace, x, y)) best = std::min(best, std::fabs(x - want));
      EXPECT_LE(best, 1.0) << "band " << band << ": no bar at code " << code;
    }
    top = bottom;
  }
}

// Chromaticity: the bars at their BT.709 points of the grid.
void checkChromaticity(const Shot& s) {
  checkLabels(s);
  const int w = s.graticule.width(), h = s.graticule.height();
  const int side = std::min(w, h);
  // Grid lines run over the chart, at least half the tile's smaller side.
  const std::vector<double> xs =
      lines(s.graticule, false, 0, w - 1, spread(h / 10, h * 9 / 10, 40), s.labels, 0.5);
  const std::vector<double> ys =
      lines(s.graticule, true, 0, h - 1, spread(w / 10, w * 9 / 10, 40), s.labels, 0.5);
  ASSERT_EQ(xs.size(), 11u);
  ASSERT_EQ(ys.size(), 11u);
  EXPECT_NEAR(xs.back() - xs.front(), ys.back() - ys.front(), 1.0) << "x and y on one scale";
  EXPECT_GT(xs.back() - xs.front(), side / 2);
  for (const Bar& bar : kBars) {
    double cx, cy;
    cieOf(bar, cx, cy);
    const double px = xs.front() + cx * (xs.back() - xs.front()),
                 py = ys.back() - cy * (ys.back() - ys.front());
    double best = 1e9;
    for (int y = int(py) - 4; y <= int(py) + 4; ++y)
      for (int x = int(px) - 4; x <= int(px) + 4; ++x)
        if (s.trace.inside(x, y) && lit(s.trace, x, y)) best = std::min(best, std::hypot(x - px, y - py));
    EXPECT_LE(best, 1.0) << bar.name << " at " << cx << ", " << cy;
  }
  // The axes are labelled.
  EXPECT_GE(s.labels.size(), 12u);
}

void checkScope(const Shot& s, uint32_t type, GLVideo* tile) {
  switch (type) {
    case kWaveform:
      checkWaveform(s, false);
      break;
    case kWaveformRgb:
      checkWaveform(s, true);
      break;
    case kVector:
      checkVector(s, tile->vectorRecord());
      break;
    case kHistogram:
      checkHistogram(s);
      break;
    default:
      checkChromaticity(s);
      break;
  }
}

const uint32_t kScopes[] = {kWaveform, kWaveformRgb, kVector, kHistogram, kChromaticity};

// A case: a format of the board and a tile size (one tile over the scope area, or six).
struct Case {
  const char* name;
  uint32_t format, width;
  int tiles;
};
const Case kCases[] = {{"Hd1080OneTile", 0x2380B21D, 1920, 1},
                       {"Hd1080SixTiles", 0x2380B21D, 1920, 6},
                       {"Uhd2160OneTile", 0x4640F018, 3840, 1},
                       {"Uhd2160SixTiles", 0x4640F018, 3840, 6}};

class ScopeImagesAt : public ScopeImages, public ::testing::WithParamInterface<Case> {};

// Each scope on the bars: one tile shows them in turn over the whole area; six tiles show
// the five side by side at a sixth of the area each.
TEST_P(ScopeImagesAt, TracesLieOnTheirLinesAndLabelsStayClear) {
  const Case& c = GetParam();
  format(c.format, c.width);
  std::vector<Shot*> got;
  if (c.tiles == 1) {
    drawType(0, kScopes[0]);
    makeContainer(1);
    for (uint32_t type : kScopes) {
      SCOPED_TRACE("draw type " + std::to_string(type));
      drawType(0, type);
      ASSERT_TRUE(shoot({{0, type}}, c.width, got));
      checkScope(*got[0], type, container->tile(0));
    }
    return;
  }
  std::vector<std::pair<int, uint32_t>> wanted;
  for (int k = 0; k < 5; ++k) {
    drawType(static_cast<uint32_t>(k), kScopes[k]);
    wanted.emplace_back(k, kScopes[k]);
  }
  drawType(5, 254);
  makeContainer(6);
  ASSERT_TRUE(shoot(wanted, c.width, got));
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("draw type " + std::to_string(kScopes[k]));
    checkScope(*got[k], kScopes[k], container->tile(k));
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, ScopeImagesAt, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
