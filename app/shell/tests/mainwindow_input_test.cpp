/*
 * Checks how keys, clicks and the scope view drive the main window, and that this stops once the
 * window closes. The first tests call the decision functions directly with a fake receiver or
 * plain flags. The fixture tests then build a real window and send it events, so the same rules
 * are seen through its event filter and signal connections. Closing is one way: afterwards keys
 * are no longer consumed and the window's signals no longer reach the view.
 */
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "hwcmd.h"
#include "mainwindow.h"
#include "mainwindow_input.h"
#include "scopearea.h"
#include "shelltest.h"

using namespace orlivex;
using namespace orlivex::input;

namespace {

// Notes which receiver each key reached.
class Keys : public KeyTargets {
 public:
  bool focus = false, full = false;
  // Kept in call order, so a key that reached two receivers would show up as two entries.
  QStringList seen;
  bool frameDataHasFocus() override { return focus; }
  bool isFullScreen() override { return full; }
  void returnPressed() override { seen << "return"; }
  void pressFreeze() override { seen << "freeze"; }
  void leaveFullScreen() override { seen << "leave"; }
  void keyCommand() override { seen << "command"; }
};

// The closing flag outranks everything else. Return and Enter count as "return" only while the
// frame data has the focus and are otherwise ordinary commands; Escape does something only in full
// screen. Space is the one key reported as consumed, so the others travel on to further handlers
// even after a receiver has acted.
TEST(HandleKeyPress, EachKeyReachesItsReceiver) {
  const struct {
    int key;
    bool focus, full, closing;
    const char* seen;  // empty: nothing
    bool consumed;
  } cases[] = {
      {Qt::Key_Return, true, false, false, "return", false},  // and on to the viewer
      {Qt::Key_Enter, true, false, false, "return", false},
      {Qt::Key_Return, false, false, false, "command", false},
      {Qt::Key_Space, true, false, false, "freeze", true},  // never reaches the viewer
      {Qt::Key_Space, false, true, false, "freeze", true},
      {Qt::Key_Escape, false, true, false, "leave", false},
      {Qt::Key_Escape, true, true, false, "leave", false},
      {Qt::Key_Escape, false, false, false, "", false},
      {Qt::Key_A, false, false, false, "command", false},
      {Qt::Key_F5, true, true, false, "command", false},
      {Qt::Key_A, false, false, true, "", false},  // after the close event
      {Qt::Key_Space, false, false, true, "", false},
      {Qt::Key_Escape, false, true, true, "", false},
  };
  for (const auto& c : cases) {
    Keys keys;
    keys.focus = c.focus;
    keys.full = c.full;
    const bool consumed = handleKeyPress(c.key, c.closing, keys);
    SCOPED_TRACE(c.key);
    EXPECT_EQ(consumed, c.consumed);
    // An empty list joins to an empty string, which is how the cases that expect no receiver are
    // matched.
    EXPECT_EQ(keys.seen.join(","), QString(c.seen));
  }
}

// Entering full screen records whether the window is maximized now and ignores the older value:
// the second case passes wasMaximized true for a normal window and gets false back. Leaving reads
// the recorded value to choose the state to show and hands it back unchanged.
TEST(ToggleFullScreen, ReturnsToTheStateItCameFrom) {
  const struct {
    bool fullNow, maximizedNow, wasMaximized;
    FullScreenChange expected;
  } cases[] = {
      {false, true, false, {true, true, ShowAs::FullScreen}},
      {false, false, true, {true, false, ShowAs::FullScreen}},
      {true, false, true, {false, true, ShowAs::Maximized}},
      {true, false, false, {false, false, ShowAs::Normal}},
  };
  for (const auto& c : cases) {
    const FullScreenChange r = toggleFullScreen(c.fullNow, c.maximizedNow, c.wasMaximized);
    EXPECT_EQ(r.fullScreenMode, c.expected.fullScreenMode);
    EXPECT_EQ(r.wasMaximized, c.expected.wasMaximized);
    EXPECT_EQ(r.show, c.expected.show);
  }
}

class MainWindowInputTest : public test::MainWindowTestBase {
 protected:
  // True when the window's filter consumed the key: the window's own key handler, which
  // ignores every key, never saw it.
  bool key(int k) {
    // A key event starts out accepted, so the flag is still set when a filter swallows it, and it
    // is cleared when the key reaches a handler that ignores it.
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &press);
    return press.isAccepted();
  }

};

TEST_F(MainWindowInputTest, ClickSelectsTheDataPixelThenTheAudioPixel) {
  MainWindow& w = build();
  // Both signals append to one list, so the comparison checks their order as well as their points.
  QStringList order;
  QObject::connect(&w, &MainWindow::dataPixelChanged,
                   [&](QPoint p) { order << QString("data %1,%2").arg(p.x()).arg(p.y()); });
  QObject::connect(&w, &MainWindow::audioPixelChanged,
                   [&](QPoint p) { order << QString("audio %1,%2").arg(p.x()).arg(p.y()); });
  w.onClicked(QPoint(12, 34));
  EXPECT_EQ(order, (QStringList{"data 12,34", "audio 12,34"}));
}

TEST_F(MainWindowInputTest, EscapeLeavesFullScreenForTheStateItCameFrom) {
  MainWindow& w = build();
  w.showMaximized();
  w.onDoubleClick();
  EXPECT_TRUE(w.isFullScreen());
  EXPECT_TRUE(w.fullScreenMode());
  key(Qt::Key_Escape);
  EXPECT_FALSE(w.isFullScreen());
  EXPECT_FALSE(w.fullScreenMode());
  EXPECT_TRUE(w.isMaximized());

  w.showNormal();
  key(Qt::Key_Escape);  // a normal window stays as it is
  EXPECT_FALSE(w.isFullScreen());
  EXPECT_FALSE(w.isMaximized());
  // The earlier round started from a maximized window. Going in and out again from a normal one
  // shows that the remembered state is taken afresh on each entry.
  w.onDoubleClick();
  w.onDoubleClick();
  EXPECT_FALSE(w.isFullScreen());
  EXPECT_FALSE(w.isMaximized());
}

TEST_F(MainWindowInputTest, SpaceIsConsumedUntilTheWindowCloses) {
  build();
  EXPECT_TRUE(key(Qt::Key_Space));
  EXPECT_FALSE(key(Qt::Key_A));
  QCloseEvent close;
  // Sending the event directly marks the window as closing but does not destroy it, so a key can
  // still be sent to it afterwards.
  QCoreApplication::sendEvent(window.get(), &close);
  EXPECT_TRUE(window->isClosing());
  EXPECT_FALSE(key(Qt::Key_Space));
}

// From view to window, a click becomes a data pixel and a double click toggles full screen on
// both. From window to view, the return key and the two format switching signals are passed on.
TEST_F(MainWindowInputTest, TheScopeViewIsWiredBothWaysUntilTheWindowCloses) {
  MainWindow& w = build();
  auto* view = qobject_cast<QScopeView*>(w.scopeView()->widget());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), &w);
  EXPECT_EQ(g_pScopeView.load(), view);

  QStringList pixels;
  QObject::connect(&w, &MainWindow::dataPixelChanged,
                   [&](QPoint p) { pixels << QString("%1,%2").arg(p.x()).arg(p.y()); });
  emit view->clicked(QPoint(7, 9));
  EXPECT_EQ(pixels, QStringList{"7,9"});
  emit view->doubleClick();
  EXPECT_TRUE(w.fullScreenMode());
  EXPECT_TRUE(view->isFullScreen());
  emit view->doubleClick();
  EXPECT_FALSE(w.fullScreenMode());
  EXPECT_FALSE(view->isFullScreen());

  int returns = 0;
  QObject::connect(view, &QScopeView::returnPressed, [&] { ++returns; });
  emit w.returnPressed();
  EXPECT_EQ(returns, 1);
  emit w.signalFormatSwitching();
  EXPECT_TRUE(view->isSignalFormatSwitching());
  emit w.signalFormatSwitched();
  EXPECT_FALSE(view->isSignalFormatSwitching());

  // The close lets the view release its canvas and cuts the window's signals off.
  ASSERT_NE(view->renderThread(), nullptr);
  // The render thread must exist before this call, as checked above; otherwise finding it null
  // afterwards would prove nothing.
  w.close();
  EXPECT_TRUE(view->isClosing());
  EXPECT_EQ(view->renderThread(), nullptr);
  EXPECT_FALSE(view->stateTimer()->isActive());
  emit w.signalFormatSwitching();
  EXPECT_FALSE(view->isSignalFormatSwitching());
  emit w.returnPressed();
  // The count is still 1 from the emit before the close, so the second one did not get through.
  EXPECT_EQ(returns, 1);
}

TEST_F(MainWindowInputTest, AudioPairGoesToTheLayer) {
  MainWindow& w = build();
  // Building the window may log records of its own; clearing them here lets the test expect
  // exactly one.
  hwbTestLogClear();
  w.onAudioPairSelected(3);
  ASSERT_NE(g_dChanInt, nullptr);
  const auto sent = test::loggedRecords(ctSetValue, 228);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sent.flags, 0x10040u);
  // The selected pair travels unchanged in the position field: 3 in, 3 out.
  EXPECT_EQ(sent[0].sent.position, 3u);
}

}  // namespace
