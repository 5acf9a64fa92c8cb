// What the control surfaces (HTTP scope commands, the preview record hook, the
// keyboard map) drive in the main window, as one narrow interface: the main window
// implements it, tests give a recording stand-in.
#pragma once

#include <cstdint>
#include <functional>

#include "guicall.h"

namespace orlivex::surfaces {

class ScopeWindow {
 public:
  virtual ~ScopeWindow() = default;

  // ---- Callable from any thread.

  // Runs fn on the GUI thread and waits for it, at most a request's deadline
  // (guicall::kRequestWaitMs). Unless Done, fn has not run and never will: Closing when
  // the program is closing, TimedOut when the GUI thread did not take it in time.
  virtual guicall::Outcome onGuiThread(const std::function<void()>& fn) = 0;
  // Whether the scope view, which fills the preview slots, exists.
  virtual bool hasScopeView() const = 0;
  // Asks for a fresh preview picture of a slot (-1: the whole scope area) and returns at
  // once: the picture is taken later on the GUI thread. False only when the program is
  // closing; a request dropped because enough are in flight counts as asked.
  virtual bool signalShot(int slot) = 0;

  // ---- GUI thread only.

  // The number of tiles shown.
  virtual int displayCount() const = 0;
  // Makes count the layout's display count and re-lays the tiles.
  virtual void setLayoutCount(int count) = 0;
  // Draw word of tile 0 to 5 (draw type in the low 24 bits, option bits on top).
  virtual uint32_t drawWord(int tile) const = 0;

  // Switch the tile at (column, row); with no tile there they log and change nothing.
  virtual void showPicture(int column, int row) = 0;
  virtual void showVector(int column, int row) = 0;
  virtual void showWave(int column, int row) = 0;
  virtual void showWaveRGB(int column, int row) = 0;
  virtual void showHistogram(int column, int row) = 0;
  virtual void showGamut(int column, int row) = 0;
  virtual void showS2Timing(int column, int row) = 0;
  virtual void showStatus(int column, int row) = 0;
  virtual void showAudVector(int column, int row) = 0;
  virtual void showAudPhase(int column, int row) = 0;
  virtual void showAudHisto(int column, int row) = 0;
  virtual void showAudWave(int column, int row) = 0;
  // The whole scope area shows the frame data viewer.
  virtual void showData() = 0;

  // One scope setting of the tile at (column, row) by its setting id; bit 0x40000000
  // of the id only asks. Unknown ids and quadrants without a tile answer 0.
  virtual int menuValueBool(unsigned id, int column, int row, bool value) = 0;
  virtual int menuValueInt(unsigned id, int column, int row, int value) = 0;

  // A capture of the current frame by the hardware layer (JPEG up to 100, raw above).
  virtual void snapShot(int size) = 0;
  // A scope preset of that file name in the user's preset folder.
  virtual void loadDefaultPreset(const char* name) = 0;
  virtual void saveDefaultPreset(const char* name) = 0;
  // Full screen on or off.
  virtual void onDoubleClick() = 0;
  // The modal dimness dialog: non-zero when a new dimness was chosen.
  virtual int openDim() = 0;
  // Re-applies the dimness to the window's parts and repaints it.
  virtual void dimnessChanged() = 0;
  // Toggles the audio meters' freeze.
  virtual void cmdPressFreeze() = 0;
};

// The show operation of a scope type id that the keyboard and HTTP store: 0 to 5 and
// 10 to 14; null for any other id (the IP timing display is shown without a stored type).
using ShowOperation = void (ScopeWindow::*)(int column, int row);
ShowOperation showOperationFor(int scopeType);

// Stores the scope type of quadrant (column, row) as "type" in the application settings
// (group "quadrants", subgroup "quad" with column and row). Any thread.
void storeScopeType(int scopeType, int column, int row);

// Stores the scope type of quadrant (column, row) as "type" in the application
// settings (group "quadrants", subgroup "quad" with column and row), switches the tile
// and lets pending events run once. GUI thread; scopeType must have a show operation.
void storeTypeAndShow(ScopeWindow& window, int scopeType, int column, int row);

}  // namespace orlivex::surfaces
