// The picture's monitor modes (value id 64018): one row per mode with the names the
// HTTP commands use, the Option key of the keyboard map, the shader window's label and
// the index of the menu-value interface (id 106). The hardware layer applies a mode;
// the program keeps no copy of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlivex::display {

const uint32_t kDisplayModeValueId = 64018;

struct DisplayMode {
  int mode;
  const char* httpName;     // "display_..."
  size_t httpMatch;         // leading letters of httpName a request must hold
  char optionKey;           // capital letter with Option; 0 for none
  const char* shaderLabel;  // null: not in the shader window
  int menuIndex;            // index of menu-value id 106; -1 for none
};

// Every mode, by mode number; mode 21 has no row.
extern const DisplayMode kDisplayModes[];
extern const size_t kDisplayModeCount;

// The mode whose name the text (of the given length) begins with, letter case
// ignored; where two names match, the longer one. Null when none matches.
const DisplayMode* modeForHttpName(const char* text, size_t length);

// The mode of a capital letter pressed with Option; null for a letter without one.
const DisplayMode* modeForOptionKey(int key);

// The mode of a menu-value index (0 to 18); -1 for any other index.
int modeForMenuIndex(int index);

// Sends the mode to the open channel: SetValue of 64018, flags 0x10040, the mode in the
// position field. Nothing is sent without a channel (answers 0 then).
long sendDisplayMode(int mode);

}  // namespace orlivex::display
