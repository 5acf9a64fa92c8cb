/*
 * Checks the pixel and text arithmetic behind the panel sliders, then the widgets built on it,
 * from a bare slider to a full row with its edit field. A slider position is an integer, and the
 * kind decides its unit: whole numbers, tenths of a percent or thousandths of a float. The row
 * tests drive one side, slider or edit field, then read the other side and what the owner's slots
 * recorded. Where value() would return a float, raw positions go through QSlider's own methods.
 * The widget tests need the application that the fixture makes; the arithmetic tests run without
 * it.
 */
#include "panelsliders.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>
#include <vector>

#include "qtestapp.h"

namespace {

using orlivex::test::QtTest;
namespace sliders = orlivex::sliders;

// Stands in for the window that owns a slider row.
class Listener : public QWidget {
  Q_OBJECT
 public:
  // The slots append, so a test can check the number of reports as well as their values. Percent
  // reports arrive in tenths: 12.5 is recorded as 125.
  std::vector<int> ints, percents;
  std::vector<float> floats;
 public slots:
  void onValueChangedInt(int v) { ints.push_back(v); }
  void onValueChangedFloat(float v) { floats.push_back(v); }
  void onValueChangedPercent(int v) { percents.push_back(v); }
};

class PanelSlidersTest : public QtTest {};

TEST(SliderArithmeticTest, ValueAtPixel) {
  // Groove 0..199 with a 6-pixel handle: positions 0..194 span the range.
  const struct {
    int min, max, pos;
    bool upsideDown;
    int expected;
  } cases[] = {
      {0, 100, 0, false, 0},     {0, 100, 194, false, 100}, {0, 100, 97, false, 50}, {0, 100, -20, false, 0},
      {0, 100, 400, false, 100}, {0, 100, 0, true, 100},    {0, 100, 194, true, 0},  {-50, 50, 97, false, 0},
  };
  // The handle's 6 pixels come off the 200-pixel groove, which leaves 194 steps. Position 97 is
  // half of that, so 0..100 gives 50 and -50..50 gives 0. Positions outside the groove stop at the
  // ends (-20 gives 0, 400 gives 100), and upside down swaps the ends.
  for (const auto& c : cases)
    EXPECT_EQ(sliders::valueAtPixel(c.min, c.max, c.pos, 0, 199, 6, c.upsideDown), c.expected)
        << c.pos << (c.upsideDown ? " upside down" : "");
  // The groove's start shifts the positions.
  EXPECT_EQ(sliders::valueAtPixel(0, 100, 3 + 97, 3, 202, 6, false), 50);
}

TEST(SliderArithmeticTest, TypedPercentAndFloatPositions) {
  // Text that is no finite number gives 0. 1e30 stops at 2147483520, the largest float below 2^31,
  // so the result still fits an int.
  const struct {
    const char* text;
    int position;
  } percents[] = {{"12.5", 125}, {"10.7", 107}, {"100", 1000}, {"0.1", 1}, {"", 0},
                  {"abc", 0},     {"nan", 0},    {"inf", 0},     {"1e30", 2147483520}};
  for (const auto& c : percents) EXPECT_EQ(sliders::percentTextToPosition(c.text), c.position) << c.text;
  // Fractions are cut, not rounded: 0.0019 * 1000 is 1.9 and gives 1. The float 10.7f lies just
  // below 10.7, yet it must give 107 and not 106, or the value would drop by one step.
  EXPECT_EQ(sliders::floatToPosition(1.5f, 1000), 1500);
  EXPECT_EQ(sliders::floatToPosition(10.7f, 10), 107);
  EXPECT_EQ(sliders::floatToPosition(0.0019f, 1000), 1);
  EXPECT_EQ(sliders::floatToPosition(std::nanf(""), 1000), 0);
}

TEST_F(PanelSlidersTest, CustomSliderLook) {
  QCustomSlider slider(Qt::Horizontal, nullptr);
  // Without tracking, Qt sends moves only while a button is held, and the slider would get no
  // hover moves.
  EXPECT_TRUE(slider.hasMouseTracking());
  // One sample role is checked in each colour group: window and tooltip base are fully
  // transparent, highlight is white.
  EXPECT_EQ(slider.palette().color(QPalette::Active, QPalette::Window), QColor(0, 0, 0, 0));
  EXPECT_EQ(slider.palette().color(QPalette::Disabled, QPalette::ToolTipBase), QColor(0, 0, 0, 0));
  EXPECT_EQ(slider.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::white));
  EXPECT_EQ(slider.styleSheet().count('\n'), 4);
  EXPECT_TRUE(slider.styleSheet().startsWith("QSlider::horizontal { min-height: 20; min-width: 116;"));
  EXPECT_TRUE(slider.styleSheet().contains("url(:/image/slider_knob_flat.png)"));
}

class CustomSliderClickTest : public PanelSlidersTest {
 protected:
  void SetUp() override {
    // The base set-up makes the QApplication, which must exist before a widget is built.
    PanelSlidersTest::SetUp();
    slider = std::make_unique<QCustomSlider>(Qt::Horizontal, nullptr);
    slider->setRange(0, 100);
    slider->setValue(0);
    slider->resize(206, 20);
    slider->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(slider.get()));
  }
  // Asks the style where the handle is for the current value, so call it after setValue().
  QRect handle() const {
    QStyleOptionSlider opt;
    slider->initStyleOption(&opt);
    return slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider.get());
  }
  // Sent straight to the slider: QTest moves the cursor instead of sending a move.
  void moveTo(QPoint pos, Qt::MouseButtons held) {
    // A move has no button of its own; the held ones go in the buttons argument, which tells a
    // drag from a hover.
    QMouseEvent e(QEvent::MouseMove, pos, slider->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(slider.get(), &e);
  }
  std::unique_ptr<QCustomSlider> slider;
};

TEST_F(CustomSliderClickTest, ClickBesideTheHandleJumpsThere) {
  QSignalSpy moved(slider.get(), &QSlider::sliderMoved);
  QTest::mousePress(slider.get(), Qt::LeftButton, {}, QPoint(150, 10));
  // 150 of 206 pixels is about 73 percent of the width; the tolerance of 3 covers the room that
  // groove and handle take.
  EXPECT_NEAR(slider->value(), 75, 3);
  // The jump is reported through sliderMoved just once, with the value it led to.
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.at(0).at(0).toInt(), slider->value());

  // Until the release the value follows the pointer, even across the handle.
  moveTo(QPoint(50, 10), Qt::LeftButton);
  EXPECT_NEAR(slider->value(), 25, 3);
  QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, QPoint(50, 10));
  const int released = slider->value();
  // Tracking delivers this move although no button is held; after the release it must not change
  // the value.
  moveTo(QPoint(180, 10), Qt::NoButton);
  EXPECT_EQ(slider->value(), released);
}

TEST_F(CustomSliderClickTest, DraggingTheHandleIsANormalDrag) {
  slider->setValue(50);
  const QPoint grip = handle().center();
  QSignalSpy moved(slider.get(), &QSlider::sliderMoved);
  // The press lands 2 pixels off the handle's centre and the drag ends 42 off, so the pointer
  // travels 40 pixels. At roughly two pixels a step that adds about 20 to the value of 50.
  QTest::mousePress(slider.get(), Qt::LeftButton, {}, grip + QPoint(2, 0));
  EXPECT_EQ(slider->value(), 50);  // no jump to the pointer
  EXPECT_TRUE(slider->isSliderDown());
  moveTo(grip + QPoint(42, 0), Qt::LeftButton);
  QTest::mouseRelease(slider.get(), Qt::LeftButton, {}, grip + QPoint(42, 0));
  EXPECT_NEAR(slider->value(), 70, 3);
  EXPECT_FALSE(slider->isSliderDown());
}

TEST_F(PanelSlidersTest, SliderFReportsByKind) {
  QSliderF floats(Qt::Horizontal, QSliderF::Float, nullptr);
  // A float slider has 1000 positions per unit: 0..2 becomes 0..2000, position 1500 reads 1.5 and
  // setValueF(0.25) lands on 250.
  floats.setRangeF(0.0f, 2.0f);
  EXPECT_EQ(floats.minimum(), 0);
  EXPECT_EQ(floats.maximum(), 2000);
  QSignalSpy floatSpy(&floats, &QSliderF::valueChangedFloat);
  floats.QSlider::setValue(1500);
  ASSERT_EQ(floatSpy.count(), 1);
  EXPECT_FLOAT_EQ(floatSpy.at(0).at(0).toFloat(), 1.5f);
  EXPECT_FLOAT_EQ(floats.value(), 1.5f);
  floats.setValueF(0.25f);
  EXPECT_EQ(floats.QSlider::value(), 250);

  QSliderF ints(Qt::Horizontal, QSliderF::Integer, nullptr);
  ints.setRange(-5, 5);
  QSignalSpy intSpy(&ints, &QSliderF::valueChangedInt);
  // Each kind has its own signal, so an integer slider must leave the float signal silent.
  QSignalSpy wrongSpy(&ints, &QSliderF::valueChangedFloat);
  ints.setValue(-3);
  ASSERT_EQ(intSpy.count(), 1);
  EXPECT_EQ(intSpy.at(0).at(0).toInt(), -3);
  EXPECT_EQ(wrongSpy.count(), 0);
  EXPECT_FLOAT_EQ(ints.value(), -3.0f);

  QSliderF percent(Qt::Horizontal, QSliderF::Percent, nullptr);
  percent.setRange(0, 1000);
  QSignalSpy percentSpy(&percent, &QSliderF::valueChangedPercent);
  // The percent signal carries the position in tenths: 107 stands for 10.7 percent.
  percent.setValue(107);
  ASSERT_EQ(percentSpy.count(), 1);
  EXPECT_EQ(percentSpy.at(0).at(0).toInt(), 107);
}

TEST_F(PanelSlidersTest, FloatRowShowsAndReportsTheSliderValue) {
  Listener owner;
  // The row is a stack object with a parent. Declared after the owner, it is destroyed first and
  // leaves the owner's child list; in the other order the owner would delete a stack object.
  QShaderRange row(QSliderF::Float, 0.0f, 2.0f, 0.5f, 1.0f, &owner);
  EXPECT_EQ(row.m_slider->minimum(), 0);
  EXPECT_EQ(row.m_slider->maximum(), 2000);
  EXPECT_EQ(row.m_slider->QSlider::value(), 500);
  EXPECT_EQ(row.floatEdit()->text(), "0.5");
  EXPECT_TRUE(owner.floats.empty()) << "building the row reports nothing";

  row.m_slider->QSlider::setValue(1500);
  EXPECT_EQ(row.floatEdit()->text(), "1.5");
  EXPECT_FLOAT_EQ(row.valueFloat(), 1.5f);
  ASSERT_EQ(owner.floats.size(), 1u);
  EXPECT_FLOAT_EQ(owner.floats[0], 1.5f);
  EXPECT_TRUE(owner.ints.empty());

  row.floatEdit()->clear();
  // The slider follows the typed text without Enter or a loss of focus.
  QTest::keyClicks(row.floatEdit(), "0.75");
  EXPECT_EQ(row.m_slider->QSlider::value(), 750);
  // No slider position stands for these: the slider stays.
  for (const char* typed : {"nan", "inf"}) {
    row.floatEdit()->setText(typed);
    // floatToPosition() maps NaN to 0, so a row that passed the text on would drop the slider from
    // 750 to 0.
    EXPECT_EQ(row.m_slider->QSlider::value(), 750) << typed;
    EXPECT_FLOAT_EQ(row.valueFloat(), 0.75f) << typed;
  }
}

TEST_F(PanelSlidersTest, PercentRowHoldsTenths) {
  Listener owner;
  QShaderRange row(QSliderF::Percent, 0.0f, 100.0f, 10.7f, 1.0f, &owner);
  EXPECT_EQ(row.m_slider->minimum(), 0);
  EXPECT_EQ(row.m_slider->maximum(), 1000);
  EXPECT_EQ(row.m_slider->QSlider::value(), 107);
  EXPECT_EQ(row.percentEdit()->text(), "10.7");
  EXPECT_TRUE(owner.percents.empty());

  row.percentEdit()->clear();
  QTest::keyClicks(row.percentEdit(), "12.5");
  EXPECT_EQ(row.m_slider->QSlider::value(), 125);
  // The slider's move must not rewrite the text that is being typed.
  EXPECT_EQ(row.percentEdit()->text(), "12.5");
  EXPECT_EQ(row.valueInt(), 125);
  ASSERT_FALSE(owner.percents.empty());
  // Typing may report partial values on the way to 12.5, so only the last report is checked.
  EXPECT_EQ(owner.percents.back(), 125);
}

TEST_F(PanelSlidersTest, IntegerRowTypingMovesTheSlider) {
  Listener owner;
  QShaderRange row(QSliderF::Integer, 0.0f, 1000.0f, 0.0f, 1.0f, &owner);
  EXPECT_EQ(row.valueInt(), 0);
  EXPECT_EQ(row.intEdit()->text(), "0");
  EXPECT_EQ(row.m_slider->tickInterval(), 1);

  row.intEdit()->clear();
  QTest::keyClicks(row.intEdit(), "42");
  EXPECT_EQ(row.m_slider->QSlider::value(), 42);
  EXPECT_EQ(row.valueInt(), 42);
  ASSERT_FALSE(owner.ints.empty());
  EXPECT_EQ(owner.ints.back(), 42);
}

TEST_F(PanelSlidersTest, SwitchingKindKeepsRangeAndReroutesTheReport) {
  Listener owner;
  QShaderRange row(QSliderF::Integer, 0.0f, 1000.0f, 10.0f, 1.0f, &owner);
  row.resize(200, 20);
  // A child counts as visible only when its ancestors are shown, so the owner must be shown before
  // the checks below.
  owner.show();
  EXPECT_TRUE(row.intEdit()->isVisible());
  EXPECT_FALSE(row.floatEdit()->isVisible());

  row.setSliderType(QSliderF::Integer);  // unchanged: nothing happens
  row.m_slider->QSlider::setValue(20);
  // A second connection made by the repeated call would show up here as 20 recorded twice.
  EXPECT_EQ(owner.ints, std::vector<int>{20});

  row.setSliderType(QSliderF::Float);
  EXPECT_EQ(row.m_slider->type(), QSliderF::Float);
  EXPECT_FALSE(row.intEdit()->isVisible());
  EXPECT_TRUE(row.floatEdit()->isVisible());
  // The positions stay 0..1000 across the switch but now mean thousandths, so position 500 reports
  // 0.5.
  EXPECT_EQ(row.m_slider->maximum(), 1000);
  row.m_slider->QSlider::setValue(500);
  // Still one entry: the integer report must be cut off when the kind changes.
  EXPECT_EQ(owner.ints.size(), 1u);
  ASSERT_EQ(owner.floats.size(), 1u);
  EXPECT_FLOAT_EQ(owner.floats[0], 0.5f);

  row.setSliderType(7);  // anything else is percent
  EXPECT_EQ(row.m_slider->type(), QSliderF::Percent);
  EXPECT_TRUE(row.percentEdit()->isVisible());
}

TEST_F(PanelSlidersTest, RowLayoutAndAListenerWithoutSlots) {
  QWidget plain;
  QShaderRange row(QSliderF::Integer, 0.0f, 10.0f, 3.0f, 2.5f, &plain);
  // A hidden widget gets its resize event when it is shown, so the geometry is read after show().
  row.resize(200, 20);
  plain.show();
  EXPECT_EQ(row.intEdit()->geometry(), QRect(0, 0, 48, 20));
  // The field takes 48 pixels and the slider the rest: 200 - 48 = 152.
  EXPECT_EQ(row.m_slider->geometry(), QRect(48, 0, 152, 20));
  // The step of 2.5 is cut to a whole tick interval of 2.
  EXPECT_EQ(row.m_slider->tickInterval(), 2);
  // This owner has none of the report slots; the row must still keep its own field in step.
  row.m_slider->QSlider::setValue(7);
  EXPECT_EQ(row.intEdit()->text(), "7");
}

}  // namespace

#include "panelsliders_test.moc"
