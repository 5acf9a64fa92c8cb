/*
 * Keeps the front panel's menu rows and carries their values to and from the main window. A key
 * step reaches the current row through its menu, changes the row's own value and passes it on
 * through the row's function pointer. The same function reads a setting when the id carries
 * kMenuValueQuery. Bool and int requests run on the GUI thread through the window in g_menuWindow,
 * which must be registered before rows are added, or their reads give 0.
 */
#include "fpmenuitems.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<orlivex::surfaces::ScopeWindow*> g_menuWindow{nullptr};

const int kLineWidth = 20;
const int kNameWidth = 10;

// Writes text into exactly `width` characters, blank-padded or cut.
void put(char* at, const std::string& text, int width) {
  const int n = std::min(static_cast<int>(text.size()), width);
  std::memcpy(at, text.data(), static_cast<size_t>(n));
  std::memset(at + n, ' ', static_cast<size_t>(width - n));
}

// Steps of the int rows stay within the range the settings take.
int clampPercent(int value) { return std::clamp(value, 0, 100); }

}  // namespace

namespace orlivex::surfaces {
void setMenuValueWindow(ScopeWindow* window) { g_menuWindow = window; }
}  // namespace orlivex::surfaces

// A read that the GUI thread did not answer in time hands back the value the caller
// passed (what its row shows), not 0: a slow GUI thread must not turn a row off.
bool gMenuValueBool(unsigned id, int column, int row, bool value) {
  // Loaded once, so the null test and the call use the same pointer even if another thread changes
  // the registration.
  orlivex::surfaces::ScopeWindow* w = g_menuWindow.load();
  int answer = 0;
  if (!w) return false;
  const auto o = w->onGuiThread([&] { answer = w->menuValueBool(id, column, row, value); });
  if (o == orlivex::guicall::Outcome::TimedOut && (id & kMenuValueQuery)) return value;
  return o == orlivex::guicall::Outcome::Done && answer != 0;
}

int gMenuValueInt(unsigned id, int column, int row, int value) {
  orlivex::surfaces::ScopeWindow* w = g_menuWindow.load();
  int answer = 0;
  if (!w) return 0;
  const auto o = w->onGuiThread([&] { answer = w->menuValueInt(id, column, row, value); });
  // Only a query falls back to the passed value; a change that timed out answers 0, like the other
  // failures.
  if (o == orlivex::guicall::Outcome::TimedOut && (id & kMenuValueQuery)) return value;
  return o == orlivex::guicall::Outcome::Done ? answer : 0;
}

float gMenuValueFloat(unsigned, int, int, float) { return 0; }

// ---- CFPSettingItem

CFPSettingItem::CFPSettingItem(unsigned id, std::string name, FPBoolFn fn)
    : m_name(std::move(name)), m_id(id), m_count(1), m_boolFn(fn), m_kind(Bool) {}

CFPSettingItem::CFPSettingItem(unsigned id, std::string name, int count, FPIntFn fn)
    : m_name(std::move(name)), m_id(id), m_count(count), m_intFn(fn), m_kind(Int) {}

CFPSettingItem::CFPSettingItem(unsigned id, std::string name, float value, FPFloatFn fn)
    : m_name(std::move(name)), m_id(id), m_count(1), m_floatValue(value), m_floatFn(fn), m_kind(Float) {
  if (m_floatFn) m_floatValue = m_floatFn(m_id | kMenuValueQuery, 0, 0, m_floatValue);
}

CFPSettingItem::CFPSettingItem(unsigned id, std::string name, std::vector<std::string> entries, FPIntFn fn)
    : m_name(std::move(name)),
      m_id(id),
      m_count(static_cast<int>(entries.size())),
      m_entries(std::move(entries)),
      m_intFn(fn),
      m_kind(List) {}

void CFPSettingItem::setXY(int x, int y) {
  m_x = x;
  m_y = y;
  // The shown value goes with the read: an unanswered read keeps it.
  if (m_kind == Int && m_intFn) m_value = m_intFn(m_id | kMenuValueQuery, x, y, m_value);
  if (m_kind == Bool && m_boolFn) m_value = m_boolFn(m_id | kMenuValueQuery, x, y, m_value != 0) ? 1 : 0;
}

void CFPSettingItem::drawItem(char* line) const {
  put(line, m_name, kNameWidth);
  line[kNameWidth] = ' ';
  char* field = line + kNameWidth + 1;
  // Ten characters of name, one blank and nine of value fill the 20 columns; the texts below are
  // built for those nine.
  const int width = kLineWidth - kNameWidth - 1;
  char text[64];
  switch (m_kind) {
    case Bool:
      put(field, m_value ? "     True" : "    False", width);
      break;
    case Int:
      // Beyond the range the field shows its top.
      std::snprintf(text, sizeof text, "  %7d", (m_value < 0 || m_value >= 100) ? 100 : m_value);
      put(field, text, width);
      break;
    case Float:
      std::snprintf(text, sizeof text, "%f", static_cast<double>(m_floatValue));
      // Seven blanks and the first two characters: 50.0 prints as 50.000000 and shows 50.
      put(field, "       " + std::string(text, std::min<size_t>(2, std::strlen(text))), width);
      break;
    default: {
      // An index outside the list draws a blank field instead of reading past the entries.
      const bool chosen = m_value >= 0 && m_value < static_cast<int>(m_entries.size());
      put(field, "  " + (chosen ? m_entries[static_cast<size_t>(m_value)] : std::string()), width);
      break;
    }
  }
}

// Int and List rows share the default branch, as both hold an int and an FPIntFn. A row without a
// function still changes its shown value but sends nothing.
void CFPSettingItem::send() {
  switch (m_kind) {
    case Bool:
      if (m_boolFn) m_boolFn(m_id, m_x, m_y, m_value != 0);
      break;
    case Float:
      if (m_floatFn) m_floatFn(m_id, m_x, m_y, m_floatValue);
      break;
    default:
      if (m_intFn) m_intFn(m_id, m_x, m_y, m_value);
      break;
  }
}

void CFPSettingItem::incrementItem() {
  switch (m_kind) {
    case Bool:
      m_value = !m_value;
      break;
    case Int:
      // Steps are relative, not aligned to tens: 95 goes to 100, and from there back to 90.
      m_value = clampPercent(m_value + 10);
      break;
    case Float:
      if (m_floatValue < 100) m_floatValue += 10;
      break;
    default:
      // An empty list has no valid index, so nothing is stepped or sent. With three entries, 2
      // wraps to 0.
      if (m_count <= 0) return;
      m_value = m_value + 1 >= m_count ? 0 : m_value + 1;
      break;
  }
  send();
}

void CFPSettingItem::decrementItem() {
  switch (m_kind) {
    case Bool:
      m_value = !m_value;
      break;
    case Int:
      m_value = clampPercent(m_value - 10);
      break;
    case Float:
      // Tested before subtracting, so 7 goes to 0 and not to -3.
      m_floatValue = m_floatValue < 10 ? 0 : m_floatValue - 10;
      break;
    default:
      if (m_count <= 0) return;
      m_value = m_value <= 0 ? m_count - 1 : m_value - 1;
      break;
  }
  send();
}

// ---- CFPMenuItemArray

CFPMenuItemArray::CFPMenuItemArray(std::string title, int x, int y) : m_title(std::move(title)), m_x(x), m_y(y) {}

void CFPMenuItemArray::addMenuItem(CFPSettingItem row) {
  // Done before the row is stored: for Bool and Int rows with a function this asks for the current
  // value, which can wait on the GUI thread.
  row.setXY(m_x, m_y);
  m_rows.push_back(std::move(row));
}

void CFPMenuItemArray::drawMenuItems(char* text) const {
  const size_t n = std::min<size_t>(m_rows.size(), 4);
  // Six rows with the current one at 4 draw rows 4, 5, 0 and 1. An empty menu makes n 0, so the
  // modulo by zero is not reached.
  for (size_t i = 0; i < n; ++i) m_rows[(m_current + i) % m_rows.size()].drawItem(text + i * kLineWidth);
}

void CFPMenuItemArray::drawScopeMenu(char* line) const {
  char bytes[9] = {};
  // At most eight title bytes are copied, so the ninth stays zero; a longer title is cut.
  std::memcpy(bytes, m_title.data(), std::min<size_t>(m_title.size(), sizeof bytes - 1));
  std::memcpy(line, bytes, sizeof bytes);
}

void CFPMenuItemArray::incrementItem() {
  // Rows are added but not removed, so m_current is a valid index whenever the list is not empty.
  if (!m_rows.empty()) m_rows[m_current].incrementItem();
}

void CFPMenuItemArray::decrementItem() {
  if (!m_rows.empty()) m_rows[m_current].decrementItem();
}

void CFPMenuItemArray::nextItem() {
  if (!m_rows.empty()) m_current = m_current + 1 >= m_rows.size() ? 0 : m_current + 1;
}

void CFPMenuItemArray::prevItem() {
  if (!m_rows.empty()) m_current = m_current == 0 ? static_cast<unsigned>(m_rows.size() - 1) : m_current - 1;
}
