/*
 * Checks the program's look at three levels: plain functions that choose fills, rims and shades
 * from state flags, the outlines that scrollPath builds, and whole controls painted by
 * QOrlivexStyle into images whose pixels are then sampled. The last test covers the dark palette
 * that applyProgramLook gives to dialogs. The window width g_cxWindow and the application palette
 * are shared by the whole process, so the tests that change these two set them back at the end.
 */
#include "orlivexstyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOption>

#include <memory>

#include "appfonts.h"
#include "drawhelpers.h"
#include "qtestapp.h"

namespace {

using orlivex::test::pixelAt;
using orlivex::test::QtTest;
namespace style = orlivex::style;

class OrlivexStyleTest : public QtTest {};

TEST(PanelStyleChoicesTest, CommandButtonFill) {
  // A flat button keeps the Window role and is darkened when sunken or on. Otherwise sunken takes
  // precedence over on: on alone gives a darkened Mid, while sunken, with or without on, gives Mid
  // as it is.
  const struct {
    bool flat, sunken, on;
    QPalette::ColorRole role;
    bool darken;
  } cases[] = {
      {true, false, false, QPalette::Window, false}, {true, true, false, QPalette::Window, true},
      {true, false, true, QPalette::Window, true},   {false, false, false, QPalette::Button, false},
      {false, true, false, QPalette::Mid, false},    {false, false, true, QPalette::Mid, true},
      {false, true, true, QPalette::Mid, false},
  };
  for (const auto& c : cases) {
    const style::PanelFill fill = style::panelFill(c.flat, c.sunken, c.on);
    EXPECT_EQ(fill.role, c.role) << c.flat << c.sunken << c.on;
    EXPECT_EQ(fill.darken, c.darken) << c.flat << c.sunken << c.on;
  }
}

TEST(PanelStyleChoicesTest, RimsBrightenOnHoverAndSwapWhenPressed) {
  // The first flag is hover, the second pressed. Hovering brightens both rims, as the white top
  // rises from alpha 127 to 191 and the black bottom falls from 127 to 63. Pressing exchanges the
  // two, which makes the button look pushed in.
  const style::Rims plain = style::panelRims(false, false);
  EXPECT_EQ(plain.top, QColor(255, 255, 255, 127));
  EXPECT_EQ(plain.bottom, QColor(0, 0, 0, 127));
  const style::Rims hovered = style::panelRims(true, false);
  EXPECT_EQ(hovered.top, QColor(255, 255, 255, 191));
  EXPECT_EQ(hovered.bottom, QColor(0, 0, 0, 63));
  const style::Rims pressed = style::panelRims(true, true);
  EXPECT_EQ(pressed.top, QColor(0, 0, 0, 63));
  EXPECT_EQ(pressed.bottom, QColor(255, 255, 255, 191));
}

TEST(PanelStyleChoicesTest, ScrollBarElementLook) {
  // Active takes precedence and gives 64 and 200 even when disabled or sunken is set too. Without
  // it, disabled outranks sunken, so a disabled, sunken part looks the same as one that is merely
  // disabled.
  const struct {
    bool active, disabled, sunken;
    int lighten, alpha;
  } cases[] = {
      {false, false, false, 32, 220}, {false, true, false, 32, 80},  {true, true, false, 64, 200},
      {true, false, true, 64, 200},   {false, false, true, 64, 255}, {false, true, true, 32, 80},
  };
  for (const auto& c : cases) {
    const style::ScrollLook look = style::scrollLook(c.active, c.disabled, c.sunken);
    EXPECT_EQ(look.lighten, c.lighten) << c.active << c.disabled << c.sunken;
    EXPECT_EQ(look.alpha, c.alpha) << c.active << c.disabled << c.sunken;
  }
}

TEST(PanelStyleChoicesTest, LabelsShrinkOnWideWindows) {
  g_cxWindow = 0;
  EXPECT_EQ(style::labelPointSize(), 8);
  g_cxWindow = 96;
  EXPECT_EQ(style::labelPointSize(), 6);
  // The width is global, and labels painted by later tests would otherwise come out in the smaller
  // size.
  g_cxWindow = 0;
}

// Lists the path's raw elements so that a test can look for an exact corner. The bounding box
// alone is the same whichever way an arrow points.
std::vector<QPointF> pathPoints(const QPainterPath& path) {
  std::vector<QPointF> points;
  for (int i = 0; i < path.elementCount(); ++i) points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
  return points;
}

TEST(ScrollPathTest, ArrowTrianglesInsetByFour) {
  const QRect r(0, 0, 20, 20);  // corners (0,0) and (19,19)
  QPainterPath down;
  // The last argument means vertical: AddLine then points down, and with false it points right.
  // The inset turns corners 0 and 19 into 4 and 15, and the apex sits at the middle, 19 / 2 = 9 in
  // whole numbers.
  scrollPath(QStyle::CE_ScrollBarAddLine, r, &down, true);
  // Set by scrollPath, as a new QPainterPath starts with the odd-even rule.
  EXPECT_EQ(down.fillRule(), Qt::WindingFill);
  EXPECT_EQ(down.boundingRect(), QRectF(QPointF(4, 4), QPointF(15, 15)));
  const auto d = pathPoints(down);
  EXPECT_NE(std::find(d.begin(), d.end(), QPointF(9, 15)), d.end());  // apex at the bottom

  QPainterPath up;
  scrollPath(QStyle::CE_ScrollBarSubLine, r, &up, true);
  const auto u = pathPoints(up);
  EXPECT_NE(std::find(u.begin(), u.end(), QPointF(9, 4)), u.end());

  QPainterPath right;
  scrollPath(QStyle::CE_ScrollBarAddLine, r, &right, false);
  const auto rt = pathPoints(right);
  EXPECT_NE(std::find(rt.begin(), rt.end(), QPointF(15, 9)), rt.end());

  QPainterPath left;
  scrollPath(QStyle::CE_ScrollBarSubLine, r, &left, false);
  const auto lt = pathPoints(left);
  EXPECT_NE(std::find(lt.begin(), lt.end(), QPointF(4, 9)), lt.end());
}

TEST(ScrollPathTest, SliderPagesAndOthers) {
  const QRect r(10, 20, 16, 50);
  QPainterPath slider;
  scrollPath(QStyle::CE_ScrollBarSlider, r, &slider, true);
  // The slider is inset by 3 across the bar, counted between the corner pixels 10 and 25: it runs
  // from 13 to 22, hence the width of 9. Along the bar it keeps the full 50.
  EXPECT_EQ(slider.boundingRect(), QRectF(13, 20, 9, 50));

  QPainterPath page;
  scrollPath(QStyle::CE_ScrollBarAddPage, r, &page, true);
  EXPECT_EQ(page.boundingRect(), QRectF(r));

  // An element that is no scroll bar part leaves the path empty.
  QPainterPath none;
  scrollPath(QStyle::CE_PushButton, r, &none, true);
  EXPECT_TRUE(none.isEmpty());
}

TEST_F(OrlivexStyleTest, MetricsHintsAndTreeSheet) {
  QOrlivexStyle s;
  EXPECT_EQ(s.pixelMetric(QStyle::PM_ComboBoxFrameWidth), 2);
  // Compared with the base style and not with a fixed number, because the base extent depends on
  // the platform. The button margin below shows that other metrics pass through unchanged.
  EXPECT_EQ(s.pixelMetric(QStyle::PM_ScrollBarExtent),
            s.baseStyle()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  EXPECT_EQ(s.pixelMetric(QStyle::PM_ButtonMargin), s.baseStyle()->pixelMetric(QStyle::PM_ButtonMargin));
  EXPECT_EQ(s.styleHint(QStyle::SH_EtchDisabledText), 1);
  EXPECT_EQ(s.styleHint(QStyle::SH_DitherDisabledText), 0);
  // The argument makes no difference to the sheet, and the text is compared exactly, down to the
  // closing line break.
  EXPECT_EQ(QOrlivexStyle::treeStyle(7), QOrlivexStyle::treeStyle(0));
  EXPECT_EQ(QOrlivexStyle::treeStyle(0),
            "QTreeWidget { color: rgb(0,0,0); background-color: rgba(0,0,0,0); alternate-background-color: "
            "rgba(0,0,0,0); selection-color: rgba(55,55,55,255); selection-background-color: "
            "rgba(255,255,255,255); border-color: rgba(0,0,0,0); font: 11pt \"Tahoma\"; }\n");
}

TEST_F(OrlivexStyleTest, HoverOnlyForButtonsAndCombos) {
  QOrlivexStyle s;
  QPushButton button;
  QLabel label;
  // WA_Hover makes Qt repaint a widget when the pointer enters or leaves, which the brighter rims
  // depend on. Unpolish has to take it off again, so that a button given another style does not
  // keep it.
  s.polish(&button);
  s.polish(&label);
  EXPECT_TRUE(button.testAttribute(Qt::WA_Hover));
  EXPECT_FALSE(label.testAttribute(Qt::WA_Hover));
  s.unpolish(&button);
  EXPECT_FALSE(button.testAttribute(Qt::WA_Hover));
}

TEST_F(OrlivexStyleTest, PanelPalette) {
  QOrlivexStyle s;
  // Starting from red makes a role that polish forgot stand out from the greys expected here.
  QPalette p(Qt::red);
  s.polish(p);
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(0, 0, 0));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor(74, 74, 74));
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), QColor(125, 125, 125));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::BrightText), QColor(255, 255, 255));
  // The button texture is the compiled-in artwork, the mid texture a plain grey.
  const QBrush button = p.brush(QPalette::Active, QPalette::Button);
  ASSERT_FALSE(button.texture().isNull());
  EXPECT_EQ(button.texture().size(), QPixmap(":/image/button.png").size());
  const QImage mid = p.brush(QPalette::Inactive, QPalette::Mid).textureImage();
  ASSERT_FALSE(mid.isNull());
  EXPECT_EQ(pixelAt(mid, 0, 0), QColor(215, 215, 215));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Base,
                                   QPalette::Button, QPalette::Mid})
    EXPECT_EQ(p.color(QPalette::Disabled, role), QColor(0, 0, 0)) << role;
}

TEST_F(OrlivexStyleTest, ArtworkIsCompiledIn) {
  QOrlivexStyle s;
  // QPixmap answers a missing name with a null picture and no error, so a lost resource would
  // otherwise show up just as a blank control.
  for (const char* name : {"background", "button", "radio_checked", "radio_unchecked", "checked", "unchecked",
                           "grad_flat", "grad_sub_flat", "slider_knob_flat"})
    EXPECT_FALSE(QPixmap(QString(":/image/%1.png").arg(name)).isNull()) << name;
}

// The centre of a command-button panel drawn with plain palette colours.
QColor panelCentre(QStyle::State state, bool flat) {
  QOrlivexStyle s;
  QStyleOptionButton opt;
  opt.rect = QRect(0, 0, 40, 20);
  // Enabled is added here so that callers name just the state they are after.
  opt.state = state | QStyle::State_Enabled;
  if (flat) opt.features |= QStyleOptionButton::Flat;
  opt.palette = QPalette();
  // One channel per role: the channel that is lit in the sampled pixel tells which role filled the
  // panel, and its level tells whether it was darkened.
  opt.palette.setColor(QPalette::Window, QColor(200, 0, 0));
  opt.palette.setColor(QPalette::Mid, QColor(0, 200, 0));
  opt.palette.setColor(QPalette::Button, QColor(0, 0, 200));
  QImage img(40, 20, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  s.drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &p, nullptr);
  p.end();
  // The centre lies well away from the rims, which would mix white or black into the colour.
  return pixelAt(img, 20, 10);
}

TEST_F(OrlivexStyleTest, CommandButtonPanelFill) {
  // Darkening acts like black of alpha 63 laid over the fill: 200 * 192 / 255 is about 150.6, so
  // the checks below allow one step for rounding.
  const int dark = 200 * (255 - 63) / 255;  // 150
  const QColor flatPressed = panelCentre(QStyle::State_Sunken, true);
  EXPECT_NEAR(flatPressed.red(), dark, 1);
  EXPECT_EQ(flatPressed.green(), 0);

  const QColor on = panelCentre(QStyle::State_On, false);
  EXPECT_NEAR(on.green(), dark, 1);
  EXPECT_EQ(on.red(), 0);

  EXPECT_EQ(panelCentre(QStyle::State_Sunken, false), QColor(0, 200, 0));
  EXPECT_EQ(panelCentre(QStyle::State_None, false), QColor(0, 0, 200));
}

TEST_F(OrlivexStyleTest, ScrollBarDrawsArrowsAndSliderOnBlack) {
  // Set before the style is built, so it is in force whether the colour is taken at construction
  // or while painting.
  g_appColor = QColor(0, 255, 0);
  // setStyle does not take ownership. Declared before the bar, the style is destroyed after it.
  auto s = std::make_unique<QOrlivexStyle>();
  QScrollBar bar(Qt::Vertical);
  bar.setStyle(s.get());
  bar.setRange(0, 100);
  // With a range of 100 and a page of 50 the slider fills about 50 / 150, a third of its track,
  // which leaves enough page area to count black pixels in.
  bar.setPageStep(50);
  bar.resize(bar.sizeHint().width(), 200);
  const QImage img = bar.grab().toImage();
  const int x = img.width() / 2;
  int green = 0;
  int black = 0;
  for (int y = 0; y < img.height(); ++y) {
    const QColor c = pixelAt(img, x, y);
    // The limits are loose because slider and arrows are lightened and partly transparent, so
    // their green is not the pure accent colour.
    if (c.green() > 40 && c.red() < 40) ++green;
    if (c == QColor(0, 0, 0)) ++black;
  }
  EXPECT_GT(green, 40);  // slider and arrows in the accent colour
  EXPECT_GT(black, 20);  // the page area stays black
}

TEST_F(OrlivexStyleTest, RadioAndCheckPaintTheirPictures) {
  auto s = std::make_unique<QOrlivexStyle>();
  for (bool radio : {true, false}) {
    std::unique_ptr<QAbstractButton> button;
    if (radio)
      button = std::make_unique<QRadioButton>("Luma");
    else
      button = std::make_unique<QCheckBox>("Luma");
    button->setStyle(s.get());
    QPalette pal = button->palette();
    // A black ground, filled by the button itself, is needed for the white label to be told apart
    // further down.
    pal.setColor(QPalette::Window, Qt::black);
    button->setPalette(pal);
    button->setAutoFillBackground(true);
    button->resize(120, 24);
    button->setChecked(false);
    const QImage off = button->grab().toImage();
    button->setChecked(true);
    const QImage on = button->grab().toImage();
    EXPECT_NE(off, on) << (radio ? "radio" : "check");
    // The label is drawn in white to the right of the picture.
    bool white = false;
    // Starts at column 24 to skip the picture, and both loops stop at the first light pixel.
    for (int x = 24; x < on.width() && !white; ++x)
      for (int y = 0; y < on.height() && !white; ++y) white = pixelAt(on, x, y).lightness() > 200;
    EXPECT_TRUE(white) << (radio ? "radio" : "check");
  }
}

}  // namespace

// Dialogs that draw no look of their own take the program's dark one: light text on dark
// grey, as the tool windows.
class ProgramLookTest : public QtTest {};

TEST_F(ProgramLookTest, DialogsAreDarkWithLightText) {
  const QPalette saved = QApplication::palette();
  // Has to come before the dialogs are constructed, so that they start out with the new palette.
  applyProgramLook();
  QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("text"));
  QInputDialog input;
  QDialog plain;
  for (QWidget* w : {static_cast<QWidget*>(&box), static_cast<QWidget*>(&input), static_cast<QWidget*>(&plain)}) {
    SCOPED_TRACE(w->metaObject()->className());
    const QPalette p = w->palette();
    // The limits of 80 and 180 demand a gap of more than 100 lightness levels between text and
    // background, without tying the test to exact greys.
    EXPECT_LT(p.color(QPalette::Window).lightness(), 80);
    EXPECT_LT(p.color(QPalette::Base).lightness(), 80);
    EXPECT_GT(p.color(QPalette::WindowText).lightness(), 180);
    EXPECT_GT(p.color(QPalette::Text).lightness(), 180);
    EXPECT_GT(p.color(QPalette::ButtonText).lightness(), 180);
  }
  QApplication::setPalette(saved);
}
