// Our host framework for I/O plug-ins: the error-log face its objects are given, named
// locks, events, a timer with millisecond, microsecond and tick clocks and sleeps, and a
// work thread to derive from. One shared library, so a process has one set of test
// switches (hwcommon_testing.h) whichever module made the objects.
#pragma once

#include <cstdarg>
#include <memory>

#include "hwsdk.h"

#define HWCOMMON_API __attribute__((visibility("default")))

// The sample and interval logger face of a plug-in's error log.
class GenericPerformanceLogger {
 public:
  virtual acfRESULT TakeSample(acfSInt32* id, const char* text, acfSInt32 value) = 0;
  virtual acfRESULT StartInterval(acfSInt32* id, const char* text) = 0;
  virtual acfRESULT StopInterval(acfSInt32* id) = 0;

 protected:
  ~GenericPerformanceLogger() = default;
};

namespace HWcommon {

// The error log the framework's objects and a plug-in's classes report to; the owner of
// the log keeps it alive for as long as they run.
class ErrLog_unowned {
 public:
  virtual acfRESULT LogError(acfRESULT code, const char* file, acfSInt32 line, const char* format, ...)
      __attribute__((format(printf, 5, 6))) = 0;
  virtual acfRESULT LogError_vaList(acfRESULT code, const char* file, acfSInt32 line, const char* format,
                                    va_list arguments) = 0;
  virtual acfRESULT FatalAssertionOccured(acfRESULT code, const char* file, acfSInt32 line,
                                          const char* text) = 0;
  virtual acfUInt32 GetErrorCount() const = 0;
  virtual ~ErrLog_unowned() = default;
};

constexpr acfUInt32 kWaitForever = 0xFFFFFFFF;

// ---- Locks. Type 0: a lock inside this process.
constexpr acfSInt32 kLockTypeProcess = 0;

class IHWC_Lock {
 public:
  virtual void Lock() = 0;
  virtual bool TryLock() = 0;
  virtual void Unlock() = 0;
  virtual const char* GetName() const = 0;
  // Destroys the lock, which nobody may hold then.
  virtual void Release() = 0;

 protected:
  virtual ~IHWC_Lock() = default;
};

// Holds a lock for one scope.
class HWC_LockGuard {
 public:
  explicit HWC_LockGuard(IHWC_Lock& lock) : m_lock(lock) { m_lock.Lock(); }
  ~HWC_LockGuard() { m_lock.Unlock(); }
  HWC_LockGuard(const HWC_LockGuard&) = delete;
  HWC_LockGuard& operator=(const HWC_LockGuard&) = delete;

 private:
  IHWC_Lock& m_lock;
};

struct HWCOMMON_API HWcommon_Locks_RTN_EXPORTS {
  // 0, HWSDK_E_NULLPOINTER for a null out, ACF_E_INVALIDARG for an unknown type,
  // ACF_E_OUTOFMEMORY.
  static acfRESULT CreateHWC_Lock(ErrLog_unowned& log, const char* name, acfSInt32 type, acfUInt32 flags,
                                  IHWC_Lock** out);
};

// ---- Events. Type 0 resets itself: the wait that sees it set clears it. Type 1 stays set
// until Reset.
constexpr acfSInt32 kEventTypeAutoReset = 0;
constexpr acfSInt32 kEventTypeManualReset = 1;

class IHWC_Event {
 public:
  virtual void Set() = 0;
  virtual void Reset() = 0;
  // True when the event is or becomes set within ms milliseconds of real time
  // (kWaitForever: no limit).
  virtual bool Wait(acfUInt32 ms) = 0;
  virtual const char* GetName() const = 0;
  // Destroys the event, which nobody may wait on then.
  virtual void Release() = 0;

 protected:
  virtual ~IHWC_Event() = default;
};

struct HWCOMMON_API HWcommon_Events_RTN_EXPORTS {
  // Results as CreateHWC_Lock.
  static acfRESULT CreateHWC_Event(ErrLog_unowned& log, const char* name, acfSInt32 type, bool initiallySet,
                                   IHWC_Event** out);
};

// ---- Timer. Type 0: the monotonic clock of the machine (or, in a test, the manual timer of
// hwcommon_testing.h).
constexpr acfSInt32 kTimerTypeSystem = 0;
constexpr acfUInt32 kSleepPlain = 1;  // the second argument of the sleeps

class IHWC_Timer {
 public:
  virtual acfUInt64 GetMilliseconds() = 0;
  virtual acfUInt64 GetMicroseconds() = 0;
  virtual acfUInt64 GetTicks() = 0;
  virtual acfUInt64 GetTickFrequency() = 0;  // ticks per second
  virtual void SleepMilliseconds(acfUInt32 ms, acfUInt32 mode) = 0;
  virtual void SleepMicroseconds(acfUInt32 us, acfUInt32 mode) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~IHWC_Timer() = default;
};

struct HWCOMMON_API HWcommon_Timer_RTN_EXPORTS {
  // Results as CreateHWC_Lock.
  static acfRESULT CreateHWC_Timer(ErrLog_unowned& log, acfSInt32 type, IHWC_Timer** out);
};

// ---- Work thread. A derived class supplies DoWork and makes it end (by its own flags or
// IsStopRequested); it must stop the thread in its own destructor, since DoWork cannot run
// once the derived part is gone.
class HWCOMMON_API SubClassableWorkThread {
 public:
  explicit SubClassableWorkThread(ErrLog_unowned& log);
  virtual ~SubClassableWorkThread();

  SubClassableWorkThread(const SubClassableWorkThread&) = delete;
  SubClassableWorkThread& operator=(const SubClassableWorkThread&) = delete;

  // Prepares the thread under a name (not started). ACF_E_UNEXPECTED when it already is.
  acfRESULT ConstructThread(const char* name, acfSInt32 priority);
  // Waits for a running DoWork to end, then forgets the thread.
  void DestructThread();
  bool IsConstructed() const;

  // Runs DoWork on a thread of its own. ACF_E_UNEXPECTED when not constructed or still
  // running; ACF_E_FAIL when the system refuses a thread.
  acfRESULT StartThread();
  // True once DoWork has begun (or already ended) after StartThread, false after ms.
  bool WaitUntilRunning(acfUInt32 ms = kWaitForever);
  // Between a successful StartThread and the end of DoWork.
  bool IsRunning() const;
  // Asks DoWork to end and waits up to ms for it; true when it has ended (or never ran).
  bool StopThread(acfUInt32 ms = kWaitForever);
  bool IsStopRequested() const;

  const char* GetName() const;
  acfSInt32 GetPriority() const;

 protected:
  virtual void DoWork() = 0;
  ErrLog_unowned& GetErrLog() const { return m_log; }

 private:
  struct State;
  void Body();

  ErrLog_unowned& m_log;
  std::unique_ptr<State> m_state;
};

}  // namespace HWcommon
