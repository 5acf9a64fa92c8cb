/*
 * Implements the helpers that let a test wait for the dialog's queued and timed work, take the
 * window focus and read the network clock log.
 */
#include "ipconfigtest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "nettime_testing.h"

namespace ipconfigtest {

void settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  // The condition is asked before the time, so one that already holds returns at once, without
  // running events.
  while (!done()) {
    if (clock.elapsed() > 5000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(5);
  }
  return true;
}

bool showActive(QWidget* window) {
  window->show();
  QApplication::setActiveWindow(window);
  window->activateWindow();
  return QTest::qWaitForWindowActive(window, 5000);
}

std::vector<std::string> ptpLog() {
  std::vector<std::string> entries;
  char text[64];
  for (uint32_t i = 0; i < ymPTPTestLogCount(); ++i)
    if (ymPTPTestLogEntry(i, text, sizeof text) >= 0) entries.emplace_back(text);
  return entries;
}

}  // namespace ipconfigtest
