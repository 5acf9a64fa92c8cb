/*
 * Runs a subclass's DoWork on a thread that can be started, stopped and started again.
 * ConstructThread stores the name and priority, StartThread launches Body, and Body reports its
 * beginning and end through flags in State. Waiters sleep on one condition variable until those
 * flags change. Stopping is cooperative: StopThread raises a flag that DoWork has to poll through
 * IsStopRequested, then waits and joins.
 */
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "hwcommon_internal.h"

namespace HWcommon {

struct SubClassableWorkThread::State {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;
  std::string name;
  acfSInt32 priority = 0;
  bool constructed = false;
  bool launched = false;  // a thread exists that nobody has joined yet
  bool begun = false;
  bool ended = false;
  bool stopRequested = false;
};

SubClassableWorkThread::SubClassableWorkThread(ErrLog_unowned& log) : m_log(log), m_state(new State) {}

// The subclass part is already gone here, so a subclass whose DoWork may still run has to call
// DestructThread in its own destructor.
SubClassableWorkThread::~SubClassableWorkThread() {
  DestructThread();
}

acfRESULT SubClassableWorkThread::ConstructThread(const char* name, acfSInt32 priority) {
  std::lock_guard<std::mutex> hold(m_state->mutex);
  if (m_state->constructed) return ACF_E_UNEXPECTED;
  m_state->name = name ? name : "";
  m_state->priority = priority;
  m_state->constructed = true;
  return ACF_OK;
}

void SubClassableWorkThread::DestructThread() {
  // Without a time limit: this blocks until DoWork returns, however long that takes.
  StopThread(kWaitForever);
  std::lock_guard<std::mutex> hold(m_state->mutex);
  m_state->constructed = false;
  m_state->name.clear();
}

bool SubClassableWorkThread::IsConstructed() const {
  std::lock_guard<std::mutex> hold(m_state->mutex);
  return m_state->constructed;
}

acfRESULT SubClassableWorkThread::StartThread() {
  std::unique_lock<std::mutex> hold(m_state->mutex);
  if (!m_state->constructed) return ACF_E_UNEXPECTED;
  if (m_state->launched && !m_state->ended) return ACF_E_UNEXPECTED;
  // Joining with the mutex held cannot deadlock, because Body takes it for the last time when it
  // sets ended.
  if (m_state->launched) {
    // The last run ended on its own; collect it before the next.
    m_state->thread.join();
    m_state->launched = false;
  }
  if (acfRESULT forced = detail::TakeForcedFailure(HWcommon_testing::ObjectKind::ThreadStart)) {
    // GetName locks the same mutex, so it has to be free before the log call.
    hold.unlock();
    m_log.LogError(forced, __FILE__, __LINE__, "thread \"%s\" not started", GetName());
    return forced;
  }
  // Cleared before the launch; the new thread then blocks in Body until this method lets go of the
  // mutex.
  m_state->begun = false;
  m_state->ended = false;
  m_state->stopRequested = false;
  try {
    m_state->thread = std::thread(&SubClassableWorkThread::Body, this);
  } catch (const std::system_error&) {
    std::string name = m_state->name;
    hold.unlock();
    m_log.LogError(ACF_E_FAIL, __FILE__, __LINE__, "thread \"%s\" not started", name.c_str());
    return ACF_E_FAIL;
  }
  m_state->launched = true;
  return ACF_OK;
}

void SubClassableWorkThread::Body() {
  {
    std::lock_guard<std::mutex> hold(m_state->mutex);
    // The system keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), m_state->name.substr(0, 15).c_str());
    m_state->begun = true;
  }
  m_state->changed.notify_all();
  DoWork();
  {
    std::lock_guard<std::mutex> hold(m_state->mutex);
    m_state->ended = true;
  }
  m_state->changed.notify_all();
}

// Tells whether the current run has begun, not whether it still goes on: begun stays set after
// DoWork returns. False at once if no thread is waiting to be joined.
bool SubClassableWorkThread::WaitUntilRunning(acfUInt32 ms) {
  std::unique_lock<std::mutex> hold(m_state->mutex);
  if (!m_state->launched) return false;
  auto begun = [this] { return m_state->begun; };
  if (ms == kWaitForever) {
    m_state->changed.wait(hold, begun);
    return true;
  }
  return m_state->changed.wait_for(hold, std::chrono::milliseconds(ms), begun);
}

bool SubClassableWorkThread::IsRunning() const {
  std::lock_guard<std::mutex> hold(m_state->mutex);
  return m_state->launched && !m_state->ended;
}

bool SubClassableWorkThread::StopThread(acfUInt32 ms) {
  std::unique_lock<std::mutex> hold(m_state->mutex);
  if (!m_state->launched) return true;
  // Stays set when the wait below times out, so the thread may still end later and another
  // StopThread can collect it.
  m_state->stopRequested = true;
  auto ended = [this] { return m_state->ended; };
  if (ms == kWaitForever) {
    m_state->changed.wait(hold, ended);
  } else if (!m_state->changed.wait_for(hold, std::chrono::milliseconds(ms), ended)) {
    return false;
  }
  // Moved out and marked as not launched in one locked step; the join itself then runs without
  // holding up the other methods.
  std::thread done = std::move(m_state->thread);
  m_state->launched = false;
  hold.unlock();
  done.join();
  return true;
}

bool SubClassableWorkThread::IsStopRequested() const {
  std::lock_guard<std::mutex> hold(m_state->mutex);
  return m_state->stopRequested;
}

const char* SubClassableWorkThread::GetName() const {
  std::lock_guard<std::mutex> hold(m_state->mutex);
  return m_state->name.c_str();
}

acfSInt32 SubClassableWorkThread::GetPriority() const {
  std::lock_guard<std::mutex> hold(m_state->mutex);
  return m_state->priority;
}

}  // namespace HWcommon
