/*
 * Tests the framework's locks, events, timers and work threads through their public factories and
 * classes. The fixture hands each test a log that records what was reported, so tests can check
 * that failures are logged and refused calls are not. Time is handled in two ways: the system
 * timer is tested against real sleeps, and the manual one by moving its clock from the test thread
 * while another thread sleeps on it. Forced failures live in process-wide state and are cleared
 * after each test.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hwcommon.h"
#include "hwcommon_testing.h"

using namespace HWcommon;
using HWcommon_testing::ManualTimer;
using HWcommon_testing::ObjectKind;

namespace {

// Keeps codes and formatted texts in step: entry i of both vectors comes from the same call.
class RecordingLog : public ErrLog_unowned {
 public:
  acfRESULT LogError(acfRESULT code, const char* file, acfSInt32 line, const char* format, ...) override {
    va_list a;
    va_start(a, format);
    // Both logging calls meet here, so each error is recorded once whichever form is used.
    acfRESULT r = LogError_vaList(code, file, line, format, a);
    va_end(a);
    return r;
  }
  acfRESULT LogError_vaList(acfRESULT code, const char*, acfSInt32, const char* format, va_list a) override {
    // Longer messages are cut at 255 characters by vsnprintf.
    char text[256];
    std::vsnprintf(text, sizeof text, format, a);
    codes.push_back(code);
    texts.push_back(text);
    return code;
  }
  acfRESULT FatalAssertionOccured(acfRESULT code, const char*, acfSInt32, const char*) override {
    return code;
  }
  acfUInt32 GetErrorCount() const override { return 0; }

  std::vector<acfRESULT> codes;
  std::vector<std::string> texts;
};

class Framework : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well, so an unused failure cannot hit the next test.
  void TearDown() override { HWcommon_testing::ClearFailures(); }
  RecordingLog log_;
};

// A null output pointer and an unknown type are each refused with their own code, and a null name
// is taken as an empty one.
TEST_F(Framework, CreationChecksItsArguments) {
  IHWC_Lock* lock = nullptr;
  IHWC_Event* event = nullptr;
  IHWC_Timer* timer = nullptr;
  EXPECT_EQ(HWcommon_Locks_RTN_EXPORTS::CreateHWC_Lock(log_, "a", 0, 0, nullptr), HWSDK_E_NULLPOINTER);
  EXPECT_EQ(HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(log_, "a", 0, false, nullptr), HWSDK_E_NULLPOINTER);
  EXPECT_EQ(HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(log_, 0, nullptr), HWSDK_E_NULLPOINTER);
  EXPECT_EQ(HWcommon_Locks_RTN_EXPORTS::CreateHWC_Lock(log_, "a", 7, 0, &lock), ACF_E_INVALIDARG);
  EXPECT_EQ(HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(log_, "a", 2, false, &event), ACF_E_INVALIDARG);
  EXPECT_EQ(HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(log_, 1, &timer), ACF_E_INVALIDARG);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(event, nullptr);
  EXPECT_EQ(timer, nullptr);

  ASSERT_EQ(HWcommon_Locks_RTN_EXPORTS::CreateHWC_Lock(log_, "GenericVideoPlaybackQueue", 0, 0, &lock),
            ACF_OK);
  EXPECT_STREQ(lock->GetName(), "GenericVideoPlaybackQueue");
  lock->Release();
  ASSERT_EQ(HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(log_, nullptr, 0, false, &event), ACF_OK);
  EXPECT_STREQ(event->GetName(), "");
  event->Release();
  // Refused arguments are reported by the return value alone, not in the log.
  EXPECT_TRUE(log_.codes.empty());
}

TEST_F(Framework, AForcedFailureHitsTheCreationAfterTheSkippedOnesOnce) {
  // Pairs a kind with a call that creates such an object and releases it again, so one loop covers
  // all three factories.
  struct Case {
    ObjectKind kind;
    std::function<acfRESULT()> create;
  } cases[] = {
      {ObjectKind::Lock,
       [&] {
         IHWC_Lock* p = nullptr;
         acfRESULT r = HWcommon_Locks_RTN_EXPORTS::CreateHWC_Lock(log_, "q", 0, 0, &p);
         // The factory clears the pointer on failure, so this releases just what was really made.
         if (p) p->Release();
         return r;
       }},
      {ObjectKind::Event,
       [&] {
         IHWC_Event* p = nullptr;
         acfRESULT r = HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(log_, "e", 0, false, &p);
         if (p) p->Release();
         return r;
       }},
      {ObjectKind::Timer,
       [&] {
         IHWC_Timer* p = nullptr;
         acfRESULT r = HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(log_, 0, &p);
         if (p) p->Release();
         return r;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    log_.codes.clear();
    // Lets two creations through and fails the third; the fourth shows that the failure was used
    // up.
    HWcommon_testing::FailCreation(c.kind, 2, ACF_E_OUTOFMEMORY);
    EXPECT_EQ(c.create(), ACF_OK);
    EXPECT_EQ(c.create(), ACF_OK);
    EXPECT_EQ(c.create(), ACF_E_OUTOFMEMORY);
    EXPECT_EQ(c.create(), ACF_OK);
    // One entry: the successful creations log nothing.
    EXPECT_EQ(log_.codes, std::vector<acfRESULT>{ACF_E_OUTOFMEMORY});
  }
}

// Four threads add 20000 each, so a total below 80000 would mean that additions were lost.
TEST_F(Framework, ALockKeepsOtherThreadsOut) {
  IHWC_Lock* lock = nullptr;
  ASSERT_EQ(HWcommon_Locks_RTN_EXPORTS::CreateHWC_Lock(log_, "count", 0, 0, &lock), ACF_OK);
  long counter = 0;  // plain: only the lock keeps the additions whole
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        HWC_LockGuard hold(*lock);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);

  lock->Lock();
  bool taken = true;
  // Tried from another thread, because try_lock on a std::mutex the caller already holds is
  // undefined.
  std::thread([&] { taken = lock->TryLock(); }).join();
  EXPECT_FALSE(taken);
  lock->Unlock();
  std::thread([&] {
    taken = lock->TryLock();
    // The thread that took the lock also has to give it back, before it ends.
    if (taken) lock->Unlock();
  }).join();
  EXPECT_TRUE(taken);
  lock->Release();
}

TEST_F(Framework, AnAutoResetEventIsTakenByOneWaitAManualOneStaysSet) {
  IHWC_Event* autoEvent = nullptr;
  IHWC_Event* manual = nullptr;
  ASSERT_EQ(HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(log_, "a", kEventTypeAutoReset, false, &autoEvent),
            ACF_OK);
  ASSERT_EQ(HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(log_, "m", kEventTypeManualReset, true, &manual),
            ACF_OK);

  // A wait of 0 ms only looks at the flag, so these checks take no time.
  EXPECT_FALSE(autoEvent->Wait(0));
  autoEvent->Set();
  EXPECT_TRUE(autoEvent->Wait(0));
  // The wait before took the event, so this one finds it clear.
  EXPECT_FALSE(autoEvent->Wait(0));

  EXPECT_TRUE(manual->Wait(0));
  EXPECT_TRUE(manual->Wait(0));
  manual->Reset();
  EXPECT_FALSE(manual->Wait(0));

  // A waiter without limit wakes when another thread sets the event.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    autoEvent->Set();
  });
  // Passes whether the wait or the Set comes first, since the flag stays up until a wait takes it.
  EXPECT_TRUE(autoEvent->Wait(kWaitForever));
  setter.join();
  autoEvent->Release();
  manual->Release();
}

// The start readings run from ticks to milliseconds and the end readings in reverse, so each pair
// encloses both sleeps.
TEST_F(Framework, TheSystemTimersClocksAgreeAndSleepsTakeAtLeastTheirTime) {
  IHWC_Timer* timer = nullptr;
  ASSERT_EQ(HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(log_, 0, &timer), ACF_OK);
  ASSERT_GT(timer->GetTickFrequency(), 0u);
  acfUInt64 ticks0 = timer->GetTicks();
  acfUInt64 us0 = timer->GetMicroseconds();
  acfUInt64 ms0 = timer->GetMilliseconds();
  timer->SleepMilliseconds(20, kSleepPlain);
  timer->SleepMicroseconds(5000, kSleepPlain);
  acfUInt64 ms1 = timer->GetMilliseconds();
  acfUInt64 us1 = timer->GetMicroseconds();
  acfUInt64 ticks1 = timer->GetTicks();
  // 20 ms plus 5000 us make 25 ms. Rounding down both readings cannot bring the difference below
  // that.
  EXPECT_GE(ms1 - ms0, 25u);
  EXPECT_GE(us1 - us0, 25000u);
  EXPECT_GE((ticks1 - ticks0) * 1000 / timer->GetTickFrequency(), 25u);
  timer->Release();
}

TEST_F(Framework, AManualTimerMovesOnlyWhenAdvanced) {
  // Made while no manual clock is installed, so it follows the steady clock throughout.
  IHWC_Timer* before = nullptr;
  ASSERT_EQ(HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(log_, 0, &before), ACF_OK);
  IHWC_Timer* timer = nullptr;
  // Declared outside the block because its sleep ends only when the manual timer is destroyed at
  // the block's end.
  std::thread late;
  {
    ManualTimer manual(5000000);
    ASSERT_EQ(HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(log_, 0, &timer), ACF_OK);
    EXPECT_EQ(timer->GetMicroseconds(), 5000000u);
    EXPECT_EQ(timer->GetMilliseconds(), 5000u);
    EXPECT_EQ(timer->GetTicks() * 1000000 / timer->GetTickFrequency(), 5000000u);

    // A sleep on another thread ends only once the clock has passed its end.
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
      timer->SleepMilliseconds(10, kSleepPlain);
      woke = true;
    });
    // The sleeper has to be counted before the clock moves; otherwise its wake time would be
    // worked out from the later time and the steps below would not fit.
    ASSERT_TRUE(manual.WaitForSleepers(1, 10000));
    // One microsecond short of the 10 ms.
    manual.AdvanceMicroseconds(9999);
    // Real time, to give a thread that woke too early the chance to show it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke);
    EXPECT_EQ(manual.Sleepers(), 1u);
    manual.AdvanceMicroseconds(1);
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(manual.Sleepers(), 0u);
    EXPECT_EQ(timer->GetMicroseconds(), 5010000u);

    // Sleeps that move the clock themselves return at once.
    manual.SetSleepsAdvance(true);
    timer->SleepMilliseconds(200, kSleepPlain);
    timer->SleepMicroseconds(1500, kSleepPlain);
    // 5010000 plus 200000 for the first sleep and 1500 for the second.
    EXPECT_EQ(manual.NowMicroseconds(), 5211500u);

    // A timer made before keeps the real clock.
    acfUInt64 real0 = before->GetMicroseconds();
    before->SleepMilliseconds(2, kSleepPlain);
    EXPECT_GE(before->GetMicroseconds() - real0, 2000u);

    // Back to blocking sleeps, so that the next one really waits.
    manual.SetSleepsAdvance(false);
    late = std::thread([&] { timer->SleepMilliseconds(1000, kSleepPlain); });
    // Makes sure the thread is asleep before the block ends, so that the destructor is what wakes
    // it.
    EXPECT_TRUE(manual.WaitForSleepers(1, 10000));
  }
  // The manual timer's end lets its last sleeper go.
  late.join();
  // Once the manual timer is gone its timers stand still and do not block.
  acfUInt64 frozen = timer->GetMicroseconds();
  // Would hang here if a sleep still waited for a clock that nobody can move.
  timer->SleepMilliseconds(1000, kSleepPlain);
  EXPECT_EQ(timer->GetMicroseconds(), frozen);
  timer->Release();
  before->Release();
}

// Counts up while not told to stop; records the name it ran under.
class Worker : public SubClassableWorkThread {
 public:
  explicit Worker(ErrLog_unowned& log) : SubClassableWorkThread(log) {}
  // Stops the thread while the members that DoWork uses still exist.
  ~Worker() override { DestructThread(); }

  std::atomic<bool> hold{false};  // keeps running even when asked to stop
  std::atomic<int> rounds{0};
  // Not atomic: the test reads it after StopThread has joined the thread that wrote it.
  std::string name;

 protected:
  void DoWork() override {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    // Hold outranks a stop request, which lets a test make a bounded stop run out of time.
    while (!IsStopRequested() || hold) {
      ++rounds;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

// Walks one worker through refused calls, two full runs and a stop that times out.
TEST_F(Framework, AWorkThreadRunsFromStartToStopAndAgain) {
  Worker w(log_);
  EXPECT_EQ(w.StartThread(), ACF_E_UNEXPECTED);  // not constructed
  ASSERT_EQ(w.ConstructThread("QuorvelScope: TOF", 1), ACF_OK);
  EXPECT_EQ(w.ConstructThread("again", 1), ACF_E_UNEXPECTED);
  EXPECT_TRUE(w.IsConstructed());
  EXPECT_STREQ(w.GetName(), "QuorvelScope: TOF");
  EXPECT_EQ(w.GetPriority(), 1);
  EXPECT_FALSE(w.IsRunning());
  EXPECT_TRUE(w.StopThread());  // nothing to stop

  // The second round shows that a stopped thread can start again without being constructed anew.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(w.StartThread(), ACF_OK);
    EXPECT_TRUE(w.WaitUntilRunning());
    EXPECT_TRUE(w.IsRunning());
    EXPECT_EQ(w.StartThread(), ACF_E_UNEXPECTED);  // still running
    EXPECT_TRUE(w.StopThread());
    EXPECT_FALSE(w.IsRunning());
    // The full name has 17 characters, so the last two are cut; GetName still returns all of it.
    EXPECT_EQ(w.name, "QuorvelScope: T");  // the system keeps 15 characters
  }

  // A body that does not end in time: the bounded stop says so, a later one succeeds.
  w.hold = true;
  ASSERT_EQ(w.StartThread(), ACF_OK);
  ASSERT_TRUE(w.WaitUntilRunning());
  // The body ignores the request while hold is set, so the 30 ms run out and the thread stays
  // launched.
  EXPECT_FALSE(w.StopThread(30));
  EXPECT_TRUE(w.IsRunning());
  // The request from the timed-out stop still stands, so clearing this is enough to end the loop.
  w.hold = false;
  EXPECT_TRUE(w.StopThread());
  w.DestructThread();
  EXPECT_FALSE(w.IsConstructed());
  EXPECT_TRUE(log_.codes.empty());
}

TEST_F(Framework, AForcedStartFailureIsReportedAndTheNextStartWorks) {
  Worker w(log_);
  ASSERT_EQ(w.ConstructThread("t", 1), ACF_OK);
  // A skip of 0 hits the very next start.
  HWcommon_testing::FailCreation(ObjectKind::ThreadStart, 0, ACF_E_FAIL);
  EXPECT_EQ(w.StartThread(), ACF_E_FAIL);
  EXPECT_FALSE(w.IsRunning());
  // No thread was launched, so this is false at once rather than after a wait.
  EXPECT_FALSE(w.WaitUntilRunning(0));
  ASSERT_EQ(log_.codes, std::vector<acfRESULT>{ACF_E_FAIL});
  EXPECT_EQ(log_.texts[0], "thread \"t\" not started");
  // The failure left the worker constructed and was used up, so a plain retry works.
  EXPECT_EQ(w.StartThread(), ACF_OK);
  EXPECT_TRUE(w.StopThread());
}

}  // namespace
