// Pieces the tests of tiles drawing on a real OpenGL context share (needs an X display:
// run under Xvfb).
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

#include "glvideo.h"

namespace gltest {

// Waits for a condition while the event loop runs; false when the deadline passes.
inline bool waitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Runs the event loop for a while.
inline void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// The application of a GL test program, made once: with a display the offscreen
// platform makes GLX contexts, as the tiles have on X11, without the keyboard set-up of
// the xcb platform.
inline QApplication* glApplication(const char* name) {
  static QApplication* app = nullptr;
  if (app) return app;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  orlivex::tiles::setDefaultTileFormat();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  app = new QApplication(argc, argv);
  return app;
}

}  // namespace gltest
