/*
 * Checks the dimming level, the video line offsets, the active region and the lock counter, which
 * are kept in globals. The channel tests open a local channel and script the board's answer before
 * they ask for the geometry. The dialog tests queue their answer first, since openDim() does not
 * return until its dialog is closed. Tests on the fixture start from level 0 and empty geometry.
 */
#include "signalgeometry.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "hwboard_testing.h"
#include "hwcmd.h"
#include "panelsliders.h"
#include "qtestapp.h"

namespace {

using orlivex::test::pixelAt;
using orlivex::test::QtTest;
namespace dim = orlivex::dim;

class SignalGeometryTest : public QtTest {};

TEST(DimScaleTest, PercentAndAlpha) {
  const struct {
    int percent, alpha;
  } toAlpha[] = {{0, 0}, {10, 23}, {23, 52}, {50, 115}, {100, 230}, {1, 2}, {99, 227}};
  // 100 percent is alpha 230, not 255, and fractions are cut: 23 percent is 52.9 and becomes 52.
  for (const auto& c : toAlpha) EXPECT_EQ(dim::percentToAlpha(c.percent), c.alpha) << c.percent << "%";

  const struct {
    int alpha, percent;
  } toPercent[] = {{0, 0}, {23, 10}, {52, 22}, {115, 50}, {230, 100}, {2, 0}};
  // The way back is cut too: alpha 52 is 22.6 percent and gives 22.
  for (const auto& c : toPercent) EXPECT_EQ(dim::alphaToPercent(c.alpha), c.percent) << "alpha " << c.alpha;
}

TEST_F(SignalGeometryTest, LineOffsetsAndPixelOffset) {
  g_vidSignalLineOffset = 284;
  g_vidSignalIOffset = 21;
  // Minimum and maximum go by value, whichever of the two globals holds the larger line.
  EXPECT_EQ(vidSignalMinOffset(), 21);
  EXPECT_EQ(vidSignalMaxOffset(), 284);
  g_vidSignalLineOffset = 21;
  g_vidSignalIOffset = 284;
  EXPECT_EQ(vidSignalMinOffset(), 21);
  EXPECT_EQ(vidSignalMaxOffset(), 284);
  EXPECT_EQ(vidSignalLineOffset(), 21);
  EXPECT_EQ(vidSignalIOffset(), 284);

  // The value needs more than 32 bits, so a narrower type would lose it.
  setVidSignalPixelOffset(1L << 40);
  EXPECT_EQ(vidSignalPixelOffset(), 1L << 40);
}

TEST_F(SignalGeometryTest, LineGeometryWithoutAChannelKeepsWhatIsKnown) {
  g_vidSignalLineOffset = 21;
  g_vidSignalIOffset = 284;
  g_vidSignalInterlaced = true;
  // False means that nothing changed: with no channel open the known values stay, interlace
  // included.
  EXPECT_FALSE(initVidSignalLineOffset());
  EXPECT_EQ(vidSignalLineOffset(), 21);
  EXPECT_EQ(vidSignalIOffset(), 284);
  EXPECT_TRUE(vidSignalInterlaced());
}

class LineGeometryFromChannelTest : public SignalGeometryTest {
 protected:
  void SetUp() override {
    SignalGeometryTest::SetUp();
    hwbTestReset();
    ChannelWriteLock hold;
    g_dChanInt = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    {
      // The handle is changed under the write lock, and the inner block releases the lock before
      // the board is reset.
      ChannelWriteLock hold;
      if (g_dChanInt) avClose(&g_dChanInt);
      g_dChanInt = nullptr;
    }
    hwbTestReset();
    SignalGeometryTest::TearDown();
  }
  static void answer(uint32_t line, uint32_t iline, uint32_t videoMask) {
    HWB_SCRIPT script{};
    script.fields = HWB_F_POSITION | HWB_F_START | HWB_F_END | HWB_F_VIDEO;
    script.position = 0;
    script.start = line;
    script.end = iline;
    script.videoMask = videoMask;
    hwbTestScript(317, &script);
  }
};

TEST_F(LineGeometryFromChannelTest, ReadsOffsetsAndInterlaceAndReportsChanges) {
  ASSERT_NE(g_dChanInt, nullptr);
  answer(21, 284, 0x101);
  EXPECT_TRUE(initVidSignalLineOffset());
  EXPECT_EQ(vidSignalLineOffset(), 21);
  EXPECT_EQ(vidSignalIOffset(), 284);
  EXPECT_TRUE(vidSignalInterlaced());

  HWB_LOGENTRY sent;
  // The log keeps what was sent, so the request itself can be checked beside its result.
  ASSERT_EQ(hwbTestLogFindLast(ctGetValue, 317, &sent), 0);
  EXPECT_EQ(sent.sent.flags, 0u);  // the default record's flags
  EXPECT_EQ(sent.sent.channel, -1);

  EXPECT_FALSE(initVidSignalLineOffset());  // same answer: no change

  answer(41, 41, 0x001);  // progressive
  EXPECT_TRUE(initVidSignalLineOffset());
  EXPECT_EQ(vidSignalMinOffset(), 41);
  EXPECT_FALSE(vidSignalInterlaced());
}

TEST_F(LineGeometryFromChannelTest, AnUnsupportedValueChangesNothing) {
  ASSERT_NE(g_dChanInt, nullptr);
  HWB_SCRIPT unsupported{};
  unsupported.fields = HWB_F_POSITION;
  // This position marks the value as unsupported, so the offsets set below must survive the call.
  unsupported.position = MEDIACMD_NOT_GIVEN;
  hwbTestScript(317, &unsupported);
  g_vidSignalLineOffset = 21;
  g_vidSignalIOffset = 284;
  EXPECT_FALSE(initVidSignalLineOffset());
  EXPECT_EQ(vidSignalLineOffset(), 21);
  EXPECT_EQ(vidSignalIOffset(), 284);
  EXPECT_FALSE(vidSignalInterlaced());
}

TEST_F(SignalGeometryTest, ActiveRegionTakesTheHorizontalPairFirst) {
  EXPECT_TRUE(getActiveRegion().isNull());
  // A null QRect has its right and bottom at -1, one less than its left and top.
  EXPECT_EQ(getActiveRegion(), QRect(QPoint(0, 0), QPoint(-1, -1)));
  // The order is left, right, top, bottom, stored as inclusive corners: right() is 1920, which
  // makes the width 1921.
  setActiveRegion(0, 1920, 41, 1121);
  const QRect r = getActiveRegion();
  EXPECT_EQ(r.left(), 0);
  EXPECT_EQ(r.right(), 1920);
  EXPECT_EQ(r.top(), 41);
  EXPECT_EQ(r.bottom(), 1121);
}

TEST_F(SignalGeometryTest, DrawDimDarkensByTheLevel) {
  QImage img(8, 8, QImage::Format_ARGB32);
  img.fill(QColor(200, 100, 50));
  {
    // The inner block ends the painter before the pixels are read.
    QPainter p(&img);
    ymDrawDim(&p, img.rect());
  }
  EXPECT_EQ(pixelAt(img, 3, 3), QColor(200, 100, 50));

  setDim(115);
  EXPECT_EQ(getDim(), 115);
  {
    QPainter p(&img);
    ymDrawDim(&p, QRect(0, 0, 4, 8));
  }
  const QColor dimmed = pixelAt(img, 1, 1);
  // Black at alpha 115 leaves 140/255 of each channel: red 200 becomes about 109, green 100 about
  // 54. Pixels outside the rectangle keep their colour.
  EXPECT_NEAR(dimmed.red(), 200 * (255 - 115) / 255, 1);
  EXPECT_NEAR(dimmed.green(), 100 * (255 - 115) / 255, 1);
  EXPECT_EQ(pixelAt(img, 6, 1), QColor(200, 100, 50));
}

TEST(LockCountTest, UnlockingCountsDownAnythingElseUp) {
  // No fixture resets this global here, so the test does it at both ends.
  g_lockCount = 0;
  qLockEvent(__FILE__, __LINE__, "paint", "locking");
  qLockEvent(__FILE__, __LINE__, "paint", "locking");
  qLockEvent(__FILE__, __LINE__, "paint", "unlocking");
  qLockEvent(__FILE__, __LINE__, "paint", "Unlocking");  // case matters
  // Two up, one down and one more up for the capital U make 2.
  EXPECT_EQ(g_lockCount, 2);
  g_lockCount = 0;
}

// Answers the next dimness dialog: `choose` runs on it, then its Done button is pressed.
void answerDimDialog(orlivex::test::DialogScript& dialogs, std::function<void(QDimSelect*)> choose) {
  // The lambda holds its own copy of choose, because it runs later, when the dialog is executed.
  dialogs.answerExec([choose](QDialog* d) {
    auto* dialog = qobject_cast<QDimSelect*>(d);
    if (!dialog) {
      ADD_FAILURE() << "not the dimness dialog";
      return 0;
    }
    choose(dialog);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    return dialog->result();
  });
}

TEST_F(SignalGeometryTest, OpenDimChangesTheLevelOnlyWhenItDiffers) {
  int shown = -1;
  // Nothing is chosen here: level 0 shows as 0 percent, and Done leaves it there.
  answerDimDialog(m_dialogs, [&](QDimSelect* d) { shown = d->getValue(); });
  EXPECT_FALSE(openDim());
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(g_dim, 0);

  answerDimDialog(m_dialogs, [](QDimSelect* d) { d->range()->m_slider->setValue(50); });
  EXPECT_TRUE(openDim());
  EXPECT_EQ(g_dim, 115);

  answerDimDialog(m_dialogs, [&](QDimSelect* d) { shown = d->getValue(); });
  EXPECT_FALSE(openDim());
  EXPECT_EQ(shown, 50);
}

TEST_F(SignalGeometryTest, OpenDimFromTenPercent) {
  g_dim = 23;
  // Level 23 shows as 10 percent, while choosing 23 percent gives alpha 52. The two scales must
  // not be mixed up, or the equal numbers would pass for no change.
  answerDimDialog(m_dialogs, [](QDimSelect* d) { d->range()->m_slider->setValue(23); });
  EXPECT_TRUE(openDim());
  EXPECT_EQ(g_dim, 52);

  g_dim = 23;
  int shown = -1;
  answerDimDialog(m_dialogs, [&](QDimSelect* d) { shown = d->getValue(); });
  EXPECT_FALSE(openDim());
  EXPECT_EQ(shown, 10);
  EXPECT_EQ(g_dim, 23);
}

TEST_F(SignalGeometryTest, DimDialogLayout) {
  g_dim = 115;
  QDimSelect dialog;
  EXPECT_EQ(dialog.size(), QSize(240, 60));
  dialog.show();
  EXPECT_EQ(dialog.getValue(), 50);
  EXPECT_EQ(dialog.range()->m_slider->minimum(), 0);
  EXPECT_EQ(dialog.range()->m_slider->maximum(), 100);
  EXPECT_EQ(dialog.range()->m_slider->tickInterval(), 1);
  // Corners are inclusive: 4..239 is 236 pixels wide and reaches the last column of the 240-pixel
  // dialog. The button ends 4 pixels short of the right and bottom edges.
  EXPECT_EQ(dialog.range()->geometry(), QRect(QPoint(4, 4), QPoint(239, 27)));
  EXPECT_EQ(dialog.doneButton()->geometry(), QRect(156, 32, 80, 24));
  EXPECT_EQ(dialog.doneButton()->text(), "Done");
}

}  // namespace
