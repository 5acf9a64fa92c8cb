/*
 * Drives a meter and its scale as real widgets: a test resizes them, feeds raw level words or
 * loudness values, then checks the pixel positions they report and the picture grabbed from them.
 * A widget is 6 pixels higher than its bar, so a height of 306 stands for a bar of 300. The scale
 * kind reaches the scale widget through the stored setting, so it has to be written before the
 * widget is asked to redraw or place a marker.
 */
#include "meterctrl.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "metertest.h"
#include "signalgeometry.h"

using orlivex::test::pixelAt;

namespace {

class MeterCtrlTest : public orlivex::test::QtTest {};

// Whether any pixel of the image column x, from y0 to y1, is lit (not black or grey).
bool coloured(const QImage& img, int x, int y0, int y1) {
  for (int y = y0; y <= y1 && y < img.height(); ++y) {
    const QColor c = pixelAt(img, x, y);
    if (c.red() != c.green() || c.green() != c.blue()) return true;
  }
  return false;
}

TEST_F(MeterCtrlTest, TheBarAndPeakLineArePaintedWhereTheLawPutsThem) {
  QMeterCtrl m;
  m.resize(20, 306);  // 300 pixels of bar
  m.show();
  m.setPosition(6553, 0);
  m.setPeak(20723);
  EXPECT_EQ(m.position(), 154);
  EXPECT_EQ(m.peak(), 81);
  const QImage img = m.grab().toImage();
  const int x = 10;
  // The peak line at 81 falls in this span but is white, with equal components, so it does not
  // count as coloured. Two rows are left out on each side of the bar's edge at 3 + 154.
  EXPECT_FALSE(coloured(img, x, 5, 3 + 154 - 2)) << "above the bar";
  EXPECT_TRUE(coloured(img, x, 3 + 154 + 2, 3 + 154 + 4));
  // Green at the bottom of the bar.
  const QColor bottom = pixelAt(img, x, 290);
  EXPECT_GT(bottom.green(), 100);
  EXPECT_LT(bottom.red(), bottom.green());
  // The white peak line (drawn antialiased across rows 81 and 82).
  int brightest = 0;
  // The smaller of red and blue is high only for a near white pixel, so the coloured bar cannot
  // pass for the line.
  for (int y = 80; y <= 83; ++y)
    brightest = qMax(brightest, qMin(pixelAt(img, x, y).red(), pixelAt(img, x, y).blue()));
  EXPECT_GT(brightest, 150);
}

TEST_F(MeterCtrlTest, AMeterUnderNinePixelsPaintsNoBar) {
  for (int height = 4; height < 9; ++height) {
    QMeterCtrl m;
    m.resize(20, height);
    m.show();
    for (long v : {631L, 6553L, 65535L}) {
      m.setPosition(v, 0);
      EXPECT_FALSE(coloured(m.grab().toImage(), 10, 0, height - 1)) << height << " " << v;
    }
  }
}

TEST_F(MeterCtrlTest, AResizeClearsBarAndPeak) {
  QMeterCtrl m;
  m.resize(20, 306);
  m.show();
  m.setPosition(65535, 0);
  m.setPeak(65535);
  ASSERT_EQ(m.position(), 8);
  ASSERT_EQ(m.peak(), 8);
  m.resize(20, 200);
  // 1 and 0 are also what a level under the range gives: the old pixels belonged to the old height
  // and go until the next level comes.
  EXPECT_EQ(m.position(), 1);
  EXPECT_EQ(m.peak(), 0);
  EXPECT_FALSE(coloured(m.grab().toImage(), 10, 0, 199));
}

TEST_F(MeterCtrlTest, ALoudnessDropsThePeakLine) {
  QMeterCtrl m;
  m.resize(20, 276);  // 270 pixels
  m.setPeak(65535);
  m.setPosition(2750, 256);
  EXPECT_EQ(m.position(), 135);
  EXPECT_EQ(m.peak(), 0);
  // Any scale whose low 16 bits are 0 reads a level word.
  m.setPosition(2750, 0x10000);
  EXPECT_EQ(m.position(), 191);  // 2750 reads 68 dB
}

TEST_F(MeterCtrlTest, ThePixelOfALevelBelowTheRange) {
  QMeterCtrl meter;
  QMarkerCtrl scale;
  meter.resize(20, 306);
  scale.resize(20, 306);
  EXPECT_EQ(meter.ToPixel(100, true), 0);
  // 100 reads 40 dB, 16 under the bottom of the range: -16 * 300 / 41 = -117, and 300 + 117 = 417.
  EXPECT_EQ(scale.ToPixel(100, true), 417);
  EXPECT_EQ(meter.ToPixel(20723, true), scale.ToPixel(20723, true));
}

bool anyWhite(const QPixmap* p) {
  const QImage img = p->toImage();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (pixelAt(img, x, y).red() > 128) return true;
  return false;
}

TEST_F(MeterCtrlTest, EachScaleDrawsItsLabelsAndSetsTheLoudnessFlag) {
  QMarkerCtrl scale;
  scale.resize(27, 288);
  metertest::setScale(256);
  scale.reposition();
  ASSERT_NE(scale.labelPixmap(), nullptr);
  EXPECT_EQ(scale.labelPixmap()->size(), QSize(27, 288));
  EXPECT_TRUE(anyWhite(scale.labelPixmap()));
  EXPECT_TRUE(scale.getLoudnessMode());

  metertest::setScale(0x80000);
  scale.reposition();
  EXPECT_TRUE(anyWhite(scale.labelPixmap()));
  EXPECT_FALSE(scale.getLoudnessMode());

  // A scale outside the table: a black pixmap, and the flag as it was.
  scale.loudnessMode(true);
  metertest::setScale(0x200000);
  scale.reposition();
  EXPECT_FALSE(anyWhite(scale.labelPixmap()));
  EXPECT_TRUE(scale.getLoudnessMode());
}

TEST_F(MeterCtrlTest, MarkerOffsetCentresOnTheScalesY) {
  QMarkerCtrl scale;
  scale.resize(27, 306);
  QRect r(0, 3, 27, 13);
  metertest::setScale(0);
  EXPECT_EQ(scale.MarkerOffset(r, 20723, 12), QRect(QPoint(0, 75), QPoint(26, 87)));
  metertest::setScale(512);
  // Here the value 100 is itself the centre row, while 20723 above went through the level law to
  // 81.
  EXPECT_EQ(scale.MarkerOffset(r, 100, 12), QRect(QPoint(0, 94), QPoint(26, 106)));
}

}  // namespace
