// The keyboard command map: single keys with modifiers select a quadrant, switch its
// scope type, set the number of tiles, take captures, load and save numbered presets,
// switch the picture's display mode, freeze the meters, toggle full screen and open the
// dimness dialog. GUI thread only.
#pragma once

#include <qnamespace.h>

#include "scopewindow.h"

namespace orlivex::surfaces {

class KeyMap {
 public:
  // Carries out the command of a key (the toolkit's key code) with its modifiers, the
  // keypad flag among them. A combination without a command does nothing.
  void command(ScopeWindow& window, int key, Qt::KeyboardModifiers modifiers);

  // The quadrant the letter keys act on: column 0 to 2, row 0 or 1.
  int column() const { return m_column; }
  int row() const { return m_row; }

 private:
  void digit(ScopeWindow& window, int digit, int code, bool keypad);
  void letter(ScopeWindow& window, int key, int code);

  int m_column = 0;
  int m_row = 0;
};

}  // namespace orlivex::surfaces
