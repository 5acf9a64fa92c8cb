// What the main window needs of the parts that are built apart from it: the scope area
// (scope view, picture tiles, preview slots), the audio meters, the
// toolbar, the NDI discovery and window-stream threads, the HTTP server binding and the
// start-up splash. Each is an interface of exactly the calls the main window makes; each
// create function lives beside the part it makes.
#pragma once

#include <QString>
#include <qnamespace.h>

#include <cstdint>

#include "layout.h"
#include "mediacmd.h"
#include "qelhttpd_hooks.h"

class QWidget;
class MainWindow;

namespace orlivex {

class ScopeArea {
 public:
  virtual ~ScopeArea() = default;
  virtual QWidget* widget() = 0;
  virtual void setDisplayCount(int count) = 0;
  // One tile: its slot, quadrant, draw type, draw flags, intensity, quality and
  // graticule brightness.
  virtual void setDrawInfo(int slot, int column, int row, uint32_t drawType, uint32_t drawFlags, int intensity,
                           int quality, int gratBrightness, bool immediate) = 0;
  virtual void delayedReposition() = 0;
  virtual void forceUpdateGraticules() = 0;
  virtual void setViewSwitch(layout::ViewSwitch which, bool on) = 0;
  // Picture tile 0's state of a picture-wide switch; false without picture tiles.
  virtual bool viewSwitch(layout::ViewSwitch which) = 0;
  // Draw records: one tile's draw type, the whole view's, a tile's option word (sent at
  // once when `send`), the option word the hardware layer holds (0xFFFFFFFF without a
  // channel) and the three slider values.
  virtual void setDrawType(int slot, int column, int row, uint32_t drawType, bool relayout) = 0;
  virtual void setDrawType(uint32_t drawType) = 0;
  virtual void setDrawFlags(int slot, uint32_t drawFlags, bool send) = 0;
  virtual uint32_t getDrawFlags(int slot) = 0;
  virtual void setIntensity(int slot, int value) = 0;
  virtual void setQuality(int slot, int value) = 0;
  virtual void setGratBrightness(int slot, int value) = 0;
  virtual void setZoomLevel(int slot, double zoom) = 0;
  virtual void forceUpdateGraticule(int slot) = 0;
  virtual bool isFrozen() = 0;
  // The status poll's timecode overlay and the input-format watch's switch steps.
  virtual void setRP188LtcFrame(const QString& text) = 0;
  virtual void setRP188VitcFrame(const QString& text) = 0;
  virtual bool isSignalFormatSwitching() = 0;
  virtual void updateFrameSize() = 0;
  virtual void updateVidSignalLineStart() = 0;
  virtual void reinitializeChannel() = 0;
  // Saves the composed scope area to a file.
  virtual void onScreenShot() = 0;
  // The first visible picture tile takes (or ends) the inner-zoom selection; false when
  // no picture tile is shown.
  virtual bool setModeSelection(bool on) = 0;
  virtual double getZoomLevel(int slot) = 0;
  // On all six picture tiles: the data-pick mode, and zoom 1.0 without pan.
  virtual void setDataPick(bool on) = 0;
  virtual void resetTransition() = 0;
  // Attaches the six picture tiles to the channel and sizes them to its video format.
  virtual void setGLVideo() = 0;
  // Gives each of the six picture tiles a null channel.
  virtual void detachTiles() = 0;
  virtual void setFullScreen(bool on) = 0;
  virtual void setAudioPair(int pair) = 0;
  // Serves a preview request that MainWindow::signalShot raised; lowers its counter.
  virtual void onTakeScreenShot(int request) = 0;
  // The frame data viewer: shown with the keyboard focus; stepping its pixel and line.
  virtual bool frameDataHasFocus() = 0;
  virtual void processPixelChange(bool up, Qt::KeyboardModifiers modifiers) = 0;
  virtual void processLineChange(bool up, Qt::KeyboardModifiers modifiers) = 0;
  // The viewer's frame size (pixels, lines); false when the area has no viewer.
  virtual bool frameDataSize(long long* width, long long* height) = 0;
  virtual void updateDimness() = 0;
  // Shutdown: releases the canvas, lets the tiles and the viewer close and stops the
  // area's timers.
  virtual void close() = 0;
};

class AudioMeters {
 public:
  virtual ~AudioMeters() = default;
  virtual QWidget* widget() = 0;
  // An even count from 2 to 16 ("AudioChannels"); any other becomes 8.
  virtual void setAudioChannels(int count) = 0;
  // Lays the meters out again for the current meter scale.
  virtual void reposition() = 0;
  // Sends the loudness mode again and reads the loudness values.
  virtual void onLoudnessCfgAcpt() = 0;
  // Toggles the audio freeze (the space bar).
  virtual void cmdPressFreeze() = 0;
  // Chooses the frame freeze type (sent at once while the freeze is on).
  virtual void onFreezeFrame() = 0;
  virtual void setFreezeSelected(bool on) = 0;
  // Releases the freeze and line-select buttons; sends nothing.
  virtual void resetFreezeAndLineSel() = 0;
  virtual void updateDimness() = 0;
  // The picture's width and line count, as the frame data viewer has them.
  virtual void setSignalSize(long long width, long long lines) = 0;
};

class ToolBar {
 public:
  virtual ~ToolBar() = default;
  virtual QWidget* widget() = 0;
  virtual void setDisplayCount(int count) = 0;
  // Clears the toggled state of the area select toggle (inner zoom ended).
  virtual void clearAreaSelect() = 0;
  // The area select toggle's state, which the area selection command reads.
  virtual bool areaSelect() = 0;
  // Shows whether the frame data view is on.
  virtual void setDataOn(bool on) = 0;
};

// The NDI source discovery thread; deleting it stops it.
class NdiDiscovery {
 public:
  virtual ~NdiDiscovery() = default;
  // Stops the thread: no signal reaches the owner afterwards.
  virtual void closing() = 0;
};

// The thread that sends the window as an NDI stream; deleting it stops it.
class UiStream {
 public:
  virtual ~UiStream() = default;
};

// The HTTP server library as the main window starts and stops it.
class HttpBinding {
 public:
  virtual ~HttpBinding() = default;
  // 0 when the library is loaded and initialised; anything else: no HTTP server, and
  // nothing else of the binding is called.
  virtual int init() = 0;
  // The hooks have exactly the types through which the library calls them.
  virtual int setMediaCmdCallback(unsigned channel, QELHTTPD_MEDIACMD_HOOK hook) = 0;
  virtual int setHTTPCallback(QELHTTPD_REQUEST_HOOK hook) = 0;
  virtual int start() = 0;
  virtual int quit() = 0;
};

class Splash {
 public:
  virtual ~Splash() = default;
  virtual void setPosition(const QString& application) = 0;
  virtual void begin(unsigned long periodMs) = 0;
  virtual void end(unsigned long ms) = 0;
};

ScopeArea* createScopeArea(MainWindow* window);
AudioMeters* createAudioMeters(MainWindow* window);
ToolBar* createToolBar(MainWindow* window);
NdiDiscovery* createNdiDiscovery(MainWindow* window);
UiStream* createUiStream(MainWindow* window);
HttpBinding* createHttpBinding();
Splash* createSplash(const QString& imagePath);
// The program's splash made, placed and shown, held a moment so that it is seen before
// the caller goes on; the caller ends and deletes it.
Splash* openSplash();
// How long openSplash holds (1200 ms); tests shorten it.
void setSplashHold(unsigned long ms);

}  // namespace orlivex
