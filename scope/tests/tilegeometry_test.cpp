// Arithmetic of the scope tiles and their container, without a screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <atomic>
#include <cmath>

#include "gltimeoutthread.h"
#include "glvideo.h"
#include "tilegeometry.h"

using namespace orlivex::tiles;

namespace {

// QRect counts its right and bottom edges as inclusive, so corners(0, 0, 1000, 600) is 1001 by 601
// pixels. The expected values below are these last coordinates, not widths and heights.
QRect corners(int x1, int y1, int x2, int y2) {
  return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// ---- Container.

TEST(QuadRect, TilesOfEachCountInAnOddSizedContainer) {
  // Neighbouring tiles share their border: with four tiles the left one ends at column 500 and the
  // right one starts there. Six tiles use 1000 / 3 = 333, so the third column ends at 999, one
  // short of the container's edge. Tile numbers past the count still give a rectangle: tile 3 of
  // two is the second half, tiles 4 and 5 of four are the first quarter. Counts 3 and 5 give the
  // whole container.
  struct Case {
    int count, tile;
    QRect expected;
  } cases[] = {
      {1, 0, corners(0, 0, 1000, 600)},     {1, 5, corners(0, 0, 1000, 600)},
      {2, 0, corners(0, 0, 500, 600)},      {2, 1, corners(500, 0, 1000, 600)},
      {2, 3, corners(500, 0, 1000, 600)},   {4, 0, corners(0, 0, 500, 300)},
      {4, 1, corners(500, 0, 1000, 300)},   {4, 2, corners(0, 300, 500, 600)},
      {4, 3, corners(500, 300, 1000, 600)}, {4, 4, corners(0, 0, 500, 300)},
      {4, 5, corners(0, 0, 500, 300)},      {6, 0, corners(0, 0, 333, 300)},
      {6, 1, corners(333, 0, 666, 300)},    {6, 2, corners(666, 0, 999, 300)},
      {6, 3, corners(0, 300, 333, 600)},    {6, 5, corners(666, 300, 999, 600)},
      {3, 2, corners(0, 0, 1000, 600)},     {5, 4, corners(0, 0, 1000, 600)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quadRect(c.count, c.tile, 1001, 601, false), c.expected) << c.count << " tile " << c.tile;
}

TEST(QuadRect, InsetShrinksEveryTileByTwoPixels) {
  // Tile 3 of four spans 500..1000 by 300..600. With the inset each edge moves inwards by two, to
  // 502..998 by 302..598, so borders that neighbours share come apart.
  EXPECT_EQ(quadRect(4, 3, 1001, 601, true), corners(502, 302, 998, 598));
  EXPECT_EQ(quadRect(1, 0, 1001, 601, true), corners(2, 2, 998, 598));
}

TEST(AreaTexture, SizeOfTheWholeAreaRoundedToFour) {
  // The sizes passed in are those of one tile, 1001 by 601. Two tiles make 2002, rounded down to
  // 2000; six make 3 * 1001 = 3003, rounded down to 3000, and two rows 1202, rounded down to 1200.
  // Count 3 has the size of a single tile.
  struct Case {
    int count;
    uint32_t w, h;
  } cases[] = {{1, 1000, 600}, {2, 2000, 600}, {3, 1000, 600}, {4, 2000, 1200}, {6, 3000, 1200}};
  for (const Case& c : cases) {
    EXPECT_EQ(areaTextureWidth(c.count, 1001), c.w) << c.count;
    EXPECT_EQ(areaTextureHeight(c.count, 601), c.h) << c.count;
  }
}

TEST(Composite, PlacesEachShotWhereItsTileLies) {
  // The two halves of 1001 are taken as 501 each, so the shots together cover 1002 by 602 and the
  // composite is rounded down to 1000 by 600.
  const QSize quarter(501, 301), sixth(334, 301);
  Composite four = compositeLayout(4, {quarter, quarter, quarter, quarter});
  EXPECT_EQ(four.size, QSize(1000, 600));
  // Columns advance by the width of a shot, 501, but the second row starts at 300, half the
  // rounded height, although a shot is 301 rows high. The shots therefore overlap by one row.
  EXPECT_EQ(four.at, (QVector<QPoint>{{0, 0}, {501, 0}, {0, 300}, {501, 300}}));

  Composite six = compositeLayout(6, {sixth, sixth, sixth, sixth, sixth, sixth});
  EXPECT_EQ(six.size, QSize(1000, 600));
  // Three shots of 334 put the columns at 0, 334 and 668. They reach 1002, two columns past the
  // composite's width.
  EXPECT_EQ(six.at, (QVector<QPoint>{{0, 0}, {334, 0}, {668, 0}, {0, 300}, {334, 300}, {668, 300}}));

  Composite two = compositeLayout(2, {QSize(501, 601), QSize(501, 601)});
  EXPECT_EQ(two.size, QSize(1000, 600));
  EXPECT_EQ(two.at, (QVector<QPoint>{{0, 0}, {501, 0}}));
}

TEST(Composite, OddCountsHoldOnlyTheFirstTile) {
  for (int count : {1, 3, 5}) {
    // As many sizes go in as there are tiles, yet one position comes out. This agrees with
    // quadRect(), which gives counts 3 and 5 the whole container.
    Composite c = compositeLayout(count, QVector<QSize>(count, QSize(1001, 601)));
    EXPECT_EQ(c.size, QSize(1000, 600)) << count;
    EXPECT_EQ(c.at, QVector<QPoint>{QPoint(0, 0)}) << count;
  }
}

// ---- Pacing.

TEST(Pacing, OneTickPerCase) {
  // The arguments come first, then the expected step. All times are in milliseconds and the period
  // is 33. A new frame restarts the timer after what is left of its period less 5: 1000 + 33 -
  // 1002 - 5 = 26. An unchanged frame waits for the full rest, 1033 - 1010 = 23. The wait does not
  // fall below 2.
  struct Case {
    const char* name;
    uint32_t F, L, now;
    // Show all repaints an unchanged frame too and moves the last time on by one period, 1000 + 33
    // = 1033. Staleness outranks it: at 1300 nothing is repainted and the last time stays 1000.
    bool showAll;
    // A frame 200 ms old is not yet stale, one 201 ms old is, and the wait then grows to 100.
    // Missed is expected where a new frame has 1033 - 1030 = 3 ms left, fewer than the 5 that are
    // taken off.
    bool repaint, stale, missed;
    // In the wrapped case the last time is numerically far above the new one, yet the frame must
    // count as new. Comparing the two with a plain less-than would break this; the wait is 5 + 33
    // - 6 - 5 = 27.
    uint32_t last;
    int restart;
  } cases[] = {
      {"new frame", 1000, 967, 1002, false, true, false, false, 1000, 26},
      {"new frame, next one due soon", 1000, 967, 1030, false, true, false, true, 1000, 2},
      {"same frame within the period", 1000, 1000, 1010, false, false, false, false, 1000, 23},
      {"same frame past the period", 1000, 1000, 1040, false, false, false, false, 1000, 2},
      {"same frame for 200 ms", 1000, 1000, 1200, false, false, false, false, 1000, 2},
      {"same frame for 201 ms", 1000, 1000, 1201, false, false, true, false, 1000, 100},
      {"same frame, show all", 1000, 1000, 1010, true, true, false, false, 1033, 33},
      {"stale, show all", 1000, 1000, 1300, true, false, true, false, 1000, 100},
      {"first frame", 123456, 0, 123460, false, true, false, false, 123456, 24},
      {"clock wrapped", 5, 0xFFFFFFF0u, 6, false, true, false, false, 5, 27},
  };
  for (const Case& c : cases) {
    const PaceStep s = paceTick(c.F, c.L, c.now, 33, c.showAll);
    EXPECT_EQ(s.repaint, c.repaint) << c.name;
    EXPECT_EQ(s.stale, c.stale) << c.name;
    EXPECT_EQ(s.missed, c.missed) << c.name;
    EXPECT_EQ(s.last, c.last) << c.name;
    EXPECT_EQ(s.restartMs, c.restart) << c.name;
  }
}

TEST(FrameRate, PeriodFromRateAndScaleAndZeroKeepsThePrevious) {
  // The starting values are ones no rate here yields, so the first checks prove that both results
  // were written.
  double fps = -1;
  uint32_t period = 99;
  ASSERT_TRUE(frameRate(30000, 1001, fps, period));
  EXPECT_NEAR(fps, 29.97, 0.001);
  EXPECT_EQ(period, 33u);
  ASSERT_TRUE(frameRate(25, 1, fps, period));
  EXPECT_EQ(period, 40u);
  ASSERT_TRUE(frameRate(60000, 1001, fps, period));
  // The period is cut off, not rounded: 1000 / 59.94 = 16.68 gives 16.
  EXPECT_EQ(period, 16u);
  // A zero rate or a zero scale returns false and leaves both results as they were, so a caller
  // can go on with the last good period.
  EXPECT_FALSE(frameRate(0, 1001, fps, period));
  EXPECT_FALSE(frameRate(25, 0, fps, period));
  EXPECT_EQ(period, 16u);
  EXPECT_NEAR(fps, 59.94, 0.001);
  ASSERT_TRUE(frameRate(5000, 1, fps, period));
  // 1000 / 5000 is 0.2 and would be cut to 0. The period is held at 1 or more.
  EXPECT_EQ(period, 1u);
}

// ---- Scene and safe areas.

TEST(Scene, PictureFitsTheTileKeepingItsAspect) {
  SceneRect full, pic;
  // The scene has its origin in the centre of the tile and y pointing up, so top is positive and
  // bottom negative. A 16:9 picture 400 wide is 400 * 1080 / 1920 = 225 high, hence 112.5 above
  // and below the centre.
  ASSERT_TRUE(sceneRects(400, 300, 1920, 1080, full, pic));
  EXPECT_DOUBLE_EQ(full.left, -200);
  EXPECT_DOUBLE_EQ(full.top, 150);
  EXPECT_DOUBLE_EQ(pic.right, 200);
  EXPECT_DOUBLE_EQ(pic.top, 112.5);
  EXPECT_DOUBLE_EQ(pic.bottom, -112.5);
  // Here the height is the limit: 300 * 720 / 576 = 375 wide, so 187.5 to each side and bands
  // beside the picture.
  ASSERT_TRUE(sceneRects(800, 300, 720, 576, full, pic));
  EXPECT_DOUBLE_EQ(pic.right, 187.5);
  EXPECT_DOUBLE_EQ(pic.left, -187.5);
  EXPECT_DOUBLE_EQ(pic.top, 150);
  EXPECT_FALSE(sceneRects(0, 300, 720, 576, full, pic));
}

TEST(Scene, PlotAreaOfARecordAndMeshPan) {
  SceneRect full{-200, 200, 150, -150};
  // The four numbers are pixels counted from the scene's upper left corner, in the order left,
  // top, right, bottom. Left becomes -200 + 30 = -170 and right -200 + 392 = 192; the vertical
  // ones are subtracted, 150 - 4 = 146 and 150 - 100 = 50.
  SceneRect p = plotArea(full, 30, 4, 392, 100);
  EXPECT_DOUBLE_EQ(p.left, -170);
  EXPECT_DOUBLE_EQ(p.right, 192);
  EXPECT_DOUBLE_EQ(p.top, 146);
  EXPECT_DOUBLE_EQ(p.bottom, 50);
  // Starting from 1 shows that a pan of zero really writes zeros.
  double ax = 1, ay = 1;
  meshPanOffset(0, 0, full, ax, ay);
  EXPECT_EQ(ax, 0.0);
  EXPECT_EQ(ay, 0.0);
  // The offset is a fraction of the scene's size: 100 / 400 = 0.25 and -75 / 300 = -0.25.
  meshPanOffset(100, -75, full, ax, ay);
  EXPECT_DOUBLE_EQ(ax, 0.25);
  EXPECT_DOUBLE_EQ(ay, -0.25);
  meshPanOffset(100, 10, SceneRect(), ax, ay);  // no scene yet: no offset, no division by zero
  EXPECT_EQ(ax, 0.0);
}

TEST(SafeAreas, ExtraLinesShortenTheSafeAreas) {
  const SafeFractions g{0.035, 0.035, 0.035, 0.035}, a{0.05, 0.05, 0.05, 0.05}, t{0.01, 0.01, 0.01, 0.01};
  // The frame fills the window unscaled. The action margins are 720 * 0.05 = 36 and 576 * 0.05 =
  // 28.8, cut to 28. They come off the inclusive edges 719 and 575, which gives 683 and 547.
  ZoneRects pal = zoneRects(QRect(0, 0, 720, 576), 720, 576, 720, 576, g, a, t);
  EXPECT_EQ(pal.extra, 0);
  EXPECT_EQ(pal.dx, 0);
  EXPECT_EQ(pal.dy, 0);
  EXPECT_EQ(pal.action, corners(36, 28, 683, 547));
  EXPECT_EQ(pal.title, corners(7, 5, 712, 570));
  EXPECT_EQ(pal.picture, corners(0, 0, 719, 575));
  EXPECT_EQ(pal.active, pal.picture);

  ZoneRects tall = zoneRects(QRect(0, 0, 720, 608), 720, 608, 720, 608, g, a, t);
  EXPECT_EQ(tall.extra, 32);
  // The vertical margin is still 28, taken from the 576 rows without the extra lines; 5 percent of
  // 608 would be 30. The extra 32 rows come off the bottom before the margin does.
  EXPECT_EQ(tall.action, corners(36, 28, 683, 607 - 32 - 28));
  // The active area leaves out the extra lines, while the frame below keeps all 608 rows.
  EXPECT_EQ(tall.active, corners(0, 0, 719, 607 - 32));
  EXPECT_EQ(tall.frame, corners(0, 0, 719, 607));

  // Half the window: half the rows.
  EXPECT_EQ(zoneRects(QRect(0, 0, 360, 304), 360, 304, 720, 608, g, a, t).extra, 16);
}

TEST(SafeAreas, NominalHeightsAndFramesShorterThanThem) {
  // Widths and heights are both needed to pick the nominal height: 720 x 512 belongs to 486 and
  // 720 x 576 to 576. A frame shorter than its nominal height, such as 480 against 486, must give
  // 0 extra lines; an unsigned difference would wrap to a huge number.
  struct Case {
    uint32_t w, h, nominal;
    int extra;
  } cases[] = {{720, 486, 486, 0},    {720, 512, 486, 26},   {720, 576, 576, 0},
               {720, 480, 486, 0},    {1280, 720, 720, 0},   {1920, 1080, 1080, 0},
               {1920, 1088, 1080, 8}, {2048, 1080, 1080, 0}, {3840, 2160, 2160, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(nominalHeight(c.w, c.h), c.nominal) << c.w << "x" << c.h;
    EXPECT_EQ(extraLines(static_cast<int>(c.w), c.w, c.h), c.extra) << c.w << "x" << c.h;
  }
}

TEST(SafeAreas, EvenSidesLoseTwoPixels) {
  const SafeFractions none;
  // The 100 x 300 picture is 100 wide at full height, so these widths leave 0, 1 and 2 columns
  // over. The expected values 99, 98 and 101 do not rise steadily with the width, so a change to
  // the rounding shows up here.
  struct Case {
    int width, sw;
  } cases[] = {{100, 99}, {101, 98}, {102, 101}};
  for (const Case& c : cases)
    EXPECT_EQ(zoneRects(QRect(0, 0, c.width, 300), c.width, 300, 100, 300, none, none, none).sw, c.sw)
        << c.width;
}

TEST(SafeAreas, BandsBesideANarrowPicture) {
  const SafeFractions none;
  // The picture is 300 * 720 / 576 = 375 wide and the band (800 - 375) / 2 = 212.5, cut to 212.
  // The same 212 comes off the last column, 799 - 212 = 587. With zero fractions the action area
  // equals the picture.
  ZoneRects z = zoneRects(QRect(0, 0, 800, 300), 800, 300, 720, 576, none, none, none);
  EXPECT_EQ(z.dx, 212);
  EXPECT_EQ(z.dy, 0);
  EXPECT_EQ(z.picture, corners(212, 0, 587, 299));
  EXPECT_EQ(z.action, z.picture);
}

TEST(ActiveRegion, WholePictureAndOneLineMapToTheFrame) {
  const SafeFractions none;
  // The picture fills the tile: rows count up from the bottom of the frame.
  ZoneRects fill = zoneRects(QRect(0, 0, 720, 576), 720, 576, 720, 576, none, none, none);
  // The fifth argument is half the displayed picture height, 576 / 2 here and 320 / 2 for the
  // banded tile below. The right edge of the outline is expected one column inside the frame, 718
  // against 719.
  EXPECT_EQ(activeRegionOutline(720, 576, 720, 576, 288, fill.frame, 0, 720, 0, 576),
            corners(0, 0, 718, 575));
  // Bands above and below.
  ZoneRects band = zoneRects(QRect(0, 0, 400, 400), 400, 400, 720, 576, none, none, none);
  // 400 * 576 / 720 = 320 rows leave (400 - 320) / 2 = 40 above the picture, so it spans rows 40
  // to 359.
  EXPECT_EQ(band.frame, corners(0, 40, 399, 359));
  EXPECT_EQ(activeRegionOutline(400, 400, 720, 576, 160, band.frame, 0, 720, 0, 576),
            corners(0, 40, 398, 359));
  // A line at the bottom edge moves up two rows first.
  const QRect line = activeRegionOutline(400, 400, 720, 576, 160, band.frame, 0, 720, 576, 577);
  // Both edges of the one-line region fall on row 40, the first row of the picture, so the outline
  // stays out of the band.
  EXPECT_EQ(line.left(), 0);
  EXPECT_EQ(line.top(), 40);
  EXPECT_EQ(line.bottom(), 40);
}

TEST(InnerRegion, DraggedCornersBecomePicturePixels) {
  InnerRegion r;
  // The picture is 500 * 1920 / 1080 = 888.9 wide, with a band of 55.6 at each side and 2.16
  // picture pixels per tile pixel. So x 110 becomes (110 - 55.6) * 2.16 = 117.6, cut to 117, and y
  // 105 becomes 226.8, cut to 226.
  ASSERT_TRUE(innerRegion(QPoint(110, 105), QPoint(310, 205), 1000, 500, 1920, 1080, r));
  EXPECT_EQ(r.left, 117);
  EXPECT_EQ(r.right, 549);
  EXPECT_EQ(r.top, 226);
  EXPECT_EQ(r.bottom, 442);
  InnerRegion back;
  // Dragging from the lower right to the upper left must give the same region, so the corners are
  // put in order.
  ASSERT_TRUE(innerRegion(QPoint(310, 205), QPoint(110, 105), 1000, 500, 1920, 1080, back));
  EXPECT_EQ(back.left, 117);
  EXPECT_EQ(back.right, 549);
  EXPECT_EQ(back.top, 226);
  EXPECT_EQ(back.bottom, 442);
  // Picture across the whole width, bands above and below; the far side is clamped.
  ASSERT_TRUE(innerRegion(QPoint(500, 500), QPoint(999, 999), 1000, 1000, 1920, 1080, r));
  EXPECT_EQ(r.left, 960);
  EXPECT_EQ(r.top, 540);
  // The scale is 1920 / 1000 = 1.92, so 999 gives 1918, not the full 1920. The bottom would be
  // (999 - 218.75) * 1.92 = 1498 and is held at 1080.
  EXPECT_EQ(r.right, 1918);
  EXPECT_EQ(r.bottom, 1080);
  // A point outside the tile is refused, whereas a point inside the tile but in a band is moved to
  // the picture's edge, as the next test shows.
  EXPECT_FALSE(innerRegion(QPoint(-1, 5), QPoint(10, 10), 1000, 500, 1920, 1080, r));
}

TEST(InnerRegion, CornersInTheBandsCountAsThePictureEdge) {
  // The cases put the start, the end or both into a band, and drag both ways. With x 10 below 55.6
  // the left edge is 0; with x 995 beyond 944.4 the right edge is 1920.
  const struct {
    QPoint start, end;
    int w, h;
    InnerRegion expected;
  } cases[] = {
      // 1000 x 500 tile: bands of 55.6 pixels left and right of the picture.
      {{10, 105}, {310, 205}, 1000, 500, {0, 549, 226, 442}},
      {{110, 105}, {995, 205}, 1000, 500, {117, 1920, 226, 442}},
      {{995, 205}, {2, 105}, 1000, 500, {0, 1920, 226, 442}},
      // 1000 x 1000 tile: bands of 218.75 pixels above and below.
      {{100, 100}, {500, 950}, 1000, 1000, {192, 960, 0, 1080}},
      {{100, 990}, {500, 5}, 1000, 1000, {192, 960, 0, 1080}},
  };
  for (const auto& c : cases) {
    InnerRegion r;
    ASSERT_TRUE(innerRegion(c.start, c.end, c.w, c.h, 1920, 1080, r));
    EXPECT_EQ(r.left, c.expected.left) << c.start.x() << "," << c.start.y();
    EXPECT_EQ(r.right, c.expected.right) << c.start.x() << "," << c.start.y();
    EXPECT_EQ(r.top, c.expected.top) << c.start.x() << "," << c.start.y();
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.start.x() << "," << c.start.y();
  }
  InnerRegion r;
  // An empty tile or an empty picture has no scale, so the call returns false.
  EXPECT_FALSE(innerRegion(QPoint(1, 1), QPoint(10, 10), 0, 500, 1920, 1080, r));
  EXPECT_FALSE(innerRegion(QPoint(1, 1), QPoint(10, 10), 1000, 500, 0, 1080, r));
}

// ---- Zoom and fields.

TEST(WheelZoom, StepsClampAndSnap) {
  const ZoomLimits limits;
  Zoom z;
  // A wheel delta of 120 adds 0.1, so 13 steps lead from 1.0 to 2.3. The steps are sums, not
  // factors, and carry float rounding, hence the tolerance here.
  for (int i = 0; i < 13; ++i) z = wheelZoom(z, 120, Qt::NoModifier, limits);
  EXPECT_NEAR(z.x, 2.3f, 1e-5);
  EXPECT_EQ(z.x, z.y);
  for (int i = 0; i < 90; ++i) z = wheelZoom(z, 120, Qt::NoModifier, limits);
  // The clamped ends are compared exactly: 90 more steps would reach 11.3 and stop at 10, and 200
  // steps down stop at 0.5.
  EXPECT_EQ(z.x, 10.0f);
  for (int i = 0; i < 200; ++i) z = wheelZoom(z, -120, Qt::NoModifier, limits);
  EXPECT_EQ(z.x, 0.5f);
  EXPECT_EQ(z.y, 0.5f);
  // Five steps up from 0.5 land within 0.0001 of 1.0: exactly 1.0.
  for (int i = 0; i < 5; ++i) z = wheelZoom(z, 120, Qt::NoModifier, limits);
  EXPECT_EQ(z.x, 1.0f);
  EXPECT_EQ(z.y, 1.0f);
}

TEST(WheelZoom, ModifiersPickTheAxis) {
  const ZoomLimits limits;
  // The steps build on one another, so their order matters. Control moves x and Alt moves y; Shift
  // alone, or Control with Alt, changes nothing. The last step starts from x = 1.0 and y = 1.2 and
  // sets both to 1.1, so the separate vertical zoom is lost.
  const struct {
    Qt::KeyboardModifiers modifiers;
    int delta;
    float x, y;
  } steps[] = {
      {Qt::ControlModifier, 120, 1.1f, 1.0f},
      {Qt::AltModifier, 120, 1.1f, 1.1f},
      {Qt::AltModifier, 120, 1.1f, 1.2f},
      {Qt::ShiftModifier, 120, 1.1f, 1.2f},
      {Qt::ControlModifier | Qt::AltModifier, -120, 1.1f, 1.2f},
      {Qt::ControlModifier, -120, 1.0f, 1.2f},
      {Qt::NoModifier, 120, 1.1f, 1.1f},  // both from the horizontal zoom
  };
  Zoom z;
  for (const auto& s : steps) {
    z = wheelZoom(z, s.delta, s.modifiers, limits);
    EXPECT_NEAR(z.x, s.x, 1e-5) << int(s.modifiers);
    EXPECT_NEAR(z.y, s.y, 1e-5) << int(s.modifiers);
  }
}

TEST(Fields, LinesOfTheShownField) {
  const struct {
    bool interlaced;
    int lineOffset, iOffset, y;
    bool visible;
  } cases[] = {
      {false, 300, 10, 299, true},
      {true, 300, 10, 297, true},  // I < L: below 576 / 2 + I
      {true, 300, 10, 298, false},
      {true, 300, 10, 299, false},
      {true, 300, 10, 300, true},  // from L on
      {true, 10, 300, 288, true},  // I >= L: below 576 / 2 + 1
      {true, 10, 300, 289, false},
      {true, 10, 300, 300, true},  // from I on
      {true, 10, 10, 100, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fieldLineVisible(c.y, c.interlaced, c.lineOffset, c.iOffset, 576), c.visible)
        << c.interlaced << " L " << c.lineOffset << " I " << c.iOffset << " y " << c.y;
}

// ---- Textures and mesh.

TEST(Textures, ShapeByDrawType) {
  // Rows with red16 are the ones without linear filtering. Type 2 has half the width and twice the
  // height, so as many texels as the picture. For type 3 the option bit doubles the height of
  // texture 0, and texture 1 has half the width. Type 7 has a fixed size whatever the picture.
  struct Case {
    int type;
    uint32_t options;
    int index;
    bool linear, storage, red16;
    int w, h;
  } cases[] = {
      {1, 0, 0, true, true, false, 1920, 1080},
      {254, 0, 0, true, true, false, 1920, 1080},
      {2, 0, 0, false, true, true, 960, 2160},
      {3, 0, 0, false, true, true, 1920, 1080},
      {3, 0x40000000, 0, false, true, true, 1920, 2160},
      {3, 0, 1, false, true, true, 960, 1080},
      {5, 0, 2, false, true, true, 960, 1080},
      {4, 0, 2, false, true, true, 1920, 1080},
      {6, 0, 0, true, false, false, 0, 0},
      {7, 0, 0, true, true, false, 1024, 1024},
      {16, 0, 0, true, true, false, 1920, 1080},
  };
  for (const Case& c : cases) {
    const TextureShape s = textureShape(c.type, c.options, c.index, 1920, 1080);
    EXPECT_EQ(s.linear, c.linear) << c.type;
    EXPECT_EQ(s.storage, c.storage) << c.type;
    EXPECT_EQ(s.red16, c.red16) << c.type;
    // Without storage the size has no meaning, so the zeros in the type 6 row are not compared.
    if (c.storage) {
      EXPECT_EQ(s.width, c.w) << c.type << " texture " << c.index;
      EXPECT_EQ(s.height, c.h) << c.type << " texture " << c.index;
    }
  }
  for (int type : {3, 4, 5}) EXPECT_EQ(textureCount(type), 3) << type;
  for (int type : {1, 2, 6, 7, 16, 254}) EXPECT_EQ(textureCount(type), 1) << type;
}

TEST(Mesh, LinesRunBackAndForthOverTheTile) {
  std::vector<MeshPart> mesh;
  // The fourth argument is the number of parts, and the return value is the number of lines in
  // each.
  ASSERT_EQ(buildMesh(8, 4, 2, 1, 0, mesh), 4u);
  ASSERT_EQ(mesh.size(), 1u);
  const MeshPart& p = mesh[0];
  EXPECT_EQ(p.count, 32u);
  EXPECT_EQ(p.vertices.size(), 32u * 4);
  // Both line arrays end with an extra -1, so they hold one entry more than there are lines.
  EXPECT_EQ(p.lineStart, (std::vector<int>{0, 8, 16, 24, -1}));
  EXPECT_EQ(p.lineCount, (std::vector<int>{8, 8, 8, 8, -1}));
  // Each vertex is four floats: position x and y, then texture s and t. Positions run from -0.5 to
  // 0.5 with y up, texture coordinates from 0 to 1 with t down.
  auto x = [&](int v) { return p.vertices[v * 4]; };
  auto y = [&](int v) { return p.vertices[v * 4 + 1]; };
  auto s = [&](int v) { return p.vertices[v * 4 + 2]; };
  auto t = [&](int v) { return p.vertices[v * 4 + 3]; };
  // Every sample on the centre of its cell of the tile, reading the centre of its texel.
  EXPECT_NEAR(x(0), 0.5f / 8 - 0.5f, 1e-6);
  EXPECT_NEAR(y(0), 0.5f - 0.5f / 4, 1e-6);
  EXPECT_NEAR(s(0), 0.5f / 8, 1e-6);
  EXPECT_NEAR(t(0), 0.5f / 4, 1e-6);
  EXPECT_NEAR(x(7), 7.5f / 8 - 0.5f, 1e-6);  // line 0 runs left to right
  EXPECT_NEAR(x(8), x(7), 1e-6);             // line 1 starts at the right
  EXPECT_NEAR(s(8), 7.5f / 8, 1e-6);
  EXPECT_NEAR(x(15), x(0), 1e-6);
  EXPECT_NEAR(y(8), 0.5f - 1.5f / 4, 1e-6);
  EXPECT_NEAR(t(8), 1.5f / 4, 1e-6);
  EXPECT_NEAR(y(31), 0.5f - 3.5f / 4, 1e-6);
  EXPECT_NEAR(t(31), 3.5f / 4, 1e-6);
}

// Where each part's samples lie: cell centres of the part's band, in both directions.
TEST(Mesh, WaveformPartsStackOrStandSideBySide) {
  // Each band is given by its left and top edge. Stacked bands are a third of the height, and part
  // 0 starts at -1/6 and reaches down to -0.5. In the parade they are a third of the width,
  // starting at -1/6 for part 1.
  const struct {
    const char* name;
    uint32_t layout;
    double left[3], top[3], width, height;  // bands of parts 0, 1, 2
  } kCases[] = {
      {"stacked, part 0 at the bottom", 0, {-0.5, -0.5, -0.5}, {-1 / 6.0, 1 / 6.0, 0.5}, 1, 1 / 3.0},
      {"parade, part 0 on the left", 1, {-0.5, -1 / 6.0, 1 / 6.0}, {0.5, 0.5, 0.5}, 1 / 3.0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<MeshPart> mesh;
    ASSERT_EQ(buildMesh(8, 4, 3, 3, c.layout, mesh), 4u);
    ASSERT_EQ(mesh.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t U = i == 0 ? 8 : 4;  // chroma parts: half the width
      EXPECT_EQ(mesh[i].count, U * 4);
      for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t n = 0; n < U; ++n) {
          const uint32_t k = j % 2 ? U - 1 - n : n;
          const float* v = &mesh[i].vertices[(j * U + n) * 4];
          // For part 1 of the parade the first sample lies at -1/6 + 0.5 / 4 / 3 = -0.125. The
          // texture coordinates below ignore the band and run over the whole part.
          EXPECT_NEAR(v[0], c.left[i] + (k + 0.5) / U * c.width, 1e-6) << i << " " << j << " " << n;
          EXPECT_NEAR(v[1], c.top[i] - (j + 0.5) / 4 * c.height, 1e-6) << i << " " << j << " " << n;
          EXPECT_NEAR(v[2], (k + 0.5) / U, 1e-6);
          EXPECT_NEAR(v[3], (j + 0.5) / 4, 1e-6);
        }
    }
  }
}

TEST(Mesh, PicturesWiderThan1920AreHalved) {
  std::vector<MeshPart> mesh;
  // Both directions are halved, not the width alone: 1920 samples on 100 lines.
  EXPECT_EQ(buildMesh(3840, 200, 4, 1, 0, mesh), 100u);
  EXPECT_EQ(mesh[0].count, 1920u * 100);
  EXPECT_EQ(mesh[0].lineStart.size(), 101u);
}

// Fewer lines than sample rows: each line joins its first and last sample, the lines on
// the centres of their own rows; as many lines as rows keeps one vertex per sample.
TEST(Mesh, CoarseLinesJoinTheEndSamplesOfTheirRows) {
  std::vector<MeshPart> mesh;
  // The last argument asks for two lines instead of six. Each then needs two vertices, so a part
  // has 4 while sampleRows still tells how many rows there are.
  ASSERT_EQ(buildMesh(8, 6, 3, 3, 0, mesh, 2), 2u);
  ASSERT_EQ(mesh.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    const MeshPart& p = mesh[i];
    const uint32_t U = i == 0 ? 8 : 4;
    EXPECT_EQ(p.sampleRows, 6u);
    EXPECT_EQ(p.count, 4u);
    EXPECT_EQ(p.lineStart, (std::vector<int>{0, 2, -1}));
    EXPECT_EQ(p.lineCount, (std::vector<int>{2, 2, -1}));
    const double top = 0.5 - (2 - i) / 3.0;
    const float* v = p.vertices.data();
    // Line 0 left to right, line 1 back.
    const double s[4] = {0.5 / U, (U - 0.5) / U, (U - 0.5) / U, 0.5 / U};
    // With two lines the row centres are 0.5 / 2 = 0.25 and 1.5 / 2 = 0.75 of the band.
    const double t[4] = {0.25, 0.25, 0.75, 0.75};
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(v[k * 4], s[k] - 0.5, 1e-6) << i << " " << k;
      EXPECT_NEAR(v[k * 4 + 1], top - t[k] / 3.0, 1e-6) << i << " " << k;
      EXPECT_NEAR(v[k * 4 + 2], s[k], 1e-6);
      EXPECT_NEAR(v[k * 4 + 3], t[k], 1e-6);
    }
    // The quad the lines fill: from the first sample's centre to the last's, over the
    // whole band.
    const double cover[4][4] = {{0.5 / U - 0.5, top, 0.5 / U, 0},
                                {(U - 0.5) / U - 0.5, top, (U - 0.5) / U, 0},
                                {(U - 0.5) / U - 0.5, top - 1 / 3.0, (U - 0.5) / U, 1},
                                {0.5 / U - 0.5, top - 1 / 3.0, 0.5 / U, 1}};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.cover[c][k], cover[c][k], 1e-6) << i << " " << c << " " << k;
  }
  ASSERT_EQ(buildMesh(8, 4, 2, 1, 0, mesh, 4), 4u);
  EXPECT_EQ(mesh[0].count, 32u);
  // The limit applies after the halving: 200 rows become 100, drawn as 50 lines of two vertices,
  // 100 in all.
  ASSERT_EQ(buildMesh(3840, 200, 4, 1, 0, mesh, 50), 50u);
  EXPECT_EQ(mesh[0].sampleRows, 100u);
  EXPECT_EQ(mesh[0].count, 100u);
}

// ---- Interval ticker.

TEST(TimeoutThread, EndsByItselfAfterTheDuration) {
  QGLTimeoutThread t(nullptr);
  // The lambda is connected without a receiver object, so it runs in the thread that emits the
  // signal. The counter is read from the test's thread and must be atomic.
  std::atomic<int> ticks{0};
  QObject::connect(&t, &QGLTimeoutThread::timeout, [&] { ++ticks; });
  t.begin(5, 90);
  ASSERT_TRUE(t.wait(3000));
  // An interval of 5 is raised to 15, and 90 / 15 = 6 ticks fit the duration. The count is read
  // after wait(), when no further tick can come.
  EXPECT_EQ(t.interval(), 15u);
  EXPECT_EQ(ticks.load(), 6);
}

TEST(TimeoutThread, RunsWithoutEndUntilClosing) {
  QGLTimeoutThread t(nullptr);
  std::atomic<int> ticks{0};
  QObject::connect(&t, &QGLTimeoutThread::timeout, [&] { ++ticks; });
  t.begin(20, static_cast<unsigned long>(QGLTimeoutThread::kWithoutEnd));
  // About seven intervals of 20 ms pass here. The check below asks for two ticks, so a slow
  // machine does not fail it.
  QThread::msleep(150);
  EXPECT_TRUE(t.isRunning());
  t.closing();
  // The thread must have ended by the time closing() returns. Destroying a QThread that still runs
  // is fatal, and t goes out of scope right after.
  EXPECT_FALSE(t.isRunning());
  EXPECT_GE(ticks.load(), 2);
}

TEST(TimeoutThread, ClosingRightAfterTheStartIsNotLost) {
  QGLTimeoutThread t(nullptr);
  t.setInterval(5);
  EXPECT_EQ(t.interval(), 15u);
  // There is no pause before this call, so the request to stop must hold even if the thread has
  // had no time to run.
  t.closing();
  EXPECT_FALSE(t.isRunning());
}

// ---- Settings.

TEST(SafeAreaSettings, DefaultsAreWrittenAndStoredValuesRead) {
  // The store must not yet hold these keys, or the values read would be old ones instead of the
  // default passed in.
  SafeFractions f = safeFractions("SafeAction", "0.05");
  EXPECT_DOUBLE_EQ(f.left, 0.05);
  EXPECT_DOUBLE_EQ(f.bottom, 0.05);
  QSettings s(QStringLiteral("Quorvel"), QStringLiteral("Orlivex"));
  // The default is stored as the text that was passed, so a later read finds it.
  EXPECT_EQ(s.value("SafeAction/top").toString(), QString("0.05"));
  s.setValue("TitleAction/left", "0.1");
  s.setValue("TitleAction/top", "0.2");
  s.sync();
  f = safeFractions("TitleAction", "0.01");
  EXPECT_FLOAT_EQ(static_cast<float>(f.left), 0.1f);
  EXPECT_FLOAT_EQ(static_cast<float>(f.top), 0.2f);
  // Once the group has some values, the default of 0.01 does not fill in the others.
  EXPECT_EQ(f.right, 0.0);  // a missing value reads 0
}

}  // namespace

namespace {

using namespace orlivex::tiles;

TEST(FullViewport, TheWholeViewportAroundItsCentre) {
  SceneRect r;
  ASSERT_TRUE(fullViewportRect(801, 600, r));
  // Half of an odd width is kept as a fraction, 801 / 2 = 400.5, so the rectangle stays centred on
  // the origin.
  EXPECT_DOUBLE_EQ(r.left, -400.5);
  EXPECT_DOUBLE_EQ(r.right, 400.5);
  EXPECT_DOUBLE_EQ(r.bottom, -300.0);
  EXPECT_DOUBLE_EQ(r.top, 300.0);
  SceneRect kept{1, 2, 3, 4};
  EXPECT_FALSE(fullViewportRect(0, 600, kept));
  // A refused size leaves the caller's rectangle as it was.
  EXPECT_DOUBLE_EQ(kept.left, 1);
}

TEST(RectGraticule, SquareAroundTheCentreInsetBy24) {
  // These rectangles are given as x, y, width and height, not as corners. For 600 x 801 the
  // surplus is 201: 100 rows go above the square and 101 below. The inset then gives a top of 100
  // + 24 = 124 and a side of 600 - 48 = 552.
  const struct {
    QRect widget, expected;
  } cases[] = {
      {QRect(0, 0, 800, 600), QRect(124, 24, 552, 552)},  // wide: 200 off the width, half each side
      {QRect(0, 0, 600, 801), QRect(24, 124, 552, 552)},  // tall: the odd pixel off the bottom
      {QRect(0, 0, 300, 300), QRect(24, 24, 252, 252)},
  };
  for (const auto& c : cases) EXPECT_EQ(squareGraticuleRect(c.widget), c.expected) << c.widget.width();
}

}  // namespace
