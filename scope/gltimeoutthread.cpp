/*
 * A thread that sleeps one interval, emits timeout() and repeats until its duration is used up or
 * a stop is asked for; interval, remaining time and stop flag are shared with the callers under
 * one mutex.
 */
#include "gltimeoutthread.h"

#include <QMutexLocker>

QGLTimeoutThread::QGLTimeoutThread(QObject* parent) : QThread(parent) {}

QGLTimeoutThread::~QGLTimeoutThread() {
  closing();
  // closing() gives up after a limited wait, but a QThread must not be destroyed while it runs.
  wait();
}

void QGLTimeoutThread::begin(unsigned long interval, unsigned long duration) {
  if (isRunning()) return;
  {
    QMutexLocker lock(&m_mutex);
    m_interval = interval <= 14 ? 15 : interval;
    m_remaining = static_cast<long>(duration) == kWithoutEnd ? kWithoutEnd : static_cast<int64_t>(duration);
    // Cleared here, not in run(): a closing() right after the start must not be lost.
    m_stop = false;
  }
  start(QThread::LowPriority);
}

void QGLTimeoutThread::setInterval(unsigned long ms) {
  const uint64_t interval = ms < 16 ? 15 : ms;
  QMutexLocker lock(&m_mutex);
  m_interval = interval;
  // A running ticker reads the new interval on its next pass.
  if (isRunning()) return;
  m_stop = false;
  lock.unlock();
  start(QThread::LowPriority);
}

uint64_t QGLTimeoutThread::interval() {
  QMutexLocker lock(&m_mutex);
  return m_interval;
}

bool QGLTimeoutThread::stopRequested() {
  QMutexLocker lock(&m_mutex);
  return m_stop;
}

void QGLTimeoutThread::run() {
  while (!stopRequested()) {
    uint64_t interval;
    {
      QMutexLocker lock(&m_mutex);
      interval = m_interval;
      if (m_remaining != kWithoutEnd) {
        // A duration that is no whole multiple of the interval ends with its last whole tick.
        if (m_remaining < static_cast<int64_t>(interval)) {
          m_stop = true;
          break;
        }
        // Duration 100 at interval 33 leaves 67, 34, then 1: three ticks.
        m_remaining -= static_cast<int64_t>(interval);
      }
    }
    msleep(static_cast<unsigned long>(interval));
    // A stop during the sleep suppresses that tick.
    if (stopRequested()) break;
    emit timeout();
  }
}

void QGLTimeoutThread::closing() {
  if (!isRunning()) return;
  uint64_t interval;
  {
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    interval = m_interval;
  }
  wait(static_cast<unsigned long>(interval + 1000));
}
