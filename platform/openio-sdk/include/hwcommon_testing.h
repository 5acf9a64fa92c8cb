// Test interface of the host framework: a manual timer and forced failures. Product code
// never includes this header.
#pragma once

#include <memory>

#include "hwcommon.h"

namespace HWcommon_testing {

enum class ObjectKind { Lock, Event, Timer, ThreadStart };

// After `skip` more successful creations (or thread starts) of the kind, the next one fails
// with code; once.
HWCOMMON_API void FailCreation(ObjectKind kind, unsigned skip, acfRESULT code);
HWCOMMON_API void ClearFailures();

// While one exists, every timer the framework makes follows it: its clocks move only when
// the test advances them, and a sleep returns once the clock has passed the sleep's end.
// Timers made before it keep the real clock; timers made while it exists keep it to their
// end (once it is gone their sleeps return at once and their clocks stand still). One at a
// time.
class HWCOMMON_API ManualTimer {
 public:
  explicit ManualTimer(acfUInt64 startMicroseconds = 1000000);
  ~ManualTimer();

  ManualTimer(const ManualTimer&) = delete;
  ManualTimer& operator=(const ManualTimer&) = delete;

  acfUInt64 NowMicroseconds() const;
  // Moves every clock on and wakes the sleeps whose end has come.
  void AdvanceMicroseconds(acfUInt64 us);
  void AdvanceMilliseconds(acfUInt64 ms) { AdvanceMicroseconds(ms * 1000); }

  // Threads blocked in a sleep of this clock now.
  unsigned Sleepers() const;
  // Waits up to realMs of real time until at least count threads sleep on this clock.
  bool WaitForSleepers(unsigned count, acfUInt32 realMs) const;

  // On: a sleep moves the clock by its own length and returns at once (for code the test
  // drives on its own thread); off (the default): a sleep waits for AdvanceMicroseconds.
  void SetSleepsAdvance(bool on);

  struct Clock;

 private:
  std::shared_ptr<Clock> m_clock;
};

}  // namespace HWcommon_testing
