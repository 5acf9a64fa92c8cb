/*
 * Checks the font size arithmetic first with plain numbers, then on real widgets and fonts. The
 * density is passed in as an argument where a dense screen is needed, so that case also runs on a
 * normal one. Sizing a widget leaves its results in globals such as g_fontFactor and
 * g_widgetFontSize, which the tests read back and feed into the next calculation.
 */
#include "appfonts.h"

#include <QFontMetrics>
#include <QWidget>

#include "qtestapp.h"

namespace {

using orlivex::test::QtTest;
namespace fonts = orlivex::fonts;

class AppFontsTest : public QtTest {};

TEST(FontArithmeticTest, SizeForDensity) {
  // From 144 dpi on, the size is divided by the factor and the base is the lower limit: 15 / 1.5
  // gives 10, while 10 / 1.5 is below 8 and gives 8. At 143 dpi the size is still left alone.
  const struct {
    int size, dpi;
    double factor;
    int base, expected;
  } cases[] = {
      {12, 72, 0.75, 8, 12},  // below the threshold the design size stays
      {12, 96, 1.0, 8, 12},   {12, 143, 1.49, 8, 12},
      {12, 192, 2.0, 13, 13},  // the base size wins over 12 / 2
      {40, 192, 2.0, 13, 20}, {10, 144, 1.5, 8, 8},
      {15, 144, 1.5, 8, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fonts::sizeForDensity(c.size, c.dpi, c.factor, c.base), c.expected)
        << c.size << "pt at " << c.dpi << " dpi";
  }
}

TEST(FontArithmeticTest, FitSizeStepsDownUntilTheTextFits) {
  auto tenPerPoint = [](int points) { return points * 10; };
  EXPECT_EQ(fonts::fitSize(12, 500, tenPerPoint), 12);  // already fits
  EXPECT_EQ(fonts::fitSize(12, 95, tenPerPoint), 9);
  EXPECT_EQ(fonts::fitSize(12, -95, tenPerPoint), 9);  // widths are taken as absolute
  EXPECT_EQ(fonts::fitSize(12, 5, tenPerPoint), 1);    // never below 1
  EXPECT_EQ(fonts::fitSize(1, 0, tenPerPoint), 1);
}

TEST_F(AppFontsTest, NormalDensityScreen) {
  ASSERT_LT(fonts::screenDpiY(), fonts::kDenseDpi) << "the offscreen screen is not a dense one";
  QWidget w;
  QFont f = w.font();
  // An explicit size keeps the expected 13 independent of the platform's default font.
  f.setPointSize(13);
  w.setFont(f);
  systemFontSize(&w);
  EXPECT_EQ(g_widgetFontSize, 13);
  EXPECT_EQ(w.font().pointSize(), 13);
  EXPECT_EQ(g_cxWindow, 0);
  EXPECT_EQ(validateFontSize(12), 12);

  const QFont app = appFont(nullptr);
  EXPECT_EQ(app.family(), "San Serif");
  EXPECT_EQ(app.pointSize(), 10);
  EXPECT_EQ(app.weight(), QFont().weight());
  EXPECT_FALSE(app.italic());
  EXPECT_EQ(g_appFont.family(), "San Serif");
  EXPECT_EQ(g_appFont.style(), "normal");
  EXPECT_EQ(g_appFont.pointSize(), 10);
}

TEST_F(AppFontsTest, DenseScreenDoublesTheMainWindowFont) {
  QWidget w;
  QFont f = w.font();
  f.setPointSize(13);
  w.setFont(f);
  // 192 dpi is twice 96, so the widget's 13 points become 26, while g_widgetFontSize keeps the
  // size from before the scaling.
  fonts::applySystemFontSize(&w, 192);
  EXPECT_DOUBLE_EQ(g_fontFactor, 2.0);
  EXPECT_EQ(g_widgetFontSize, 13);
  EXPECT_EQ(w.font().pointSize(), 26);
  EXPECT_EQ(g_cxWindow, 96);
  EXPECT_EQ(fonts::sizeForDensity(12, 192, g_fontFactor, g_widgetFontSize), 13);
  EXPECT_EQ(fonts::sizeForDensity(40, 192, g_fontFactor, g_widgetFontSize), 20);
}

TEST_F(AppFontsTest, FittingARealText) {
  QFont f;
  const QString text = "Waveform RGB";
  EXPECT_EQ(validateFontSize(QRect(0, 0, 2000, 20), f, text, 12), 12);
  EXPECT_EQ(f.pointSize(), 12);

  EXPECT_EQ(validateFontSize(QRect(0, 0, 1, 20), f, text, 12), 1);
  EXPECT_EQ(f.pointSize(), 1);

  const int fitted = validateFontSize(QRect(0, 0, 60, 20), f, text, 30);
  // The exact size depends on the installed fonts, so the test checks just that it shrank and that
  // the text now fits.
  EXPECT_LT(fitted, 30);
  EXPECT_LE(QFontMetrics(f).boundingRect(text).width(), 60);
}

TEST_F(AppFontsTest, FontPropDatabase) {
  QFontProp prop;
  // This has to come before checkDB, as it covers the state without a database.
  EXPECT_EQ(prop.get(), QFont());  // no database yet
  EXPECT_TRUE(prop.checkDB());
  EXPECT_EQ(prop.add("/no/such/font.ttf"), -1);
  EXPECT_TRUE(prop.families(-1).isEmpty());
}

TEST(VersionTest, VersionText) {
  EXPECT_EQ(versionString(), "v7.0.674");
}

}  // namespace
