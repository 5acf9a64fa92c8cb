/*
 * Turns a key press with its modifiers into a call on the window or a record passed to SetMode.
 * command() folds shifted digits, reduces the modifiers to a small code and hands the key to
 * digit() or letter(); Option alone with a non-digit key looks up a display mode instead. Both
 * handlers share the selected quadrant: an unmodified main-row digit sets it, and Command with a
 * scope type letter acts on it. Codes are compared for equality, so an extra modifier makes a
 * different combination.
 */
#include "keymap.h"

#include <string>

#include "controlgroup.h"
#include "displaymodes.h"
#include "hwcmd.h"

namespace orlivex::surfaces {

namespace {

// Modifier code: Shift 1, Command (Control or Meta) 2, Option 4.
const int kShift = 1;
const int kCommand = 2;
const int kOption = 4;

// The bits add up, so Shift with Control gives 3; Control and Meta share one bit, and the keypad
// flag does not count.
int modifierCode(Qt::KeyboardModifiers modifiers) {
  int code = 0;
  if (modifiers & Qt::ShiftModifier) code |= kShift;
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) code |= kCommand;
  if (modifiers & Qt::AltModifier) code |= kOption;
  return code;
}

// What Shift gives on the digit keys 0 to 9 of the US layout.
int foldShiftedDigit(int key) {
  // A symbol's index is its digit: '*' at index 8 comes back as '8'.
  static const char kSymbols[] = ")!@#$%^&*(";
  for (int d = 0; d < 10; ++d)
    if (key == kSymbols[d]) return '0' + d;
  return key;
}

// Capture sizes by digit with Command: the main keys and the keypad.
const int kCaptureSizes[10] = {1000, 100, 50, 25, 10, 100, 100, 100, 100, 1};
// Differs from the main row only at digit 8, which gives 80 instead of 100.
const int kKeypadCaptureSizes[10] = {1000, 100, 50, 25, 10, 100, 100, 100, 80, 1};

// Value 300 with the number in the start field (the position stays not given).
void sendValue300(int number) {
  MEDIACMD r = valueRecord(ctSetValue, cmdflagCmdAlt | cmdflagStrings | cmdflagPosAbs, 300);
  r.start = static_cast<uint32_t>(number);
  SetMode(&r);
}

// Value 64021 between 7 and 1: 1 when the channel answers 7, else 7.
void toggleValue64021() {
  MEDIACMD ask = valueRecord(ctGetValue, cmdflagCmdAlt | cmdflagPosAbs, 64021);
  SetMode(&ask);
  MEDIACMD set = valueRecord(ctSetValue, cmdflagCmdAlt | cmdflagPosAbs, 64021);
  set.position = ask.position == 7 ? 1 : 7;
  SetMode(&set);
}

// Letters with Command that switch the selected quadrant's scope type.
struct TypeKey {
  char key;
  int type;
};
const TypeKey kTypeKeys[] = {
    {'A', QControlGroup::AudioVector}, {'G', QControlGroup::Chromaticity},
    {'H', QControlGroup::Histogram},   {'I', QControlGroup::AudioHistogram},
    {'P', QControlGroup::Picture},     {'Q', QControlGroup::AudioPhase},
    {'R', QControlGroup::WaveformRGB}, {'S', QControlGroup::Status},
    {'V', QControlGroup::Vector},      {'W', QControlGroup::Waveform},
    {'X', QControlGroup::AudioWave},   {'T', QControlGroup::IPTiming},
};

}  // namespace

void KeyMap::command(ScopeWindow& window, int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  // Keypad keys skip the folding, since a keypad '*' would otherwise count as digit 8 and with
  // Command take a capture.
  if (!keypad) key = foldShiftedDigit(key);
  const int code = modifierCode(modifiers);
  // Digits are tested first, so Option with 4 sets the layout count and never reaches the display
  // mode lookup.
  if (key >= '0' && key <= '9') {
    digit(window, key - '0', code, keypad);
  } else if (code == kOption) {
    if (const display::DisplayMode* m = display::modeForOptionKey(key)) display::sendDisplayMode(m->mode);
  } else if (key >= 'A' && key <= 'Z') {
    letter(window, key, code);
  }
}

void KeyMap::digit(ScopeWindow& window, int digit, int code, bool keypad) {
  if (keypad) {
    if (code == kCommand) window.snapShot(kKeypadCaptureSizes[digit]);
    return;
  }
  const std::string preset = std::to_string(digit) + ".ini";
  switch (code) {
    case 0:
      // Digits run row by row: 5 gives column 4 % 3 = 1 and row 4 / 3 = 1, while 0 and 7 to 9 keep
      // the current quadrant.
      if (digit >= 1 && digit <= 6) {
        m_column = (digit - 1) % 3;
        m_row = (digit - 1) / 3;
      }
      break;
    case kCommand:
      window.snapShot(kCaptureSizes[digit]);
      break;
    case kOption:
      if (digit == 1 || digit == 2 || digit == 4 || digit == 6) window.setLayoutCount(digit);
      break;
    case kOption | kCommand:
      window.loadDefaultPreset(preset.c_str());
      break;
    // With Shift held the US layout sends '#' for 3, so saving 3.ini relies on the folding in
    // command().
    case kOption | kCommand | kShift:
      window.saveDefaultPreset(preset.c_str());
      break;
    default:
      break;
  }
}

void KeyMap::letter(ScopeWindow& window, int key, int code) {
  if (code == kCommand) {
    for (const TypeKey& t : kTypeKeys) {
      if (t.key == key) {
        storeTypeAndShow(window, t.type, m_column, m_row);
        return;
      }
    }
    if (key == 'D') window.showData();
    if (key == 'F') window.cmdPressFreeze();
    return;
  }
  // Command alone has returned above and Option alone is handled in command(), so neither code
  // reaches these cases.
  switch (key) {
    case 'D':
      if (code == 0 || code == (kOption | kCommand)) {
        sendValue300(3);
      } else if (code == (kShift | kCommand) && window.openDim()) {
        window.dimnessChanged();
      }
      break;
    case 'F':
      if (code == 0) window.onDoubleClick();
      break;
    case 'M':
      if (code == 0) sendValue300(7);
      break;
    case 'S':
      if (code == 0 || code == (kOption | kCommand))
        sendValue300(8);
      else if (code == (kShift | kCommand) || code == (kShift | kOption) || code == (kShift | kOption | kCommand))
        toggleValue64021();
      break;
    default:
      break;
  }
}

}  // namespace orlivex::surfaces
