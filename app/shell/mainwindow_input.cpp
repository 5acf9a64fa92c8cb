#include "mainwindow_input.h"

#include <QKeyEvent>

#include "controlgroup.h"
#include "hwcmd.h"
#include "mainwindow.h"

namespace orlivex::input {

bool handleKeyPress(int key, bool closing, KeyTargets& targets) {
  if (closing) return false;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && targets.frameDataHasFocus()) {
    targets.returnPressed();  // and the viewer still gets the key
  } else if (key == Qt::Key_Space) {
    targets.pressFreeze();
    return true;
  } else if (key == Qt::Key_Escape) {
    if (targets.isFullScreen()) targets.leaveFullScreen();
  } else {
    targets.keyCommand();
  }
  return false;
}

FullScreenChange toggleFullScreen(bool fullScreenNow, bool maximizedNow, bool wasMaximized) {
  if (fullScreenNow) return {false, wasMaximized, wasMaximized ? ShowAs::Maximized : ShowAs::Normal};
  return {true, maximizedNow, ShowAs::FullScreen};
}

}  // namespace orlivex::input

namespace {

class WindowKeys : public orlivex::input::KeyTargets {
 public:
  WindowKeys(MainWindow* window, QKeyEvent* event) : m_window(window), m_event(event) {}
  bool frameDataHasFocus() override { return m_window->isEditType(m_window); }
  bool isFullScreen() override { return m_window->isFullScreen(); }
  void returnPressed() override { emit m_window->returnPressed(); }
  void pressFreeze() override { m_window->audioMeters()->cmdPressFreeze(); }
  void leaveFullScreen() override { m_window->onDoubleClick(); }
  void keyCommand() override { m_window->ymKeyCommand(m_event, m_window); }

 private:
  MainWindow* m_window;
  QKeyEvent* m_event;
};

}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) m_closing = true;
  if (!m_closing && event->type() == QEvent::KeyPress) {
    WindowKeys keys(this, static_cast<QKeyEvent*>(event));
    if (orlivex::input::handleKeyPress(static_cast<QKeyEvent*>(event)->key(), m_closing, keys)) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::onClicked(QPoint p) {
  emit dataPixelChanged(p);
  emit audioPixelChanged(p);
}

void MainWindow::onDoubleClick() {
  using orlivex::input::ShowAs;
  const auto change = orlivex::input::toggleFullScreen(isFullScreen(), isMaximized(), m_wasMaximized);
  m_wasMaximized = change.wasMaximized;
  m_fullScreenMode = change.fullScreenMode;
  m_scopeView->setFullScreen(change.fullScreenMode);
  switch (change.show) {
    case ShowAs::FullScreen:
      showFullScreen();
      break;
    case ShowAs::Maximized:
      showMaximized();
      break;
    case ShowAs::Normal:
      showNormal();
      break;
  }
}

void MainWindow::onPixelChange(bool up, Qt::KeyboardModifiers modifiers) {
  m_scopeView->processPixelChange(up, modifiers);
}

void MainWindow::onLineChange(bool up, Qt::KeyboardModifiers modifiers) {
  m_scopeView->processLineChange(up, modifiers);
}

bool MainWindow::isEditType(QObject*) {
  return m_scopeView && m_scopeView->frameDataHasFocus();
}

void MainWindow::updateDimness() {
  if (m_controlGroup) m_controlGroup->updateDimness();
  if (m_scopeView) m_scopeView->updateDimness();
  if (m_audioMeters) m_audioMeters->updateDimness();
}

void MainWindow::onAudioPairSelected(int pair) {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctSetValue;
  r.flags = 0x10040;
  r.cmdalt = 228;
  r.position = static_cast<uint32_t>(pair);
  SetMode(&r);
}
