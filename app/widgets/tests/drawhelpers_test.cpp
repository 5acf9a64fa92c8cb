/*
 * Checks the drawing helpers: color arithmetic, style sheet text, colors taken from settings or
 * from the accent, and the button face. The button is painted into a small image and judged by
 * single pixels, comparing the flat with the glossy look.
 */
#include "drawhelpers.h"

#include <QImage>
#include <QPainter>
#include <QSettings>

#include "qtestapp.h"

namespace {

using orlivex::test::pixelAt;
using orlivex::test::QtTest;

class DrawHelpersTest : public QtTest {};

TEST(LightenTest, ChannelsThatWouldOverflowKeepTheirValue) {
  // Each channel is judged alone: 250 + 10 would pass 255, so it stays 250 while 100 becomes 110.
  // 245 + 10 lands exactly on 255 and is still raised. Alpha is carried over unchanged.
  const struct {
    QColor in;
    int amount;
    QColor out;
  } cases[] = {
      {QColor(250, 100, 0), 10, QColor(250, 110, 10)},
      {QColor(245, 245, 245, 7), 10, QColor(255, 255, 255, 7)},
      {QColor(246, 0, 200), 10, QColor(246, 10, 210)},
      {QColor(10, 20, 30, 40), 0, QColor(10, 20, 30, 40)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lighten(c.in, c.amount), c.out) << c.in.name().toStdString() << " + " << c.amount;
  }
}

TEST(AppendStyleTest, AppendsRgbaFragment) {
  QString sheet = "QLabel{";
  AppendStyle(sheet, "color", QColor(1, 2, 3, 4));
  AppendStyle(sheet, "background-color", QColor(255, 255, 255, 0));
  // Each fragment ends with a semicolon, so calls can be chained; closing the brace is left to the
  // caller.
  EXPECT_EQ(sheet, "QLabel{color:rgba(1,2,3,4);background-color:rgba(255,255,255,0);");
}

TEST(QtWinTest, NoCompositionOnThisPlatform) {
  EXPECT_FALSE(QtWin::isCompositionEnabled());
}

TEST_F(DrawHelpersTest, DiscoverColorReadsTheCompanionStoreOrWhite) {
  // Must run before the block below stores a color, since it covers the empty store.
  EXPECT_EQ(DiscoverColor(128, true), QColor(255, 255, 255, 128));
  EXPECT_EQ(DiscoverColor(255, false), QColor(255, 255, 255, 255));

  {
    // The inner block destroys this object before the next read, and its destructor writes out
    // pending values.
    QSettings trindle("Quorvel", "Trindle");
    trindle.setValue("red", 10);
    trindle.setValue("blue", 30);  // no green: reads 0
  }
  EXPECT_EQ(DiscoverColor(200, true), QColor(10, 0, 30, 200));
  EXPECT_EQ(DiscoverColor(50, false), QColor(10, 0, 30, 50));
}

TEST_F(DrawHelpersTest, ScpColorIsTheAccentWithTheGivenAlpha) {
  // The accent's own alpha of 78 must not show up in the result.
  g_appColor = QColor(12, 34, 56, 78);
  EXPECT_EQ(scpColor(99), QColor(12, 34, 56, 99));
}

// Paints one red button on a blue ground and reports the painter's opacity afterwards, so that the
// caller can check that it was restored.
QImage aeroImage(bool flat, qreal* opacityAfter) {
  QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor(0, 0, 255));
  QPainter p(&img);
  // Differs from the default of 1.0, so a helper that merely reset the opacity would be noticed.
  p.setOpacity(0.9);
  drawAeroButton(&p, QRect(0, 0, 40, 40), QColor(200, 0, 0), 1.0, flat, 3);
  *opacityAfter = p.opacity();
  return img;
}

TEST_F(DrawHelpersTest, AeroButtonHighlightOnlyWhenNotFlat) {
  qreal flatOpacity = 0;
  qreal glassOpacity = 0;
  const QImage flat = aeroImage(true, &flatOpacity);
  const QImage glass = aeroImage(false, &glassOpacity);
  EXPECT_DOUBLE_EQ(flatOpacity, 0.9);
  EXPECT_DOUBLE_EQ(glassOpacity, 0.9);

  // The upper half carries the white highlight, the lower half is the same face.
  const QColor flatTop = pixelAt(flat, 20, 10);
  const QColor glassTop = pixelAt(glass, 20, 10);
  // The margin of 20 demands a clearly visible highlight, not a rounding difference.
  EXPECT_GT(glassTop.green(), flatTop.green() + 20);
  EXPECT_EQ(pixelAt(flat, 20, 30), pixelAt(glass, 20, 30));
  // Outside the rounded face nothing is painted.
  EXPECT_EQ(pixelAt(flat, 0, 0), QColor(0, 0, 255));
}

}  // namespace
