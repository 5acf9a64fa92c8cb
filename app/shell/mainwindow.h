// The main window: holds the one hardware-layer channel, lays out the scope tiles and
// the right-hand column, owns the tool windows, timers and worker threads, and closes
// everything down in order.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "channelstate.h"
#include "hwboard.h"
#include "keymap.h"
#include "mediacmd.h"
#include "ndiinfo.h"
#include "scopewindow.h"
#include "seams.h"
#include "statusview.h"
#include "sysutil.h"

class QAudioChannelsWidget;
class QKeyEvent;
class QControlGroup;
class QEventView;
class QScopeConfig;
class QShaderConfig;
class QTimer;

class MainWindow;

// Set while the main window stands; read by the HTTP hooks and the front panel.
extern std::atomic<MainWindow*> g_pMainWindow;

class MainWindow : public QMainWindow, public orlivex::surfaces::ScopeWindow {
  Q_OBJECT
 public:
  // The start-up splash stays the caller's (null for a window built without one).
  MainWindow(orlivex::Splash* splash, QWidget* parent);
  ~MainWindow() override;

  // 0: first build; 1: rebuild after a scope preset was loaded.
  int init(unsigned rebuild);
  void ctrlInit();
  void applyStyle(bool, bool);
  void CenterOnScreen();

  // Input handling: whether the frame data viewer holds the keyboard focus (the object
  // is not looked at), the global dimness passed to the views, and the keyboard
  // command map (the widget is not used; the key is always consumed).
  bool isEditType(QObject* object);
  void updateDimness();
  bool ymKeyCommand(QKeyEvent* event, QWidget* widget);
  bool ymKeyCommand(int key, Qt::KeyboardModifiers modifiers, QWidget* widget);

  // The window's layout check: applies the scope configuration's tile count and
  // every tile's parameters when the count changed.
  int checkDisplayCount();
  void reposition();

  // Scope presets: the settings store (and the channel's system configuration) to and
  // from an INI file. 0, or -1 (logged) when the file cannot be written or read; a
  // preset that cannot be read changes nothing. Paths are UTF-8.
  int SaveScopePreset(const char* path);
  int LoadScopePreset(const char* path);

  // Asks the scope area for a fresh preview shot of a request, within the in-flight
  // limit. Callable from any thread; false only when the hand-over to the GUI thread
  // gave up.
  bool signalShot(int slot) override;

  // The front-panel thread's body; answers -1 at once while "Enabled" under
  // "QEL\Panel" is 0.
  int fpanelThread();
  // One of the panel's fixed screens (-2, -1, 0, 1 as a signed number); -1 for others.
  int fpanleSetDefaultScreen(unsigned int screen);
  // The HTTP hooks' work, on the calling worker thread; each hands what touches the
  // window to the GUI thread and answers -1 when that hand-over gives up.
  unsigned mcmdhttpSetMode(void* context, MEDIACMD* record);
  unsigned httpCallback(char* request, char*& body);

  // What the control surfaces drive.
  orlivex::guicall::Outcome onGuiThread(const std::function<void()>& fn) override;
  bool hasScopeView() const override;
  int displayCount() const override { return m_displayCount; }
  void setLayoutCount(int count) override;
  uint32_t drawWord(int tile) const override;
  int menuValueBool(unsigned id, int column, int row, bool value) override;
  int menuValueInt(unsigned id, int column, int row, int value) override;
  void loadDefaultPreset(const char* name) override;
  void saveDefaultPreset(const char* name) override;
  int openDim() override;
  void dimnessChanged() override;
  void cmdPressFreeze() override;

  // The window title's parts: the program's file name up to its first ".", the names of
  // the input's and the system's signal formats, and the maker line.
  QString appname() const;
  QString signalDesc() const;
  QString systemDesc() const;
  QString appDesc() const;
  void LogSignalChange(unsigned from, unsigned to);
  void updateFrameInfo(const FRAME_INFO& info);
  int followCountdown() const { return m_followCountdown; }
  bool formatSwitching() const { return m_formatSwitching; }

  // Read by tests and by the parts that later complete the window.
  uint32_t drawType(int slot) const { return m_drawType[slot]; }
  uint32_t drawFlags(int slot) const { return m_drawFlags[slot]; }
  bool sendFlag(int slot) const { return m_sendFlags[slot]; }
  bool lineSelect() const { return m_lineSelect; }
  uint32_t selDrawType() const { return m_selDrawType; }
  uint32_t savedDrawType() const { return m_savedDrawType; }
  int tileIntensity(int slot) const { return m_tileIntensity[slot]; }
  int tileQuality(int slot) const { return m_tileQuality[slot]; }
  int tileGratBrightness(int slot) const { return m_tileGratBrightness[slot]; }
  float tileZoom(int slot) const { return m_tileZoom[slot]; }
  int videoEncodeFormat() const { return m_videoEncodeFormat; }
  int lastSignalFormat() const { return m_lastSignalFormat; }
  int lastValue722() const { return m_lastValue722; }
  bool fullScreenMode() const { return m_fullScreenMode; }
  bool isClosing() const { return m_closing; }
  QScopeConfig* scopeConfig() const { return m_scopeConfig; }
  QControlGroup* controlGroup() const { return m_controlGroup; }
  orlivex::ScopeArea* scopeView() const { return m_scopeView; }
  QStatusView* statusView() const { return m_statusView; }
  orlivex::AudioMeters* audioMeters() const { return m_audioMeters; }
  orlivex::ToolBar* controlBar() const { return m_controlBar; }
  QShaderConfig* shaderConfig() const { return m_shaderConfig; }
  QAudioChannelsWidget* audioRouting() const { return m_audioRouting; }
  QEventView* eventView() const { return m_eventView; }
  orlivex::Splash* aboutSplash() const { return m_aboutSplash; }
  bool skipNextSetup() const { return m_skipNextSetup; }
  QTimer* repositionTimer() const { return m_repositionTimer; }
  QTimer* signalTimer() const { return m_signalTimer; }
  QTimer* frameTimer() const { return m_frameTimer; }
  QRect normalGeometry() const { return m_normalGeometry; }
  long long clientWidth() const { return m_clientWidth; }
  long long clientHeight() const { return m_clientHeight; }
  long long meterHeight() const { return m_meterHeight; }

 signals:
  void signalFormatSwitching();
  void signalFormatSwitched();
  void returnPressed();
  void dataLineChanged(int);
  void audioLineChanged(int);
  void dataPixelChanged(QPoint);
  void audioPixelChanged(QPoint);
  void takeScreenShot(int);
  void updateDisplayCount();

 public slots:
  void hideSplash();
  void delayedFullScreen();
  void onRepositionTimer();
  void onUpdateDisplayCount();
  void onScopeTypeChanged();
  // Input-format watch (1000 ms): title, input follow, format-change events.
  void onCheckSignal();
  // Status poll (50 ms): timecodes, captions, AFD, VPID and reference into the status
  // view; nothing while no channel is open.
  void onUpdateFrame();
  // Releases the audio meters' freeze and line-select buttons.
  void resetFreezeAndLineSel();
  // The frame data viewer's size; nothing to do with it here.
  void onFrameSize(long width, long height);
  void onTakeScreenShot(int request);
  // The scope area's clicks: pixel selection and full screen.
  void onClicked(QPoint p);
  void onDoubleClick() override;
  // Tile switches, also reached from the front panel's signals: the tile takes the
  // stored scope type (the picture for showPicture); with no tile at the quadrant they
  // log and change nothing.
  void showPicture(int column, int row) override;
  void showVector(int column, int row) override;
  void showWave(int column, int row) override;
  void showWaveRGB(int column, int row) override;
  void showHistogram(int column, int row) override;
  void showGamut(int column, int row) override;
  void showS2Timing(int column, int row) override;
  void showStatus(int column, int row) override;
  void showAudVector(int column, int row) override;
  void showAudPhase(int column, int row) override;
  void showAudHisto(int column, int row) override;
  void showAudWave(int column, int row) override;
  void showSafe(int column, int row);
  // Switches of the selected control: the whole scope area takes the type.
  void showVector();
  void showWave();
  void showWaveRGB();
  void showHistogram();
  void showGamut();
  void showS2Timing();
  void showSafe();
  void showData() override;
  // Data view on and off.
  void onData();
  void onScope();
  // Runs the layout check.
  void updateCount();
  // Sources of the NDI discovery thread: each one not yet known is appended.
  void onNewNdiStrings(const QStringList& ndiStrings);
  void onNewNdiInfo(const QNdiInfoList& ndiInfoList);
  void setAudioScale();
  void showPicture();
  void showScope();
  void setScaled();
  // Re-applies a tile's stored parameters and sends its draw type and option word.
  void setDisplayType(int slot, int column, int row);

  // Per-quadrant options, as the layout editor relays the control overlay.
  void toggleGraticule(int x, int y, bool enable);
  void toggleLines(int x, int y, bool enable);
  void toggleMarks100(int x, int y, bool enable);
  void toggleMarks75(int x, int y, bool enable);
  void toggleAngleMarker(int x, int y, bool enable);
  void toggleSkinTone(int x, int y, bool enable);
  void toggleLumaStick(int x, int y, bool enable);
  void toggleTri601(int x, int y, bool enable);
  void toggleTri709(int x, int y, bool enable);
  void toggleTri2020(int x, int y, bool enable);
  void toggleTriP3(int x, int y, bool enable);
  void toggleChromaticityInvert(int x, int y, bool enable);
  void toggleChromaticityBlack(int x, int y, bool enable);
  void toggleActionSafe(int x, int y, bool enable);
  void toggleTitleSafe(int x, int y, bool enable);
  void togglePictureSafe(int x, int y, bool enable);
  void toggleGraphicSafe(int x, int y, bool enable);
  void toggleActiveRegion(int x, int y, bool enable);
  void toggleParade(int x, int y, bool enable);
  void toggleScopeWhite(int x, int y, bool enable);
  void toggleShowIllegal(int x, int y, bool enable);
  void toggleOnlyLuma(int x, int y, bool enable);
  void toggleRgbHistogram(int x, int y, bool enable);
  void toggleHsv(int x, int y, bool enable);
  void toggleSpectra(int x, int y, bool enable);
  void toggleOverlap(int x, int y, bool enable);
  void toggleColor(int x, int y, bool enable);
  void toggleFullScale(int x, int y, bool enable);
  void toggleLowpass(int x, int y, bool enable);
  void toggleOverlay(int x, int y, bool enable);
  void toggleST2084(int x, int y, bool enable);
  void toggle8BitProcessing(int x, int y, bool value);
  void toggleLissajousxy(int x, int y, bool value);
  void toggleLissajous(int x, int y, bool value);
  void togglePolar(int x, int y, bool value);
  void toggleAmpLinear(int x, int y, bool value);
  void toggleAmpLog(int x, int y, bool value);
  void toggleScaleLinear(int x, int y, bool value);
  void toggleScaleSqrt(int x, int y, bool value);
  void toggleScaleCbrt(int x, int y, bool value);
  void toggleScaleLog(int x, int y, bool value);
  void toggleScaleRLog(int x, int y, bool value);
  void toggleWaveMvScope(int x, int y, int dwValue);
  void toggleWaveNITSScope(int x, int y, int dwValue);
  void toggleWaveHiLoX2(int x, int y, int dwValue);
  void toggleHistoTarget(int x, int y, int dwValue);
  void toggleHistoType(int x, int y, int value);
  void toggleZoom(int x, int y, float value);
  void trackIntensity(int x, int y, int value);
  void trackQuality(int x, int y, int value);
  void trackGratBrightness(int x, int y, int value);
  // The hidden control group's sliders: every shown tile.
  void trackIntensity(int value);
  void trackQuality(int value);
  void trackGratBrightness(int value);
  void toggleUpdateHwBoard(int pos, bool enabled);
  void setLineSelect(int selected, int intensity);
  void onPixelChange(bool up, Qt::KeyboardModifiers modifiers);
  void onLineChange(bool up, Qt::KeyboardModifiers modifiers);
  // The picture tile ended its inner zoom: the toolbar's area select is off again.
  void onInnerZoomOff();
  void onAudioPairSelected(int pair);

  // The toolbar's commands, its capture menu's and the scope view menu's.
  void onConfig();
  void onSetup();
  // The modal setup window; afterwards the kept copies of its settings are re-read.
  void showSetup();
  void onClose();
  // Asks for an event log file and shows it.
  void loadEvents();
  void onIpSetup();
  void onShowShaders();
  void onEvents();
  void onInnerScale();
  void onWebOrlivex();
  void onAbout();
  void onARoute();
  void savePreset();
  void loadPreset();
  void onScreenShot();
  void onFrameJpg();
  void onFrameShot();
  void onLoadFrame();
  void onLoadFrameJpg();
  // Still pictures from a file, with the frame freeze (uncompressed, JPEG).
  void LoadFrame();
  void LoadFrameJpg();
  // Captures the input frame: a JPEG of this quality up to 100, v210 above.
  void snapShot(int size) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void savePosition();
  // The scope view's format-switch and return links and the two poll timers.
  void disconnectViewAndTimers();
  void showEventView(const QString& path);
  void stopPanelThread();
  // The slot of a quadrant; -1 without a layout editor or a tile there.
  int slotOf(int column, int row);
  // Per-quadrant switch: the tile's new draw type from its stored "type"; -1 when the
  // switch stops (the error is logged).
  int switchSlot(int column, int row, bool picture);
  void switchQuadrant(int column, int row, bool picture, const char* track);
  void switchSelected(int control, uint32_t drawType, const char* track, bool data);
  // Applies a change to a quadrant's option word and hands the word to the scope view.
  void changeWord(int column, int row, const std::function<uint32_t(uint32_t)>& change);
  void changeSafe(int which, const char* key, bool value);

  uint32_t m_selDrawType = 0;
  uint32_t m_savedDrawType = 0;
  int m_displayCount = 0;
  uint32_t m_drawType[6] = {};
  uint32_t m_drawFlags[6] = {};
  int m_tileIntensity[6] = {};
  int m_tileQuality[6] = {};
  int m_tileGratBrightness[6] = {};
  float m_tileZoom[6] = {1, 1, 1, 1, 1, 1};
  float m_tilePanX[6] = {};
  float m_tilePanY[6] = {};
  QScopeConfig* m_scopeConfig = nullptr;
  int m_autoFollowInput = 1;
  int m_followCountdown = 0;
  int m_lastSignalFormat = -1;
  int m_lastValue722 = -1;
  bool m_formatSwitching = true;
  int m_scopeVBlank = 0;
  orlivex::Splash* m_splash;
  orlivex::Splash* m_aboutSplash = nullptr;
  bool m_skipNextSetup = false;
  QTimer* m_repositionTimer = nullptr;
  int m_repositionCountdown = 0;
  QRect m_normalGeometry = QRect(QPoint(0, 0), QPoint(319, 239));
  int m_videoEncodeFormat = 128;
  bool m_wasMaximized = false;
  bool m_fullScreenMode = false;
  long long m_clientWidth = 320;
  long long m_clientHeight = 240;
  long long m_meterHeight = 0;
  bool m_lineSelect = false;
  orlivex::ScopeArea* m_scopeView = nullptr;
  QStatusView* m_statusView = nullptr;
  orlivex::AudioMeters* m_audioMeters = nullptr;
  QControlGroup* m_controlGroup = nullptr;
  QTimer* m_signalTimer = nullptr;
  QTimer* m_frameTimer = nullptr;
  bool m_closing = false;
  orlivex::ToolBar* m_controlBar = nullptr;
  QShaderConfig* m_shaderConfig = nullptr;
  bool m_sendFlags[6] = {};
  QEventView* m_eventView = nullptr;  // the QC event log window, created on demand
  std::atomic<bool> m_panelRunning{false};
  YMHANDLE m_panelThread = nullptr;  // none
  std::atomic<YMHANDLE> m_panelPort{YM_INVALID_HANDLE};
  uint32_t m_panelThreadId = 0;
  QAudioChannelsWidget* m_audioRouting = nullptr;
  std::unique_ptr<orlivex::NdiDiscovery> m_ndiThread;
  std::unique_ptr<orlivex::UiStream> m_uiStreamThread;
  std::unique_ptr<orlivex::HttpBinding> m_http;
  bool m_httpStarted = false;
  orlivex::surfaces::KeyMap m_keyMap;
};

// The HTTP server's hooks, of the types through which the library calls them
// (registered when the binding starts), and the front-panel thread's entry. Each answers
// -1 while no main window stands. The channel the server passes with a record is not
// used.
int mcmdhttpSetMode(unsigned int channel, MEDIACMD* record);
int httpCallback(char* request, char** body);
uint32_t fpanelCallThread(void* window);
