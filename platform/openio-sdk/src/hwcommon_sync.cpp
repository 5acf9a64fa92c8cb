/*
 * Creates named locks and events behind the IHWC_Lock and IHWC_Event interfaces and keeps the
 * table of failures that tests can force. A factory checks its arguments, asks TakeForcedFailure
 * whether this creation is to fail, then allocates an object that the caller frees with Release.
 * FailCreation and ClearFailures write the table while factories may read it on other threads, so
 * one mutex covers it.
 */
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <new>
#include <string>

#include "hwcommon_internal.h"

namespace HWcommon {
namespace detail {
namespace {

struct Failure {
  bool armed = false;
  unsigned skip = 0;
  acfRESULT code = 0;
};

std::mutex gFailureMutex;
Failure gFailures[4];

}  // namespace

// Uses up one step of the kind's armed failure. With skip 2 the first two calls return 0, the
// third returns the code and disarms, and the fourth returns 0 again.
acfRESULT TakeForcedFailure(HWcommon_testing::ObjectKind kind) {
  std::lock_guard<std::mutex> hold(gFailureMutex);
  Failure& f = gFailures[static_cast<int>(kind)];
  if (!f.armed) return 0;
  if (f.skip > 0) {
    --f.skip;
    return 0;
  }
  f.armed = false;
  return f.code;
}

}  // namespace detail

namespace {

// Wraps a std::mutex, so the thread that holds it must not lock it again.
class NamedLock final : public IHWC_Lock {
 public:
  explicit NamedLock(const char* name) : m_name(name ? name : "") {}
  void Lock() override { m_mutex.lock(); }
  bool TryLock() override { return m_mutex.try_lock(); }
  void Unlock() override { m_mutex.unlock(); }
  const char* GetName() const override { return m_name.c_str(); }
  void Release() override { delete this; }

 private:
  std::string m_name;
  std::mutex m_mutex;
};

class Event final : public IHWC_Event {
 public:
  Event(const char* name, bool autoReset, bool set)
      : m_name(name ? name : ""), m_autoReset(autoReset), m_set(set) {}
  void Set() override {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_set = true;
    }
    // Wakes every waiter; on an auto-reset event the first to get the mutex clears the flag and
    // the others go on waiting.
    m_changed.notify_all();
  }
  void Reset() override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_set = false;
  }
  // Zero milliseconds just polls the flag. False means the time ran out with the flag still clear.
  bool Wait(acfUInt32 ms) override {
    std::unique_lock<std::mutex> hold(m_mutex);
    auto isSet = [this] { return m_set; };
    if (ms == kWaitForever) {
      m_changed.wait(hold, isSet);
    } else if (!m_changed.wait_for(hold, std::chrono::milliseconds(ms), isSet)) {
      return false;
    }
    // Still under the mutex, so one Set lets a single wait through; two Sets before a wait count
    // as one.
    if (m_autoReset) m_set = false;
    return true;
  }
  const char* GetName() const override { return m_name.c_str(); }
  void Release() override { delete this; }

 private:
  std::string m_name;
  bool m_autoReset;
  bool m_set;
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

}  // namespace

acfRESULT HWcommon_Locks_RTN_EXPORTS::CreateHWC_Lock(ErrLog_unowned& log, const char* name, acfSInt32 type,
                                                     acfUInt32 /*flags*/, IHWC_Lock** out) {
  if (!out) return HWSDK_E_NULLPOINTER;
  *out = nullptr;
  // Checked before the forced failure, so a refused call does not use up an armed one.
  if (type != kLockTypeProcess) return ACF_E_INVALIDARG;
  if (acfRESULT forced = detail::TakeForcedFailure(HWcommon_testing::ObjectKind::Lock)) {
    log.LogError(forced, __FILE__, __LINE__, "lock \"%s\" not created", name ? name : "");
    return forced;
  }
  *out = new (std::nothrow) NamedLock(name);
  return *out ? ACF_OK : ACF_E_OUTOFMEMORY;
}

acfRESULT HWcommon_Events_RTN_EXPORTS::CreateHWC_Event(ErrLog_unowned& log, const char* name, acfSInt32 type,
                                                       bool initiallySet, IHWC_Event** out) {
  if (!out) return HWSDK_E_NULLPOINTER;
  *out = nullptr;
  if (type != kEventTypeAutoReset && type != kEventTypeManualReset) return ACF_E_INVALIDARG;
  if (acfRESULT forced = detail::TakeForcedFailure(HWcommon_testing::ObjectKind::Event)) {
    log.LogError(forced, __FILE__, __LINE__, "event \"%s\" not created", name ? name : "");
    return forced;
  }
  *out = new (std::nothrow) Event(name, type == kEventTypeAutoReset, initiallySet);
  return *out ? ACF_OK : ACF_E_OUTOFMEMORY;
}

}  // namespace HWcommon

namespace HWcommon_testing {

// Replaces whatever was armed for the kind, including a partly used skip count.
void FailCreation(ObjectKind kind, unsigned skip, acfRESULT code) {
  std::lock_guard<std::mutex> hold(HWcommon::detail::gFailureMutex);
  HWcommon::detail::gFailures[static_cast<int>(kind)] = {true, skip, code};
}

void ClearFailures() {
  std::lock_guard<std::mutex> hold(HWcommon::detail::gFailureMutex);
  for (auto& f : HWcommon::detail::gFailures) f = {};
}

}  // namespace HWcommon_testing
