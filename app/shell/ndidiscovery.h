// The NDI source discovery thread: scans for sources every ten seconds and hands their
// locators and records to its owner (the main window) on the owner's thread.
#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

#include "ndiinfo.h"
#include "seams.h"

namespace orlivex::ndi {

// A 32-bit value under "QEL\Config"; a missing one is written with its default and the
// store saved.
uint32_t configDword(const char* name, uint32_t fallback);

// The main window's slots: append each source not yet known, in order (locators compare
// case-sensitively).
void mergeStrings(QStringList& known, const QStringList& found);
void mergeInfo(QNdiInfoList& known, const QNdiInfoList& found);

// Carries the thread's signals to the owner on the owner's thread. Deleted on closing,
// which drops every delivery still queued: nothing reaches the owner afterwards.
class NdiGate : public QObject {
  Q_OBJECT
 signals:
  void newNdiStrings(const QStringList& ndiStrings);
  void newNdiInfo(const QNdiInfoList& ndiInfoList);
 public slots:
  void passStrings(const QStringList& ndiStrings) { emit newNdiStrings(ndiStrings); }
  void passInfo(const QNdiInfoList& ndiInfoList) { emit newNdiInfo(ndiInfoList); }
};

}  // namespace orlivex::ndi

class QThreadNDI : public QThread, public orlivex::NdiDiscovery {
  Q_OBJECT
 public:
  struct Timing {
    int pauseStepMs = 1000;  // the stop flag is read after every step
    int firstPauses = 3;
    int laterPauses = 10;
    int closeWaitMs = 40000;
  };

  explicit QThreadNDI(QObject* owner);
  QThreadNDI(QObject* owner, Timing timing);
  ~QThreadNDI() override;

  void closing() override;
  bool isReady() const { return m_ready; }

 signals:
  void newNdiStrings(const QStringList& ndiStrings);
  void newNdiInfo(const QNdiInfoList& ndiInfoList);

 protected:
  void run() override;

 private:
  // Sleeps up to `steps` pause steps; false once the stop flag is set.
  bool pause(int steps);
  void stop();

  QObject* m_owner;
  const Timing m_timing;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ready{false};
  QStringList m_strings;
  QNdiInfoList m_infos;
  QMutex m_mutex;
  QWaitCondition m_wake;
  QPointer<orlivex::ndi::NdiGate> m_gate;
};
