/*
 * Provides timers that read either the system's steady clock or a clock that a test moves by hand.
 * Constructing a ManualTimer installs its Clock, and CreateHWC_Timer picks the installed clock if
 * there is one at that moment; a timer keeps its choice for life. Manual timers share the Clock
 * with the ManualTimer, so they can outlive it. Both kinds count in nanoseconds and divide down
 * for coarser units.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "hwcommon_internal.h"

namespace HWcommon_testing {

struct ManualTimer::Clock {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  acfUInt64 nowNs = 0;
  unsigned sleepers = 0;
  bool sleepsAdvance = false;
  bool gone = false;  // the ManualTimer was destroyed

  // Blocks until the clock reaches the wake time or the ManualTimer goes away. In the advancing
  // mode it moves the clock itself and returns.
  void Sleep(acfUInt64 ns) {
    std::unique_lock<std::mutex> hold(mutex);
    if (gone) return;
    if (sleepsAdvance) {
      nowNs += ns;
      hold.unlock();
      // Other threads may be asleep on this clock, and the jump can have passed their wake times.
      changed.notify_all();
      return;
    }
    // From 5000000000 ns a 10 ms sleep wakes at 5010000000; advancing by 9999 us leaves it asleep
    // and 1 us more ends it.
    const acfUInt64 wake = nowNs + ns;
    ++sleepers;
    // For WaitForSleepers, which waits on the same condition variable for the count to rise.
    changed.notify_all();
    changed.wait(hold, [&] { return gone || nowNs >= wake; });
    --sleepers;
  }
  acfUInt64 Now() const {
    std::lock_guard<std::mutex> hold(mutex);
    return nowNs;
  }
};

namespace {

std::mutex gInstalledMutex;
std::shared_ptr<ManualTimer::Clock> gInstalled;

}  // namespace

ManualTimer::ManualTimer(acfUInt64 startMicroseconds) : m_clock(std::make_shared<Clock>()) {
  m_clock->nowNs = startMicroseconds * 1000;
  std::lock_guard<std::mutex> hold(gInstalledMutex);
  gInstalled = m_clock;
}

// Uninstalls the clock first, so new timers no longer pick it up, then releases the threads asleep
// on it.
ManualTimer::~ManualTimer() {
  {
    std::lock_guard<std::mutex> hold(gInstalledMutex);
    // A ManualTimer made later may have installed its own clock, which has to stay.
    if (gInstalled == m_clock) gInstalled.reset();
  }
  {
    std::lock_guard<std::mutex> hold(m_clock->mutex);
    m_clock->gone = true;
  }
  m_clock->changed.notify_all();
}

acfUInt64 ManualTimer::NowMicroseconds() const {
  return m_clock->Now() / 1000;
}

void ManualTimer::AdvanceMicroseconds(acfUInt64 us) {
  {
    std::lock_guard<std::mutex> hold(m_clock->mutex);
    m_clock->nowNs += us * 1000;
  }
  m_clock->changed.notify_all();
}

unsigned ManualTimer::Sleepers() const {
  std::lock_guard<std::mutex> hold(m_clock->mutex);
  return m_clock->sleepers;
}

// The limit is real time, since the manual clock may stand still meanwhile. Returns false if too
// few sleepers turned up.
bool ManualTimer::WaitForSleepers(unsigned count, acfUInt32 realMs) const {
  std::unique_lock<std::mutex> hold(m_clock->mutex);
  return m_clock->changed.wait_for(hold, std::chrono::milliseconds(realMs),
                                   [&] { return m_clock->sleepers >= count; });
}

// Affects sleeps that start afterwards; a thread already asleep still waits for the clock to be
// moved.
void ManualTimer::SetSleepsAdvance(bool on) {
  std::lock_guard<std::mutex> hold(m_clock->mutex);
  m_clock->sleepsAdvance = on;
}

}  // namespace HWcommon_testing

namespace HWcommon {
namespace {

constexpr acfUInt64 kTicksPerSecond = 1000000000;  // both timers count nanoseconds

class SystemTimer final : public IHWC_Timer {
 public:
  acfUInt64 GetMilliseconds() override { return Nanoseconds() / 1000000; }
  acfUInt64 GetMicroseconds() override { return Nanoseconds() / 1000; }
  acfUInt64 GetTicks() override { return Nanoseconds(); }
  acfUInt64 GetTickFrequency() override { return kTicksPerSecond; }
  void SleepMilliseconds(acfUInt32 ms, acfUInt32) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  void SleepMicroseconds(acfUInt32 us, acfUInt32) override {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  }
  void Release() override { delete this; }

 private:
  // The steady clock does not go back when the wall time is changed, so differences between
  // readings stay valid.
  static acfUInt64 Nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

class ManualClockTimer final : public IHWC_Timer {
 public:
  explicit ManualClockTimer(std::shared_ptr<HWcommon_testing::ManualTimer::Clock> clock)
      : m_clock(std::move(clock)) {}
  acfUInt64 GetMilliseconds() override { return m_clock->Now() / 1000000; }
  acfUInt64 GetMicroseconds() override { return m_clock->Now() / 1000; }
  acfUInt64 GetTicks() override { return m_clock->Now(); }
  acfUInt64 GetTickFrequency() override { return kTicksPerSecond; }
  // Widened before multiplying: 5000 ms is 5000000000 ns, more than 32 bits hold.
  void SleepMilliseconds(acfUInt32 ms, acfUInt32) override { m_clock->Sleep(acfUInt64(ms) * 1000000); }
  void SleepMicroseconds(acfUInt32 us, acfUInt32) override { m_clock->Sleep(acfUInt64(us) * 1000); }
  void Release() override { delete this; }

 private:
  std::shared_ptr<HWcommon_testing::ManualTimer::Clock> m_clock;
};

}  // namespace

acfRESULT HWcommon_Timer_RTN_EXPORTS::CreateHWC_Timer(ErrLog_unowned& log, acfSInt32 type, IHWC_Timer** out) {
  if (!out) return HWSDK_E_NULLPOINTER;
  *out = nullptr;
  if (type != kTimerTypeSystem) return ACF_E_INVALIDARG;
  if (acfRESULT forced = detail::TakeForcedFailure(HWcommon_testing::ObjectKind::Timer)) {
    log.LogError(forced, __FILE__, __LINE__, "timer not created");
    return forced;
  }
  std::shared_ptr<HWcommon_testing::ManualTimer::Clock> manual;
  {
    // Taking a reference under the mutex keeps the clock alive even if its ManualTimer is
    // destroyed right after.
    std::lock_guard<std::mutex> hold(HWcommon_testing::gInstalledMutex);
    manual = HWcommon_testing::gInstalled;
  }
  if (manual) {
    *out = new (std::nothrow) ManualClockTimer(std::move(manual));
  } else {
    *out = new (std::nothrow) SystemTimer();
  }
  return *out ? ACF_OK : ACF_E_OUTOFMEMORY;
}

}  // namespace HWcommon
