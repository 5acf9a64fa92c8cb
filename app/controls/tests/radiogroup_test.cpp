/*
 * Builds QRadioGroup widgets row by row and checks what the rows do in push style and in radio
 * style. A test reaches the widgets of a row by index, through rowButton and rowEdit, while the
 * group's setters and getInput look rows up by their text. Where slots matter, an EditorDouble is
 * the receiver and lists the slots that ran in `calls`, so the order of calls can be compared too.
 * Push style is switched on before the first row is added.
 */
#include "radiogroup.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "ownerdoubles.h"
#include "panelbuttons.h"
#include "qtestapp.h"
#include "signalgeometry.h"

namespace {

using orlivex::test::EditorDouble;

class RadioGroupTest : public orlivex::test::QtTest {
 protected:
  // The zoom row of the control overlay: push style, "Custom" with an edit.
  void buildZoom(QRadioGroup& group, QObject* receiver) {
    group.setButtonStyle(true);
    group.addButton("x1", true, SLOT(showPicture()), receiver, false, nullptr);
    // The edit slot is null for x1 and an empty string for this row, so both ways of giving no
    // slot are used.
    group.addButton("x2", false, SLOT(showVector()), receiver, false, "");
    group.addButton("Custom", false, SLOT(showWave()), receiver, true, SLOT(showGamut()));
  }
};

TEST_F(RadioGroupTest, PushStyleRowsOnlyTakeInput) {
  EditorDouble receiver;
  QRadioGroup group(nullptr);
  buildZoom(group, &receiver);
  auto* x1 = qobject_cast<QFontButton*>(group.rowButton(0));
  auto* custom = qobject_cast<QFontButton*>(group.rowButton(2));
  ASSERT_NE(custom, nullptr);
  EXPECT_FALSE(x1->selected());  // `checked` has no effect in push style

  // None of these three calls may act on a push style row: the button stays unselected, and the
  // edit stays enabled although false is passed.
  group.setSelectedButton("Custom");
  group.setButtonState("Custom", true);
  group.setInputEnabled("Custom", false);
  EXPECT_FALSE(custom->selected());
  EXPECT_TRUE(group.rowEdit(2)->isEnabled());

  // A row without an edit answers with an invalid QVariant, just as an unknown text does. An
  // untouched edit starts at "1.0".
  EXPECT_FALSE(group.getInput("x1").isValid());
  EXPECT_EQ(group.getInput("Custom"), QVariant(QStringLiteral("1.0")));
  EXPECT_FALSE(group.getInput("custom").isValid());  // case-sensitive
  group.setInputValue("Custom", 2.5);
  EXPECT_EQ(group.getInput("Custom").toString(), QStringLiteral("2.5"));

  // Buttons and the edit reach the receiver by the given signatures.
  custom->click();
  x1->click();
  // Emitted by hand, so the test needs neither keyboard focus nor a typed Enter.
  emit group.rowEdit(2)->editingFinished();
  EXPECT_EQ(receiver.calls, QStringList({"showWave()", "showPicture()", "showGamut()"}));
}

TEST_F(RadioGroupTest, NumbersAreWrittenWithSixSignificantDigits) {
  QRadioGroup group(nullptr);
  group.addButton("Custom", false, nullptr, nullptr, true, nullptr);
  const struct {
    double value;
    const char* text;
  } cases[] = {{0.25, "0.25"}, {10, "10"}, {1.0 / 3, "0.333333"}, {1234567, "1.23457e+06"}, {-2, "-2"}};
  // Trailing zeros are dropped, so 10 stays "10". 1234567 has seven digits, one too many, and
  // turns into the exponent form 1.23457e+06.
  for (const auto& c : cases) {
    group.setInputValue("Custom", c.value);
    EXPECT_EQ(group.getInput("Custom").toString(), QString::fromLatin1(c.text)) << c.value;
  }
}

TEST_F(RadioGroupTest, RadioStyleRowsExcludeEachOther) {
  EditorDouble receiver;
  QRadioGroup group(nullptr);
  group.addButton("Scale Linear", false, SLOT(toggleScaleLinear(bool)), &receiver, false, nullptr);
  group.addButton("Scale Log", false, SLOT(toggleScaleLog(bool)), &receiver, true, nullptr);
  auto* linear = qobject_cast<QRadioButton*>(group.rowButton(0));
  auto* log = qobject_cast<QRadioButton*>(group.rowButton(1));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(linear->objectName(), QStringLiteral("radio_button_orlivex"));
  EXPECT_FALSE(linear->isChecked());
  EXPECT_FALSE(log->isChecked());
  // In radio style an edit starts disabled, unlike in push style.
  EXPECT_FALSE(group.rowEdit(1)->isEnabled());
  EXPECT_EQ(group.rowEdit(0), nullptr);

  group.setSelectedButton("");
  EXPECT_FALSE(linear->isChecked() || log->isChecked());
  group.setSelectedButton("Scale Log");
  group.setSelectedButton("Scale Linear");
  EXPECT_TRUE(linear->isChecked());
  EXPECT_FALSE(log->isChecked());
  group.setButtonState("Scale Log", true);
  EXPECT_TRUE(log->isChecked());
  EXPECT_FALSE(linear->isChecked());
  group.setInputEnabled("Scale Log", true);
  EXPECT_TRUE(group.rowEdit(1)->isEnabled());
  // Setting from code reports nothing; a click does.
  EXPECT_TRUE(receiver.calls.isEmpty());
  // Scale Log is checked at this point, so the click unchecks it as well. Only the clicked row
  // reports: there is no toggleScaleLog(false).
  linear->click();
  EXPECT_EQ(receiver.calls, QStringList({"toggleScaleLinear(true)"}));
}

TEST_F(RadioGroupTest, RowsOfTheSameText) {
  QRadioGroup group(nullptr);
  group.addButton("Same", false, nullptr, nullptr, false, nullptr);
  group.addButton("Same", false, nullptr, nullptr, true, nullptr);
  group.addButton("Same", false, nullptr, nullptr, true, nullptr);
  // setInputValue writes every matching edit; the other operations stop at the first.
  group.setInputValue("Same", 4);
  EXPECT_EQ(group.rowEdit(1)->text(), QStringLiteral("4"));
  EXPECT_EQ(group.rowEdit(2)->text(), QStringLiteral("4"));
  group.rowEdit(2)->setText("9");
  // getInput passes over the first row, which has no edit, and reads the second: it returns 4, not
  // the 9 in the third.
  EXPECT_EQ(group.getInput("Same").toString(), QStringLiteral("4"));
  group.setInputEnabled("Same", true);  // the first row has no edit: nothing changes
  EXPECT_FALSE(group.rowEdit(1)->isEnabled());
  group.setSelectedButton("Same");
  EXPECT_TRUE(qobject_cast<QRadioButton*>(group.rowButton(0))->isChecked());
}

TEST_F(RadioGroupTest, RowLayout) {
  struct Case {
    bool push;
    int width;
    // Each half of a row gets width / 2 in whole pixels, so 200 and 201 both give 100. The second
    // row starts at 25 in both styles, whether the rows are 18 or 24 high.
    QRect button1, edit1;
  } cases[] = {
      {false, 200, QRect(0, 25, 100, 18), QRect(100, 25, 100, 18)},
      {true, 201, QRect(0, 25, 100, 24), QRect(100, 25, 100, 24)},
  };
  for (const Case& c : cases) {
    QRadioGroup group(nullptr);
    group.setButtonStyle(c.push);
    group.addButton("a", false, nullptr, nullptr, false, nullptr);
    group.addButton("b", false, nullptr, nullptr, true, nullptr);
    group.resize(c.width, 60);
    // Qt holds back the resize event of a hidden widget until it is shown, so the geometry is read
    // after this.
    group.show();
    EXPECT_EQ(group.rowButton(0)->geometry(), QRect(0, 0, c.button1.width(), c.button1.height())) << c.push;
    EXPECT_EQ(group.rowButton(1)->geometry(), c.button1) << c.push;
    EXPECT_EQ(group.rowEdit(1)->geometry(), c.edit1) << c.push;
  }
}

TEST_F(RadioGroupTest, EditStyleFollowsTheDimness) {
  QRadioGroup group(nullptr);
  group.setButtonStyle(true);
  group.addButton("Custom", false, nullptr, nullptr, true, nullptr);
  // A new edit carries a sheet of its own with another font. After updateDimness it has exactly
  // the sheet that lineeditStyle returns.
  EXPECT_TRUE(group.rowEdit(0)->styleSheet().contains("Times New Roman"));
  EXPECT_TRUE(
      group.lineeditStyle().startsWith("color: rgb(0, 0, 0);\nbackground-color: rgb(170, 170, "
                                       "170);\nalternate-background-color: rgb(100, 100, 100);"))
      << group.lineeditStyle().toStdString();
  // The factor is 140 / 255. 170 becomes 93.3 and is written as 93, 100 becomes 54.9 and is
  // written as 54: channels are cut off, not rounded.
  setDim(115);  // f = 1 - 115 / 255
  EXPECT_TRUE(group.lineeditStyle().contains(
      "background-color: rgb(93, 93, 93);\nalternate-background-color: rgb(54, 54, 54);\nselection-color: "
      "rgb(109, "
      "109, 109);\nselection-background-color: rgb(30, 30, 30);\nborder-color: rgb(5, 5, 5);\nfont: "))
      << group.lineeditStyle().toStdString();
  EXPECT_TRUE(group.lineeditStyle().endsWith("pt \"Tahoma\";"));
  group.updateDimness();
  EXPECT_EQ(group.rowEdit(0)->styleSheet(), group.lineeditStyle());
}

TEST_F(RadioGroupTest, PaintsBlackUnderItsRows) {
  QRadioGroup group(nullptr);
  group.resize(40, 30);
  QImage img(group.size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  // Without render flags Qt draws neither the window background nor children, so black over the
  // white fill comes from the group's own painting.
  group.render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
  EXPECT_EQ(orlivex::test::pixelAt(img, 20, 15), QColor(0, 0, 0));
}

}  // namespace
