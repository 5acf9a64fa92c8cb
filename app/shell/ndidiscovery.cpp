/*
 * Searches for NDI sources on a thread of its own and adds what it finds to the window's lists.
 * The constructor prepares the library and starts run, which scans, emits the whole result and
 * sleeps until the next round. Both signals pass through the gate, so the merging handlers run on
 * the owner's thread. closing cuts that path before it stops the thread.
 */
#include "ndidiscovery.h"

#include <QDebug>
#include <QMutexLocker>

#include "mainwindow.h"
#include "ndilib.h"
#include "sysutil.h"

namespace orlivex::ndi {

uint32_t configDword(const char* name, uint32_t fallback) {
  uint32_t value = fallback;
  // A nonzero result counts as a missing value. The default is put back into value first, because
  // the same variable is then handed to the writing call.
  if (ymCFGValueDword(-1, "QEL\\Config", name, &value, 0) != 0) {
    value = fallback;
    ymCFGValueDword(-1, "QEL\\Config", name, &value, 1);
    ymCFGSave(-1, 0, 0);
  }
  return value;
}

// An append is seen by the next contains, so a repeat within one scan is added once: known A with
// found B, B gives A, B. Nothing is removed here.
void mergeStrings(QStringList& known, const QStringList& found) {
  for (const QString& s : found)
    if (!known.contains(s, Qt::CaseSensitive)) known.append(s);
}

void mergeInfo(QNdiInfoList& known, const QNdiInfoList& found) {
  for (const QNdiInfo& info : found)
    if (!known.contains(info)) known.append(info);
}

}  // namespace orlivex::ndi

namespace {

QString fromLibrary(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

void warn(const char* text) { ErrFmtOut(0x80000000, "WARNING(gen): %s\n\r", text); }

}  // namespace

QThreadNDI::QThreadNDI(QObject* owner) : QThreadNDI(owner, Timing()) {}

QThreadNDI::QThreadNDI(QObject* owner, Timing timing) : QThread(owner), m_owner(owner), m_timing(timing) {
  // The gate lives on the owner's thread, so the queued hop ends there.
  m_gate = new orlivex::ndi::NdiGate;
  // run emits from its own thread while the gate belongs to the owner's, which makes the default
  // connection type queue the delivery.
  m_gate->moveToThread(owner ? owner->thread() : thread());
  connect(this, SIGNAL(newNdiStrings(QStringList)), m_gate, SLOT(passStrings(QStringList)));
  connect(this, SIGNAL(newNdiInfo(QNdiInfoList)), m_gate, SLOT(passInfo(QNdiInfoList)));
  if (owner) {
    connect(m_gate, SIGNAL(newNdiStrings(QStringList)), owner, SLOT(onNewNdiStrings(QStringList)));
    connect(m_gate, SIGNAL(newNdiInfo(QNdiInfoList)), owner, SLOT(onNewNdiInfo(QNdiInfoList)));
  }
  // run tests m_ready before it searches, so this must be settled before start.
  if (NDIlib_is_supported_CPU() && NDIlib_initialize()) m_ready = true;
  // Cleared here rather than in run: a closing() that comes before the thread has begun
  // must not be undone.
  m_stop = false;
  start(QThread::InheritPriority);
}

QThreadNDI::~QThreadNDI() { closing(); }

void QThreadNDI::stop() {
  QMutexLocker hold(&m_mutex);
  m_stop = true;
  m_wake.wakeAll();
}

void QThreadNDI::closing() {
  m_ready = false;
  disconnect(this, SIGNAL(newNdiStrings(QStringList)), nullptr, nullptr);
  disconnect(this, SIGNAL(newNdiInfo(QNdiInfoList)), nullptr, nullptr);
  // Qt wants an object deleted on the thread it lives on, so call closing from the owner's thread.
  // The QPointer then reads null, and the destructor's later call deletes nothing.
  delete m_gate.data();
  stop();
  if (!wait(static_cast<unsigned long>(m_timing.closeWaitMs))) qDebug("ThreadNDI->wait() TIMEDOUT");
}

bool QThreadNDI::pause(int steps) {
  for (int i = 0; i < steps; ++i) {
    {
      QMutexLocker hold(&m_mutex);
      // The flag is tested under the mutex that stop holds while setting it, so a wake cannot fall
      // between the test and the wait.
      if (!m_stop) m_wake.wait(&m_mutex, static_cast<unsigned long>(m_timing.pauseStepMs));
    }
    if (m_stop) return false;
  }
  return true;
}

void QThreadNDI::run() {
  if (orlivex::ndi::configDword("EnableNDISearch", 1) == 0) {
    warn("NDI Search Disabled");
    return;
  }
  if (!m_ready) {
    warn("NDI library not ready");
    stop();
    return;
  }
  NDIlib_find_create_t settings{true, nullptr, nullptr};
  NDIlib_find_instance_t finder = NDIlib_find_create2(&settings);
  if (!finder) {
    stop();
    return;
  }

  // With the default timing the second scan follows the first after about 3 seconds, and later
  // ones come about 10 seconds apart.
  int pauses = m_timing.firstPauses;
  for (;;) {
    m_strings.clear();
    m_infos.clear();
    uint32_t count = 0;
    const NDIlib_source_t* sources = NDIlib_find_get_sources(finder, &count, 100);
    for (uint32_t i = 0; sources && i < count; ++i) {
      const QString locator = QStringLiteral("ndi://%1").arg(fromLibrary(sources[i].p_ndi_name));
      const QString address = fromLibrary(sources[i].p_url_address);
      m_strings.append(locator);
      m_infos.append(QNdiInfo{locator, address, address});
    }
    if (!m_strings.isEmpty()) {
      emit newNdiStrings(m_strings);
      emit newNdiInfo(m_infos);
    }
    if (m_stop || !pause(pauses)) break;
    pauses = m_timing.laterPauses;
  }
  NDIlib_find_destroy(finder);
}

void MainWindow::onNewNdiStrings(const QStringList& ndiStrings) { orlivex::ndi::mergeStrings(g_ndiStrings, ndiStrings); }

void MainWindow::onNewNdiInfo(const QNdiInfoList& ndiInfoList) { orlivex::ndi::mergeInfo(g_ndiInfoList, ndiInfoList); }

namespace orlivex {

NdiDiscovery* createNdiDiscovery(MainWindow* window) { return new QThreadNDI(window); }

}  // namespace orlivex
