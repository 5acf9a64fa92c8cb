#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "guicall.h"
#include "qtestapp.h"

using namespace orlivex;

namespace {

class GuiCall : public test::QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    guicall::reset();
    guicall::setTarget(&target);
  }
  void TearDown() override {
    guicall::reset();
    QtTest::TearDown();
  }
  // Turns the GUI thread's event loop until done is set (at most 5 s).
  void pumpUntil(const std::atomic<bool>& done) {
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 5000) {
      QCoreApplication::processEvents();
      QThread::msleep(1);
    }
  }
  QObject target;
};

}  // namespace

TEST_F(GuiCall, RunsOnTheGuiThreadAndWaitsForIt) {
  std::atomic<bool> finished{false};
  bool answered = false;
  Qt::HANDLE ranOn = nullptr;
  std::thread worker([&] {
    answered = guicall::run([&] { ranOn = QThread::currentThreadId(); });
    finished = true;
  });
  pumpUntil(finished);
  worker.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST_F(GuiCall, FromTheGuiThreadItRunsDirectly) {
  int calls = 0;
  EXPECT_TRUE(guicall::run([&] { ++calls; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(GuiCall, ABusyGuiThreadMeansNotDoneAndTheCallNeverRunsLate) {
  int calls = 0;
  bool answered = true;
  std::thread worker([&] { answered = guicall::run([&] { ++calls; }, 50); });
  worker.join();  // the GUI thread turns no events meanwhile
  EXPECT_FALSE(answered);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST_F(GuiCall, AHookRacingShutdownReturnsInsteadOfBlocking) {
  // The worker waits for the GUI thread with a long limit; the GUI thread, instead of
  // serving it, starts the shutdown and then waits for the worker (as stopping the
  // HTTP server waits for its workers).
  std::atomic<bool> started{false};
  int calls = 0;
  bool answered = true;
  std::thread worker([&] {
    started = true;
    answered = guicall::run([&] { ++calls; }, 60000);
  });
  while (!started) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  QElapsedTimer t;
  t.start();
  guicall::beginClosing();
  worker.join();
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_FALSE(answered);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
  // Once closing, a new call answers at once.
  EXPECT_FALSE(guicall::run([&] { ++calls; }));
  std::thread late([&] { answered = guicall::run([&] { ++calls; }, 60000); });
  late.join();
  EXPECT_FALSE(answered);
  EXPECT_EQ(calls, 0);
}

TEST_F(GuiCall, WithoutATargetNothingRuns) {
  guicall::setTarget(nullptr);
  int calls = 0;
  EXPECT_FALSE(guicall::run([&] { ++calls; }));
  EXPECT_EQ(calls, 0);
}

TEST_F(GuiCall, ADeletedTargetDropsTheCall) {
  auto* gone = new QObject;
  guicall::setTarget(gone);
  delete gone;
  int calls = 0;
  std::thread worker([&] { EXPECT_FALSE(guicall::run([&] { ++calls; }, 50)); });
  worker.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);
}

TEST_F(GuiCall, TheOutcomeTellsASlowGuiThreadFromAClosingProgram) {
  guicall::Outcome slow = guicall::Outcome::Done;
  std::thread worker([&] { slow = guicall::call([] {}, 50); });
  worker.join();  // the GUI thread turns no events meanwhile
  EXPECT_EQ(slow, guicall::Outcome::TimedOut);

  std::atomic<bool> started{false};
  guicall::Outcome closing = guicall::Outcome::Done;
  std::thread waiting([&] {
    started = true;
    closing = guicall::call([] {}, 60000);
  });
  while (!started) std::this_thread::yield();
  guicall::beginClosing();
  waiting.join();
  EXPECT_EQ(closing, guicall::Outcome::Closing);
  EXPECT_EQ(guicall::call([] {}), guicall::Outcome::Closing);
  guicall::reset();
  EXPECT_EQ(guicall::call([] {}), guicall::Outcome::Closing);  // no target
}

TEST_F(GuiCall, APostReturnsAtOnceAndRunsLaterOnTheGuiThread) {
  std::atomic<int> calls{0};
  Qt::HANDLE ranOn = nullptr;
  bool posted = false;
  // The GUI thread turns no events while the worker posts: it must not wait.
  std::thread worker([&] {
    posted = guicall::post([&] {
      ranOn = QThread::currentThreadId();
      ++calls;
    });
  });
  worker.join();
  EXPECT_TRUE(posted);
  EXPECT_EQ(calls.load(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(ranOn, QThread::currentThreadId());

  // Posted before the shutdown began and not yet run: dropped. Once closing: refused.
  EXPECT_TRUE(guicall::post([&] { ++calls; }));
  guicall::beginClosing();
  EXPECT_FALSE(guicall::post([&] { ++calls; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.load(), 1);
}
