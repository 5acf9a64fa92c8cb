/*
 * Turns key presses in the main window into commands and switches the window in and out of full
 * screen. The event filter sees the whole application's events, keeps a press only at its first
 * receiver in this window, and leaves it alone when a text entry can use it. Other presses go
 * through handleKeyPress, which decides what to do and calls back through WindowKeys, so the
 * decision needs no real window. The closing flag stops key handling once the window gets its
 * close event. The remembered maximized state links one full-screen toggle to the next.
 */
#include "mainwindow_input.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QValidator>

#include "controlgroup.h"
#include "hwcmd.h"
#include "mainwindow.h"

namespace orlivex::input {

// False means the event goes on to its receiver, even when a command has run. Return without focus
// on the frame data falls through to keyCommand, whereas Escape outside full screen does nothing
// and never gets there.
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

bool entryTakesKey(const QWidget* focus, const QKeyEvent& event) {
  if (!focus || !focus->isEnabled()) return false;
  const QLineEdit* line = qobject_cast<const QLineEdit*>(focus);
  // A combo box counts only through its line edit. One that is not editable leaves the line null,
  // so its keys go to the key map.
  if (const auto* combo = qobject_cast<const QComboBox*>(focus)) line = combo->isEditable() ? combo->lineEdit() : nullptr;
  const auto* text = qobject_cast<const QTextEdit*>(focus);
  const auto* plain = qobject_cast<const QPlainTextEdit*>(focus);
  const bool takesText = (line && !line->isReadOnly()) || (text && !text->isReadOnly()) ||
                         (plain && !plain->isReadOnly());
  if (!takesText) return false;

  // Tested before the modifier check below, which would otherwise turn away Ctrl+C and the other
  // shortcuts.
  for (QKeySequence::StandardKey k : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                                      QKeySequence::SelectAll, QKeySequence::Undo, QKeySequence::Redo})
    if (event.matches(k)) return true;
  switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
      return true;
    default:
      break;
  }
  const QString typed = event.text();
  // Return, Tab and Escape carry control characters or no text, so they fail here and stay with
  // the key map even while an entry has the focus.
  if (typed.isEmpty() || !typed.at(0).isPrint()) return false;
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  if (!line || !line->validator()) return true;
  // What the entry would hold with the character typed in.
  QString candidate = line->text();
  int pos = line->cursorPosition();
  // Typing replaces the selection, so the trial text must do the same. With "120", "20" selected
  // and "5" typed, the removal leaves "1", the insertion gives "15" and the cursor ends at 2.
  if (line->hasSelectedText()) {
    pos = line->selectionStart();
    candidate.remove(pos, line->selectedText().size());
  }
  candidate.insert(pos, typed);
  pos += typed.size();
  // An intermediate result counts as accepted: for a range of 10 to 99, the "1" that begins 15
  // must still reach the entry.
  return line->validator()->validate(candidate, pos) != QValidator::Invalid;
}

bool firstKeyReceiverIn(const QWidget* window, const QObject* watched, const QWidget* focus) {
  // An application filter also sees objects that are not widgets, such as QWindow; the cast below
  // is valid only after this test.
  if (!watched || !watched->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(watched);
  if (widget->window() != window) return false;
  // With the focus on a child, the window sees the press only as a parent, after the child ignored
  // it. Answering false then keeps one press from running its command twice.
  if (widget == window) return !focus || focus == window || !window->isAncestorOf(focus);
  return widget == focus;
}

// Going in records whether the window was maximized, and coming out uses that record. A maximized
// window gives {true, true, FullScreen}, then {false, true, Maximized}.
FullScreenChange toggleFullScreen(bool fullScreenNow, bool maximizedNow, bool wasMaximized) {
  if (fullScreenNow) return {false, wasMaximized, wasMaximized ? ShowAs::Maximized : ShowAs::Normal};
  return {true, maximizedNow, ShowAs::FullScreen};
}

}  // namespace orlivex::input

namespace {

// Forwards the decisions for one key press to the window. It owns neither pointer and lives on the
// filter's stack, so the event outlasts it.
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

// Installed for the whole application: the keys work wherever the focus is in the
// window, not only when the window itself has it.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the main window's own close event counts; closing a tool window leaves the keys working.
  if (watched == this && event->type() == QEvent::Close) m_closing = true;
  if (!m_closing && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QWidget* focus = QApplication::focusWidget();
    if (orlivex::input::firstKeyReceiverIn(this, watched, focus) && !orlivex::input::entryTakesKey(focus, *key)) {
      WindowKeys keys(this, key);
      if (orlivex::input::handleKeyPress(key->key(), m_closing, keys)) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::onClicked(QPoint p) {
  emit dataPixelChanged(p);
  emit audioPixelChanged(p);
}

void MainWindow::onDoubleClick() {
  using orlivex::input::ShowAs;
  // The window state is read before the show calls below, which change it.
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

// The argument is ignored: the answer concerns the scope view's frame data, whatever object is
// passed.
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
  // The other fields keep the values of the default record; the pair number travels in position.
  r.command = ctSetValue;
  r.flags = 0x10040;
  r.cmdalt = 228;
  r.position = static_cast<uint32_t>(pair);
  SetMode(&r);
}
