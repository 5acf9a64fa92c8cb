// Fixtures of the control-surface tests: a window that records what the surfaces ask
// of it, an open channel on the built-in test board, and the application settings and
// layer log cleared between cases.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "boardtest.h"
#include "qtestapp.h"
#include "scopewindow.h"

namespace orlivex::test {

class RecordingWindow : public surfaces::ScopeWindow {
 public:
  // ---- Steering.
  int count = 6;
  uint32_t words[6] = {};
  int boolAnswer = 0;
  int intAnswer = 0;
  int dimAnswer = 0;
  bool scopeView = true;
  bool refuseGui = false;     // the hand-over to the GUI thread gives up: the program is closing
  bool busyGui = false;       // the GUI thread does not take the hand-over in time
  bool refuseShots = false;   // signalShot's hand-over gives up

  // Every call in order, as "name(arguments)"; GUI-thread calls made outside
  // onGuiThread are marked "!outside!".
  std::vector<std::string> calls() const;
  void clear();

  guicall::Outcome onGuiThread(const std::function<void()>& fn) override;
  bool hasScopeView() const override { return scopeView; }
  bool signalShot(int slot) override;
  int displayCount() const override;
  void setLayoutCount(int count) override;
  uint32_t drawWord(int tile) const override;
  void showPicture(int column, int row) override { show("showPicture", column, row); }
  void showVector(int column, int row) override { show("showVector", column, row); }
  void showWave(int column, int row) override { show("showWave", column, row); }
  void showWaveRGB(int column, int row) override { show("showWaveRGB", column, row); }
  void showHistogram(int column, int row) override { show("showHistogram", column, row); }
  void showGamut(int column, int row) override { show("showGamut", column, row); }
  void showS2Timing(int column, int row) override { show("showS2Timing", column, row); }
  void showStatus(int column, int row) override { show("showStatus", column, row); }
  void showAudVector(int column, int row) override { show("showAudVector", column, row); }
  void showAudPhase(int column, int row) override { show("showAudPhase", column, row); }
  void showAudHisto(int column, int row) override { show("showAudHisto", column, row); }
  void showAudWave(int column, int row) override { show("showAudWave", column, row); }
  void showData() override { gui("showData()"); }
  int menuValueBool(unsigned id, int column, int row, bool value) override;
  int menuValueInt(unsigned id, int column, int row, int value) override;
  void snapShot(int size) override;
  void loadDefaultPreset(const char* name) override;
  void saveDefaultPreset(const char* name) override;
  void onDoubleClick() override { gui("onDoubleClick()"); }
  int openDim() override;
  void dimnessChanged() override { gui("dimnessChanged()"); }
  void cmdPressFreeze() override { gui("cmdPressFreeze()"); }

 private:
  void show(const char* name, int column, int row);
  void gui(const std::string& call) const;
  void note(const std::string& call) const;

  mutable std::mutex m_lock;
  mutable std::vector<std::string> m_calls;
  std::atomic<int> m_inGui{0};
};

// A Qt test with a channel open on the built-in test board and no "quadrants" group;
// the channel, hardware layer, GUI-call helper and preview counters are reset around it.
class SurfacesTest : public QtTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

void openTestChannel();
void clearQuadrants();
// The "type" stored for quadrant (column, row), or -1 when none is.
int storedType(int column, int row);
// Whether any quadrant holds a stored "type".
bool anyStoredType();

// The log file's text from the given offset on, and its current length.
std::string logSince(size_t offset);
size_t logLength();

}  // namespace orlivex::test
