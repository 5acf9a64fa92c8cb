// A small interval ticker: emits timeout() from its own thread every interval, for a
// given duration or without end, until closing().
#pragma once

#include <QMutex>
#include <QThread>

#include <cstdint>

class QGLTimeoutThread : public QThread {
  Q_OBJECT
 public:
  static constexpr int64_t kWithoutEnd = -987654;

  explicit QGLTimeoutThread(QObject* parent);
  ~QGLTimeoutThread() override;

  // When not running: ticks every interval (at least 15 ms) for duration milliseconds
  // (kWithoutEnd: until closing()).
  void begin(unsigned long interval, unsigned long duration);
  // Interval 15 ms below 16, else ms; starts the ticker when it is not running.
  void setInterval(unsigned long ms);
  // Stops the ticker and waits for it up to its interval plus one second.
  void closing();

  uint64_t interval();
  QMutex* mutex() { return &m_mutex; }

 signals:
  void timeout();

 protected:
  void run() override;

 private:
  bool stopRequested();

  bool m_stop = false;
  uint64_t m_interval = 33;
  int64_t m_remaining = kWithoutEnd;
  QMutex m_mutex;
};
