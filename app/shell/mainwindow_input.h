// What the main window does with its own keys and with a double click on the scope
// area: the decisions, free of any window, so tests call them directly.
#pragma once

class QKeyEvent;
class QObject;
class QWidget;

namespace orlivex::input {

// The receivers of the main window's key handling.
class KeyTargets {
 public:
  virtual ~KeyTargets() = default;
  virtual bool frameDataHasFocus() = 0;
  virtual bool isFullScreen() = 0;
  virtual void returnPressed() = 0;
  virtual void pressFreeze() = 0;
  virtual void leaveFullScreen() = 0;
  virtual void keyCommand() = 0;
};

// One key press seen by the window's filter; closing: the window has seen its close
// event. Answers true when the key is consumed (the space key only).
bool handleKeyPress(int key, bool closing, KeyTargets& targets);

// True when the focused widget is a text entry that takes this key as text or for
// editing: a character it would accept (a number entry refuses a blank), the cursor and
// delete keys, the clipboard and undo keys. Every other key is the key map's.
bool entryTakesKey(const QWidget* focus, const QKeyEvent& event);

// True when the window's filter, installed for the whole application, sees a key press
// at its first receiver inside `window`: the focused widget, or the window itself when
// nothing of it has the focus. The same press passed on to the parents is not seen again.
bool firstKeyReceiverIn(const QWidget* window, const QObject* watched, const QWidget* focus);

// The window's state after a full-screen toggle.
enum class ShowAs { Normal, Maximized, FullScreen };
struct FullScreenChange {
  bool fullScreenMode;
  bool wasMaximized;
  ShowAs show;
};
FullScreenChange toggleFullScreen(bool fullScreenNow, bool maximizedNow, bool wasMaximized);

}  // namespace orlivex::input
