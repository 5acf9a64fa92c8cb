/*
 * Builds the main window, opens the hardware channel, applies the stored tile layout and takes
 * everything down again. init runs at construction and again after a preset load. It calls
 * ctrlInit for the view, meters and timers, then checkDisplayCount to push each tile's parameters
 * to the scope view, then reposition to place the parts. Resizes only restart a countdown that a
 * timer works off. The HTTP workers and the panel thread share the window through atomics and the
 * guicall hand-over. Shutdown is split: closeEvent closes the views and the channel, and the
 * destructor stops the server and the remaining threads.
 */
#include "mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "audiochannels.h"
#include "channelopen.h"
#include "controlgroup.h"
#include "eventview.h"
#include "fpanel.h"
#include "fpmenuitems.h"
#include "guicall.h"
#include "hwcmd.h"
#include "layout.h"
#include "numberedits.h"
#include "orlivexwidgets.h"
#include "previewshots.h"
#include "scopearea.h"
#include "scopeconfig.h"
#include "shaderconfig.h"
#include "startup.h"
#include "statusview.h"

// Null until ctrlInit stores the window. Atomic because threads other than the GUI thread read it.
std::atomic<MainWindow*> g_pMainWindow{nullptr};

namespace {

// A stored zoom or pan of "nan" or "inf" is no number: the tile keeps what it had.
void storedFloat(const QVariant& value, float* out) {
  // Written through to the caller only when finiteNumber accepts the text, so this 0 never reaches
  // a tile.
  double v = 0;
  if (orlivex::edits::finiteNumber(value.toString(), &v)) *out = static_cast<float>(v);
}

}  // namespace

// init comes last: it creates child widgets, starts threads and publishes this window to other
// threads, so the style, the event filter and the queued NDI type have to be in place first.
MainWindow::MainWindow(orlivex::Splash* splash, QWidget* parent) : QMainWindow(parent), m_splash(splash) {
  systemFontSize(this);
  m_audioRouting = new QAudioChannelsWidget(tr("Audio Routing"), false, this);
  m_audioRouting->hide();
  loadAppFont();
  setWindowIcon(QIcon(QStringLiteral(":/image/Orlivex.ico")));
  applyStyle(true, false);
  qApp->installEventFilter(this);
  // The NDI discovery thread hands its records over through a queued signal.
  qRegisterMetaType<QNdiInfoList>("QNdiInfoList");
  init(0);
}

// Works for a window that was never closed as well as for one that was. The global pointers go
// first, then the server, then the threads that use this object. The guicall target is cleared
// last, once those threads have ended.
MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  MainWindow* self = this;
  // Clears the global only if it still names this window, so another window's registration
  // survives. A failed exchange overwrites its first argument, which is why a local copy is passed
  // instead of this.
  g_pMainWindow.compare_exchange_strong(self, nullptr);
  QScopeView* view = m_scopeView ? qobject_cast<QScopeView*>(m_scopeView->widget()) : nullptr;
  g_pScopeView.compare_exchange_strong(view, nullptr);
  QSettingsOrlivex().setValue(QStringLiteral("board"), gdwBoard);
  // Also without a close event: a hook waiting for the GUI thread must not hold up the
  // server's stop, which waits for its workers.
  orlivex::guicall::beginClosing();
  if (m_http) m_http->quit();
  delete m_aboutSplash;
  m_aboutSplash = nullptr;
  if (m_audioRouting) {
    m_audioRouting->hide();
    delete m_audioRouting;
    m_audioRouting = nullptr;
  }
  m_uiStreamThread.reset();
  m_ndiThread.reset();
  stopPanelThread();
  orlivex::surfaces::setMenuValueWindow(nullptr);
  orlivex::guicall::setTarget(nullptr);
}

// Clears the flag that the panel loop watches, then waits up to 100 x 10 ms, about a second, for
// the thread to end. A second call returns at once because the flag is already false.
void MainWindow::stopPanelThread() {
  if (!m_panelThread || !m_panelRunning) return;
  m_panelRunning = false;
  uint32_t code = YM_THREAD_STILL_RUNNING;
  for (int i = 0; i < 100 && code == YM_THREAD_STILL_RUNNING; ++i) {
    ymOSSleep(10);
    // Reset before each query, so a query that writes nothing counts as still running and does not
    // end the wait early.
    code = YM_THREAD_STILL_RUNNING;
    ymOSGetExitCodeThread(m_panelThread, &code, "OrlivexPanel");
  }
  if (code == YM_THREAD_STILL_RUNNING) {
    ErrFmtOut(0x40000000u, "CAUTION(gen): %s\n\r", "Unable to close thread, terminating (OrlivexPanel)");
    ymOSTerminateThread(m_panelThread, 0, "OrlivexPanel");
  } else {
    ymOSCloseThread(m_panelThread, "OrlivexPanel");
  }
  m_panelThread = nullptr;
}

// Most steps are guarded by a null check or by first, so a rebuild keeps the existing widgets,
// threads and connections and only repeats the settings and channel values. The answer is 0 on
// every path.
int MainWindow::init(unsigned rebuild) {
  const bool first = rebuild == 0;
  {
    QSettingsOrlivex store;
    gdwBoard = store.value(QStringLiteral("board"), 0).toUInt();
    gqstrNetworkAddress = store.value(QStringLiteral("NetworkAddress"), QString()).toString();
  }

  // All six slots are reset, whether or not a tile uses them. Zoom, pan, quality and graticule
  // brightness are not touched here and keep their values through a rebuild.
  for (int i = 0; i < 6; ++i) {
    m_drawType[i] = 0;
    m_drawFlags[i] = 0;
    m_tileIntensity[i] = 64;
    m_sendFlags[i] = true;
  }
  m_selDrawType = 2;
  m_meterHeight = 486;
  m_clientWidth = 1280;
  m_clientHeight = 1024;
  m_followCountdown = 0;
  m_formatSwitching = false;
  m_lineSelect = false;

  avSetActiveBoard(gdwBoard);
  // A rebuild keeps a channel that is already open. The write lock covers only the opening and is
  // released before the SetMode calls that follow.
  if (!g_dChanInt) {
    {
      ChannelWriteLock hold;
      g_dChanInt = orlivex::channel::openForBoard(gdwBoard);
    }
    MEDIACMD r = valueRecord(ctSetValue, 0x10100, 64002);
    r.start = gdwFramesToDelayVideo;
    SetMode(&r);
    r.command = ctSetValue;
    r.flags = 0x10040;
    r.cmdalt = 602;
    r.position = 64;
    SetMode(&r);
  }

  // Has to run after the channel is opened, since the control group is given g_dChanInt, and
  // before checkDisplayCount, which uses m_scopeView without a null check.
  ctrlInit();

  m_lastSignalFormat = valuePosition(900, 0x10540);
  m_lastValue722 = valuePosition(722, 0x10540);

  m_autoFollowInput = intOrlivex(QStringLiteral("AutoFollowInput"), 1);
  m_scopeVBlank = intOrlivex(QStringLiteral("ScopeVBlank"), 1);
  if (intOrlivex(QStringLiteral("StartMaximized"), 0)) showMaximized();

  bool storedFullScreen = false;
  {
    QSettingsOrlivex store;
    if (store.contains(QStringLiteral("position"))) {
      setGeometry(store.value(QStringLiteral("position")).toRect());
    } else {
      resize(1280, 850);
      CenterOnScreen();
    }
    storedFullScreen = store.value(QStringLiteral("fullscreen"), false).toBool();
  }

  if (first) {
    // Full screen, from the command line or the store, wins over maximized. It is put off by 500
    // ms so that it happens from the event loop, after this build has finished. A rebuild leaves
    // the window state alone.
    if (g_openFullscreen || storedFullScreen)
      QTimer::singleShot(500, this, &MainWindow::delayedFullScreen);
    else if (g_openMaximized)
      showMaximized();
  }

  // The toolbar and the scope configuration must both exist before checkDisplayCount, which uses
  // them unchecked. The type signal is connected only after that first pass.
  if (!m_controlBar) {
    m_controlBar = orlivex::createToolBar(this);
    m_scopeConfig = new QScopeConfig(tr("Scope Config"), this);
    m_scopeConfig->hide();
    checkDisplayCount();
    connect(m_scopeConfig, SIGNAL(scopeTypeChanged()), this, SLOT(onScopeTypeChanged()));
    m_shaderConfig = new QShaderConfig(this);
    m_shaderConfig->hide();
  }

  {
    MEDIACMD r = valueRecord(ctSetValue, 0x10040, 64017);
    r.position = static_cast<uint32_t>(m_scopeVBlank);
    SetMode(&r);
    r.command = ctGetValue;
    r.cmdalt = 727;
    // Preloaded with the current value, so a read that leaves the record alone keeps it.
    r.position = static_cast<uint32_t>(m_videoEncodeFormat);
    SetMode(&r);
    m_videoEncodeFormat = static_cast<int>(r.position);
    // Any format other than 128 is replaced on the channel, together with value 733 = 1. The
    // member keeps what was read: after reading 64 it stays 64 while the channel is sent 128.
    if (m_videoEncodeFormat != 128) {
      r.command = ctSetValue;
      r.cmdalt = 727;
      r.position = 128;
      SetMode(&r);
      r.command = ctSetValue;
      r.cmdalt = 733;
      r.position = 1;
      SetMode(&r);
    }
    r.command = ctGetValue;
    r.cmdalt = 731;
    SetMode(&r);
    if (orlivex::channel::replaces731(r.position)) {
      r.command = ctSetValue;
      r.cmdalt = 731;
      r.position = 8192;
      SetMode(&r);
    }
  }

  // A rebuild drops the open event window, and the pointer is nulled so that the next use creates
  // a new one.
  if (!first) delete m_eventView;
  m_eventView = nullptr;

  if (first) {
    QTimer::singleShot(1000, this, &MainWindow::hideSplash);
    m_scopeView->setGLVideo();
  }

  valuePosition(800, 0x10540);

  if (!m_ndiThread) m_ndiThread.reset(orlivex::createNdiDiscovery(this));
  if (!m_uiStreamThread) m_uiStreamThread.reset(orlivex::createUiStream(this));

  if (first) {
    // Set before the thread is created, because the thread's loop reads this flag by reference and
    // stopPanelThread does nothing while it is false.
    m_panelRunning = true;
    m_panelThread = nullptr;
    m_panelThreadId = 0;
    m_panelPort = YM_INVALID_HANDLE;
    m_http.reset(orlivex::createHttpBinding());
    // The hooks are installed before start, so no request can arrive without them. When init fails
    // the server is not started, but the object stays and the destructor still calls quit on it.
    if (m_http->init() == 0) {
      m_http->setMediaCmdCallback(0, &::mcmdhttpSetMode);
      m_http->setHTTPCallback(&::httpCallback);
      m_http->start();
    }
    m_panelThread = ymOSCreateThread(nullptr, 0, &fpanelCallThread, this, 0, &m_panelThreadId, "fpanelScope");
    m_repositionTimer = new QTimer(this);
    m_repositionTimer->setInterval(100);
    connect(m_repositionTimer, SIGNAL(timeout()), this, SLOT(onRepositionTimer()));
    m_repositionTimer->start();
    connect(this, SIGNAL(updateDisplayCount()), this, SLOT(onUpdateDisplayCount()));
  }

  setMinimumSize(1000, 780);
  // Lays out at once instead of waiting for the resize countdown.
  reposition();
  return 0;
}

// Creates the view and the control group once each and sends the stored channel values on every
// call. The null checks also keep a rebuild from connecting the same signals twice, which would
// run each slot twice.
void MainWindow::ctrlInit() {
  if (!m_scopeView) {
    m_scopeView = orlivex::createScopeArea(this);
    QWidget* view = m_scopeView->widget();
    connect(view, SIGNAL(doubleClick()), this, SLOT(onDoubleClick()));
    connect(view, SIGNAL(clicked(QPoint)), this, SLOT(onClicked(QPoint)));
    connect(view, SIGNAL(pixelChange(bool, Qt::KeyboardModifiers)), this,
            SLOT(onPixelChange(bool, Qt::KeyboardModifiers)));
    connect(view, SIGNAL(lineChange(bool, Qt::KeyboardModifiers)), this,
            SLOT(onLineChange(bool, Qt::KeyboardModifiers)));
    connect(view, SIGNAL(innerZoomOff()), this, SLOT(onInnerZoomOff()));
    connect(view, SIGNAL(showData()), this, SLOT(onData()));
    connect(view, SIGNAL(showScope()), this, SLOT(onScope()));
    // The view's capture menu captures and loads as the toolbar does.
    connect(view, SIGNAL(snapShot(int)), this, SLOT(snapShot(int)));
    connect(view, SIGNAL(LoadFrame()), this, SLOT(LoadFrame()));
    connect(this, SIGNAL(signalFormatSwitching()), view, SLOT(onSignalFormatSwitching()));
    connect(this, SIGNAL(signalFormatSwitched()), view, SLOT(onSignalFormatSwitched()));
    connect(this, SIGNAL(returnPressed()), view, SIGNAL(returnPressed()));
    // Publishes the view and the window to other threads. init starts the HTTP server and the
    // panel thread later, so both find these pointers already set.
    g_pScopeView = qobject_cast<QScopeView*>(view);
    g_pMainWindow = this;
    orlivex::surfaces::setMenuValueWindow(this);
    orlivex::guicall::setTarget(this);
    connect(this, SIGNAL(takeScreenShot(int)), this, SLOT(onTakeScreenShot(int)));
    m_statusView = new QStatusView(view, this);
  }

  {
    MEDIACMD r = valueRecord(ctGetValue, 0, 8);
    // The timecode type is passed on only when the read succeeded; otherwise the status view keeps
    // its own.
    if (SetMode(&r) != -1) m_statusView->setALLTcType(r.position);
    r.command = ctSetValue;
    r.flags |= 0x10560;
    r.cmdalt = 64011;
    r.position = 60;
    r.start = 50;
    SetMode(&r);
  }

  if (!m_controlGroup) {
    m_controlGroup = new QControlGroup(false, this);
    m_controlGroup->setChannel(g_dChanInt);
    m_controlGroup->hide();
    m_audioMeters = orlivex::createAudioMeters(this);
    m_audioMeters->setAudioChannels(intOrlivex(QStringLiteral("AudioChannels"), 8));
    long long frameWidth = 0, frameHeight = 0;
    // The meters get a signal size only when the view already knows its frame size.
    if (m_scopeView->frameDataSize(&frameWidth, &frameHeight)) m_audioMeters->setSignalSize(frameWidth, frameHeight);
    m_scopeView->setAudioPair(intOrlivex(QStringLiteral("AudioPair"), 0));
    QWidget* meters = m_audioMeters->widget();
    QWidget* view = m_scopeView->widget();
    connect(this, SIGNAL(dataLineChanged(int)), meters, SLOT(onDataLineChanged(int)));
    // Signal to signal: the view re-emits the meters' line change to whatever is connected to it,
    // without a slot in between.
    connect(meters, SIGNAL(audioLineChanged(int)), view, SIGNAL(audioLineChanged(int)));
    connect(this, SIGNAL(audioLineChanged(int)), view, SIGNAL(audioLineChanged(int)));
    connect(this, SIGNAL(dataPixelChanged(QPoint)), meters, SLOT(onDataPixelChanged(QPoint)));
    connect(meters, SIGNAL(lineselect(int, int)), this, SLOT(setLineSelect(int, int)));
    connect(this, SIGNAL(audioPixelChanged(QPoint)), view, SIGNAL(audioPixelChanged(QPoint)));
    m_signalTimer = new QTimer(this);
    m_signalTimer->setInterval(1000);
    connect(m_signalTimer, SIGNAL(timeout()), this, SLOT(onCheckSignal()));
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(50);
    connect(m_frameTimer, SIGNAL(timeout()), this, SLOT(onUpdateFrame()));
    // Started after everything their slots use has been created and connected.
    m_signalTimer->start();
    m_frameTimer->start();
  }

  {
    MEDIACMD r = valueRecord(ctSetValue, 0x10, 64007);
    // The magnification travels as an integer in thousandths: 1.5 is sent as 1500, and a fraction
    // below a thousandth is cut off.
    r.speed = static_cast<int32_t>(doubleOrlivex(QStringLiteral("mag"), 1.0) * 1000);
    SetMode(&r);
  }
  {
    MEDIACMD r = valueRecord(ctSetValue, 0x540, 64016);
    // The colour space goes into both position and end, the transfer into start.
    const int space = intOrlivex(QStringLiteral("color_space"), 16);
    r.position = static_cast<uint32_t>(space);
    r.end = static_cast<uint32_t>(space);
    r.start = static_cast<uint32_t>(intOrlivex(QStringLiteral("color_transfer"), 0));
    SetMode(&r);
  }
}

// Neither argument is used. setStyle does not take ownership, so the style is parented to the
// window, which then deletes it.
void MainWindow::applyStyle(bool, bool) {
  auto* style = new QOrlivexStyle;
  style->setParent(this);
  setStyle(style);
}

// Looks for the screen under the window's centre, then the window's own screen, then the primary
// one, and does nothing without any. On a 1920 x 1080 screen at the origin, a 1280 x 850 window
// moves to x = 1919 / 2 - 640 = 319 and y = 1079 / 2 - 425 = 114.
void MainWindow::CenterOnScreen() {
  QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen && windowHandle()) screen = windowHandle()->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect s = screen->geometry();
  move((s.left() + s.right()) / 2 - width() / 2, (s.top() + s.bottom()) / 2 - height() / 2);
}

void MainWindow::hideSplash() {}

// The mode is set before showFullScreen, so the layout that follows the resize already uses the
// full-screen rectangles.
void MainWindow::delayedFullScreen() {
  m_fullScreenMode = true;
  m_scopeView->setFullScreen(true);
  showFullScreen();
}

// An unchanged count returns before any parameter is read, so edits to a tile's parameters alone
// are not picked up here. Both outcomes answer 0.
int MainWindow::checkDisplayCount() {
  using namespace orlivex::layout;
  const int count = m_scopeConfig->tileCount();
  if (count == m_displayCount) return 0;
  {
    QSettingsOrlivex store;
    store.beginGroup(QStringLiteral("quadrants"));
    store.setValue(QStringLiteral("count_quad"), static_cast<unsigned>(count));
    store.endGroup();
  }
  m_displayCount = count;
  m_controlBar->setDisplayCount(count);
  m_scopeView->setDisplayCount(count);

  const int tiles = tilesForCount(count);
  int slot = 0;
  for (int i = 0; i < tiles; ++i) {
    const QScopeParamList params = m_scopeConfig->scopeParams(i, &slot);
    // scopeParams reports the tile's slot through this variable. The per-tile arrays hold six
    // entries, so anything outside 0 to 5 is skipped.
    if (slot < 0 || slot > 5) continue;
    const QPoint quad = params.getValueOf(QStringLiteral("quad")).toPoint();
    // The option word is rebuilt from zero, so an option missing from the list ends up off. The
    // other per-tile values keep what they had when their parameter is absent.
    m_drawFlags[slot] = 0;
    for (const QScopeParam& p : params) {
      if (p.name == QLatin1String("quad")) continue;
      if (p.name == QLatin1String("type")) {
        // Options are read against the draw type known at that moment, so those listed before
        // "type" are applied to the old one. The top byte survives: 0x01000002 with new draw type
        // 4 becomes 0x01000004, and with such a byte set applyTileOption changes nothing.
        m_drawType[slot] = drawTypeAfterType(m_drawType[slot], p.value);
      } else if (p.name == QLatin1String("mag")) {
        storedFloat(p.value, &m_tileZoom[slot]);
      } else if (p.name == QLatin1String("panx")) {
        storedFloat(p.value, &m_tilePanX[slot]);
      } else if (p.name == QLatin1String("pany")) {
        storedFloat(p.value, &m_tilePanY[slot]);
      } else if (p.name == QLatin1String("intensity")) {
        m_tileIntensity[slot] = p.value.toInt();
      } else if (p.name == QLatin1String("quality")) {
        m_tileQuality[slot] = p.value.toInt();
      } else if (p.name == QLatin1String("gratBrightness")) {
        m_tileGratBrightness[slot] = p.value.toInt();
      } else {
        const ViewSwitchChange change = applyTileOption(m_drawType[slot], p.name, p.value, &m_drawFlags[slot]);
        if (change.which != ViewSwitch::None) m_scopeView->setViewSwitch(change.which, change.on);
      }
    }
    m_scopeView->setDrawInfo(slot, quad.x(), quad.y(), m_drawType[slot], m_drawFlags[slot], m_tileIntensity[slot],
                             m_tileQuality[slot], m_tileGratBrightness[slot], false);
  }

  m_scopeView->delayedReposition();

  // Sends a zeroed record for each slot beyond the laid-out tiles, with the slot number in
  // infoMask. A count of 3 is built as four tiles, so slots 4 and 5 are sent. A negative tile
  // number starts at 0.
  for (int s = tiles < 0 ? 0 : tiles; s <= 5; ++s) {
    MEDIACMD r = valueRecord(ctSetValue, 0x10570, 64007);
    r.videoMask = 0;
    r.audioMask = 0;
    r.infoMask = static_cast<uint32_t>(s);
    r.position = 0;
    r.start = 0;
    r.end = 0;
    SetMode(&r);
  }

  m_scopeView->forceUpdateGraticules();
  return 0;
}

// Places every part from the current client size and m_fullScreenMode. Each widget is checked for
// null, so it can run before all of them exist.
void MainWindow::reposition() {
  const QRect client = rect();
  // QRect's right and bottom are the last pixel inside, hence the + 1.
  const int w = client.right() - client.left() + 1;
  const int h = client.bottom() - client.top() + 1;
  m_clientWidth = w;
  m_clientHeight = h;
  // Remembers the geometry only in the normal state, so maximizing or going full screen does not
  // overwrite it.
  if (!isMaximized() && !isFullScreen()) m_normalGeometry = geometry();

  const orlivex::layout::Parts parts = orlivex::layout::partsFor(w, h, m_fullScreenMode);
  m_meterHeight = parts.meterHeight;
  if (m_fullScreenMode) qDebug("Orlivex tracking action: resizing (full screen)");
  if (m_scopeView) m_scopeView->widget()->setGeometry(parts.scope);
  if (parts.sideColumnShown) {
    if (m_scopeView) m_scopeView->widget()->show();
    if (m_audioMeters) {
      m_audioMeters->widget()->setGeometry(parts.meters);
      m_audioMeters->widget()->show();
    }
    if (m_statusView) {
      m_statusView->widget()->setGeometry(parts.status);
      m_statusView->widget()->show();
    }
    if (m_controlBar) {
      m_controlBar->widget()->setGeometry(parts.toolbar);
      m_controlBar->widget()->show();
    }
    // Only placed, not shown: the control group stays hidden as ctrlInit left it.
    if (m_controlGroup) m_controlGroup->setGeometry(parts.controls);
  } else {
    if (m_statusView) m_statusView->widget()->hide();
    if (m_audioMeters) m_audioMeters->widget()->hide();
    if (m_controlGroup) m_controlGroup->hide();
    if (m_controlBar) m_controlBar->widget()->hide();
  }
  if (m_statusView) m_statusView->setTextSize(11);
}

void MainWindow::onRepositionTimer() {
  if (orlivex::layout::repositionTick(&m_repositionCountdown)) reposition();
}

void MainWindow::onUpdateDisplayCount() { checkDisplayCount(); }

void MainWindow::onScopeTypeChanged() {}

void MainWindow::onInnerZoomOff() {
  if (m_controlBar) m_controlBar->clearAreaSelect();
}

// Without a view nobody would serve the request, so its count is lowered here. Otherwise
// signalShot would keep taking it as in flight and ask for no further shot of that slot.
void MainWindow::onTakeScreenShot(int request) {
  if (m_scopeView)
    m_scopeView->onTakeScreenShot(request);
  else
    orlivex::shots::lower(request);
}

bool MainWindow::signalShot(int slot) {
  // One shot of a slot on its way is enough: every request serves the latest picture
  // and the next is already coming. More would only queue grabs on the GUI thread,
  // which is slow to take them (seconds a grab with software OpenGL).
  {
    QMutexLocker hold(&g_ScreenShotMutex);
    if (orlivex::shots::counterFor(slot) > 0) return true;
  }
  // Counted before the hand-over, so the GUI thread finds the request already raised when it
  // serves it. A refusal by the limit still answers true, because only a failed hand-over is
  // reported as false.
  if (!orlivex::shots::tryRaise(slot)) return true;
  // Queued, not waited for: no server worker waits for a screenshot and its encoding.
  if (orlivex::guicall::post([this, slot] { emit takeScreenShot(slot); })) return true;
  // A request that never reaches the GUI thread is never served: release it here.
  orlivex::shots::lower(slot);
  return false;
}

// Runs on the panel thread. The running flag is passed by reference, so stopPanelThread can end
// the loop from the GUI thread.
int MainWindow::fpanelThread() { return orlivex::surfaces::fpanelRun(*this, m_panelRunning, &m_panelPort); }

int MainWindow::fpanleSetDefaultScreen(unsigned int screen) {
  // The cast brings back the negative screens: 0xFFFFFFFE arrives as -2.
  return orlivex::surfaces::fpanelDefaultScreen(static_cast<int>(screen));
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r(0, 0, width(), height());
  painter.setPen(Qt::NoPen);
  painter.fillRect(r, QColor(55, 55, 55));
  // Drawn after the fill so that the dimming lies over the background.
  ymDrawDim(&painter, r);
}

void MainWindow::moveEvent(QMoveEvent*) {}

// Each resize event restarts the countdown, so a drag causes no layout per event. With 10 ticks of
// 100 ms the layout follows roughly a second after the last one.
void MainWindow::resizeEvent(QResizeEvent*) { m_repositionCountdown = orlivex::layout::kResizeCountdown; }

// Order matters: waits on the GUI thread end first, then the polls and the NDI thread, then the
// views, and only then the channel they draw from. The HTTP server, the panel thread and the UI
// stream are left to the destructor.
void MainWindow::closeEvent(QCloseEvent* event) {
  // First: no hook waits for the GUI thread from here on.
  orlivex::guicall::beginClosing();
  m_closing = true;
  // Shots asked for and not yet taken never will be: closing drops them unserved.
  {
    QMutexLocker hold(&g_ScreenShotMutex);
    // The per-slot counts and the total are cleared under one lock, so no reader holding it sees
    // them disagree.
    for (int64_t& count : glarShotsOutstanding) count = 0;
    glShotsOutstanding = 0;
  }
  QSettingsOrlivex().setValue(QStringLiteral("board"), gdwBoard);
  delete m_aboutSplash;
  m_aboutSplash = nullptr;

  disconnectViewAndTimers();

  if (m_ndiThread) {
    // Told to close before the reset destroys it.
    m_ndiThread->closing();
    m_ndiThread.reset();
  }

  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctRecord;
  SetMode(&r);

  // The tiles are detached before the view closes, and both happen while the channel is still
  // open.
  if (m_scopeView) m_scopeView->detachTiles();
  if (m_scopeConfig) m_scopeConfig->closing();
  if (m_scopeView) m_scopeView->close();

  {
    // The write lock keeps holders of the channel lock out while the handle is closed. The handle
    // is passed by address, so closeBounded can change the global itself.
    ChannelWriteLock hold;
    orlivex::channel::closeBounded(&g_dChanInt, &avClose);
  }

  ymCFGClose(-1, 1);
  // Comes after the channel and configuration are closed, so those steps can still write to the
  // log.
  ErrLogClose();
  savePosition();
  QCoreApplication::quit();
  event->accept();
}

// The timers keep ticking, but their timeouts no longer reach the polling slots, so neither poll
// runs while the channel is being closed.
void MainWindow::disconnectViewAndTimers() {
  if (m_scopeView) {
    QWidget* view = m_scopeView->widget();
    disconnect(this, SIGNAL(signalFormatSwitching()), view, SLOT(onSignalFormatSwitching()));
    disconnect(this, SIGNAL(signalFormatSwitched()), view, SLOT(onSignalFormatSwitched()));
    disconnect(this, SIGNAL(returnPressed()), view, SIGNAL(returnPressed()));
  }
  if (m_signalTimer) disconnect(m_signalTimer, SIGNAL(timeout()), this, SLOT(onCheckSignal()));
  if (m_frameTimer) disconnect(m_frameTimer, SIGNAL(timeout()), this, SLOT(onUpdateFrame()));
}

// A maximized or full-screen window leaves the stored position alone, so the last normal geometry
// is what init restores. The full-screen flag is stored every time, and init reads it at the next
// start.
void MainWindow::savePosition() {
  QSettingsOrlivex store;
  if (!(windowState() & Qt::WindowMaximized) && !m_fullScreenMode)
    store.setValue(QStringLiteral("position"), geometry());
  store.setValue(QStringLiteral("fullscreen"), m_fullScreenMode);
}

// The argument must be the MainWindow that init passed to ymOSCreateThread. The body's result
// becomes the thread's exit code, so -1 is seen as 0xFFFFFFFF.
uint32_t fpanelCallThread(void* window) {
  return static_cast<uint32_t>(static_cast<MainWindow*>(window)->fpanelThread());
}
