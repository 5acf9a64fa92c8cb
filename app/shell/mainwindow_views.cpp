// The main window's view switches, per-quadrant options and the scope setting id
// interface. GUI thread only; other threads come in through the guicall forwarders.
#include <QDebug>

#include "controlgroup.h"
#include "displaymodes.h"
#include "hwcmd.h"
#include "layout.h"
#include "mainwindow.h"
#include "scopeconfig.h"
#include "scopeoptions.h"
#include "settingsstore.h"
#include "sysutil.h"

using orlivex::layout::ViewSwitch;
namespace options = orlivex::options;

namespace {

// Switches what the tiles show and keeps two words per slot, the draw type and the draw flags, in
// step with the scope view. A column and row are first resolved to a slot from 0 to 5; then the
// window's copy of the word is changed and the whole word is sent to the view. The slots without
// coordinates work on the selected scope through m_selDrawType instead. The setting id functions
// at the end reach the same state by number, for reading as well as writing. In a draw type the
// low byte selects the kind, and switches keep the top byte.
const uint32_t kTopByte = 0xFF000000u;

// A null line is allowed and means that the switch is not logged.
void track(const char* line) {
  if (line) qDebug("Orlivex tracking action: %s", line);
}

}  // namespace

// Resolves a tile position through the scope configuration, which writes the slot through the
// pointer. Without a configuration, or with a slot outside 0 to 5, the answer is -1; callers must
// test for it before they index the six-entry arrays.
int MainWindow::slotOf(int column, int row) {
  int slot = -1;
  if (!m_scopeConfig) return -1;
  m_scopeConfig->scopeParams(column, row, &slot);
  return slot >= 0 && slot < 6 ? slot : -1;
}

// Applies the configured parameters of the tiles that use this slot. The loop goes through the
// tiles of the current layout and skips those with another slot. For a match, applyTileParams
// yields the new flags word and reports toggles and view switches through the two callbacks; the
// type and flags are then sent to the view. The steps after the loop run even when no tile
// matched.
void MainWindow::setDisplayType(int slot, int column, int row) {
  const int entries = orlivex::layout::tilesForCount(m_displayCount);
  int s = 0;
  for (int i = 0; i < entries && m_scopeConfig && slot >= 0 && slot < 6; ++i) {
    const QScopeParamList params = m_scopeConfig->scopeParams(i, &s);
    if (s != slot) continue;
    m_drawFlags[slot] = orlivex::layout::applyTileParams(
        m_drawType[slot], params,
        [this](const QString& name, bool on) {
          if (m_controlGroup) m_controlGroup->setToggleValue(name, on);
        },
        [this](ViewSwitch which, bool on) { m_scopeView->setViewSwitch(which, on); });
    m_scopeView->setDrawType(slot, column, row, m_drawType[slot], false);
    m_scopeView->setDrawFlags(slot, m_drawFlags[slot], m_sendFlags[slot]);
  }
  m_scopeView->setDataPick(false);
  MEDIACMD r = valueRecord(ctSetValue, 0x10560, 64011);
  r.position = 60;
  r.start = 50;
  SetMode(&r);
  if (slot >= 0 && slot < 6) m_scopeView->forceUpdateGraticule(slot);
}

// Sets the draw type of the tile's slot but sends nothing; the caller passes it on to the view.
// The display count is checked before the lookup. A slot out of range is logged, while a tile
// without a "type" parameter gives -1 silently.
int MainWindow::switchSlot(int column, int row, bool picture) {
  checkDisplayCount();
  int slot = -1;
  const QScopeParamList params = m_scopeConfig ? m_scopeConfig->scopeParams(column, row, &slot) : QScopeParamList();
  if (slot < 0 || slot > 5) {
    ErrFmtOut(ERRLEVEL_ERROR, "ERROR(gen): %s\n\r", "Unable to find correct scope to change");
    return -1;
  }
  const QVariant type = params.getValueOf(QStringLiteral("type"));
  if (type.isNull()) return -1;
  // A picture keeps only the top byte and takes kind 254, so 0x02000003 becomes 0x020000FE.
  // Otherwise the new word comes from the tile's configured type.
  m_drawType[slot] = picture ? (m_drawType[slot] & kTopByte) | 254u
                             : orlivex::layout::drawTypeAfterType(m_drawType[slot], type);
  return slot;
}

// Common path of the quadrant switches. Apart from showPicture, these differ only in the tracking
// text: the kind shown comes from the tile's "type" parameter, not from the name of the slot
// called. On -1 neither the view nor the log is touched.
void MainWindow::switchQuadrant(int column, int row, bool picture, const char* line) {
  const int slot = switchSlot(column, row, picture);
  if (slot < 0) return;
  setDisplayType(slot, column, row);
  track(line);
}

void MainWindow::showPicture(int column, int row) { switchQuadrant(column, row, true, nullptr); }
void MainWindow::showStatus(int column, int row) { switchQuadrant(column, row, false, "switched to status"); }
void MainWindow::showAudVector(int column, int row) {
  switchQuadrant(column, row, false, "switched to Audio Vector");
}
void MainWindow::showAudPhase(int column, int row) { switchQuadrant(column, row, false, "switched to Audio Phase"); }
void MainWindow::showAudHisto(int column, int row) {
  switchQuadrant(column, row, false, "switched to Audio Histogram");
}
void MainWindow::showAudWave(int column, int row) { switchQuadrant(column, row, false, "switched to Audio Wave"); }
void MainWindow::showVector(int column, int row) { switchQuadrant(column, row, false, "switched to vector"); }
void MainWindow::showWave(int column, int row) { switchQuadrant(column, row, false, "switched to wave"); }
void MainWindow::showWaveRGB(int column, int row) { switchQuadrant(column, row, false, nullptr); }
void MainWindow::showHistogram(int column, int row) { switchQuadrant(column, row, false, nullptr); }
void MainWindow::showGamut(int column, int row) { switchQuadrant(column, row, false, nullptr); }
void MainWindow::showS2Timing(int column, int row) {
  switchQuadrant(column, row, false, "switched to IP timing");
}

// Sends the draw type directly instead of going through setDisplayType, so the tile's other
// parameters are not applied again.
void MainWindow::showSafe(int column, int row) {
  const int slot = switchSlot(column, row, false);
  if (slot < 0) return;
  m_scopeView->setDrawType(slot, column, row, m_drawType[slot], true);
  track("switched to safe");
  m_scopeView->setDataPick(false);
}

void MainWindow::switchSelected(int control, uint32_t drawType, const char* line, bool data) {
  // If the control group refuses the selection, the draw type, log and data pick stay as they
  // were. Without a control group the switch goes ahead.
  if (m_controlGroup && !m_controlGroup->setSelected(static_cast<QControlGroup::Control>(control), true)) return;
  // Only the top byte survives: 0x05000003 with draw type 2 becomes 0x05000002.
  m_selDrawType = (m_selDrawType & kTopByte) | drawType;
  m_scopeView->setDrawType(m_selDrawType);
  track(line);
  m_scopeView->setDataPick(data);
  if (data) m_scopeView->resetTransition();
}

void MainWindow::showVector() { switchSelected(QControlGroup::Vector, 2, "switched to vector", false); }
void MainWindow::showWave() { switchSelected(QControlGroup::Waveform, 3, "switched to wave", false); }
void MainWindow::showWaveRGB() { switchSelected(QControlGroup::WaveformRGB, 4, "switched to wave rgb", false); }
void MainWindow::showHistogram() { switchSelected(QControlGroup::Histogram, 6, "switched to histogram", false); }
void MainWindow::showGamut() { switchSelected(QControlGroup::Chromaticity, 7, "switched to gamut", false); }
void MainWindow::showS2Timing() { switchSelected(QControlGroup::IPTiming, 16, nullptr, false); }
void MainWindow::showSafe() { switchSelected(QControlGroup::Safe, 1, "switched to safe", false); }
void MainWindow::showData() { switchSelected(QControlGroup::Data, 8, "switched to data", true); }

void MainWindow::onData() {
  const uint32_t d = m_drawType[0];
  // The old type is saved only when slot 0 is not showing data yet. A second call would otherwise
  // save the data type itself, and onScope could not get back to the earlier scope.
  if ((d & 0xFFu) != 8) m_savedDrawType = d;
  m_drawType[0] = (d & kTopByte) | 8u;
  m_scopeView->setDrawType(0, 0, 0, m_drawType[0], true);
  track("switched to data");
  m_scopeView->setDataPick(true);
  m_scopeView->resetTransition();
  if (m_controlBar) m_controlBar->setDataOn(true);
}

void MainWindow::onScope() {
  // Outside data mode there is nothing to restore, and m_savedDrawType may be out of date.
  if ((m_drawType[0] & 0xFFu) != 8) return;
  m_drawType[0] = m_savedDrawType;
  m_scopeView->setDrawType(0, 0, 0, m_savedDrawType, true);
  m_scopeView->setDataPick(false);
  if (m_controlBar) m_controlBar->setDataOn(false);
}

void MainWindow::updateCount() { checkDisplayCount(); }

void MainWindow::setAudioScale() {
  const int t = intOrlivex(QStringLiteral("audioScaleType"), 0);
  MEDIACMD r = valueRecord(ctSetValue, 0x10040, 232);
  bool loudness = false;
  switch (t) {
    case 0:
    case 0x10000:
    case 0x20000:
    case 0x40000:
    case 0x80000:
    case 0x100000:
      r.position = 0;
      break;
    case 256:
    case 512:
    case 257:
    case 513:
      r.flags = 0x10540;
      r.position = 1;
      // Bit 0 of the type goes into end: 257 and 513 give 1, 256 and 512 give 0.
      r.end = (t & 1) ? 1 : 0;
      loudness = true;
      break;
    // An unknown type leaves the position as valueRecord set it, and the record is still sent.
    default:
      break;
  }
  r.start = 3;
  if (loudness && m_audioMeters) m_audioMeters->onLoudnessCfgAcpt();
  SetMode(&r);
  if (m_audioMeters) m_audioMeters->reposition();
}

void MainWindow::showPicture() {}
void MainWindow::showScope() {}
void MainWindow::setScaled() {}

// Per-quadrant options.

void MainWindow::changeWord(int column, int row, const std::function<uint32_t(uint32_t)>& change) {
  // Shared read, change and send step of the per-quadrant options. The change starts from the
  // window's copy of the flags, so bits it leaves alone survive, and the view receives the full
  // word. A position without a slot changes nothing.
  const int slot = slotOf(column, row);
  if (slot < 0) return;
  m_drawFlags[slot] = change(m_drawFlags[slot]);
  m_scopeView->setDrawFlags(slot, m_drawFlags[slot], m_sendFlags[slot]);
}

// On/off options: `set` when enable true sets the bits; the others hide a feature
// with their bit, so true clears it.
#define ORLIVEX_BITS_SLOT(name, bits, setWhenTrue)                                              \
  void MainWindow::name(int x, int y, bool enable) {                                           \
    changeWord(x, y, [&](uint32_t w) { return options::withBits(w, bits, enable == setWhenTrue); }); \
  }
// The last argument gives the polarity. toggleGraticule with true compares true with false and
// clears 0x80000000; toggleLines with true sets 0x400000. Bits are shared between options:
// toggleMarks75, toggleTri601 and toggleFullScale all use 0x1000000, so in one slot each changes
// what the others set.
ORLIVEX_BITS_SLOT(toggleGraticule, 0x80000000u, false)
ORLIVEX_BITS_SLOT(toggleMarks100, 0x2000000u, false)
ORLIVEX_BITS_SLOT(toggleMarks75, 0x1000000u, false)
ORLIVEX_BITS_SLOT(toggleAngleMarker, 0x8000000u, false)
ORLIVEX_BITS_SLOT(toggleSkinTone, 0x4000000u, false)
ORLIVEX_BITS_SLOT(toggleLumaStick, 0x10000000u, false)
ORLIVEX_BITS_SLOT(toggleChromaticityBlack, 0x200000u, false)
ORLIVEX_BITS_SLOT(toggleLines, 0x400000u, true)
ORLIVEX_BITS_SLOT(toggleTri601, 0x1000000u, true)
ORLIVEX_BITS_SLOT(toggleTri709, 0x2000000u, true)
ORLIVEX_BITS_SLOT(toggleTri2020, 0x4000000u, true)
ORLIVEX_BITS_SLOT(toggleTriP3, 0x10000000u, true)
ORLIVEX_BITS_SLOT(toggleChromaticityInvert, 0x100000u, true)
ORLIVEX_BITS_SLOT(toggleParade, 0x20000000u, true)
ORLIVEX_BITS_SLOT(toggleScopeWhite, 0x1u, true)
ORLIVEX_BITS_SLOT(toggleShowIllegal, 0xFFu, true)
ORLIVEX_BITS_SLOT(toggleOnlyLuma, 0x2u, true)
ORLIVEX_BITS_SLOT(toggleRgbHistogram, 0x40000000u, true)
ORLIVEX_BITS_SLOT(toggleHsv, 0x10000000u, true)
ORLIVEX_BITS_SLOT(toggleSpectra, 0x8000000u, true)
ORLIVEX_BITS_SLOT(toggleOverlap, 0x80000000u, true)
ORLIVEX_BITS_SLOT(toggleColor, 0x4u, true)
ORLIVEX_BITS_SLOT(toggleLowpass, 0x200000u, true)
ORLIVEX_BITS_SLOT(toggleFullScale, 0x1000000u, true)
ORLIVEX_BITS_SLOT(toggleST2084, 0x100000u, true)
#undef ORLIVEX_BITS_SLOT

void MainWindow::toggle8BitProcessing(int x, int y, bool value) {
  changeWord(x, y, [&](uint32_t w) { return options::withBits(w, 0x80000u, value); });
}

void MainWindow::toggleOverlay(int x, int y, bool enable) {
  changeWord(x, y, [&](uint32_t w) { return options::withOverlay(w, enable); });
}

// For options that are alternatives within one field: the mask names the field and the last
// argument the value of this choice. toggleScaleLinear has the value 0, so it is the choice with
// none of the field's bits set.
#define ORLIVEX_LIST_SLOT(name, field, bit)                                                       \
  void MainWindow::name(int x, int y, bool value) {                                              \
    changeWord(x, y, [&](uint32_t w) { return options::withListField(w, field, bit, value); });  \
  }
ORLIVEX_LIST_SLOT(toggleLissajousxy, 0x7000000u, 0x1000000u)
ORLIVEX_LIST_SLOT(toggleLissajous, 0x7000000u, 0x2000000u)
ORLIVEX_LIST_SLOT(togglePolar, 0x7000000u, 0x4000000u)
ORLIVEX_LIST_SLOT(toggleAmpLinear, 0x30000000u, 0x10000000u)
ORLIVEX_LIST_SLOT(toggleAmpLog, 0x30000000u, 0x20000000u)
ORLIVEX_LIST_SLOT(toggleScaleLinear, 0xF000000u, 0u)
ORLIVEX_LIST_SLOT(toggleScaleSqrt, 0xF000000u, 0x1000000u)
ORLIVEX_LIST_SLOT(toggleScaleCbrt, 0xF000000u, 0x2000000u)
ORLIVEX_LIST_SLOT(toggleScaleLog, 0xF000000u, 0x4000000u)
ORLIVEX_LIST_SLOT(toggleScaleRLog, 0xF000000u, 0x8000000u)
#undef ORLIVEX_LIST_SLOT

#define ORLIVEX_FIELD_SLOT(name, field)                                                                      \
  void MainWindow::name(int x, int y, int dwValue) {                                                        \
    changeWord(x, y, [&](uint32_t w) { return options::withNumericField(w, field, static_cast<uint32_t>(dwValue)); }); \
  }
ORLIVEX_FIELD_SLOT(toggleWaveMvScope, 0x18000000u)
ORLIVEX_FIELD_SLOT(toggleWaveNITSScope, 0xF00u)
ORLIVEX_FIELD_SLOT(toggleWaveHiLoX2, 0x6000000u)
#undef ORLIVEX_FIELD_SLOT

void MainWindow::toggleHistoTarget(int x, int y, int dwValue) {
  const int slot = slotOf(x, y);
  if (slot < 0) return;
  // The view's word is read before changeWord sends a new one, because withHistoTarget works from
  // both the window's copy and the word the view held until now.
  const uint32_t held = m_scopeView->getDrawFlags(slot);
  changeWord(x, y, [&](uint32_t w) { return options::withHistoTarget(w, held, static_cast<uint32_t>(dwValue)); });
}

void MainWindow::toggleHistoType(int, int, int) {}

void MainWindow::toggleZoom(int x, int y, float value) {
  const int slot = slotOf(x, y);
  // The zoom level goes straight to the view; the window keeps no copy.
  if (slot >= 0) m_scopeView->setZoomLevel(slot, static_cast<double>(value));
}

void MainWindow::trackIntensity(int x, int y, int value) {
  const int slot = slotOf(x, y);
  if (slot < 0) return;
  // The stored value stays unscaled and the factor 8 for line select is applied only on sending:
  // 20 is kept as 20 and sent as 160. setLineSelect can therefore switch back and forth without
  // multiplying twice.
  m_tileIntensity[slot] = value;
  m_scopeView->setIntensity(slot, m_lineSelect ? value * 8 : value);
}

void MainWindow::trackQuality(int x, int y, int value) {
  const int slot = slotOf(x, y);
  if (slot < 0) return;
  m_tileQuality[slot] = value;
  m_scopeView->setQuality(slot, value);
}

void MainWindow::trackGratBrightness(int x, int y, int value) {
  const int slot = slotOf(x, y);
  if (slot < 0) return;
  m_tileGratBrightness[slot] = value;
  m_scopeView->setGratBrightness(slot, value);
}

namespace {

// The shown tiles of a count, within the six slots.
int shownSlots(int displayCount) { return displayCount < 0 ? 0 : (displayCount > 6 ? 6 : displayCount); }

}  // namespace

// Sets one value on the shown tiles only. The per-tile members are not written, so a later
// setLineSelect with a negative intensity goes back to each tile's own stored value.
#define ORLIVEX_ALL_SLOT(name, setter)                                                 \
  void MainWindow::name(int value) {                                                   \
    const int shown = shownSlots(m_displayCount);                                      \
    const int v = m_lineSelect ? value * 8 : value;                                    \
    for (int s = 0; s < shown; ++s) m_scopeView->setter(s, v);                         \
    for (int s = 0; s < shown; ++s) m_scopeView->setDrawType(m_drawType[s]);           \
  }
ORLIVEX_ALL_SLOT(trackIntensity, setIntensity)
ORLIVEX_ALL_SLOT(trackQuality, setQuality)
ORLIVEX_ALL_SLOT(trackGratBrightness, setGratBrightness)
#undef ORLIVEX_ALL_SLOT

// The meter panel sends -1 for the intensity: each tile's own then.
void MainWindow::setLineSelect(int selected, int intensity) {
  // The flag must change before the loop, which picks the scale from it. With a stored intensity
  // of 20 and -1 passed, switching on sends 160 and switching off sends 20. An intensity of 0 or
  // more is used for the shown tiles but not stored.
  m_lineSelect = selected != 0;
  const int shown = shownSlots(m_displayCount);
  for (int s = 0; s < shown; ++s) {
    const int v = intensity < 0 ? m_tileIntensity[s] : intensity;
    m_scopeView->setIntensity(s, m_lineSelect ? v * 8 : v);
  }
}

void MainWindow::toggleUpdateHwBoard(int pos, bool enabled) {
  // Only recorded here: the flag reaches the view with the slot's next setDrawFlags call.
  if (pos >= 0 && pos < 6) m_sendFlags[pos] = enabled;
}

// These switches belong to the whole view, which is why the public slots ignore column and row.
// The value is also stored under the key as 1 or 0.
void MainWindow::changeSafe(int which, const char* key, bool value) {
  m_scopeView->setViewSwitch(static_cast<ViewSwitch>(which), value);
  setIntOrlivex(QLatin1String(key), value ? 1 : 0);
}

void MainWindow::toggleActionSafe(int, int, bool enable) {
  changeSafe(static_cast<int>(ViewSwitch::ActionSafe), "actionsafe", enable);
}
void MainWindow::toggleTitleSafe(int, int, bool enable) {
  changeSafe(static_cast<int>(ViewSwitch::TitleSafe), "titlesafe", enable);
}
void MainWindow::togglePictureSafe(int, int, bool enable) {
  changeSafe(static_cast<int>(ViewSwitch::PictureFrame), "pictureframe", enable);
}
void MainWindow::toggleGraphicSafe(int, int, bool enable) {
  changeSafe(static_cast<int>(ViewSwitch::GraphicSafe), "graphicsafe", enable);
}
void MainWindow::toggleActiveRegion(int, int, bool enable) {
  changeSafe(static_cast<int>(ViewSwitch::ActiveRegion), "activeregion", enable);
}

// Scope setting ids.

int MainWindow::menuValueBool(unsigned idWord, int column, int row, bool value) {
  // The word carries an id and a query bit. A query changes nothing; with or without it the answer
  // is the state after the call. An unknown id or a position without a slot answers 0, the same as
  // an option that is off.
  const uint32_t id = idWord & options::kIdMask;
  const bool query = (idWord & options::kQueryBit) != 0;
  // The order must follow the ids, since the index is the id minus 101: id 103 gives entry 2,
  // PictureFrame.
  static const ViewSwitch kSafe[] = {ViewSwitch::ActionSafe, ViewSwitch::TitleSafe, ViewSwitch::PictureFrame,
                                     ViewSwitch::GraphicSafe, ViewSwitch::ActiveRegion};
  if (id >= 101 && id <= 105) {
    const ViewSwitch which = kSafe[id - 101];
    if (!query) m_scopeView->setViewSwitch(which, value);
    return m_scopeView->viewSwitch(which) ? 1 : 0;
  }
  // Ids 107 and 108 can only be read here; a value passed with them is ignored.
  if (id == 107) return m_scopeView->isFrozen() ? 1 : 0;
  if (id == 108) return m_lineSelect ? 1 : 0;
  options::BoolId opt;
  if (!options::boolIdRow(id, &opt)) return 0;
  const int slot = slotOf(column, row);
  if (slot < 0) return 0;
  if (!query) {
    m_drawFlags[slot] = options::applyBoolId(opt, m_drawFlags[slot], value);
    m_scopeView->setDrawFlags(slot, m_drawFlags[slot], m_sendFlags[slot]);
  }
  return options::answerBoolId(opt, m_drawFlags[slot]) ? 1 : 0;
}

int MainWindow::menuValueInt(unsigned idWord, int column, int row, int value) {
  const uint32_t id = idWord & options::kIdMask;
  const bool query = (idWord & options::kQueryBit) != 0;
  // Id 106 needs no tile. The menu index is translated to a mode, a negative mode is not sent, and
  // the answer is 0 in either case.
  if (id == 106) {
    const int mode = orlivex::display::modeForMenuIndex(value);
    if (!query && mode >= 0) orlivex::display::sendDisplayMode(mode);
    return 0;
  }
  // Other ids are turned away before the slot lookup, so what gets past the ids 3 and 5 below is a
  // field of the flags word.
  if (id != 3 && id != 5 && !options::isWordIntId(id)) return 0;
  const int slot = slotOf(column, row);
  if (slot < 0) return 0;
  if (id == 3) {
    if (!query) {
      m_tileIntensity[slot] = value;
      m_scopeView->setIntensity(slot, value);
    }
    return m_tileIntensity[slot];
  }
  if (id == 5) {
    if (!query) {
      m_tileGratBrightness[slot] = value;
      m_scopeView->setGratBrightness(slot, value);
    }
    return m_tileGratBrightness[slot];
  }
  if (!query) {
    m_drawFlags[slot] = options::applyIntId(id, m_drawFlags[slot], value);
    m_scopeView->setDrawFlags(slot, m_drawFlags[slot], m_sendFlags[slot]);
  }
  // The answer is decoded from the stored word, so after a write it shows what applyIntId kept of
  // the value.
  return options::answerIntId(id, m_drawFlags[slot]);
}
