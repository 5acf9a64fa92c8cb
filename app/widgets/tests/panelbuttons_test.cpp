/*
 * Checks how the panel buttons draw and when they report clicks, by sampling grabbed images and by
 * spying on signals. Hover is produced by sending Enter and Leave events straight to the button,
 * so no real pointer is involved. Colour dialogs are answered either by a callback on Qt's real
 * dialog or by scripted answers in m_dialogs. Both must be arranged before the click, because
 * click() does not return until the dialog has been answered.
 */
#include "panelbuttons.h"

#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "qtestapp.h"
#include "signalgeometry.h"
#include "testsupport.h"

namespace {

using orlivex::test::pixelAt;
using orlivex::test::QtTest;

class PanelButtonsTest : public QtTest {};

// The alternate colour, used for hovered text and for the edge of a toggle that is on.
const QColor kAlt(35, 225, 215);

int countNear(const QImage& img, const QColor& c, int tolerance = 12) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = pixelAt(img, x, y);
      // All three channels must be within the tolerance, so a blend with the background soon drops
      // out.
      if (std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
          std::abs(p.blue() - c.blue()) <= tolerance)
        ++n;
    }
  return n;
}

// Pixels with a clear tint of the alternate colour.
int countTeal(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = pixelAt(img, x, y);
      // Looks at the tint and not the exact colour, so blended outline pixels count too, while
      // greys, with their equal channels, do not.
      if (p.green() > p.red() + 40 && p.blue() > p.red() + 40) ++n;
    }
  return n;
}

TEST_F(PanelButtonsTest, FontButtonSizesItselfToItsText) {
  QFontButton button;
  button.setString("");
  // An empty text leaves just the margins, 7 by 4, which the sizes below are measured against.
  EXPECT_EQ(button.size(), QSize(7, 4));
  EXPECT_TRUE(button.text().isEmpty());
  button.setString("Waveform");
  EXPECT_EQ(button.text(), "Waveform");
  EXPECT_GT(button.width(), 7 + 20);
  EXPECT_GT(button.height(), 4 + 5);
}

TEST_F(PanelButtonsTest, FontButtonBodyAndHover) {
  QFontButton button;
  button.setText("W");
  button.resize(80, 30);
  const QImage plain = button.grab().toImage();
  EXPECT_EQ(pixelAt(plain, 3, 26), QColor(0, 0, 0));
  EXPECT_EQ(countNear(plain, kAlt), 0);
  // Text at rest is grey 190. On hover this grey must vanish completely and the alternate colour
  // take its place.
  EXPECT_GT(countNear(plain, QColor(190, 190, 190), 2), 0);

  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&button, &enter);
  const QImage hovered = button.grab().toImage();
  EXPECT_GT(countNear(hovered, kAlt, 2), 0);
  EXPECT_EQ(countNear(hovered, QColor(190, 190, 190), 2), 0);
  // Only the glyphs change colour: every pixel that differs is in the alternate colour.
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x)
      if (plain.pixel(x, y) != hovered.pixel(x, y)) {
        ASSERT_EQ(pixelAt(plain, x, y).red(), pixelAt(plain, x, y).blue()) << x << "," << y;
      }
  EXPECT_EQ(pixelAt(hovered, 3, 26), QColor(0, 0, 0));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  // Compares the whole picture, so leaving must undo every trace of the hover.
  EXPECT_EQ(button.grab().toImage(), plain);
}

TEST_F(PanelButtonsTest, FontButtonSelectedAndPushFaces) {
  QFontButton button;
  button.resize(60, 24);
  button.setSelected(true);
  EXPECT_TRUE(button.selected());
  QImage img = button.grab().toImage();
  EXPECT_EQ(pixelAt(img, 5, 20), QColor(60, 60, 60));
  EXPECT_GT(countTeal(img), 40);  // the outline

  button.setSelected(false);
  button.setStylePush(true);
  img = button.grab().toImage();
  EXPECT_EQ(pixelAt(img, 5, 20), QColor(30, 30, 30));
  EXPECT_EQ(countTeal(img), 0);
}

TEST_F(PanelButtonsTest, DeselectingClearsHover) {
  QFontButton button;
  button.setText("W");
  button.resize(60, 24);
  QEvent enter(QEvent::Enter);
  QApplication::sendEvent(&button, &enter);
  // No Leave event is sent in between, so it is the deselecting itself that has to drop the hover
  // colour.
  button.setSelected(true);
  button.setSelected(false);
  EXPECT_EQ(countNear(button.grab().toImage(), kAlt, 2), 0);
}

// A 40 x 20 picture file of one colour.
QString writePicture(const QColor& c) {
  const QString path = QString::fromStdString(orlivex::test::makeTempDir("pic")) + "/pic.png";
  QImage img(40, 20, QImage::Format_ARGB32);
  img.fill(c);
  // An ASSERT cannot be used here, as it returns without a value and this function has to return
  // the path.
  EXPECT_TRUE(img.save(path));
  return path;
}

struct ImageButtonProbe : QImageButton {
  using QImageButton::QImageButton;
  // Reaches the inherited picture; without one the result is an invalid size, which matches none
  // of the expected ones.
  QSize pictureSize() const { return m_picture ? m_picture->size() : QSize(); }
};

TEST_F(PanelButtonsTest, ImageButtonScalesItsPictureDownOnly) {
  ImageButtonProbe button(writePicture(Qt::red));
  EXPECT_EQ(button.pictureSize(), QSize(40, 20));
  button.resize(60, 30);
  // A hidden widget receives its resize event when it is first shown; from here on each resize
  // takes effect at once.
  button.show();
  EXPECT_EQ(button.pictureSize(), QSize(40, 20));
  // The picture may take the width less 8: 30 - 8 = 22, and the 2:1 shape gives a height of 11.
  button.resize(30, 30);
  EXPECT_EQ(button.pictureSize(), QSize(22, 11));
  // Growing again does not bring back the 40 x 20 size, because the picture stays as it was last
  // scaled.
  button.resize(100, 30);
  EXPECT_EQ(button.pictureSize(), QSize(22, 11));

  button.resize(20, 30);
  // A new resource starts from its full size and is fitted to the current width at once: 20 - 8 =
  // 12, so 12 x 6.
  button.setResource(writePicture(Qt::blue));
  EXPECT_EQ(button.pictureSize(), QSize(12, 6));
}

TEST_F(PanelButtonsTest, ImageButtonDrawsThePictureCentred) {
  QImageButton button(writePicture(Qt::red));
  button.resize(60, 40);
  const QImage img = button.grab().toImage();
  EXPECT_EQ(pixelAt(img, 30, 20), QColor(255, 0, 0));
  // Columns 5 and 54 mirror each other in a width of 60, and the 40 wide picture covers 10 to 49,
  // so both show the bare face.
  EXPECT_EQ(pixelAt(img, 5, 20), pixelAt(img, 54, 20));  // glass face either side
  EXPECT_NE(pixelAt(img, 5, 20), QColor(255, 0, 0));

  setDim(115);
  const QImage dimmed = button.grab().toImage();
  // The full red of 255 falls to about 255 - 115 = 140 at this dimness.
  EXPECT_LT(pixelAt(dimmed, 30, 20).red(), 160);
}

TEST_F(PanelButtonsTest, ImageToggleFlipsOnEveryPress) {
  QImageToggle toggle(writePicture(Qt::red));
  toggle.resize(40, 40);
  QSignalSpy clicked(&toggle, &QAbstractButton::clicked);
  QTest::mouseClick(&toggle, Qt::LeftButton);
  ASSERT_EQ(clicked.count(), 1);
  // The argument is false although the toggle has just gone on, so a listener cannot read the
  // state from it. The state shows in the left edge, sampled next.
  EXPECT_EQ(clicked.at(0).at(0).toBool(), false);
  EXPECT_EQ(pixelAt(toggle.grab().toImage(), 0, 20), kAlt);

  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 2);
  EXPECT_NE(pixelAt(toggle.grab().toImage(), 0, 20), kAlt);
}

TEST_F(PanelButtonsTest, ImageToggleDimsOnce) {
  QImageToggle toggle(writePicture(QColor(255, 255, 255)));
  toggle.resize(60, 40);
  setDim(115);
  const QColor centre = pixelAt(toggle.grab().toImage(), 30, 20);
  // White dimmed once gives 140; dimming it twice would give about 140 * 140 / 255 = 77.
  EXPECT_NEAR(centre.red(), 255 * (255 - 115) / 255, 2);
}

// Runs `act` on the colour dialog once it is up.
// Answers Qt's own colour dialog once it is open.
void whenColorDialogOpens(std::function<void(QColorDialog*)> act) {
  orlivex::test::whenModalOpens([act](QWidget* modal) {
    // A modal window of another class is left alone, and the action does not run.
    if (auto* dialog = qobject_cast<QColorDialog*>(modal)) act(dialog);
  });
}

TEST_F(PanelButtonsTest, ColorButtonPicksOnlyWhenAccepted) {
  orlivex::test::LiveDialogs live;
  QColorButton button;
  EXPECT_EQ(button.m_color, QColor(0, 255, 0));
  QSignalSpy picked(&button, &QColorButton::colorPicked);

  QColor startedAt;
  whenColorDialogOpens([&](QColorDialog* d) {
    startedAt = d->currentColor();
    d->setCurrentColor(QColor(10, 20, 30));
    // Rejecting after the colour was changed shows that moving the selection in the dialog is not
    // yet a pick.
    d->reject();
  });
  button.click();
  EXPECT_EQ(startedAt, QColor(0, 255, 0));
  EXPECT_EQ(picked.count(), 0);
  EXPECT_EQ(button.m_color, QColor(0, 255, 0));

  whenColorDialogOpens([](QColorDialog* d) {
    d->setCurrentColor(QColor(10, 20, 30));
    d->accept();
  });
  button.click();
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.at(0).at(0).value<QColor>(), QColor(10, 20, 30));
  EXPECT_EQ(button.m_color, QColor(10, 20, 30));
}

// Through the dialog seam: the dialog starts at the button's colour with the button as
// parent; the owner's own clicked() handler runs after the answer.
TEST_F(PanelButtonsTest, ColorButtonAsksThroughTheDialogSeam) {
  QColorButton button;
  QColor seenByOwner;
  QObject::connect(&button, &QPushButton::clicked, [&] { seenByOwner = button.m_color; });
  QSignalSpy picked(&button, &QColorButton::colorPicked);

  // Cancelled first and accepted second: two requests are recorded, but just one pick is
  // signalled.
  m_dialogs.cancelColor();
  button.click();
  m_dialogs.acceptColor(QColor(1, 2, 3));
  button.click();

  const auto asked = m_dialogs.requests(orlivex::test::DialogScript::Request::Color);
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].value.value<QColor>(), QColor(0, 255, 0));
  EXPECT_EQ(asked[0].parent, &button);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(button.m_color, QColor(1, 2, 3));
  // Had the owner's handler run before the button's own, it would have seen the old green, since
  // the first round was cancelled.
  EXPECT_EQ(seenByOwner, QColor(1, 2, 3));
}

TEST_F(PanelButtonsTest, ColorButtonSwatchHiddenWhenDisabled) {
  QColorButton button;
  button.m_color = QColor(255, 0, 0);
  button.resize(30, 20);
  QImage img = button.grab().toImage();
  EXPECT_EQ(pixelAt(img, 1, 1), QColor(55, 55, 55));
  EXPECT_EQ(pixelAt(img, 15, 10), QColor(255, 0, 0));
  button.setEnabled(false);
  img = button.grab().toImage();
  // The disabled button shows the grey of its frame where the swatch was.
  EXPECT_EQ(pixelAt(img, 15, 10), QColor(55, 55, 55));
}

TEST_F(PanelButtonsTest, SpinButtonClicksOnReleaseUnlessLeft) {
  QSpinButton button("+");
  button.resize(16, 12);
  EXPECT_TRUE(button.text().isEmpty());
  // Without focus, a click on the button does not take the keyboard away from the field being
  // edited.
  EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(button.isFlat());
  QSignalSpy clicked(&button, &QAbstractButton::clicked);

  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(pixelAt(button.grab().toImage(), 0, 0), QColor(255, 255, 255));
  QEvent leave(QEvent::Leave);
  // Leaving cancels the press, so the release that follows on the button neither clicks nor keeps
  // the white pressed edge.
  QApplication::sendEvent(&button, &leave);
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(pixelAt(button.grab().toImage(), 0, 0), QColor(0, 0, 0));

  // A cancelled press must not spoil the next full click.
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).toBool(), false);
}

}  // namespace
