/*
 * Checks number entry from the bottom up: first the plain functions that turn a key, a wheel
 * modifier or a text into a number, then YMQLineEdit, which applies key steps to its text, and
 * then QLineSelectEdit, which joins a field with plus and minus buttons and holds its value within
 * a range. Signals matter as much as values here. User steps that change the value are expected to
 * emit valueChanged, while setValue stays silent even when it clamps.
 */
#include "numberedits.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "panelbuttons.h"
#include "qtestapp.h"

namespace {

using orlivex::test::QtTest;
namespace edits = orlivex::edits;

class NumberEditsTest : public QtTest {};

TEST(NumberEditArithmeticTest, LineEditKeys) {
  // Up lowers the number and Down raises it, the reverse of QLineSelectEdit further down. Zero is
  // no floor, as 5 with PageUp gives -5, but at the ends of int the step saturates instead of
  // overflowing.
  const struct {
    int key, v, expected;
  } cases[] = {
      {Qt::Key_Home, 12, 0},
      {Qt::Key_End, 12, 9999},
      {Qt::Key_Up, 12, 11},
      {Qt::Key_Down, 12, 13},
      {Qt::Key_PageUp, 12, 2},
      {Qt::Key_PageDown, 12, 22},
      {Qt::Key_Up, 0, -1},
      {Qt::Key_PageUp, 5, -5},
      {Qt::Key_Up, INT_MIN, INT_MIN},
      {Qt::Key_PageDown, INT_MAX, INT_MAX},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a function that returned true without writing a result would fail.
    int result = 12345;
    ASSERT_TRUE(edits::lineEditKeyStep(c.key, c.v, &result)) << c.key;
    EXPECT_EQ(result, c.expected) << "key " << c.key << " on " << c.v;
  }
  int untouched = 7;
  // False with the result untouched lets a caller hand the key on to ordinary text editing.
  EXPECT_FALSE(edits::lineEditKeyStep(Qt::Key_A, 3, &untouched));
  EXPECT_FALSE(edits::lineEditKeyStep(Qt::Key_Left, 3, &untouched));
  EXPECT_EQ(untouched, 7);
}

TEST(NumberEditArithmeticTest, WheelStepsAndText) {
  EXPECT_EQ(edits::wheelStep(Qt::NoModifier), 1);
  EXPECT_EQ(edits::wheelStep(Qt::ShiftModifier), 5);
  EXPECT_EQ(edits::wheelStep(Qt::AltModifier), 10);
  EXPECT_EQ(edits::wheelStep(Qt::ControlModifier), 25);
  EXPECT_EQ(edits::wheelStep(Qt::ShiftModifier | Qt::ControlModifier), 5);  // Shift is tested first
  EXPECT_EQ(edits::wheelStep(Qt::AltModifier | Qt::ControlModifier), 10);

  // The last zero survives, so "000" becomes "0" and not an empty text; zeros behind another digit
  // stay.
  EXPECT_EQ(edits::stripLeadingZeros("007"), "7");
  EXPECT_EQ(edits::stripLeadingZeros("000"), "0");
  EXPECT_EQ(edits::stripLeadingZeros("0"), "0");
  EXPECT_EQ(edits::stripLeadingZeros("070"), "70");

  EXPECT_EQ(edits::textValue("42"), 42);
  EXPECT_EQ(edits::textValue("-3"), -3);
  // A text that is not a number as a whole counts as 0; the leading 4 is not salvaged.
  EXPECT_EQ(edits::textValue("4x"), 0);
  EXPECT_EQ(edits::textValue(""), 0);
}

TEST(NumberEditArithmeticTest, FiniteNumbersOnly) {
  // A refused text must leave the output at its preset 7, hence the 7 in the failing rows. 1e999
  // belongs with the infinities because it exceeds the largest double, about 1.8e308.
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"2.5", true, 2.5},   {" -3 ", true, -3}, {"1e3", true, 1000}, {"nan", false, 7},
               {"NaN", false, 7},    {"inf", false, 7},  {"-inf", false, 7}, {"1e999", false, 7},
               {"abc", false, 7},    {"", false, 7}};
  for (const auto& c : cases) {
    double v = 7;
    EXPECT_EQ(edits::finiteNumber(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST_F(NumberEditsTest, LineEditStepsItsNumberAndReportsTheEdit) {
  YMQLineEdit edit;
  QSignalSpy edited(&edit, &QLineEdit::textEdited);
  edit.setText("12");
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "11");
  // Qt does not emit textEdited for setText, so this single signal comes from the key step.
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(0).toString(), "11");

  edit.setText("12");
  QTest::keyClick(&edit, Qt::Key_PageDown);
  EXPECT_EQ(edit.text(), "22");
  QTest::keyClick(&edit, Qt::Key_End);
  EXPECT_EQ(edit.text(), "9999");
  QTest::keyClick(&edit, Qt::Key_Home);
  EXPECT_EQ(edit.text(), "0");

  // Text without a number counts as 0, so Down gives 0 + 1 = 1.
  edit.setText("abc");
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "1");

  // Other keys edit the text as usual.
  edit.setText("5");
  // Leaves the cursor at the end with nothing selected; a selected 5 would be replaced by the
  // typed 3.
  edit.end(false);
  QTest::keyClicks(&edit, "3");
  EXPECT_EQ(edit.text(), "53");
}

class LineSelectTest : public NumberEditsTest {
 protected:
  void SetUp() override {
    NumberEditsTest::SetUp();
    // Created here and not in the member's declaration, so that the base SetUp has run before a
    // widget exists.
    select = std::make_unique<QLineSelectEdit>();
    select->resize(60, 20);
  }
  void wheel(int delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    // Sent to the entry itself: a synthesized wheel event does not travel up from the field.
    QApplication::sendEvent(select.get(), &e);
  }
  // Goes to the inner field as a bare release, without a press, so the key itself types nothing
  // and just the entry's handling of releases is exercised.
  void release(Qt::Key key) { QTest::keyRelease(select->edit(), key); }
  std::unique_ptr<QLineSelectEdit> select;
};

TEST_F(LineSelectTest, FreshRangeAndClamping) {
  // Until setRange is called the range is -1 to 0, so 5 is cut to 0 and -7 is raised to -1.
  select->setValue(5);
  EXPECT_EQ(select->edit()->text(), "0");
  select->setValue(-7);
  EXPECT_EQ(select->value(), -1);

  select->setRange(1, 625);
  EXPECT_EQ(select->value(), 1);  // the old value is clamped into the new range
  QSignalSpy changed(select.get(), &QLineSelectEdit::valueChanged);
  select->setValue(0);
  EXPECT_EQ(select->edit()->text(), "1");
  select->setValue(900);
  EXPECT_EQ(select->edit()->text(), "625");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(select->edit()->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
}

TEST_F(LineSelectTest, LeadingZerosGoAndReturnAlwaysReports) {
  select->setRange(1, 625);
  QSignalSpy changed(select.get(), &QLineSelectEdit::valueChanged);
  select->edit()->setText("007");
  // Any digit release tidies the text, but the number is not reported until Return or Enter.
  release(Qt::Key_7);
  EXPECT_EQ(select->edit()->text(), "7");
  EXPECT_EQ(changed.count(), 0);

  release(Qt::Key_Return);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 7);
  // The value is still 7, yet it is reported again: confirming does not compare with the last
  // report. It also selects the text, so the next typed number replaces it.
  release(Qt::Key_Enter);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(1).at(0).toInt(), 7);
  EXPECT_EQ(select->edit()->selectedText(), "7");
}

TEST_F(LineSelectTest, ArrowAndPagingKeysStepWithinRange) {
  select->setRange(1, 625);
  select->setValue(20);
  QSignalSpy changed(select.get(), &QLineSelectEdit::valueChanged);
  // The steps run 20, 21, 31, 21, 20, with one signal for each of the four changes.
  release(Qt::Key_Up);
  EXPECT_EQ(select->value(), 21);
  release(Qt::Key_PageUp);
  EXPECT_EQ(select->value(), 31);
  release(Qt::Key_PageDown);
  release(Qt::Key_Down);
  EXPECT_EQ(select->value(), 20);
  EXPECT_EQ(changed.count(), 4);

  select->setValue(625);
  changed.clear();
  // 625 + 10 is clamped back to 625, and a step that changes nothing emits no signal.
  release(Qt::Key_PageUp);
  EXPECT_EQ(select->value(), 625);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(LineSelectTest, ButtonsStepAndStopAtTheLimits) {
  select->setRange(1, 625);
  select->setValue(624);
  QSignalSpy changed(select.get(), &QLineSelectEdit::valueChanged);
  QTest::mouseClick(select->plusButton(), Qt::LeftButton);
  EXPECT_EQ(select->value(), 625);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 625);

  QTest::mouseClick(select->plusButton(), Qt::LeftButton);
  EXPECT_EQ(select->value(), 625);
  EXPECT_EQ(changed.count(), 1);

  QTest::mouseClick(select->minusButton(), Qt::LeftButton);
  EXPECT_EQ(select->value(), 624);
  EXPECT_EQ(changed.count(), 2);

  // 624 + 5 is cut to 625, then 625 - 1000 is raised to 1.
  select->increment(5);
  EXPECT_EQ(select->value(), 625);
  select->decrement(1000);
  EXPECT_EQ(select->value(), 1);
}

TEST_F(LineSelectTest, WheelStepsByModifier) {
  select->setRange(1, 625);
  // Each row starts from 20. A positive delta adds the modifier's step, so Shift gives 20 + 5 =
  // 25; a delta of 0 is treated like a downward turn and gives 19.
  const struct {
    int delta;
    Qt::KeyboardModifiers modifiers;
    int expected;
  } cases[] = {
      {120, Qt::ShiftModifier, 25}, {120, Qt::NoModifier, 21},  {-120, Qt::NoModifier, 19},
      {0, Qt::NoModifier, 19},      {120, Qt::AltModifier, 30}, {120, Qt::ControlModifier, 45},
  };
  for (const auto& c : cases) {
    select->setValue(20);
    QSignalSpy changed(select.get(), &QLineSelectEdit::valueChanged);
    wheel(c.delta, c.modifiers);
    EXPECT_EQ(select->value(), c.expected) << c.delta << " " << int(c.modifiers);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), c.expected);
  }

  select->setValue(20);
  select->setEnabled(false);
  QSignalSpy changed(select.get(), &QLineSelectEdit::valueChanged);
  wheel(120, Qt::ShiftModifier);
  EXPECT_EQ(select->value(), 20);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(LineSelectTest, Layout) {
  select->resize(60, 21);
  select->show();
  // A QRect built from two points includes both corners, so the field is 44 wide and 21 high. The
  // buttons share column 43 with the field and row 9 with each other.
  EXPECT_EQ(select->edit()->geometry(), QRect(QPoint(0, 0), QPoint(43, 20)));
  EXPECT_EQ(select->plusButton()->geometry(), QRect(QPoint(43, 0), QPoint(58, 9)));
  EXPECT_EQ(select->minusButton()->geometry(), QRect(QPoint(43, 9), QPoint(58, 18)));
  EXPECT_EQ(select->plusButton()->label(), "+");
  EXPECT_EQ(select->minusButton()->label(), "-");
}

}  // namespace
