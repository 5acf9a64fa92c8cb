/*
 * Checks a QScopeWidget without a parent from the outside: the title that goes with its type, how
 * selection and the clicked signal depend on each other, and which pixels it paints. The last two
 * tests read pixels from images made by paintOf, which draws the tile over a marker colour. Type,
 * size and selection must be set before the picture is taken, because an image keeps the state of
 * that moment.
 */
#include "scopewidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

#include "qtestapp.h"
#include "signalgeometry.h"

namespace {

using orlivex::test::pixelAt;

class ScopeWidgetTest : public orlivex::test::QtTest {};

TEST_F(ScopeWidgetTest, TitleOfEachScopeType) {
  const struct {
    int type;
    const char* title;
  } cases[] = {
      {0, "Picture"},      {1, "Vector"},
      {2, "Waveform"},     {3, "Waveform RGB"},
      {4, "Histogram"},    {5, "Chromaticity"},
      {6, "N/A"},          {7, "N/A"},
      {8, "N/A"},          {9, "N/A"},
      {10, "Status"},      {11, "Audio Vector"},
      {12, "Audio Phase"}, {13, "Audio Histogram"},
      {14, "Audio Wave"},  {15, "IP Timing"},
      {16, "N/A"},         {-1, "N/A"},
  };
  QScopeWidget tile(0, 0, 0, nullptr);
  EXPECT_EQ(tile.title(), QStringLiteral("N/A"));
  for (const auto& c : cases) {
    // Starts each case from "Vector". The N/A types follow one another, so without this a call
    // that was ignored would still show the expected title.
    tile.setQuadType(1);
    tile.setQuadType(c.type);
    EXPECT_EQ(tile.title(), QString::fromLatin1(c.title)) << c.type;
  }
}

TEST_F(ScopeWidgetTest, ReleaseSelectsOnceAndSignalsItsQuadrant) {
  QScopeWidget tile(5, 2, 1, nullptr);
  tile.resize(100, 50);
  EXPECT_EQ(tile.quadGroup(), QStringLiteral("quad21"));
  EXPECT_TRUE(tile.hasMouseTracking());
  QSignalSpy clicked(&tile, &QScopeWidget::clicked);

  QTest::mousePress(&tile, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 0);
  // The release uses another button and another point than the press, so what selects the tile is
  // the release itself.
  QTest::mouseRelease(&tile, Qt::RightButton, Qt::NoModifier, QPoint(90, 5));
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
  EXPECT_EQ(clicked.at(0).at(1).toInt(), 1);
  EXPECT_TRUE(tile.selected());
  // The tile is already selected, so a whole further click leaves the count at 1.
  QTest::mouseClick(&tile, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ScopeWidgetTest, SetSelectedSignalsOnlyWhenSelectingWithNotice) {
  QScopeWidget tile(1, 1, 0, nullptr);
  QSignalSpy clicked(&tile, &QScopeWidget::clicked);
  tile.setSelected(true, false);
  EXPECT_TRUE(tile.selected());
  // Deselecting is silent even with notice asked for.
  tile.setSelected(false, true);
  EXPECT_FALSE(tile.selected());
  EXPECT_EQ(clicked.count(), 0);
  tile.setSelected(true, true);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
  EXPECT_EQ(clicked.at(0).at(1).toInt(), 0);
}

// The tile as it paints itself, over a marker colour that only unpainted pixels keep.
QImage paintOf(QScopeWidget& tile) {
  QImage image(tile.size(), QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 255));
  // Empty render flags leave out the window background, which would otherwise paint over the
  // marker colour.
  tile.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

TEST_F(ScopeWidgetTest, PaintsInsideATwoPixelMargin) {
  const QColor marker(255, 0, 255);
  QScopeWidget tile(0, 0, 0, nullptr);
  tile.resize(200, 100);
  tile.setQuadType(0);
  for (bool selected : {false, true}) {
    tile.setSelected(selected, false);
    const QImage img = paintOf(tile);
    const QColor face = selected ? QColor(215, 215, 215) : QColor(0, 0, 0);  // outline or fill at the edge
    for (QPoint p : {QPoint(2, 2), QPoint(197, 2), QPoint(2, 97), QPoint(197, 97), QPoint(100, 2)})
      EXPECT_EQ(pixelAt(img, p.x(), p.y()), face) << selected << " " << p.x() << "," << p.y();
    for (QPoint p :
         {QPoint(1, 1), QPoint(0, 50), QPoint(198, 50), QPoint(199, 99), QPoint(100, 98), QPoint(100, 0)})
      EXPECT_EQ(pixelAt(img, p.x(), p.y()), marker) << selected << " " << p.x() << "," << p.y();
    // The outline is one pixel wide: (2, 2) has its grey and (3, 3) already the fill.
    if (selected) {
      EXPECT_EQ(pixelAt(img, 3, 3), QColor(20, 20, 20));
    }
  }
}

TEST_F(ScopeWidgetTest, TitleIsCentredAndTheTileFollowsTheDimness) {
  QScopeWidget tile(0, 0, 0, nullptr);
  tile.resize(200, 100);
  tile.setQuadType(4);
  QImage img = paintOf(tile);
  // The bounds start inside out, so if no bright pixel is found right stays below left and the
  // assertion stops the test.
  int left = 200, right = -1, top = 100, bottom = -1;
  // The scan starts inside the margin, whose marker colour has red 255 and would count as title.
  for (int y = 3; y < 97; ++y)
    for (int x = 3; x < 197; ++x)
      if (pixelAt(img, x, y).red() > 100) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, left);
  EXPECT_NEAR((left + right) / 2.0, 99.5, 2.0);
  // The letters need not lie evenly about the middle of their line (the g hangs below it), hence
  // the wider tolerance.
  EXPECT_NEAR((top + bottom) / 2.0, 49.5, 4.0);

  setDim(230);
  img = paintOf(tile);
  // The whole tile, margin included, is darkened.
  EXPECT_LT(pixelAt(img, 0, 0).red(), 40);
  EXPECT_LT(pixelAt(img, 0, 0).blue(), 40);
}

}  // namespace
