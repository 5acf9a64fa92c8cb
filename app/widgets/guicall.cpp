#include "guicall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace orlivex::guicall {

namespace {

// One lock and one condition for every call: closing wakes all waiters at once.
std::mutex g_lock;
std::condition_variable g_changed;
bool g_closing = false;
QPointer<QObject> g_target;

enum class State { Queued, Running, Done, Abandoned };

struct Call {
  State state = State::Queued;
};

}  // namespace

void setTarget(QObject* target) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_target = target;
}

void beginClosing() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_closing = true;
  }
  g_changed.notify_all();
}

bool isClosing() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_closing;
}

void reset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_closing = false;
  g_target = nullptr;
}

bool run(const std::function<void()>& fn, int waitMs) { return call(fn, waitMs) == Outcome::Done; }

bool post(std::function<void()> fn) {
  // The lock is held while posting, so that a target being cleared at shutdown is never
  // posted to after setTarget(nullptr) has returned.
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_closing || !g_target) return false;
  QMetaObject::invokeMethod(
      g_target.data(),
      [fn = std::move(fn)]() {
        if (isClosing()) return;
        fn();
      },
      Qt::QueuedConnection);
  return true;
}

Outcome call(const std::function<void()>& fn, int waitMs) {
  QObject* target = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_closing || !g_target) return Outcome::Closing;
    target = g_target.data();
  }
  if (QThread::currentThread() == target->thread()) {
    fn();
    return Outcome::Done;
  }

  auto entry = std::make_shared<Call>();
  // The functor runs on the target's thread; Qt drops it when the target is deleted.
  QMetaObject::invokeMethod(
      target,
      [entry, &fn]() {
        {
          std::lock_guard<std::mutex> hold(g_lock);
          if (entry->state != State::Queued || g_closing) return;  // the caller has gone
          entry->state = State::Running;
        }
        fn();
        {
          std::lock_guard<std::mutex> hold(g_lock);
          entry->state = State::Done;
        }
        g_changed.notify_all();
      },
      Qt::QueuedConnection);

  std::unique_lock<std::mutex> hold(g_lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
  g_changed.wait_until(hold, deadline, [&] { return entry->state == State::Done || g_closing; });
  if (entry->state == State::Running) {
    // Already under way on the GUI thread, which is therefore not shutting down: it
    // finishes, and fn refers to our data.
    g_changed.wait(hold, [&] { return entry->state == State::Done; });
  }
  if (entry->state == State::Done) return Outcome::Done;
  entry->state = State::Abandoned;
  return g_closing ? Outcome::Closing : Outcome::TimedOut;
}

}  // namespace orlivex::guicall
