/*
 * Presses keys on a surfaces::KeyMap and checks where each command ends up: as a call on the
 * RecordingWindow, as a record sent to the layer, or as a type stored for a quadrant. The table
 * plays each row's presses into one KeyMap, because a digit key only selects the quadrant that a
 * later Command key acts on. Answers that the layer must give are queued before the presses, and
 * the results are compared afterwards as short texts. A second test follows the selection itself
 * from key to key.
 */
#include "keymap.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "surfacestest.h"

using namespace orlivex;
using test::RecordingWindow;

namespace {

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
// On macOS Qt reports the Command key as ControlModifier and the Control key as MetaModifier. The
// table expects both to act as Command.
const Qt::KeyboardModifiers kCmd = Qt::ControlModifier;
const Qt::KeyboardModifiers kMeta = Qt::MetaModifier;
const Qt::KeyboardModifiers kOpt = Qt::AltModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
// Tells keypad digits from those of the main row: Command+8 takes snapShot(100), the same with
// this modifier snapShot(80).
const Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

struct Press {
  // A Qt key code; for letters that is the upper-case character. Digits pressed with Shift arrive
  // as their symbol, so Shift+3 is written '#' and Shift+0 is ')'.
  int key;
  Qt::KeyboardModifiers modifiers;
};

// One record the layer received, in short: command/value id, position, start, flags.
std::string describe(const MEDIACMD& r) {
  // The longest text, with ten-digit ids, two negative eleven-character numbers and eight hex
  // digits, takes 70 characters and the terminator, so nothing is cut off.
  char text[96];
  std::snprintf(text, sizeof text, "%u/%u pos=%d start=%d flags=%x", r.command, r.cmdalt,
                static_cast<int>(r.position), static_cast<int>(r.start), r.flags);
  return text;
}

std::vector<std::string> sentRecords() {
  std::vector<std::string> out;
  for (const HWB_LOGENTRY& e : test::loggedRecords()) out.push_back(describe(e.sent));
  return out;
}

// The mode travels in position, and start stays -1.
std::string mode(int m) { return "15/64018 pos=" + std::to_string(m) + " start=-1 flags=10040"; }
// Here the number travels in start instead, and the flags have 0x2000 in addition to those of
// mode().
std::string value300(int n) { return "15/300 pos=-1 start=" + std::to_string(n) + " flags=12040"; }
const std::string kAsk64021 = "14/64021 pos=-1 start=-1 flags=10040";
// Follows a kAsk64021 record in the table, since the new value depends on the answer: 0 and 3 lead
// to 7, and 7 leads to 1.
std::string set64021(int v) { return "15/64021 pos=" + std::to_string(v) + " start=-1 flags=10040"; }

struct Stored {
  int column, row, type;  // type -1: nothing stored anywhere
};
const Stored kNothing = {0, 0, -1};

class KeyMapTest : public test::SurfacesTest {};

}  // namespace

TEST_F(KeyMapTest, KeyTable) {
  const struct Case {
    const char* what;
    // Played in order on the same KeyMap. In the row with 2, 7 and Command+P, the 7 leaves the
    // selection of the 2 in place, so the picture goes to column 1, row 0.
    std::vector<Press> presses;
    std::vector<std::string> calls;
    std::vector<std::string> records;
    Stored stored;
    // What the window's openDim() answers; dimnessChanged() is expected to follow only in the row
    // where this is 1.
    int dimAnswer = 0;
    // One answer for each time 64021 is asked, in order: {0, 7} lets the second Shift+Command+S
    // see the 7 that the first one set.
    std::vector<uint32_t> answers64021 = {};
  } cases[] = {
      {"Command+P at start", {{'P', kCmd}}, {"showPicture(0,0)"}, {}, {0, 0, 0}},
      {"Meta counts as Command", {{'P', kMeta}}, {"showPicture(0,0)"}, {}, {0, 0, 0}},
      {"5 then Command+W", {{'5', kNone}, {'W', kCmd}}, {"showWave(1,1)"}, {}, {1, 1, 2}},
      {"3 then Command+A", {{'3', kNone}, {'A', kCmd}}, {"showAudVector(2,0)"}, {}, {2, 0, 11}},
      {"Command+G", {{'G', kCmd}}, {"showGamut(0,0)"}, {}, {0, 0, 5}},
      {"Command+H", {{'H', kCmd}}, {"showHistogram(0,0)"}, {}, {0, 0, 4}},
      {"Command+I", {{'I', kCmd}}, {"showAudHisto(0,0)"}, {}, {0, 0, 13}},
      {"Command+Q", {{'Q', kCmd}}, {"showAudPhase(0,0)"}, {}, {0, 0, 12}},
      {"Command+R", {{'R', kCmd}}, {"showWaveRGB(0,0)"}, {}, {0, 0, 3}},
      {"Command+S", {{'S', kCmd}}, {"showStatus(0,0)"}, {}, {0, 0, 10}},
      {"Command+V", {{'V', kCmd}}, {"showVector(0,0)"}, {}, {0, 0, 1}},
      {"4 then Command+X", {{'4', kNone}, {'X', kCmd}}, {"showAudWave(0,1)"}, {}, {0, 1, 14}},
      {"7 selects nothing", {{'2', kNone}, {'7', kNone}, {'P', kCmd}}, {"showPicture(1,0)"}, {}, {1, 0, 0}},
      {"6 then Command+T stores IP timing",
       {{'6', kNone}, {'T', kCmd}},
       {"showS2Timing(2,1)"},
       {},
       {2, 1, 15}},
      {"Command+D", {{'D', kCmd}}, {"showData()"}, {}, kNothing},
      {"Command+F", {{'F', kCmd}}, {"cmdPressFreeze()"}, {}, kNothing},
      {"F", {{'F', kNone}}, {"onDoubleClick()"}, {}, kNothing},
      {"Shift+F", {{'F', kShift}}, {}, {}, kNothing},
      {"Shift+Option+Command+3 saves",
       {{'#', kShift | kOpt | kCmd}},
       {"saveDefaultPreset(3.ini)"},
       {},
       kNothing},
      {"Option+Command+3 loads", {{'3', kOpt | kCmd}}, {"loadDefaultPreset(3.ini)"}, {}, kNothing},
      {"Shift+Option+Command+0 saves",
       {{')', kShift | kOpt | kCmd}},
       {"saveDefaultPreset(0.ini)"},
       {},
       kNothing},
      {"Command+8", {{'8', kCmd}}, {"snapShot(100)"}, {}, kNothing},
      {"Command+4", {{'4', kCmd}}, {"snapShot(10)"}, {}, kNothing},
      {"Command+0", {{'0', kCmd}}, {"snapShot(1000)"}, {}, kNothing},
      {"keypad Command+8", {{'8', kPad | kCmd}}, {"snapShot(80)"}, {}, kNothing},
      {"keypad Command+9", {{'9', kPad | kCmd}}, {"snapShot(1)"}, {}, kNothing},
      {"keypad 1 selects nothing",
       {{'1', kPad}, {'5', kPad}, {'P', kCmd}},
       {"showPicture(0,0)"},
       {},
       {0, 0, 0}},
      {"keypad Option+1", {{'1', kPad | kOpt}}, {}, {}, kNothing},
      {"keypad symbols are not folded", {{'*', kPad | kCmd}}, {}, {}, kNothing},
      {"Option+1", {{'1', kOpt}}, {"setLayoutCount(1)"}, {}, kNothing},
      {"Option+6", {{'6', kOpt}}, {"setLayoutCount(6)"}, {}, kNothing},
      {"Option+3 and Option+5", {{'3', kOpt}, {'5', kOpt}}, {}, {}, kNothing},
      {"Option+N", {{'N', kOpt}}, {}, {mode(0)}, kNothing},
      {"Option with an unknown key", {{Qt::Key_unknown, kOpt}}, {}, {mode(0)}, kNothing},
      {"Option+L", {{'L', kOpt}}, {}, {mode(1)}, kNothing},
      {"Option+P", {{'P', kOpt}}, {}, {mode(23)}, kNothing},
      {"Option+K", {{'K', kOpt}}, {}, {mode(22)}, kNothing},
      {"Option+W", {{'W', kOpt}}, {}, {mode(25)}, kNothing},
      {"Option+T", {{'T', kOpt}}, {}, {}, kNothing},
      {"D", {{'D', kNone}}, {}, {value300(3)}, kNothing},
      {"Option+Command+D", {{'D', kOpt | kCmd}}, {}, {value300(3)}, kNothing},
      {"M", {{'M', kNone}}, {}, {value300(7)}, kNothing},
      {"S", {{'S', kNone}}, {}, {value300(8)}, kNothing},
      {"Shift+S", {{'S', kShift}}, {}, {}, kNothing},
      {"Shift+Command+D, a new dimness",
       {{'D', kShift | kCmd}},
       {"openDim()", "dimnessChanged()"},
       {},
       kNothing,
       1},
      {"Shift+Command+D, no change", {{'D', kShift | kCmd}}, {"openDim()"}, {}, kNothing, 0},
      {"Shift+Command+S twice",
       {{'S', kShift | kCmd}, {'S', kShift | kCmd}},
       {},
       {kAsk64021, set64021(7), kAsk64021, set64021(1)},
       kNothing,
       0,
       {0, 7}},
      {"Shift+Option+S", {{'S', kShift | kOpt}}, {}, {kAsk64021, set64021(7)}, kNothing, 0, {3}},
      {"Command with an unknown key", {{Qt::Key_unknown, kCmd}}, {}, {}, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::clearQuadrants();
    // An answer left unused by one row would otherwise be given to the next.
    hwbTestScriptClearAll();
    for (uint32_t answer : c.answers64021) {
      HWB_SCRIPT s;
      // Zeroed first so that no field holds leftover stack contents; the fields member then names
      // position as the one supplied.
      std::memset(&s, 0, sizeof s);
      s.fields = HWB_F_POSITION;
      s.result = 1;
      s.position = answer;
      hwbTestScriptOnce(64021, &s);
    }
    // Cleared last, just before the presses, so the log holds only what they caused.
    hwbTestLogClear();
    RecordingWindow window;
    window.dimAnswer = c.dimAnswer;
    // The lambda captures the row and the window by reference, and the checks below rely on it
    // having finished when onGuiThread returns. Its KeyMap is new for each row, so the selection
    // starts at column 0, row 0.
    window.onGuiThread([&] {
      surfaces::KeyMap keys;
      for (const Press& p : c.presses) keys.command(window, p.key, p.modifiers);
    });
    EXPECT_EQ(window.calls(), c.calls);
    EXPECT_EQ(sentRecords(), c.records);
    if (c.stored.type < 0)
      EXPECT_FALSE(test::anyStoredType());
    else
      EXPECT_EQ(test::storedType(c.stored.column, c.stored.row), c.stored.type);
  }
}

TEST_F(KeyMapTest, TheSelectedQuadrantFollowsTheDigitKeys) {
  surfaces::KeyMap keys;
  RecordingWindow window;
  EXPECT_EQ(keys.column(), 0);
  EXPECT_EQ(keys.row(), 0);
  // The rows build on each other: 5 selects column 1, row 1, because 5 - 1 = 4 is 1 * 3 + 1. The 9
  // and the 0 that follow must leave that selection alone.
  const struct {
    int key, column, row;
  } cases[] = {{'6', 2, 1}, {'1', 0, 0}, {'2', 1, 0}, {'3', 2, 0}, {'4', 0, 1}, {'5', 1, 1}, {'9', 1, 1}, {'0', 1, 1}};
  for (const auto& c : cases) {
    keys.command(window, c.key, kNone);
    EXPECT_EQ(keys.column(), c.column) << char(c.key);
    EXPECT_EQ(keys.row(), c.row) << char(c.key);
  }
  // Selecting a quadrant, or pressing a digit that selects none, must not reach the window.
  EXPECT_TRUE(window.calls().empty());
}
