/*
 * Renders a QPaintLabel into images and reads the pixels back to check its white text on black,
 * how the text fades with the dimness and where m_alignment puts it. The label keeps its text in
 * m_text and leaves QLabel's own text empty.
 */
#include "paintlabel.h"

#include <QImage>

#include <algorithm>

#include "qtestapp.h"
#include "signalgeometry.h"

namespace {

using orlivex::test::pixelAt;

class PaintLabelTest : public orlivex::test::QtTest {};

QImage paintOf(QPaintLabel& label) {
  QImage image(label.size(), QImage::Format_ARGB32);
  // Magenta marks what the label fails to paint. The empty render flags below leave out the window
  // background, so the label has to cover the area itself.
  image.fill(QColor(255, 0, 255));
  label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return image;
}

// Bounding box of the pixels that are not black.
QRect inkOf(const QImage& img) {
  // The limits start inverted, so an image without ink yields an invalid rectangle, which the
  // caller tests for.
  int left = img.width(), right = -1, top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (pixelAt(img, x, y).red() > 60) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

TEST_F(PaintLabelTest, KeepsItsTextOutOfTheLabel) {
  QPaintLabel label("Intensity : 50 %", nullptr);
  EXPECT_TRUE(label.text().isEmpty());
  EXPECT_EQ(label.m_text, QStringLiteral("Intensity : 50 %"));
  EXPECT_EQ(label.m_alignment, 1);
}

// White text on black; the dimness lowers the text's alpha (255 - 55 = 200).
TEST_F(PaintLabelTest, TextFollowsTheDimness) {
  QPaintLabel label("HHHH", nullptr);
  label.resize(120, 24);
  const QImage bright = paintOf(label);
  setDim(55);
  const QImage dim = paintOf(label);
  int inked = 0;
  for (int y = 0; y < bright.height(); ++y)
    for (int x = 0; x < bright.width(); ++x) {
      const QColor b = pixelAt(bright, x, y);
      const QColor d = pixelAt(dim, x, y);
      EXPECT_EQ(b.red(), b.blue());  // white ink on black, nothing of the marker left
      EXPECT_NEAR(d.red(), b.red() * 200 / 255, 1) << x << "," << y;
      // Counting fully white pixels keeps the test from passing on a blank label.
      if (b.red() == 255) ++inked;
    }
  EXPECT_GT(inked, 10);
}

TEST_F(PaintLabelTest, AlignmentWordPlacesTheTextCentredVertically) {
  QPaintLabel label("Start Line", nullptr);
  label.resize(200, 40);
  const QRect left = inkOf(paintOf(label));
  label.m_alignment = 2;  // right
  const QRect right = inkOf(paintOf(label));
  ASSERT_TRUE(left.isValid() && right.isValid());
  EXPECT_LT(left.left(), 4);
  EXPECT_GT(right.right(), 194);
  // Equal widths show that the text moved as a whole and was not cut off.
  EXPECT_EQ(left.width(), right.width());
  // Rows 0 to 39 have their middle at 19.5; the slack is there because the ink does not fill the
  // font's full height.
  EXPECT_NEAR(right.center().y(), 19.5, 3.0);
}

}  // namespace
