// Front-panel menu rows: one scope setting of one quadrant per row (a switch, a number,
// a float or a choice from a list), drawn into a 20-character LCD line and stepped by
// the panel's increment and decrement keys; and the menu that holds a list of rows.
// Used on the front-panel thread only.
#pragma once

#include <string>
#include <vector>

#include "scopewindow.h"

// Bit of a scope setting id that only asks for the current value.
const unsigned kMenuValueQuery = 0x40000000u;

// The main window's menu-value interface as the rows call it, from any thread: each
// hands the call to the GUI thread through the registered window and waits. No window,
// or a hand-over that gave up, answers 0 (false).
bool gMenuValueBool(unsigned id, int column, int row, bool value);
int gMenuValueInt(unsigned id, int column, int row, int value);
// Float settings do not exist: does nothing and answers 0.
float gMenuValueFloat(unsigned id, int column, int row, float value);

namespace orlivex::surfaces {
// The window the menu-value functions reach; null unregisters.
void setMenuValueWindow(ScopeWindow* window);
}  // namespace orlivex::surfaces

using FPBoolFn = bool (*)(unsigned, int, int, bool);
using FPIntFn = int (*)(unsigned, int, int, int);
using FPFloatFn = float (*)(unsigned, int, int, float);

class CFPSettingItem {
 public:
  enum Kind { Bool = 0, Int = 1, Float = 2, List = 3 };

  CFPSettingItem(unsigned id, std::string name, FPBoolFn fn);
  // The integer argument is kept in the count and not used.
  CFPSettingItem(unsigned id, std::string name, int count, FPIntFn fn);
  // Reads the current value at once, for quadrant (0, 0).
  CFPSettingItem(unsigned id, std::string name, float value, FPFloatFn fn);
  // Starts on the first entry; the current setting is not read.
  CFPSettingItem(unsigned id, std::string name, std::vector<std::string> entries, FPIntFn fn);
  virtual ~CFPSettingItem() = default;
  CFPSettingItem(const CFPSettingItem&) = default;
  CFPSettingItem& operator=(const CFPSettingItem&) = default;

  // Keeps the quadrant; bool and int rows then read their current value.
  virtual void setXY(int x, int y);

  // Writes all 20 characters of the row's line (no terminating zero).
  void drawItem(char* line) const;
  // Step the value and send it with the row's function, also when it did not change.
  void incrementItem();
  void decrementItem();

  unsigned id() const { return m_id; }
  const std::string& name() const { return m_name; }
  int kind() const { return m_kind; }
  int value() const { return m_value; }
  float floatValue() const { return m_floatValue; }

 private:
  void send();

  std::string m_name;
  unsigned m_id;
  int m_count;
  int m_value = 0;
  float m_floatValue = 50.0f;
  std::vector<std::string> m_entries;
  int m_x = 0;
  int m_y = 0;
  FPBoolFn m_boolFn = nullptr;
  FPIntFn m_intFn = nullptr;
  FPFloatFn m_floatFn = nullptr;
  int m_kind;
};

class CFPMenuItemArray {
 public:
  CFPMenuItemArray(std::string title, int x, int y);
  virtual ~CFPMenuItemArray() = default;

  // Sets the row's quadrant to the menu's (reading its value), then keeps a copy.
  void addMenuItem(CFPSettingItem row);
  // Up to four rows into consecutive 20-character lines of the 80-character text: the
  // current row first, then the following ones, wrapping to the first row. Lines that
  // no row covers keep their text.
  void drawMenuItems(char* text) const;
  // The title and zero bytes into the first nine bytes of the line.
  void drawScopeMenu(char* line) const;
  void incrementItem();
  void decrementItem();
  void nextItem();
  void prevItem();

  const std::string& title() const { return m_title; }
  const std::vector<CFPSettingItem>& rows() const { return m_rows; }
  unsigned current() const { return m_current; }
  int x() const { return m_x; }
  int y() const { return m_y; }

 private:
  std::string m_title;
  std::vector<CFPSettingItem> m_rows;
  unsigned m_current = 0;
  int m_x;
  int m_y;
};
