/*
 * Runs the widget that ties one shared channel to a render thread, a tile container and a frame
 * data viewer. The constructor builds the menu and the parts, opens the channel, starts the render
 * thread and then two timers that poll the channel. A size change runs through reposition, which
 * places the children, and reactToResize, which recomputes the slot rectangles the render thread
 * draws from. Settings and queries travel as MEDIACMD records through SetMode, with answers read
 * back from the same record. The channel handle g_dChanInt and the video description m_vvVid are
 * program-wide, so methods check or refresh them before use. After close the render thread is
 * gone, and methods that need it return early.
 */
#include "scopeview.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

#include <cstring>

#include "appfonts.h"
#include "drawhelpers.h"
#include "hwcmd.h"
#include "panelbuttons.h"
#include "renderthread.h"
#include "settingsstore.h"
#include "signalgeometry.h"
#include "sysutil.h"

using namespace orlivex::scope;

namespace {

// Side in pixels of the square menu button that reposition puts in the bottom right corner.
const int kMenuButton = 48;

// Connects by text signature only when the receiver has the method: the parent is the
// main window in the program, but any widget may hold the view.
bool connectIfPresent(QObject* sender, const char* signal, QObject* receiver, const char* method) {
  // A null sender or receiver answers false, so callers may pass parentWidget() of a view that has
  // no parent.
  if (!sender || !receiver) return false;
  // SIGNAL() and SLOT() put one code character before the signature, which + 1 skips. Normalizing
  // removes the optional spaces, so "onFrameSize(long, long)" is looked up as
  // "onFrameSize(long,long)".
  const QByteArray name = QMetaObject::normalizedSignature(method + 1);
  if (receiver->metaObject()->indexOfMethod(name.constData()) < 0) return false;
  return QObject::connect(sender, signal, receiver, method);
}

// Takes a plain signature without the SLOT() macro, so no leading character is skipped here,
// unlike in connectIfPresent.
bool hasSlot(QObject* receiver, const char* signature) {
  return receiver && receiver->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature)) >= 0;
}

void sendCommand(uint32_t command) {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = command;
  SetMode(&r);
}

}  // namespace

// One instance for the whole program, made on the first call. The factories must be set before a
// view is constructed, because only the constructor reads them.
ScopeViewParts& orlivex::scope::scopeViewParts() {
  static ScopeViewParts parts;
  return parts;
}

// The order matters: the tiles must exist before openChannel, which hands them the video size, and
// the frame data viewer comes after it because its range is taken from the m_vvVid that
// openChannel fills.
QScopeView::QScopeView(QWidget* parent) : QWidget(parent) {
  // Registered by name so that changeFrameInfo can carry the structure through queued connections.
  qRegisterMetaType<FRAME_INFO>("FRAME_INFO");
  // onFrameTimeout compares against this copy byte by byte, so it starts from a known state; a
  // first answer of all zeros counts as no change.
  memset(&m_frameInfo, 0, sizeof(m_frameInfo));
  memset(&m_cmd, 0, sizeof(m_cmd));

  // The view filters its own events, so that eventFilter sees the Close event before the normal
  // handling does.
  installEventFilter(this);
  m_font = appFont(this);
  m_font.setPointSize(validateFontSize(14));

  m_menuButton = new QImageButton(":/image/config.png", this);
  m_menuButton->hide();
  connect(m_menuButton, SIGNAL(clicked()), this, SLOT(popMenu()));
  buildMenu();

  const ScopeViewParts& parts = scopeViewParts();
  if (parts.makeTiles) m_tiles = parts.makeTiles(this);
  if (m_tiles) {
    QWidget* c = m_tiles->widget();
    connect(c, SIGNAL(doubleClick()), this, SIGNAL(doubleClick()));
    connect(c, SIGNAL(clicked(QPoint)), this, SIGNAL(clicked(QPoint)));
    connect(c, SIGNAL(pixelChange(bool, Qt::KeyboardModifiers)), this,
            SIGNAL(pixelChange(bool, Qt::KeyboardModifiers)));
    connect(c, SIGNAL(lineChange(bool, Qt::KeyboardModifiers)), this,
            SIGNAL(lineChange(bool, Qt::KeyboardModifiers)));
    connect(c, SIGNAL(innerZoomOff()), this, SIGNAL(innerZoomOff()));
  }

  openChannel();

  if (parts.makeFrameData) m_frameData = parts.makeFrameData(this);
  if (m_frameData) {
    QWidget* d = m_frameData->widget();
    connect(this, SIGNAL(returnPressed()), d, SLOT(validateInput()));
    // Stays false until paintEvent first runs with the viewer showing.
    m_frameData->setIsInputValid(false);
    m_frameData->setIsOrlivex(true);
    m_frameData->setRange(qelVideoWidth(m_vvVid), qelVideoHeight(m_vvVid));
    d->hide();
    connectIfPresent(d, SIGNAL(frameSize(long, long)), parentWidget(), SLOT(onFrameSize(long, long)));
    connectIfPresent(d, SIGNAL(dataLineChanged(int)), parentWidget(), SIGNAL(dataLineChanged(int)));
    connect(this, SIGNAL(audioLineChanged(int)), d, SLOT(onAudioLineChanged(int)));
    connect(this, SIGNAL(audioPixelChanged(QPoint)), d, SLOT(onAudioPixelChanged(QPoint)));
  }

  m_frameTimer = new QTimer(this);
  m_frameTimer->setInterval(10);
  connect(m_frameTimer, SIGNAL(timeout()), this, SLOT(onFrameTimeout()));
  m_stateTimer = new QTimer(this);
  m_stateTimer->setInterval(1000);
  connect(m_stateTimer, SIGNAL(timeout()), this, SLOT(onStateTimeout()));
  m_frameTimer->start();
  m_stateTimer->start();
}

QScopeView::~QScopeView() {
  // The menu is created without a parent, so Qt does not delete it along with the view.
  delete m_menu;
  // The parts' widgets are children and go with the view.
  m_tiles = nullptr;
  m_frameData = nullptr;
}

void QScopeView::buildMenu() {
  QString sheet;
  AppendStyle(sheet, "color", QColor(255, 255, 255));
  AppendStyle(sheet, "background-color", QColor(20, 20, 20));
  AppendStyle(sheet, "border-color", QColor(100, 160, 245));
  AppendStyle(sheet, "selection-color", QColor(255, 255, 255));
  AppendStyle(sheet, "selection-background-color", QColor(35, 225, 215));
  sheet += QString("font: %1pt \"%2\";").arg(validateFontSize(20)).arg(font().family());
  m_menu = new QMenu();
  m_menu->setStyleSheet(sheet);

  QWidget* owner = parentWidget();
  m_dataAction = new QAction(tr("Data View"), this);
  connect(m_dataAction, SIGNAL(triggered()), this, SLOT(toggleData()));
  // The results are ignored here: under a parent without these slots the Data View entry stays
  // enabled and its signals simply reach nobody.
  connectIfPresent(this, SIGNAL(showData()), owner, SLOT(onData()));
  connectIfPresent(this, SIGNAL(showScope()), owner, SLOT(onScope()));
  m_freezeAction = new QAction(tr("Freeze"), this);
  m_freezeAction->setCheckable(true);
  m_freezeAction->setChecked(false);
  connect(m_freezeAction, SIGNAL(triggered()), this, SLOT(toggleFreeze()));

  QMenu* view = m_menu->addMenu(tr("View"));
  view->addAction(m_dataAction);
  view->addAction(m_freezeAction);
  m_menu->addSeparator();

  // The capture entries reach the screenshot slots of the view; an entry whose slot
  // this build does not have stays disabled.
  QMenu* capture = m_menu->addMenu(tr("Capture"));
  // The result of the connection becomes the enabled state, so an entry can be clicked only when
  // something answers it.
  auto captureEntry = [&](const QString& text, const char* slot) {
    QAction* a = capture->addAction(text);
    a->setEnabled(connectIfPresent(a, SIGNAL(triggered()), this, slot));
  };
  captureEntry(tr("Display"), SLOT(onScreenShot()));
  captureEntry(tr("Save Frame (JPG)"), SLOT(onFrameJpg()));
  capture->addSeparator();
  captureEntry(tr("Save Frame"), SLOT(onFrameShot()));
  captureEntry(tr("Load Frame"), SLOT(onLoadFrame()));
  capture->addSeparator();

  // Same rule as captureEntry, but the receiver is the parent widget; with no parent all three
  // entries are disabled.
  auto ownerEntry = [&](const QString& text, const char* slot) {
    QAction* a = m_menu->addAction(text);
    a->setEnabled(connectIfPresent(a, SIGNAL(triggered()), owner, slot));
  };
  ownerEntry(tr("Scope Layout"), SLOT(onConfig()));
  ownerEntry(tr("Settings"), SLOT(onSetup()));
  ownerEntry(tr("Quit"), SLOT(onClose()));
}

QWidget* QScopeView::menuButton() const {
  return m_menuButton;
}

// ---- Channel open (constructor) and re-initialisation.

void QScopeView::openChannel() {
  // A channel that is already open is kept as it is. The two settings are written before the open,
  // and the fresh-channel records go out only after an open that succeeded.
  if (!g_dChanInt) {
    writeAdvanced("HwBoard", "ShowVITCLines", 1);
    writeAdvanced("QELUNC", "LimitSDI", 0);
    if (openScopeChannel()) sendFreshChannelRecords();
  }
  // The fallback canvas, used when there is no channel, when its description cannot be read, or
  // when the size it reports is not usable.
  QSize canvas(1280, 720);
  if (g_dChanInt && readChannelInfo()) {
    const QSize video(static_cast<int>(qelVideoWidth(m_vvVid)), static_cast<int>(qelVideoHeight(m_vvVid)));
    if (usableCanvasSize(video)) {
      canvas = video;
      if (m_tiles) {
        m_tiles->setVideoSize(qelVideoWidth(m_vvVid), qelVideoHeight(m_vvVid));
        m_tiles->setVideoRateScale(m_vvVid.rate, m_vvVid.scale);
      }
    }
  }
  sigInit();
  m_render = new RenderThread(this);
  m_render->startYMDraw(canvas);
}

void QScopeView::sigInit() {
  // One record is reused for all three sends below, so a field keeps its value from the previous
  // send unless it is set again.
  MEDIACMD r = valueRecord(ctSetValue, 0x10050, kValProductTag);
  r.position = 1;
  // Eight bytes: the seven letters and the terminating zero.
  memcpy(r.data, "Orlivex", 8);
  SetMode(&r);

  const int cc = intOrlivex("ccType", 0);
  r.cmdalt = kValCaptions;
  // Comes to 0x10450. With ccType 0 the record carries position 1 and end 0; with ccType 3 it
  // carries position 3 and end 1.
  r.flags = 0x10050 | 0x440;
  r.position = cc ? static_cast<uint32_t>(cc) : 1u;
  r.end = cc ? 1 : 0;
  SetMode(&r);

  const int scale = intOrlivex("audioScaleType", 0);
  r.flags = 0x10040;
  r.cmdalt = kValAudioScale;
  // 256 and 512 are sent alike, as are 257 and 513; the two pairs differ only in end.
  switch (scale) {
    case 256:
    case 512:
      r.flags = 0x10540;
      r.position = 1;
      r.end = 0;
      break;
    case 257:
    case 513:
      r.flags = 0x10540;
      r.position = 1;
      r.end = 1;
      break;
    default:  // the dBFS and dBU scales; an unknown id reads as dBFS
      r.position = 0;
      break;
  }
  r.start = 3;
  SetMode(&r);

  initVidSignalLineOffset();
}

void QScopeView::reinitializeChannel() {
  reinitialize(nullptr);
}

void QScopeView::reinitializeChannelAndReopenSetup(DWORD w1, DWORD w2, DWORD w3, DWORD w4, DWORD w5, DWORD w6,
                                                   DWORD w7, DWORD w8, DWORD w9, DWORD w10, DWORD w11, DWORD w12,
                                                   DWORD w13, DWORD w14, DWORD w15, DWORD w16) {
  const DWORD words[16] = {w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16};
  reinitialize(words);
}

void QScopeView::reinitialize(const DWORD* words) {
  // Without a render thread nothing is touched, neither tiles nor timers nor cursor.
  if (!m_render) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The tiles let go of the channel before the reset and get the handle back only at the end, so
  // none of them holds it while the render thread resets.
  forEachTile([this](int i) { m_tiles->setChannel(i, nullptr); });
  MEDIACMD r = valueRecord(ctSetValue, 0x10040, kValProductTag);
  r.position = 0;
  SetMode(&r);
  // Both polls use the channel, so they must not fire between here and the restart after the
  // reset.
  m_frameTimer->stop();
  m_stateTimer->stop();
  sendCommand(ctRecord);
  if (words) {
    // The reset gets its own copy of the words, so the caller's array stays unchanged. A non-null
    // pointer must lead to 16 words.
    DWORD copy[16];
    memcpy(copy, words, sizeof(copy));
    m_render->resetYMDraw(copy);
  } else {
    m_render->resetYMDraw();
  }
  m_frameTimer->start();
  m_stateTimer->start();
  QApplication::restoreOverrideCursor();
  sigInit();
  sendCommand(ctRecStop);
  reposition();
  reactToResize(true);
  // g_dChanInt is read again here, after the reset, rather than taken from a value saved before
  // it. The texture is cleared first, so no old picture stays under the new assignment.
  forEachTile([this](int i) {
    m_tiles->clearTexture(i);
    m_tiles->setChannel(i, g_dChanInt);
  });
  // Only the variant with words reopens the setup, and only if the parent has that slot. The timer
  // lets this call return to the event loop first.
  if (words && hasSlot(parentWidget(), "showSetup()"))
    QTimer::singleShot(100, parentWidget(), SLOT(showSetup()));
}

void QScopeView::setGLVideo() {
  if (!m_tiles) return;
  forEachTile([this](int i) { m_tiles->setChannel(i, g_dChanInt); });
  if (g_dChanInt) {
    QELVIDEO fresh = {};
    // avGetInfo answers 0 on success. On failure the description already in m_vvVid is passed on
    // to the tiles.
    if (avGetInfo(&g_dChanInt, g_dwVidChan, 1, &fresh) == 0) takeVideoInfo(fresh, m_vvVid);
  }
  m_tiles->setVideoSize(qelVideoWidth(m_vvVid), qelVideoHeight(m_vvVid));
  m_tiles->setVideoRateScale(m_vvVid.rate, m_vvVid.scale);
}

void QScopeView::updateFrameSize() {
  if (!g_dChanInt) return;
  QELVIDEO fresh = {};
  // Unlike setGLVideo, a failed query ends the call here, leaving the tiles and the viewer's range
  // as they were.
  if (avGetInfo(&g_dChanInt, g_dwVidChan, 1, &fresh) != 0) return;
  takeVideoInfo(fresh, m_vvVid);
  if (m_tiles) {
    m_tiles->setVideoSize(qelVideoWidth(m_vvVid), qelVideoHeight(m_vvVid));
    m_tiles->setVideoRateScale(m_vvVid.rate, m_vvVid.scale);
  }
  if (m_frameData) m_frameData->setRange(qelVideoWidth(m_vvVid), qelVideoHeight(m_vvVid));
}

// ---- Tiles and the frame data viewer.

void QScopeView::forEachTile(const std::function<void(int)>& call) {
  // The check here is what lets the lambdas use m_tiles without testing it. The loop covers every
  // slot, whether its tile is visible or not.
  if (!m_tiles) return;
  for (int i = 0; i < kSlots; ++i) call(i);
}

void QScopeView::setActionSafe(bool on) {
  forEachTile([&](int i) { m_tiles->setGuide(i, ScopeTiles::Guide::ActionSafe, on); });
}
void QScopeView::setTitleSafe(bool on) {
  forEachTile([&](int i) { m_tiles->setGuide(i, ScopeTiles::Guide::TitleSafe, on); });
}
void QScopeView::setPictureFrame(bool on) {
  forEachTile([&](int i) { m_tiles->setGuide(i, ScopeTiles::Guide::PictureFrame, on); });
}
void QScopeView::setGraphicSafe(bool on) {
  forEachTile([&](int i) { m_tiles->setGuide(i, ScopeTiles::Guide::GraphicSafe, on); });
}
void QScopeView::setActiveRegion(bool on) {
  forEachTile([&](int i) { m_tiles->setGuide(i, ScopeTiles::Guide::ActiveRegion, on); });
}

void QScopeView::setZoomLevel(int tile, float factor) {
  if (m_tiles && tile >= 0 && tile < kSlots) m_tiles->setZoomLevel(tile, factor);
}

float QScopeView::getZoomLevel(int tile) {
  // 1.0 is the unzoomed level, so a missing container or an index out of range reads as no zoom.
  if (!m_tiles || tile < 0 || tile >= kSlots) return 1.0f;
  return m_tiles->getZoomLevel(tile);
}

bool QScopeView::setModeSelection(bool on) {
  return m_tiles ? m_tiles->setModeSelection(on) : false;
}

void QScopeView::setAudioMon(int pair) {
  MEDIACMD r = valueRecord(ctSetValue, 0x10000, kValAudioPair);
  r.position = static_cast<uint32_t>(pair);
  SetMode(&r);
}

// Only keeps the flag and shows or hides the menu button; the window state is not changed here.
void QScopeView::setFullScreen(bool on) {
  m_fullScreen = on;
  m_menuButton->setVisible(on);
}

void QScopeView::forceUpdateGraticule(int tile) {
  if (m_tiles && tile >= 0 && tile < kSlots) m_tiles->forceUpdateGraticule(tile);
}

void QScopeView::forceUpdateGraticules() {
  if (m_tiles) m_tiles->forceUpdateGraticules();
}

void QScopeView::onUpdateGraticules() {
  forEachTile([this](int i) { m_tiles->refreshGraticule(i); });
}

bool QScopeView::frameDataVisible() {
  // isHidden tells whether the viewer itself was hidden, not whether it is on screen, so a viewer
  // that has been shown counts as visible even while the view around it is not.
  return m_frameData && !m_frameData->widget()->isHidden();
}

bool QScopeView::frameDataHasFocus() {
  return frameDataVisible() && m_frameData->haveInputFocus();
}

bool QScopeView::processPixelChange(bool up, Qt::KeyboardModifiers modifiers) {
  return m_frameData ? m_frameData->processPixelChange(up, modifiers) : false;
}

bool QScopeView::processLineChange(bool up, Qt::KeyboardModifiers modifiers) {
  return m_frameData ? m_frameData->processLineChange(up, modifiers) : false;
}

void QScopeView::updateVidSignalLineStart() {
  if (m_frameData) m_frameData->updateVidSignalLineStart();
}

void QScopeView::updateDimness() {
  if (m_frameData) m_frameData->updateDimness();
}

// Switches the viewer alone. Callers pair it with enterDataView or leaveDataView for the tiles,
// then relayout, because repositionInlay chooses its arrangement by the viewer's visibility.
void QScopeView::showFrameData(bool on) {
  if (m_frameData) m_frameData->widget()->setVisible(on);
}

void QScopeView::enterDataView() {
  if (!m_tiles) return;
  m_tiles->setInset(true);
  // The count must be read before it is set to 1. With four quads, 4 is kept and one is shown. A
  // second call in a row would keep 1, which is why both setDrawType overloads return early while
  // the viewer shows.
  m_tiles->setRememberedCount(m_tiles->getVisibleQuads());
  m_tiles->setVisibleQuads(1);
}

void QScopeView::leaveDataView() {
  if (!m_tiles) return;
  m_tiles->setInset(false);
  // Restores the container's own count; m_displayCount was not changed by the data view.
  m_tiles->setVisibleQuads(m_tiles->rememberedCount());
}

// ---- Layout.

void QScopeView::relayout() {
  // reposition comes first because it gives the render thread the new canvas size, before
  // reactToResize sends each slot its new rectangle.
  reposition();
  reactToResize(true);
}

void QScopeView::delayedReposition() {
  relayout();
}

void QScopeView::reposition() {
  // Waits at most 49 rounds for a layout that is still marked as running and then goes ahead
  // regardless.
  for (int i = 0; m_sizing && i < 49; ++i) ymOSSleep(1);
  // While this is set, ensureVideo returns at once, so no tile is shown or updated halfway through
  // a layout.
  m_sizing = true;
  if (m_frozen) thaw();
  const int w = width(), h = height();
  m_menuButton->setGeometry(w - kMenuButton, h - kMenuButton, kMenuButton, kMenuButton);
  if (m_render) m_render->sizeYMDraw(QSize(w, h));
  repositionInlay();
  m_sizing = false;
}

void QScopeView::repositionInlay() {
  const int w = width(), h = height();
  if (m_frameData) {
    // A viewer that fits is centred: 600 wide in a view of 1000 starts at x 200. A wider one is
    // cut to the view's width and starts at 0.
    const QSize fixed = m_frameData->fixedSize();
    if (fixed.width() <= w)
      m_frameData->reposition(QRect((w - fixed.width()) / 2, y(), fixed.width(), fixed.height()));
    else
      m_frameData->reposition(QRect(0, y(), w, fixed.height()));
  }
  if (!m_tiles) return;
  QWidget* c = m_tiles->widget();
  if (frameDataVisible()) {
    const QRect viewer = m_frameData->widget()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so the tiles start on the viewer's
    // last row.
    const int top = viewer.bottom();
    const int bottom = viewer.top() + h - 14;
    // For a viewer at top 0 that is 200 high in a view 714 high, top is 199 and bottom 700, giving
    // height 502. With 1920 by 1080 video the width becomes 502 * 1920 / 1080 = 892, centred in
    // the view. The lower limit of 0 covers a view too short for both parts.
    const int height = std::max(0, bottom - top + 1);
    // Without a known video size the picture takes the whole width.
    int width = w;
    if (qelVideoWidth(m_vvVid) && qelVideoHeight(m_vvVid))
      width = static_cast<int>(static_cast<int64_t>(height) * qelVideoWidth(m_vvVid) / qelVideoHeight(m_vvVid));
    const int left = w / 2 - width / 2;
    c->setGeometry(left, top, width, height);
  } else {
    c->setGeometry(0, 0, w, h);
  }
}

void QScopeView::reactToResize(bool send) {
  if (!m_render) return;
  const int n = slotsForCount(m_displayCount);
  const int w = width(), h = height();
  for (int i = 0; i < n; ++i) {
    // A reference into the render thread's own slot, so the rectangle written here is the one the
    // following draw uses.
    DrawSlot& s = m_render->slot(i);
    const QRect r = quadrantRect(s.column, s.row, m_displayCount, w, h);
    s.x = r.x();
    s.y = r.y();
    s.width = r.width();
    s.height = r.height();
    if (!send) {
      // Without send only a rectangle record goes out. It needs the current bit count, which
      // SetMode answers in position.
      MEDIACMD q = valueRecord(ctGetValue, 0, kValBitCount);
      SetMode(&q);
      MEDIACMD rect = rectangleRecord(s, i, static_cast<int32_t>(q.position));
      SetMode(&rect);
    } else {
      m_render->setYMDraw(i, s.drawType);
    }
  }
}

// ---- Draw records.

void QScopeView::setDisplayCount(long count) {
  // The view, the render thread and the tiles each keep the count. The slot rectangles are not
  // recomputed here; that happens at the next layout.
  m_displayCount = count;
  if (m_render) m_render->setDisplayCount(count);
  if (m_tiles) m_tiles->setVisibleQuads(static_cast<int>(count));
}

void QScopeView::sendProductTag(uint32_t position) {
  MEDIACMD r = productTagRecord(position);
  SetMode(&r);
}

void QScopeView::setDrawInfo(int slot, int column, int row, unsigned drawType, unsigned drawFlags,
                             unsigned intensity, unsigned quality, unsigned gratBrightness, bool relayout) {
  if (!m_render || slot < 0 || slot >= kSlots) return;
  DrawSlot& s = m_render->slot(slot);
  s.drawType = drawType;
  s.flags = drawFlags;
  s.intensity = intensity;
  s.quality = quality;
  s.gratBrightness = gratBrightness;
  s.column = column;
  s.row = row;
  // A provisional 200 by 200 cell, so column 1, row 1 starts at 200, 200. setDrawType replaces it
  // with the real quadrant, unless it returns early for a data view that already shows.
  s.x = column * 200;
  s.y = row * 200;
  s.width = s.height = 200;
  setDrawType(slot, column, row, drawType, relayout);
}

void QScopeView::showLive() {
  m_centered = true;
  relayout();
  if (m_tiles && m_tiles->widget()->isHidden()) m_tiles->widget()->show();
  // The layout above still ran with the viewer visible. Only once it is hidden can a second one
  // give the tiles the whole view.
  if (frameDataVisible()) {
    showFrameData(false);
    leaveDataView();
    relayout();
  }
  update();
}

void QScopeView::setDrawType(int slot, int column, int row, unsigned drawType, bool relayout) {
  if (!m_render || slot < 0 || slot >= kSlots) return;
  // Returns before the first product tag is sent, so the 0 here and the 1 at the end go out as a
  // pair.
  if (drawType == kDrawData && frameDataVisible()) return;
  if (m_frozen) thaw();
  sendProductTag(0);
  DrawSlot& s = m_render->slot(slot);
  s.picture = drawType == kDrawPicture;
  s.drawType = drawType;
  s.column = column;
  s.row = row;
  const QRect r = quadrantRect(column, row, m_displayCount, width(), height());
  s.x = r.x();
  s.y = r.y();
  s.width = r.width();
  s.height = r.height();
  // this-> is needed because the parameter of the same name hides the method.
  if (relayout) this->relayout();

  // The live type sends no draw to the render thread; it only brings the tiles forward, and does
  // nothing more when m_centered is already set.
  if (drawType == kDrawLive) {
    if (!m_centered) showLive();
  } else if (drawType == kDrawData) {
    if (m_centered) {
      m_centered = false;
      this->relayout();
    }
    showFrameData(true);
    enterDataView();
    this->relayout();
    update();
    m_render->setYMDraw(slot, kDrawData);
  } else {
    // Only a new type for slot 0 ends the data view. A type for another slot is sent on while the
    // viewer stays.
    if (frameDataVisible() && slot == 0) {
      showFrameData(false);
      leaveDataView();
      this->relayout();
      update();
    }
    m_render->setYMDraw(slot, drawType);
  }
  sendProductTag(1);
}

void QScopeView::setDrawType(unsigned drawType) {
  if (!m_render) return;
  if (drawType == kDrawData && frameDataVisible()) return;
  if (m_frozen) thaw();
  // For the waveform the tag is 0 during the change and 1 after the draw; every other type gets
  // its single 1 up front.
  sendProductTag(drawType == kDrawWaveform ? 0 : 1);
  if (drawType == kDrawLive) {
    if (!m_centered) showLive();
    return;
  }
  // Any type other than live ends the centred state here, while the overload for one slot clears
  // it only for the data type.
  if (m_centered) {
    m_centered = false;
    relayout();
  }
  if (drawType == kDrawData) {
    showFrameData(true);
    enterDataView();
    relayout();
    update();
  } else if (frameDataVisible()) {
    showFrameData(false);
    leaveDataView();
    relayout();
    update();
  }
  m_render->setYMDraw(drawType);
  if (drawType == kDrawWaveform) sendProductTag(1);
}

void QScopeView::setDrawFlags(int slot, unsigned drawFlags, bool send) {
  // kIgnoreFlags means keep the slot's flags. With send false the new flags are stored without
  // starting a draw.
  if (!m_render || slot < 0 || slot >= kSlots || drawFlags == kIgnoreFlags) return;
  DrawSlot& s = m_render->slot(slot);
  s.flags = drawFlags;
  if (send) m_render->setYMDraw(slot, s.drawType);
}

unsigned QScopeView::getDrawFlags(int slot) {
  if (slot < 0 || slot >= kSlots) return MEDIACMD_NOT_GIVEN;
  // The flags are asked for through a record instead of being read from the slot, so this does not
  // depend on the render thread.
  MEDIACMD q = optionQueryRecord(slot);
  SetMode(&q);
  return q.start;
}

// The member pointer picks which field of the slot to set, so quality, intensity and graticule
// brightness share the check and the immediate redraw. A refused call answers 0.
unsigned QScopeView::setSlotValue(int slot, uint32_t DrawSlot::*field, unsigned value) {
  if (!m_render || slot < 0 || slot >= kSlots) return 0;
  DrawSlot& s = m_render->slot(slot);
  s.*field = value;
  m_render->setYMDraw(slot, s.drawType);
  return s.*field;
}

unsigned QScopeView::setQuality(int slot, unsigned value) { return setSlotValue(slot, &DrawSlot::quality, value); }

unsigned QScopeView::setIntensity(int slot, unsigned value) {
  return setSlotValue(slot, &DrawSlot::intensity, value);
}

unsigned QScopeView::setGratBrightness(int slot, unsigned value) {
  return setSlotValue(slot, &DrawSlot::gratBrightness, value);
}

// ---- Signal-format switching, menu, freeze.

void QScopeView::onSignalFormatSwitching() {
  // Repeated notices are ignored until onSignalFormatSwitched. Hiding the tiles uncovers the view,
  // where paintEvent writes the message about the new signal.
  if (m_switching) return;
  m_switching = true;
  if (m_tiles && !m_tiles->widget()->isHidden()) m_tiles->widget()->hide();
}

void QScopeView::onSignalFormatSwitched() {
  // Must be cleared before ensureVideo below, which leaves the hidden tiles hidden while a switch
  // is in progress.
  m_switching = false;
  if (m_tiles) {
    m_tiles->setVideoSize(qelVideoWidth(m_vvVid), qelVideoHeight(m_vvVid));
    m_tiles->setVideoRateScale(m_vvVid.rate, m_vvVid.scale);
  }
  sigInit();
  ensureVideo(true);
  if (g_dChanInt) {
    MEDIACMD r = valueRecord(ctSetValue, 0x540, kValColorFormat);
    r.position = r.end = static_cast<uint32_t>(intOrlivex("color_space", 16));
    r.start = static_cast<uint32_t>(intOrlivex("color_transfer", 0));
    SetMode(&r);
  }
}

void QScopeView::ensureVideo(bool update) {
  // During closing or a layout nothing is shown or updated; the request is dropped, not kept for
  // later.
  if (m_closing || m_sizing) return;
  if (m_tiles) {
    if (m_tiles->widget()->isHidden() && !m_switching) m_tiles->widget()->show();
    if (update) forEachTile([this](int i) { m_tiles->updateVideo(i); });
  }
  if (frameDataVisible()) m_frameData->updateData();
}

void QScopeView::popMenu() {
  // The text is chosen at each opening, as the viewer can also be shown or hidden by draw type
  // changes outside this menu.
  m_dataAction->setText(frameDataVisible() ? tr("Scope View") : tr("Data View"));
  m_menu->popup(m_menuButton->mapToGlobal(m_menuButton->rect().topRight()));
}

void QScopeView::toggleData() {
  // Only announces the wish; the view switches nothing itself and relies on the parent's slots
  // connected in buildMenu.
  if (frameDataVisible())
    emit showScope();
  else
    emit showData();
}

void QScopeView::toggleFreeze() {
  if (m_frozen)
    thaw();
  else
    freeze();
}

void QScopeView::freeze() {
  qtValueSet(kValFreeze, 1);
  m_frozen = true;
  m_freezeAction->setChecked(true);
}

void QScopeView::thaw() {
  qtValueSet(kValFreeze, 0);
  m_frozen = false;
  // Set by hand because thaw is also called by reposition and setDrawType, where no click has
  // changed the check mark.
  m_freezeAction->setChecked(false);
}

// ---- Polls and timecode texts.

void QScopeView::onFrameTimeout() {
  FRAME_INFO info;
  // The whole structure is cleared first, since the memcmp below also sees padding and fields the
  // call does not fill; stack leftovers there would look like a new frame every 10 ms.
  memset(&info, 0, sizeof(info));
  if (!g_dChanInt) return;
  avFrame(g_dChanInt, 1, 0, &info, nullptr);
  if (memcmp(&info, &m_frameInfo, sizeof(info)) == 0) return;
  m_frameInfo = info;
  emit changeFrameInfo(info);
}

void QScopeView::onStateTimeout() {
  if (!g_dChanInt) return;
  MEDIACMD q = valueRecord(ctGetValue, 0x10040, kValFreezeState);
  SetMode(&q);
  const uint32_t frozen = q.position;
  const long status = avStatus(g_dChanInt, g_dwVidChan, 1);
  // A channel in the monitor state, or one that reports itself frozen, is left alone; otherwise
  // ctRecStop is sent again each second until one of these holds.
  if (status == AVSTATE_MONITOR || frozen != 0) return;
  sendCommand(ctRecStop);
}

void QScopeView::composeOverlay() {
  // The four-argument form of arg replaces all places in one pass, so a percent sign and digit
  // inside a timecode text is not taken for a placeholder.
  m_overlay = QString("LTC: %1, VITC: %2, RP188 LTC: %3, RP188 VITC: %4").arg(m_ltc, m_vitc, m_rp188Ltc, m_rp188Vitc);
}

void QScopeView::onLtcFrame(QString text) {
  m_ltc = text;
  composeOverlay();
}

void QScopeView::onVitcFrame(QString text) {
  m_vitc = text;
  composeOverlay();
}

void QScopeView::setRP188LtcFrame(QString text) {
  m_rp188Ltc = text;
  composeOverlay();
}

void QScopeView::setRP188VitcFrame(QString text) {
  m_rp188Vitc = text;
  composeOverlay();
}

// ---- Events and painting.

bool QScopeView::eventFilter(QObject* watched, QEvent* event) {
  // Marks the view as closing, which stops ensureVideo; the event itself is passed on to the base
  // class.
  if (watched == this && event->type() == QEvent::Close) m_closing = true;
  return QWidget::eventFilter(watched, event);
}

void QScopeView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClick();
  QWidget::mouseDoubleClickEvent(event);
}

void QScopeView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

QString QScopeView::message() {
  // The cases go by priority: a running switch, then no input, then input equal to output, which
  // gives just dots, and last the two differing formats by their texts.
  if (m_switching) return tr("Detected New Input Signal");
  MEDIACMD input = valueRecord(ctGetValue, 0x12040, kValInputFormat);
  SetMode(&input);
  MEDIACMD output = valueRecord(ctGetValue, 0x12040, kValOutputFormat);
  if (g_dChanInt) SetMode(&output);
  if (input.position == 0 || input.position == MEDIACMD_NOT_GIVEN) return tr("No Signal");
  if (input.position == output.position) return QStringLiteral("...");
  return tr("Input %1 \nOutput %2").arg(recordText(input), recordText(output));
}

void QScopeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (frameDataVisible()) {
    QRegion clip(rect());
    // The viewer and the visible tiles are cut out of the clip, so the black fill reaches only the
    // area around them.
    clip -= m_frameData->widget()->geometry();
    const bool tilesShown = m_tiles && !m_tiles->widget()->isHidden();
    if (tilesShown) clip -= m_tiles->widget()->geometry();
    p.setClipRegion(clip);
    p.fillRect(rect(), Qt::black);
    if (!tilesShown) {
      QFont f = m_font;
      f.setPointSize(validateFontSize(24));
      p.setFont(f);
      p.setPen(m_color);
      p.setBrush(m_color);
      const int left = m_frameData->widget()->width();
      p.drawText(QRect(left, 0, width() - left, height()), Qt::AlignCenter, tr("No Signal"));
    }
    if (!m_frameData->isInputValid()) m_frameData->setIsInputValid(true);
  } else {
    QFont f = m_font;
    f.setPointSize(validateFontSize(36));
    p.setFont(f);
    p.setPen(m_color);
    p.setBrush(m_color);
    p.fillRect(rect(), Qt::black);
    // During a format switch the flag keeps its value; otherwise painting without the viewer marks
    // the input as not valid until the viewer shows again.
    if (!m_switching && m_frameData) m_frameData->setIsInputValid(false);
    p.drawText(rect(), Qt::AlignCenter, message());
  }
  // The clip is lifted first, so the dimming applies to the whole rectangle.
  p.setClipping(false);
  ymDrawDim(&p, rect());
}

// ---- Closing.

void QScopeView::close() {
  // Set first, so ensureVideo no longer touches the parts being shut down. The render thread,
  // tiles and viewer are told before the render thread is deleted, and the null pointer then turns
  // later layout and draw calls away. QWidget::close is not virtual, so a call through a QWidget
  // pointer does not come here.
  m_closing = true;
  if (m_render) m_render->closing();
  forEachTile([this](int i) { m_tiles->closing(i); });
  if (m_frameData) m_frameData->closing();
  m_frameTimer->stop();
  m_stateTimer->stop();
  delete m_render;
  m_render = nullptr;
}
