// A recording window on the GUI thread for the front panel's tests: the panel's reads,
// menu-value calls and count steps reach it through the real hand-over to the GUI
// thread, and its tile switches arrive as queued slots.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "fpmenuitems.h"
#include "guicall.h"
#include "surfacestest.h"

namespace orlivex::test {

class PanelWindow : public QObject, public RecordingWindow {
  Q_OBJECT
 public:
  PanelWindow() {
    guicall::setTarget(this);
    surfaces::setMenuValueWindow(this);
  }
  ~PanelWindow() override {
    surfaces::setMenuValueWindow(nullptr);
    guicall::setTarget(nullptr);
  }

  guicall::Outcome onGuiThread(const std::function<void()>& fn) override {
    return guicall::call([&] { RecordingWindow::onGuiThread(fn); });
  }

 public slots:
  void showPicture(int c, int r) override { slot([&] { RecordingWindow::showPicture(c, r); }); }
  void showVector(int c, int r) override { slot([&] { RecordingWindow::showVector(c, r); }); }
  void showWave(int c, int r) override { slot([&] { RecordingWindow::showWave(c, r); }); }
  void showWaveRGB(int c, int r) override { slot([&] { RecordingWindow::showWaveRGB(c, r); }); }
  void showHistogram(int c, int r) override { slot([&] { RecordingWindow::showHistogram(c, r); }); }
  void showGamut(int c, int r) override { slot([&] { RecordingWindow::showGamut(c, r); }); }
  void showS2Timing(int c, int r) override { slot([&] { RecordingWindow::showS2Timing(c, r); }); }
  void showSafe(int, int) {}
  void showStatus(int c, int r) override { slot([&] { RecordingWindow::showStatus(c, r); }); }
  void showAudVector(int c, int r) override { slot([&] { RecordingWindow::showAudVector(c, r); }); }
  void showAudPhase(int c, int r) override { slot([&] { RecordingWindow::showAudPhase(c, r); }); }
  void showAudHisto(int c, int r) override { slot([&] { RecordingWindow::showAudHisto(c, r); }); }
  void showAudWave(int c, int r) override { slot([&] { RecordingWindow::showAudWave(c, r); }); }
  void updateCount() {}

 private:
  // A slot that runs on the window's own thread records as a GUI-thread call.
  void slot(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread())
      RecordingWindow::onGuiThread(fn);
    else
      fn();
  }
};

// A thread of its own standing in for the panel thread: runs the tasks it is given in
// order, while the caller's GUI thread turns its event loop or stands still.
class PanelThread {
 public:
  PanelThread() : m_thread([this] { loop(); }) {}
  ~PanelThread() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  // Runs fn there while the GUI thread turns its event loop, then lets queued slots run.
  void run(const std::function<void()>& fn) {
    const auto done = post(fn);
    while (!*done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
  }
  // Starts fn there and returns at once; the flag turns true when fn has run.
  std::shared_ptr<std::atomic<bool>> post(const std::function<void()>& fn) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_tasks.push_back([fn, done] {
        fn();
        *done = true;
      });
    }
    m_changed.notify_all();
    return done;
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
      m_changed.wait(hold, [&] { return m_stop || !m_tasks.empty(); });
      if (m_tasks.empty()) return;
      auto task = std::move(m_tasks.front());
      m_tasks.pop_front();
      hold.unlock();
      task();
      hold.lock();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_tasks;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace orlivex::test
