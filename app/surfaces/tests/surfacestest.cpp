/*
 * Implements the recording window and the set-up shared by the control-surface tests. The window's
 * overrides turn their arguments into a text such as "drawWord(2)" and append it to a list under a
 * mutex, then return the answer the test has set in a public field. Calls meant for the GUI thread
 * pass through gui(), which marks them when no onGuiThread call is running. SetUp resets the
 * shared state before it opens a channel, and TearDown resets it again before the base class
 * cleans up.
 */
#include "surfacestest.h"

#include <QStringList>

#include "hwcmd.h"
#include "previewshots.h"
#include "settingsstore.h"
#include "sysutil.h"
#include "testsupport.h"

namespace orlivex::test {

// Returns a copy made under the lock, so a test can compare it while another thread is still
// adding calls.
std::vector<std::string> RecordingWindow::calls() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_calls;
}

void RecordingWindow::clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_calls.clear();
}

void RecordingWindow::note(const std::string& call) const {
  std::lock_guard<std::mutex> hold(m_lock);
  m_calls.push_back(call);
}

// m_inGui is above zero just while onGuiThread runs a function.
void RecordingWindow::gui(const std::string& call) const { note(m_inGui ? call : call + "!outside!"); }

void RecordingWindow::show(const char* name, int column, int row) {
  gui(std::string(name) + "(" + std::to_string(column) + "," + std::to_string(row) + ")");
}

// Runs fn at once on the calling thread. In the two steered failures fn isn't run at all, so its
// calls don't appear in the list.
guicall::Outcome RecordingWindow::onGuiThread(const std::function<void()>& fn) {
  if (refuseGui) return guicall::Outcome::Closing;
  if (busyGui) return guicall::Outcome::TimedOut;
  // A counter and not a flag, so a nested call doesn't end the outer one's GUI state.
  ++m_inGui;
  fn();
  --m_inGui;
  return guicall::Outcome::Done;
}

bool RecordingWindow::signalShot(int slot) {
  // Goes through note() and not gui(), so a call from outside the GUI thread isn't marked.
  note("signalShot(" + std::to_string(slot) + ")");
  return !refuseShots;
}

int RecordingWindow::displayCount() const {
  gui("displayCount()");
  return count;
}

void RecordingWindow::setLayoutCount(int n) { gui("setLayoutCount(" + std::to_string(n) + ")"); }

uint32_t RecordingWindow::drawWord(int tile) const {
  gui("drawWord(" + std::to_string(tile) + ")");
  // words has six entries; other tile numbers read as 0.
  return tile >= 0 && tile < 6 ? words[tile] : 0;
}

int RecordingWindow::menuValueBool(unsigned id, int column, int row, bool value) {
  gui("menuValueBool(" + std::to_string(id) + "," + std::to_string(column) + "," + std::to_string(row) + "," +
      (value ? "1" : "0") + ")");
  return boolAnswer;
}

int RecordingWindow::menuValueInt(unsigned id, int column, int row, int value) {
  gui("menuValueInt(" + std::to_string(id) + "," + std::to_string(column) + "," + std::to_string(row) + "," +
      std::to_string(value) + ")");
  return intAnswer;
}

void RecordingWindow::snapShot(int size) { gui("snapShot(" + std::to_string(size) + ")"); }

void RecordingWindow::loadDefaultPreset(const char* name) { gui(std::string("loadDefaultPreset(") + name + ")"); }

void RecordingWindow::saveDefaultPreset(const char* name) { gui(std::string("saveDefaultPreset(") + name + ")"); }

int RecordingWindow::openDim() {
  gui("openDim()");
  return dimAnswer;
}

namespace {

void resetSurfacesState() {
  resetChannelState();
  for (int64_t& c : glarShotsOutstanding) c = 0;
  glShotsOutstanding = 0;
}

}  // namespace

void SurfacesTest::SetUp() {
  QtTest::SetUp();
  resetSurfacesState();
  openTestChannel();
  clearQuadrants();
}

void SurfacesTest::TearDown() {
  resetSurfacesState();
  QtTest::TearDown();
}

void openTestChannel() {
  ChannelWriteLock hold;
  // An open channel is kept, so a second call neither leaks nor replaces it.
  if (!g_dChanInt) g_dChanInt = avOpen(1, 0xFFFF, AVOPEN_LOCAL, nullptr, nullptr, nullptr, nullptr);
}

void clearQuadrants() { QSettingsOrlivex().remove(QStringLiteral("quadrants")); }

int storedType(int column, int row) {
  QSettingsOrlivex store;
  // Column 1, row 2 gives "quadrants/quad12/type".
  const QString key = QStringLiteral("quadrants/quad%1%2/type").arg(column).arg(row);
  return store.contains(key) ? store.value(key).toInt() : -1;
}

bool anyStoredType() {
  QSettingsOrlivex store;
  store.beginGroup(QStringLiteral("quadrants"));
  for (const QString& group : store.childGroups())
    if (store.contains(group + QStringLiteral("/type"))) return true;
  return false;
}

static std::string logText() {
  char path[YM_MAX_PATH] = "";
  ErrLogGetPath(path, sizeof path);
  return readFile(path);
}

std::string logSince(size_t offset) {
  const std::string text = logText();
  // Take logLength() before the action and pass it here afterwards. An offset at or past the end,
  // as after a cleared log, gives an empty text.
  return offset < text.size() ? text.substr(offset) : std::string();
}

size_t logLength() { return logText().size(); }

}  // namespace orlivex::test
