/*
 * Drives QSplashFrame and its update thread through showing, timed hiding, clicks, placing,
 * messages and destruction. The thread's timeout signals drive the timed hiding, so the tests run
 * the event loop with settle or qWait before they look at the frame. The timing test sets the
 * clock by hand and steps it, which makes the limit exact whatever the machine's load.
 */
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "panelbuttons.h"
#include "shelltest.h"
#include "splash.h"
#include "syncwait_testing.h"

namespace {

using orlivex::test::QtTest;

// Puts the test clock back after each test, so that a time set in one does not reach the next.
class SplashTest : public QtTest {
 protected:
  void TearDown() override {
    vsyncTestSetClock(0, 0);
    QtTest::TearDown();
  }
};

// Runs the event loop until `done` or about five seconds, whichever comes first.
template <typename F>
bool settle(F done) {
  // At most 500 rounds of 10 ms. The condition is asked again after the loop, so it must give the
  // same answer when called twice.
  for (int i = 0; i < 500 && !done(); ++i) {
    QTest::qWait(10);
  }
  return done();
}

TEST_F(SplashTest, FrameTakesTheImagesSizeAndHidesItsMessageParts) {
  QSplashFrame splash(":/image/orlivex.png");
  const QPixmap image(":/image/orlivex.png");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(splash.size(), image.size());
  EXPECT_TRUE(splash.windowFlags() & Qt::SplashScreen);
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(splash.isVisible());
  // The frame is hidden, so isVisible would be false for any child; isVisibleTo tells whether the
  // button would show along with the frame.
  EXPECT_FALSE(splash.messageButton()->isVisibleTo(&splash));
}

TEST_F(SplashTest, EndHidesTheFrameOnceItsTimeHasPassed) {
  vsyncTestSetClock(1, 1000);
  QSplashFrame splash(":/image/orlivex.png");
  // Connected before begin, so that no tick of the thread is missed.
  QSignalSpy ticks(splash.updateThread(), SIGNAL(timeout()));
  splash.begin(5);
  ASSERT_TRUE(splash.isVisible());
  splash.end(150);
  // The clock stands: ticks arrive, the frame stays.
  ASSERT_TRUE(settle([&] { return ticks.count() >= 3; }));
  EXPECT_TRUE(splash.isVisible());
  // The clock goes from 1000 to 1150, exactly 150 after end was called; the step to 1151 below is
  // the first to exceed the limit.
  vsyncTestStepClock(150);
  QTest::qWait(30);
  EXPECT_TRUE(splash.isVisible());  // not more than 150 ms yet
  vsyncTestStepClock(1);
  EXPECT_TRUE(settle([&] { return !splash.isVisible(); }));
  EXPECT_TRUE(splash.updateThread()->wait(5000));
}

TEST_F(SplashTest, ClickBeforeEndHidesItAndALaterEndChangesNothing) {
  QSplashFrame splash(":/image/orlivex.png");
  splash.begin(5);
  // Only the left button dismisses the frame; the right one must leave it up.
  QTest::mouseClick(&splash, Qt::RightButton);
  EXPECT_TRUE(splash.isVisible());
  QTest::mouseClick(&splash, Qt::LeftButton);
  EXPECT_FALSE(splash.isVisible());
  // The click stops the thread before it returns, so no waiting is needed here.
  EXPECT_FALSE(splash.updateThread()->isRunning());
  splash.end(0);
  QTest::qWait(30);
  EXPECT_FALSE(splash.isVisible());
}

TEST_F(SplashTest, BeginWhileRunningOnlyShows) {
  QSplashFrame splash(":/image/orlivex.png");
  QThread* thread = splash.updateThread();
  QSignalSpy started(thread, SIGNAL(started()));
  splash.begin(5);
  ASSERT_TRUE(settle([&] { return started.count() == 1; }));
  splash.hide();
  // The thread is already running, so this call brings the frame back without starting it anew.
  splash.begin(500);
  EXPECT_TRUE(splash.isVisible());
  // Still the first thread and period: no second start, ticks keep coming fast.
  QSignalSpy ticks(thread, SIGNAL(timeout()));
  EXPECT_TRUE(settle([&] { return ticks.count() >= 5; }));
  EXPECT_EQ(started.count(), 1);
  // The spies go before the frame: its thread must stop first, or it emits into them.
  splash.updateThread()->end();
  EXPECT_FALSE(thread->isRunning());
}

TEST_F(SplashTest, StoredPositionChoosesTheScreenElseTheFrameStays) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  {
    // Runs before any position is stored, so setPosition finds nothing and must leave the frame at
    // (3, 4).
    QSplashFrame splash(":/image/orlivex.png");
    splash.move(3, 4);
    splash.setPosition("Orlivex");
    EXPECT_EQ(splash.pos(), QPoint(3, 4));
  }
  QSettings("Quorvel", "Orlivex")
      .setValue("position", QRect(screen.left() + 10, screen.top() + 10, 200, 100));
  QSplashFrame splash(":/image/orlivex.png");
  splash.move(3, 4);
  splash.setPosition("Orlivex");
  // The stored rectangle only picks the screen: the frame is centred on that screen, not on the
  // rectangle near its corner.
  EXPECT_EQ(splash.geometry().center(), screen.center());
  // A position on no screen leaves it.
  QSettings("Quorvel", "Orlivex").setValue("position", QRect(-90000, -90000, 10, 10));
  splash.move(3, 4);
  splash.setPosition("Orlivex");
  EXPECT_EQ(splash.pos(), QPoint(3, 4));
}

TEST_F(SplashTest, MessageSitsCentredOnTheBottomAndClears) {
  QSplashFrame splash(":/image/orlivex.png");
  splash.setMessage("Press to continue", QColor(1, 2, 3));
  const QRect place = splash.messageButton()->geometry();
  // The button is 25 high and keeps its own width: in a frame 400 wide, a button 100 wide starts
  // at x = 150.
  EXPECT_EQ(place, QRect((splash.width() - place.width()) / 2, splash.height() - 25, place.width(), 25));
  EXPECT_EQ(splash.infoLabel()->geometry(), place);
  EXPECT_TRUE(splash.messageButton()->isVisibleTo(&splash));
  splash.clearMessage();
  EXPECT_TRUE(splash.message().isEmpty());
  EXPECT_FALSE(splash.messageButton()->isVisibleTo(&splash));
}

TEST_F(SplashTest, DestructionJoinsTheThread) {
  auto* splash = new QSplashFrame(":/image/orlivex.png");
  splash->begin(5);
  QPointer<QUpdateSplash> thread(splash->updateThread());
  ASSERT_TRUE(thread->isRunning());
  delete splash;  // the thread's destructor waits for it: no running thread is destroyed
  // A QPointer turns null when its object is destroyed, which shows that the thread object went
  // with the frame.
  EXPECT_TRUE(thread.isNull());
}

}  // namespace
