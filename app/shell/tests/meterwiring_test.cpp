/*
 * Checks the connections between the main window, its audio panel and its scope view by acting at
 * one end (a signal, a click, a key) and looking at the other end or at the records sent to the
 * board. build() fetches the panel and the view from the window, so it must run before either
 * pointer is used. Settings and a replaced viewer factory must be in place before build(), as the
 * widgets are created there.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <memory>
#include <vector>

#include "audiometerctrl.h"
#include "framedatawidget.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "numberedits.h"
#include "panelbuttons.h"
#include "renderthread.h"
#include "scopearea.h"
#include "scopeoptions.h"
#include "settingsstore.h"
#include "shelltest.h"

using namespace orlivex;

namespace {

// The panel and view pointers are borrowed from the window and are valid only while it lives. They
// stay null until build() has run.
class MeterWiringTest : public test::MainWindowTestBase {
 protected:
  void setSetting(const char* key, int value) {
    QSettingsOrlivex store;
    store.setValue(QStringLiteral("Settings/") + key, value);
  }
  MainWindow& build() {
    // The board makes no further frames: nothing here looks at the picture.
    hwbTestUseSteppedClock(1000);
    // Named with its class because this build() hides the base one; without the qualifier it would
    // call itself.
    MainWindowTestBase::build();
    panel = qobject_cast<QAudioMeterCtrl*>(window->audioMeters()->widget());
    view = qobject_cast<QScopeView*>(window->scopeView()->widget());
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(view, nullptr);
    // With the poll timer stopped, the panel does no periodic work between a test's action and its
    // checks.
    if (panel) panel->pollTimer()->stop();
    return *window;
  }

  QAudioMeterCtrl* panel = nullptr;
  QScopeView* view = nullptr;
};

TEST_F(MeterWiringTest, ThePanelTakesItsChannelCountFromTheSettings) {
  setSetting("AudioChannels", 16);
  build();
  EXPECT_EQ(panel->channelCount(), 16);
  EXPECT_EQ(panel->parentWidget(), window.get());
}

TEST_F(MeterWiringTest, APairButtonSendsThePairOnce) {
  build();
  hwbTestLogClear();
  panel->pairButton(2)->click();
  const auto sent = test::loggedRecords(ctSetValue, 228);
  // One click must give one record, and its position is the index of the button.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sent.position, 2u);
}

TEST_F(MeterWiringTest, LinesAndPixelsReachThePanelAndTheScopeView) {
  build();
  std::vector<int> viewLines;
  std::vector<QPoint> viewPixels;
  QObject::connect(view, &QScopeView::audioLineChanged, [&](int line) { viewLines.push_back(line); });
  QObject::connect(view, &QScopeView::audioPixelChanged, [&](QPoint p) { viewPixels.push_back(p); });

  emit window->dataLineChanged(321);
  EXPECT_EQ(panel->lineEdit()->value(), 321);
  // Only the y of the point reaches the line entry: (4, 123) shows as 123.
  emit window->dataPixelChanged(QPoint(4, 123));
  EXPECT_EQ(panel->lineEdit()->value(), 123);

  // Two sources feed the same view signal, the panel and the window, and their lines must arrive
  // once each in the order sent.
  emit panel->audioLineChanged(17);
  emit window->audioLineChanged(5);
  EXPECT_EQ(viewLines, std::vector<int>({17, 5}));

  emit window->audioPixelChanged(QPoint(8, 9));
  EXPECT_EQ(viewPixels, std::vector<QPoint>({QPoint(8, 9)}));
}

// A viewer that reports a frame size of its own.
class SizedViewer : public QFrameDataWidget {
 public:
  using QFrameDataWidget::QFrameDataWidget;
  void signalSize(long long* width, long long* height) override {
    *width = 1280;
    *height = 720;
  }
};

TEST_F(MeterWiringTest, ThePanelTakesTheViewersFrameSize) {
  orlivex::scope::ScopeViewParts& parts = orlivex::scope::scopeViewParts();
  // The parts table is shared by the whole process. It is copied before the factory is swapped and
  // put back right after build(), by when the viewer has been made, so later tests get the usual
  // one.
  const orlivex::scope::ScopeViewParts saved = parts;
  parts.makeFrameData = [](QWidget* v) -> orlivex::scope::ScopeFrameData* { return new SizedViewer(v); };
  build();
  parts = saved;
  EXPECT_EQ(panel->signalWidth(), 1280);
  EXPECT_EQ(panel->signalLines(), 720);
}

TEST_F(MeterWiringTest, TheSpaceBarFreezesAndReleases) {
  setSetting("freeze_type", 0);
  build();
  hwbTestLogClear();
  for (int i = 0; i < 2; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // Sent straight to the window, so neither focus nor a shown window is needed. The first press
    // sends position 3 and the second sends 0.
    QCoreApplication::sendEvent(window.get(), &press);
  }
  const auto sent = test::loggedRecords(ctSetValue, 300);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sent.position, 3u);
  EXPECT_EQ(sent[1].sent.position, 0u);
}

// The space bar freezes wherever the focus is in the window: on a button, in the frame
// data viewer's number entries (which take no blank); a text entry keeps its blank.
TEST_F(MeterWiringTest, TheSpaceBarFreezesWhereverTheFocusIs) {
  setSetting("freeze_type", 0);
  orlivex::scope::ScopeViewParts& parts = orlivex::scope::scopeViewParts();
  const orlivex::scope::ScopeViewParts saved = parts;
  parts.makeFrameData = [](QWidget* v) -> orlivex::scope::ScopeFrameData* { return new QFrameDataWidget(v); };
  MainWindow& w = build();
  parts = saved;
  // Brings up the data viewer, whose entries the cases below need.
  view->showData();
  auto* viewer = dynamic_cast<QFrameDataWidget*>(view->frameData());
  ASSERT_NE(viewer, nullptr);
  auto* button = new QPushButton(QStringLiteral("Elsewhere"), &w);
  w.show();
  // Keyboard focus is only given in an active window, so the setFocus() calls depend on this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  const struct {
    QWidget* focus;
    bool freezes;
    const char* what;
  } cases[] = {
      {viewer->pixelEntry()->edit(), true, "pixel entry"},
      {viewer->lineEntry()->edit(), true, "line entry"},
      {button, true, "a button"},
      {&w, true, "the window"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.focus->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), c.focus);
    const QString before = viewer->pixelEntry()->edit()->text();
    // Each round flips the state the previous one left, so the check is against the value just
    // before the key, not a fixed one.
    const bool frozen = panel->freezeButton()->selected();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(panel->freezeButton()->selected(), !frozen);
    EXPECT_EQ(viewer->pixelEntry()->edit()->text(), before);
  }

  // Digits are the number entry's; a blank is the text entry's.
  QLineEdit* pixel = viewer->pixelEntry()->edit();
  pixel->setFocus();
  // Selecting the old text makes the typed digits replace it, so the result is exactly 12.
  pixel->selectAll();
  QTest::keyClicks(pixel, "12");
  EXPECT_EQ(pixel->text(), "12");
  QLineEdit* search = viewer->searchEntry();
  search->show();
  search->setFocus();
  QCoreApplication::processEvents();
  const bool frozen = panel->freezeButton()->selected();
  QTest::keyClicks(search, "a b");
  EXPECT_EQ(search->text(), "a b");
  // The blank inside "a b" went into the text and must not have toggled the freeze as well.
  EXPECT_EQ(panel->freezeButton()->selected(), frozen);
}

// Line Sel reaches the main window: setting 108 answers it and the shown tiles draw at
// eight times their intensity while it is on.
TEST_F(MeterWiringTest, LineSelectReachesTheWindow) {
  MainWindow& w = build();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_FALSE(w.lineSelect());
  QTest::mouseClick(panel->lineSelectButton(), Qt::LeftButton);
  EXPECT_TRUE(w.lineSelect());
  // The query bit asks for setting 108 without changing it, so the answer can be compared with
  // lineSelect().
  EXPECT_EQ(w.menuValueBool(108 | options::kQueryBit, 0, 0, false), 1);
  const int shown = w.displayCount();
  ASSERT_GT(shown, 0);
  // With a tile intensity of 50 the render slot must hold 400; after the second click it must be
  // back at 50.
  for (int s = 0; s < shown; ++s) EXPECT_EQ(int(view->renderThread()->slot(s).intensity), w.tileIntensity(s) * 8) << s;
  QTest::mouseClick(panel->lineSelectButton(), Qt::LeftButton);
  EXPECT_FALSE(w.lineSelect());
  EXPECT_EQ(w.menuValueBool(108 | options::kQueryBit, 0, 0, false), 0);
  for (int s = 0; s < shown; ++s) EXPECT_EQ(int(view->renderThread()->slot(s).intensity), w.tileIntensity(s)) << s;
}

}  // namespace
