/*
 * Keeps a window of six scope tiles whose types and options live in the settings store, and edits
 * one selected tile at a time through an overlay of controls. Clicking a tile selects it and loads
 * its stored values into the overlay. A change in the overlay runs an option slot, which writes
 * the value for the selected tile and then emits a signal carrying that tile's column and row.
 * Loading cuts the option signals to the parent first and reconnects them last, so values read
 * back are not announced as edits. The tile count decides which tiles show, where they sit and
 * which display slot each position maps to.
 */
#include "scopeconfig.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "controlgroup.h"
#include "dialogs.h"
#include "numberedits.h"
#include "panelbuttons.h"
#include "scopewidget.h"
#include "settingsstore.h"
#include "shaderconfig.h"
#include "signalgeometry.h"

namespace {

const char kQuadrants[] = "quadrants";

bool isTile(int column, int row) { return column >= 0 && column <= 2 && row >= 0 && row <= 1; }

// Keys holding alternative choices: writing one first clears the others.
const QList<QStringList>& exclusiveGroups() {
  // Within a group the list order carries no meaning. A key belongs to one group at most, and the
  // Waveform, safe-area and chromaticity keys are left out because they are not cleared by a plain
  // store write.
  static const QList<QStringList> kGroups = {
      {"lissajousxy", "lissajous", "polar"},
      {"amplinear", "amplog"},
      {"scalelinear", "scalesqrt", "scalecbrt", "scalelog", "scalerlog"},
  };
  return kGroups;
}

// Display slot of a tile for a tile count; -1 when the layout does not show it. Every
// tile maps to 0 under a count other than 2, 3, 4 and 6.
int slotOf(int count, int column, int row) {
  // Slots run row by row. With 4 tiles (1,1) gives 1 * 2 + 1 = 3, and with 6 tiles (2,1) gives 1 *
  // 3 + 2 = 5. The 3+1 layout takes the top row as 0 to 2 and the tile at (1,1) as slot 3. This
  // must stay the exact inverse of tileAt.
  switch (count) {
    case 2:
      return row == 0 && (column == 0 || column == 1) ? column : -1;
    case 3:
      if (row == 0 && column >= 0 && column <= 2) return column;
      return row == 1 && column == 1 ? 3 : -1;
    case 4:
      return (column == 0 || column == 1) && (row == 0 || row == 1) ? row * 2 + column : -1;
    case 6:
      return isTile(column, row) ? row * 3 + column : -1;
    default:
      return 0;
  }
}

// The tile shown at a display slot; false when the layout has no such slot.
bool tileAt(int count, int entry, QPoint* quad) {
  // Undoes slotOf: with 6 tiles entry 4 becomes (4 - 3, 1) = (1,1), and with 4 tiles entry 2
  // becomes (0,1). On false *quad is left untouched, so the result has to be tested before the
  // point is used.
  switch (count) {
    case 2:
      if (entry < 0 || entry > 1) return false;
      *quad = QPoint(entry, 0);
      return true;
    case 3: {
      static const QPoint kQuads[] = {{0, 0}, {1, 0}, {2, 0}, {1, 1}};
      if (entry < 0 || entry > 3) return false;
      *quad = kQuads[entry];
      return true;
    }
    case 4: {
      static const QPoint kQuads[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      if (entry < 0 || entry > 3) return false;
      *quad = kQuads[entry];
      return true;
    }
    case 6:
      if (entry < 0 || entry > 5) return false;
      *quad = entry < 3 ? QPoint(entry, 0) : QPoint(entry - 3, 1);
      return true;
    // A single-tile layout accepts every entry, even a negative one, and answers with the tile at
    // (0,0).
    default:
      *quad = QPoint(0, 0);
      return true;
  }
}

// The option signals that reach the main window; loading a tile cuts exactly these.
const char* const kOptionSignals[] = {
    "toggleGraticule(int,int,bool)",     "toggleLines(int,int,bool)",
    "toggleMarks100(int,int,bool)",      "toggleMarks75(int,int,bool)",
    "toggleAngleMarker(int,int,bool)",   "toggleSkinTone(int,int,bool)",
    "toggleLumaStick(int,int,bool)",     "toggleTri601(int,int,bool)",
    "toggleTri709(int,int,bool)",        "toggleTri2020(int,int,bool)",
    "toggleTriP3(int,int,bool)",         "toggleChromaticityInvert(int,int,bool)",
    "toggleChromaticityBlack(int,int,bool)", "toggleActionSafe(int,int,bool)",
    "toggleTitleSafe(int,int,bool)",     "togglePictureSafe(int,int,bool)",
    "toggleGraphicSafe(int,int,bool)",   "toggleActiveRegion(int,int,bool)",
    "toggleParade(int,int,bool)",        "toggleScopeWhite(int,int,bool)",
    "toggleShowIllegal(int,int,bool)",   "toggleOnlyLuma(int,int,bool)",
    "toggleRgbHistogram(int,int,bool)",  "toggleHsv(int,int,bool)",
    "toggleSpectra(int,int,bool)",       "toggleOverlap(int,int,bool)",
    "toggleColor(int,int,bool)",         "toggleFullScale(int,int,bool)",
    "toggleLowpass(int,int,bool)",       "toggleOverlay(int,int,bool)",
    "toggle8BitProcessing(int,int,bool)", "toggleLissajousxy(int,int,bool)",
    "toggleLissajous(int,int,bool)",     "togglePolar(int,int,bool)",
    "toggleAmpLinear(int,int,bool)",     "toggleAmpLog(int,int,bool)",
    "toggleScaleLinear(int,int,bool)",   "toggleScaleSqrt(int,int,bool)",
    "toggleScaleCbrt(int,int,bool)",     "toggleScaleLog(int,int,bool)",
    "toggleScaleRLog(int,int,bool)",     "trackIntensity(int,int,int)",
    "trackQuality(int,int,int)",         "trackGratBrightness(int,int,int)",
    "toggleHistoTarget(int,int,int)",    "toggleWaveMvScope(int,int,int)",
    "toggleWaveNITSScope(int,int,int)",  "toggleWaveHiLoX2(int,int,int)",
    "toggleZoom(int,int,float)",
};

// The safe-area keys and the signals that carry them to the main window.
const char* const kSafeAreas[][2] = {{"actionsafe", "toggleActionSafe"},
                                     {"titlesafe", "toggleTitleSafe"},
                                     {"graphicsafe", "toggleGraphicSafe"},
                                     {"pictureframe", "togglePictureSafe"},
                                     {"activeregion", "toggleActiveRegion"}};

// Returns the bare signal name without its argument list, the form that emitSafeArea needs to
// invoke it by name. The name cannot be built from the key: "pictureframe" maps to
// togglePictureSafe.
const char* safeAreaSignal(const QString& key) {
  for (const auto& area : kSafeAreas)
    if (key == QLatin1String(area[0])) return area[1];
  return nullptr;
}

bool isSafeAreaKey(const QString& key) { return safeAreaSignal(key) != nullptr; }

// Whether the layout of a tile count shows the tile.
bool shownIn(int count, int column, int row) {
  // Needed beside slotOf, which under a count of 1 gives 0 for hidden tiles too and so cannot tell
  // whether a tile is on display. The tile at (0,0) is shown under every count, which makes it the
  // fallback selection.
  switch (count) {
    case 1:
      return column == 0 && row == 0;
    case 2:
      return row == 0 && column <= 1;
    case 3:
      // The whole top row plus (1,1); the tiles at (0,1) and (2,1) are hidden.
      return row == 0 || column == 1;
    case 4:
      return column <= 1;
    default:
      return true;
  }
}

// The integer options are stored as the sign-extended 64-bit word.
QVariant storedWord(int value) { return QVariant(static_cast<qulonglong>(static_cast<qlonglong>(value))); }

}  // namespace

// The list drives three things: what tileList reports, what loadQuadrant puts into the overlay and
// what a former picture tile hands over in showPicture. A key stored by a slot but missing here,
// such as "zoomlevel" or "showparadergb", takes no part in them unless it is handled separately.
const QStringList& QScopeConfig::allItems() {
  static const QStringList kItems = {
      "type",         "graticule",   "actionsafe",   "titlesafe",      "graphicsafe",     "pictureframe",
      "activeregion", "8bitprocessing", "marks100",  "marks75",        "connect",         "triangle601",
      "triangle709",  "triangle2020", "trianglep3",  "invertchromacity", "blackchromacity", "anglemarker",
      "skintone",     "lumastick",   "showparade",   "mag",            "onlyluma",        "lissajousxy",
      "lissajous",    "polar",       "amplinear",    "amplog",         "scalelinear",     "scalesqrt",
      "scalecbrt",    "scalelog",    "scalerlog",    "intensity",      "quality",         "gratBrightness",
      "panx",         "pany",        "st2084",       "scopewhite",     "fullscale",       "rgbhistogram",
      "hsv",          "spectra",     "overlap",      "overlay",        "color",           "mvscale",
      "hilox2",       "lowpass",     "composite",    "nitsscale"};
  return kItems;
}

QScopeConfig::QScopeConfig(QString title, QWidget* parent) : QToolWidget(title, parent) {
  setWindowFlags(windowFlags() | Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  m_count = 2;
  {
    QSettingsOrlivex store;
    // The defaults have to be in the store before the tiles are built below, since each new tile
    // takes its type from there. An existing group is left as it is, even when it lacks some keys.
    if (!store.childGroups().contains(QLatin1String(kQuadrants))) createDefaults();
  }

  const struct {
    int index;
    const char* image;
    const char* slot;
  } kButtons[] = {{0, ":/image/quad1.png", SLOT(onDisplay1())},
                  {1, ":/image/quad2.png", SLOT(onDisplay2())},
                  {3, ":/image/quad4.png", SLOT(onDisplay4())},
                  {4, ":/image/quad6.png", SLOT(onDisplay6())}};
  // Index 2 is skipped and stays null, so loops over m_buttons have to test each pointer.
  for (const auto& b : kButtons) {
    m_buttons[b.index] = new QImageButton(QLatin1String(b.image), this);
    connect(m_buttons[b.index], SIGNAL(clicked()), this, b.slot);
  }
  m_buttons[0]->setFocusPolicy(Qt::NoFocus);

  // The overlay finds this editor's option slots and accessors while it is built.
  m_controls = new QControlGroup(true, this);
  m_controls->setSelected(QControlGroup::Vector, false);
  m_controls->hideDataAndSetup();

  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The tiles are built row by row, so the list index equals row * 3 + column; (1,1) is number
      // 4. getScope and getSelected search in this order, and onScopeClicked relies on it.
      auto* tile = new QScopeWidget(row * 3 + column, column, row, this);
      connect(tile, SIGNAL(clicked(int, int)), this, SLOT(onScopeClicked(int, int)));
      const QVariant type = scopeValue(QStringLiteral("type"), tile);
      if (type.isValid()) tile->setQuadType(type.toInt());
      m_tiles.append(tile);
    }
  }

  restore(true, true);
  // Connected after the overlay, the tiles and the restored window state are in place, so option
  // signals emitted while those are set up do not reach the parent through these connections.
  connectSignals();

  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  int column = 0;
  int row = 0;
  if (store.contains(QStringLiteral("last_quad"))) {
    const QString last = store.value(QStringLiteral("last_quad")).toString();
    // The text holds the column digit, then the row digit: "21" selects column 2, row 1. A missing
    // or non-digit character counts as 0, so an empty text selects (0,0).
    auto digit = [&last](int at) { return at < last.size() && last.at(at).isDigit() ? last.at(at).digitValue() : 0; };
    column = digit(0);
    row = digit(1);
  }
  // Digits that name no tile, such as "70", give a null pointer here and leave the selection as it
  // was.
  if (QScopeWidget* tile = getScope(column, row)) tile->setSelected(true, true);
  // An absent count takes the store's default layout.
  m_count = store.contains(QStringLiteral("count_quad")) ? store.value(QStringLiteral("count_quad")).toInt() : 6;
  store.endGroup();
  // Six is the layout that shows every tile, so there is nothing to hide.
  if (m_count != 6) updateVisible();
  highlightButton();
  updateSize();

  // These connections are made once and are not in kOptionSignals, so disconnectSignals leaves
  // them alone: layout and type changes still reach the parent while a tile is being loaded.
  QStringList wired = {QStringLiteral("updateCount()"), QStringLiteral("toggleUpdateHwBoard(int,bool)")};
  for (const char* name : {"showPicture", "showVector", "showWave", "showWaveRGB", "showHistogram", "showGamut",
                           "showS2Timing", "showSafe", "showStatus", "showAudVector", "showAudPhase", "showAudHisto",
                           "showAudWave"})
    wired << QLatin1String(name) + QStringLiteral("(int,int)");
  for (const QString& text : wired) {
    const QByteArray signature = text.toLatin1();
    if (!ownerHasSlot(signature.constData())) continue;
    // The leading "2" and "1" are the codes that Qt's SIGNAL and SLOT macros put before a
    // signature. They are added by hand because the signatures are built at run time, while
    // ownerHasSlot needs the text without a code.
    connect(this, QByteArray("2" + signature).constData(), parent, QByteArray("1" + signature).constData());
  }
}

// Overwrites the keys it lists for all six positions and leaves other stored keys alone. It
// changes neither the tiles nor the overlay, so a caller using it on an open window has to refresh
// those itself.
void QScopeConfig::createDefaults() {
  m_count = 6;
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  store.setValue(QStringLiteral("count_quad"), 6);
  store.setValue(QStringLiteral("last_quad"), QStringLiteral("00"));
  int type = 0;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      // The group name comes from the position and not from a tile object, because the constructor
      // calls this before any tile exists; setScopeValue would find no tile and write nothing.
      store.beginGroup(QScopeWidget::quadGroupOf(column, row));
      // Types follow the row order: (0,0) gets 0, (2,0) gets 2, (0,1) gets 3 and (2,1) gets 5.
      store.setValue(QStringLiteral("type"), type++);
      const struct {
        const char* key;
        QVariant value;
      } kDefaults[] = {
          {"graticule", true},    {"actionsafe", false},     {"titlesafe", false},  {"graphicsafe", false},
          {"pictureframe", false}, {"activeregion", false},  {"8bitprocessing", true}, {"marks100", true},
          {"marks75", true},      {"connect", false},        {"triangle601", false}, {"triangle709", false},
          {"triangle2020", false}, {"trianglep3", false},    {"invertchromacity", false}, {"anglemarker", true},
          {"skintone", true},     {"lumastick", false},      {"showparade", false}, {"mag", 1.0},
          {"onlyluma", false},    {"intensity", 50},         {"quality", 100},      {"gratBrightness", 50},
          {"panx", 0.5},          {"pany", 0.5},             {"st2084", false},     {"scopewhite", false},
          {"fullscale", true},    {"rgbhistogram", false},   {"hsv", false},        {"spectra", false},
          {"overlap", false},     {"color", false},          {"mvscale", 0},        {"hilox2", 0},
          {"nitsscale", 0},
      };
      // Keys without a default here, such as "polar" or "amplog", are not written, and
      // loadQuadrant shows an absent choice key as unchecked.
      for (const auto& d : kDefaults) store.setValue(QLatin1String(d.key), d.value);
      store.endGroup();
    }
  }
  store.endGroup();
}

QVariant QScopeConfig::scopeValue(QString key, QScopeWidget* tile) {
  if (!tile) return QVariant();
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  store.beginGroup(tile->quadGroup());
  const QVariant value = store.value(key);
  store.endGroup();
  store.endGroup();
  return value;
}

void QScopeConfig::setScopeValue(QString key, QVariant value, QScopeWidget* tile) {
  if (!tile) return;
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  store.beginGroup(tile->quadGroup());
  // The clearing depends on the key and not on the value: writing "polar" as false also writes
  // false to "lissajousxy" and "lissajous". When a choice moves from one member to another, the
  // member that is to end up true therefore has to be written last.
  for (const QStringList& members : exclusiveGroups()) {
    if (!isContainedIn(key, members)) continue;
    for (const QString& other : members)
      if (other != key) store.setValue(other, false);
  }
  store.setValue(key, value);
  store.endGroup();
  store.endGroup();
}

void QScopeConfig::setScopeValue(QString key, QVariant value, int column, int row) {
  setScopeValue(key, value, getScope(column, row));
}

QScopeWidget* QScopeConfig::getScope(int column, int row) const {
  for (QScopeWidget* tile : m_tiles)
    if (tile->column() == column && tile->row() == row) return tile;
  return nullptr;
}

QScopeWidget* QScopeConfig::getSelected() const {
  for (QScopeWidget* tile : m_tiles)
    if (tile->selected()) return tile;
  return nullptr;
}

bool QScopeConfig::isContainedIn(QString text, QStringList list) { return list.contains(text, Qt::CaseSensitive); }

// Needs a non-null tile; both callers check. The first entry is the position as a QPoint, so the
// list is never empty for a real tile. Absent keys are listed with an invalid value and are not
// dropped.
QScopeParamList QScopeConfig::tileList(QScopeWidget* tile) {
  QScopeParamList list;
  list.append({QStringLiteral("quad"), QPoint(tile->column(), tile->row())});
  // Each key read afresh: the list is the store as it is at this call.
  for (const QString& key : allItems()) list.append({key, scopeValue(key, tile)});
  return list;
}

// A tile hidden by the layout still yields its full list, so the list alone does not tell whether
// it is on display. To find that out, preset *slot to -1 and test it afterwards, as
// toggleUpdateHwBoard does.
QScopeParamList QScopeConfig::scopeParams(int column, int row, int* slot) {
  const int s = slotOf(m_count, column, row);
  if (slot && s >= 0) *slot = s;
  if (column == -1 || row == -1) return QScopeParamList();
  QScopeWidget* tile = getScope(column, row);
  return tile ? tileList(tile) : QScopeParamList();
}

QScopeParamList QScopeConfig::scopeParams(int entry, int* slot) {
  QPoint quad;
  if (!tileAt(m_count, entry, &quad)) return QScopeParamList();
  // tileAt has already refused entries outside the layout, so for these counts the entry is the
  // slot itself. For other counts any entry means the single tile, slot 0.
  if (slot) *slot = (m_count == 2 || m_count == 3 || m_count == 4 || m_count == 6) ? entry : 0;
  QScopeWidget* tile = getScope(quad.x(), quad.y());
  return tile ? tileList(tile) : QScopeParamList();
}


// Stores the count before the tiles are shown or hidden. It neither lights a button nor emits
// updateCount; the onDisplay slots do both around this call.
void QScopeConfig::showQuads(int count) {
  m_count = count;
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  store.setValue(QStringLiteral("count_quad"), count);
  store.endGroup();
  updateVisible();
}

void QScopeConfig::setTileCount(int count) {
  m_count = count;
  updateVisible();
  highlightButton();
}

// Reads m_count, so the count has to be set before the call. A count without a case of its own
// lights the single-tile button.
void QScopeConfig::highlightButton() {
  int chosen;
  switch (m_count) {
    case 2: chosen = 1; break;
    case 3: chosen = 2; break;  // no 3+1 button: nothing lights
    case 4: chosen = 3; break;
    case 6: chosen = 4; break;
    default: chosen = 0; break;
  }
  for (int i = 0; i < 5; ++i)
    if (m_buttons[i]) m_buttons[i]->setSelected(i == chosen);
}

QImageButton* QScopeConfig::layoutButton(int count) const {
  switch (count) {
    case 1: return m_buttons[0];
    case 2: return m_buttons[1];
    case 4: return m_buttons[3];
    case 6: return m_buttons[4];
    default: return nullptr;
  }
}

void QScopeConfig::updateVisible() {
  // Taken before the loop, because the loop may clear the selection and the test after it still
  // has to know which tile was selected.
  QScopeWidget* selected = getSelected();
  for (QScopeWidget* tile : m_tiles) {
    tile->setVisible(shownIn(m_count, tile->column(), tile->row()));
    // Also true of every tile while the editor itself is hidden.
    if (!tile->isVisible()) tile->setSelected(false, false);
  }
  // The tile at (0,0) belongs to every layout, so this fallback cannot pick a tile the current
  // count leaves out.
  if (selected && !selected->isVisible()) loadQuadrant(0, 0);
  updateSize();
}

void QScopeConfig::updateSize() {
  setFixedSize(m_count == 6 ? 1406 : 1086, 480);
  // Called directly because the size may not change: going from 2 to 4 tiles keeps 1086 by 480, so
  // no resize event would move the tiles.
  reposition();
}

// Computes the child geometry from the current window size and m_count, including hidden tiles.
// Tiles start at x = 8 and end 8 pixels before the overlay, whose left edge is at w - 430; the 446
// subtracted below is that 430 plus the two margins.
void QScopeConfig::reposition() {
  const int w = width();
  const int h = height();
  int left = 8;
  for (QImageButton* button : m_buttons) {
    // A missing button takes no space: the four existing ones stand at x = 8, 115, 222 and 329.
    if (!button) continue;
    button->setGeometry(left, 0, 100, 48);
    left += 107;
  }
  if (m_controls) m_controls->setGeometry(w - 430, 50, 414, 424);

  if (m_count == 3) {
    for (QScopeWidget* tile : m_tiles) {
      // The top-row tiles are stacked as a column on the left, at y = 48, 190 and 332. Three
      // heights of 142 make 426, the height of the large tile beside them. Both other bottom-row
      // tiles get the same rectangle as (1,1), which does no harm because this layout hides them.
      if (tile->row() == 0)
        tile->setGeometry(8, 48 + tile->column() * 142, 212, 142);
      else
        tile->setGeometry(220, 48, 424, 426);
    }
    return;
  }
  int tw, th, top = 48;
  switch (m_count) {
    case 1:
      tw = 640;
      th = 428;
      break;
    case 2: {
      // Centres one row of tiles vertically by leaving a quarter of the free height above and
      // below. At 1086 by 480, q is 424 / 4 = 106, so each tile is 320 by 212 and starts at y =
      // 154.
      const int q = (h - 56) / 4;
      tw = (w - 446) / 2;
      th = (h - 56) - 2 * q;
      top = 48 + q;
      break;
    }
    case 4:
      tw = (w - 446) / 2;
      th = (h - 56) / 2;
      break;
    default:
      // At 1406 pixels this gives 960 / 3 = 320, the same tile width that 2 and 4 tiles get at
      // 1086 pixels. The wider window is what keeps the tile size constant.
      tw = (w - 446) / 3;
      th = (h - 56) / 2;
      break;
  }
  for (QScopeWidget* tile : m_tiles) tile->setGeometry(8 + tile->column() * tw, top + tile->row() * th, tw, th);
}

void QScopeConfig::resizeEvent(QResizeEvent* event) {
  QToolWidget::resizeEvent(event);
  reposition();
}

void QScopeConfig::showEvent(QShowEvent* event) {
  QToolWidget::showEvent(event);
  // A zero or negative coordinate is taken to mean that the window has no usable position yet.
  if (x() <= 0 || y() <= 0) centerOnScreen();
}

void QScopeConfig::centerOnScreen() {
  QWidget* holder = parentWidget() ? parentWidget() : this;
  QScreen* screen = holder->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The geometry includes the screen's offset in the desktop, so this also works on a second
  // screen. On a 1920 by 1080 screen at the origin the centre is (959,539), and a 1086 by 480
  // window moves to (416,299).
  const QPoint centre = screen->geometry().center();
  move(centre.x() - width() / 2, centre.y() - height() / 2);
}

void QScopeConfig::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(55, 55, 55));
  ymDrawDim(&painter, rect());
}

// The count is set first because highlightButton reads it. updateCount goes out last, so a
// receiver that asks for the tile count or reads the store finds the new layout. The other layout
// slots keep the same order.
void QScopeConfig::onDisplay1() {
  m_count = 1;
  highlightButton();
  showQuads(1);
  emit updateCount();
}

void QScopeConfig::onDisplay2() {
  m_count = 2;
  highlightButton();
  showQuads(2);
  emit updateCount();
}

void QScopeConfig::onDisplay31() {
  m_count = 3;
  highlightButton();
  showQuads(3);
  emit updateCount();
}

void QScopeConfig::onDisplay4() {
  m_count = 4;
  highlightButton();
  showQuads(4);
  emit updateCount();
}

void QScopeConfig::onDisplay6() {
  m_count = 6;
  highlightButton();
  showQuads(6);
  emit updateCount();
}

void QScopeConfig::onDisplayShader() {
  QShaderConfig shader(nullptr);
  orlivex::dialogs::exec(&shader);
}

void QScopeConfig::closing() { QToolWidget::saveGeometry(); }

// ---- selection, loading and wiring

void QScopeConfig::onScopeClicked(int xQuad, int yQuad) {
  // Deselecting and loading in one pass works because of the list order. Tiles before the clicked
  // one are already deselected when it loads, and a later tile that is still selected comes after
  // it, so getSelected finds the clicked tile throughout the load.
  for (QScopeWidget* tile : m_tiles) {
    if (tile->column() == xQuad && tile->row() == yQuad)
      loadQuadrant(xQuad, yQuad);
    else
      tile->setSelected(false, false);
  }
}

// Does not deselect any other tile itself; a caller that changes the selection has to see to that.
// An unknown position returns before anything is changed.
void QScopeConfig::loadQuadrant(int column, int row) {
  QScopeWidget* tile = getScope(column, row);
  if (!tile) return;
  // The selection has to come before the overlay is filled: setting a control can run an option
  // slot, and those write to whichever tile getSelected returns.
  if (!tile->selected()) tile->setSelected(true, false);
  disconnectSignals();

  const QVariant type = scopeValue(QStringLiteral("type"), column, row);
  // A tile without a stored type is shown as a vector scope, but this method does not write that
  // type to the store.
  if (!type.isValid()) {
    m_controls->setSelected(QControlGroup::Vector, true);
    tile->setQuadType(QControlGroup::Vector);
  } else {
    m_controls->setSelected(static_cast<QControlGroup::Control>(type.toInt()), true);
    tile->setQuadType(type.toInt());
  }

  for (const QString& key : allItems()) {
    const QVariant v = scopeValue(key, column, row);
    if (key == QLatin1String("intensity")) {
      // The fallbacks for these absent keys match createDefaults: 50, 100 and 50 here, and true
      // for "8bitprocessing" below. Other absent options read as 0 or false.
      m_controls->setIntesity(v.isValid() ? v.toInt() : 50);
    } else if (key == QLatin1String("quality")) {
      m_controls->setQuality(v.isValid() ? v.toInt() : 100);
    } else if (key == QLatin1String("gratBrightness")) {
      m_controls->setGratBrightness(v.isValid() ? v.toInt() : 50);
    } else if (key == QLatin1String("8bitprocessing")) {
      m_controls->setToggleValue(key, v.isValid() ? v.toBool() : true);
    } else if (key == QLatin1String("mvscale") || key == QLatin1String("hilox2") || key == QLatin1String("nitsscale")) {
      m_controls->setDropDownValue(key, v.toInt());
    } else if (isSafeAreaKey(key)) {
      // The scope view draws the safe areas for every tile: the main window follows,
      // also when the overlay's box already shows the value (choosing the type loads
      // the boxes while the main window is cut off, so no change is left to report).
      const bool value = v.isValid() && v.toBool();
      m_controls->setToggleValue(key, value);
      // The box was set while the parent was still disconnected, so a change it reports does not
      // arrive in addition to the explicit signal. The parent gets one signal per safe area, and
      // is cut off again before the next key.
      connectSignals();
      emitSafeArea(key, column, row, value);
      disconnectSignals();
    } else if (!v.isValid()) {
      m_controls->setToggleValue(key, false);
    } else {
      m_controls->setToggleValue(key, v.toBool());
    }
  }
  // The zoom slot's own key; tiles that never zoomed keep the overlay's factor.
  const QVariant zoom = scopeValue(QStringLiteral("zoomlevel"), column, row);
  double factor = 0;
  if (zoom.isValid() && orlivex::edits::finiteNumber(zoom.toString(), &factor)) m_controls->setZoomLevel(factor);

  connectSignals();
}

// A main window that lacks one of the editor's slots simply does not receive it.
bool QScopeConfig::ownerHasSlot(const char* signature) const {
  QObject* owner = parent();
  return owner && owner->metaObject()->indexOfSlot(signature) >= 0;
}

void QScopeConfig::connectSignals() {
  // loadQuadrant calls this again for every safe area and once more at its end. The unique flag
  // keeps a repeated call without a disconnect in between from delivering each signal twice.
  for (const char* signature : kOptionSignals) {
    if (!ownerHasSlot(signature)) continue;
    connect(this, QByteArray(QByteArray("2") + signature).constData(), parent(),
            QByteArray(QByteArray("1") + signature).constData(), Qt::UniqueConnection);
  }
}

void QScopeConfig::disconnectSignals() {
  for (const char* signature : kOptionSignals) {
    if (!ownerHasSlot(signature)) continue;
    disconnect(this, QByteArray(QByteArray("2") + signature).constData(), parent(),
               QByteArray(QByteArray("1") + signature).constData());
  }
}

// ---- accessors

QVariant QScopeConfig::scopeValue(QString key, int column, int row) {
  return scopeValue(key, getScope(column, row));
}

void QScopeConfig::setScope(QString key, QVariant value) {
  QScopeWidget* tile = getSelected();
  if (!tile) return;
  setScopeValue(key, value, tile);
  // The type is the one key that also shows on the tile itself, so the tile is updated along with
  // the store.
  if (key == QLatin1String("type")) tile->setQuadType(value.toInt());
}

void QScopeConfig::setScope() { setScope(QStringLiteral("type"), m_controls->selected()); }

void QScopeConfig::emitSafeArea(const QString& key, int column, int row, bool value) {
  // The slot toggleActionSafe(bool) and the signal toggleActionSafe(int,int,bool) share a name;
  // the three arguments passed here select the signal. A key that is not a safe area does nothing.
  if (const char* signal = safeAreaSignal(key))
    QMetaObject::invokeMethod(this, signal, Qt::DirectConnection, Q_ARG(int, column), Q_ARG(int, row),
                              Q_ARG(bool, value));
}

bool QScopeConfig::hasInitialValue(QString key) {
  QScopeWidget* tile = getSelected();
  return tile && scopeValue(key, tile).isValid();
}

bool QScopeConfig::getInitialValueBool(QString key) {
  QScopeWidget* tile = getSelected();
  // Two cases differ: without a selected tile the answer is true, but a selected tile that lacks
  // the key gives false. Use hasInitialValue to tell an absent key from a stored false.
  return tile ? scopeValue(key, tile).toBool() : true;
}

int QScopeConfig::getIntialValueInt(QString key) {
  QScopeWidget* tile = getSelected();
  return tile ? scopeValue(key, tile).toInt() : 0;
}

// ---- type slots

QScopeWidget* QScopeConfig::chooseType(int type) {
  // The overlay applies its per-type defaults (through the option slots) before the
  // type is stored.
  if (!m_controls->setSelected(static_cast<QControlGroup::Control>(type), true)) return nullptr;
  // Without a selected tile this stores nothing and the null returned below keeps the caller from
  // signalling. Since the type is stored before the caller emits, a receiver that reads the tile
  // back sees the new type.
  setScope();
  return getSelected();
}

// Slot and signal share a name and differ in their arguments: showVector() is the slot, and the
// two-argument call inside it emits the signal.
#define ORLIVEX_TYPE_SLOT(slot, type)              \
  void QScopeConfig::slot() {                       \
    if (QScopeWidget* tile = chooseType(type))      \
      emit slot(tile->column(), tile->row());       \
  }

ORLIVEX_TYPE_SLOT(showVector, QControlGroup::Vector)
ORLIVEX_TYPE_SLOT(showHistogram, QControlGroup::Histogram)
ORLIVEX_TYPE_SLOT(showGamut, QControlGroup::Chromaticity)
ORLIVEX_TYPE_SLOT(showStatus, QControlGroup::Status)
ORLIVEX_TYPE_SLOT(showAudVector, QControlGroup::AudioVector)
ORLIVEX_TYPE_SLOT(showAudPhase, QControlGroup::AudioPhase)
ORLIVEX_TYPE_SLOT(showAudHisto, QControlGroup::AudioHistogram)
ORLIVEX_TYPE_SLOT(showAudWave, QControlGroup::AudioWave)
ORLIVEX_TYPE_SLOT(showS2Timing, QControlGroup::IPTiming)
#undef ORLIVEX_TYPE_SLOT

void QScopeConfig::showWave() {
  QScopeWidget* tile = chooseType(QControlGroup::Waveform);
  if (!tile) return;
  // Copies this waveform's own parade choice into the shared key before the signal goes out. A
  // tile that never stored a choice gets false. showWaveRGB does the same with its own key, so
  // switching between the two restores each one's setting.
  setScope(QStringLiteral("showparade"), getInitialValueBool(QStringLiteral("showparadeycbcr")));
  emit showWave(tile->column(), tile->row());
}

void QScopeConfig::showWaveRGB() {
  QScopeWidget* tile = chooseType(QControlGroup::WaveformRGB);
  if (!tile) return;
  setScope(QStringLiteral("showparade"), getInitialValueBool(QStringLiteral("showparadergb")));
  emit showWaveRGB(tile->column(), tile->row());
}

void QScopeConfig::showPicture() {
  if (!m_controls->setSelected(QControlGroup::Picture, true)) return;
  QScopeWidget* selected = getSelected();
  if (!selected) return;

  // At most one tile shows the picture: a former picture tile becomes a vector tile
  // and hands its options to the new one.
  QScopeParamList former;
  // Loops over a copy because processEvents below can run other handlers in the middle of the
  // loop.
  const QList<QScopeWidget*> tiles = m_tiles;
  for (QScopeWidget* tile : tiles) {
    if (tile == selected) continue;
    if (scopeValue(QStringLiteral("type"), tile).toInt() != QControlGroup::Picture) continue;
    int index = 0;
    // The options are collected before the type is changed. Should several tiles hold a picture,
    // each becomes a vector tile and the last one found supplies the options.
    former = scopeParams(tile->column(), tile->row(), &index);
    setScopeValue(QStringLiteral("type"), int(QControlGroup::Vector), tile);
    tile->setQuadType(QControlGroup::Vector);
    emit showVector(tile->column(), tile->row());
    QCoreApplication::processEvents();
  }

  setScopeValue(QStringLiteral("type"), m_controls->selected(), selected);
  selected->setQuadType(m_controls->selected());

  // A collected list holds at least the "quad" entry, so an empty one means that no other tile was
  // showing the picture.
  if (!former.isEmpty()) {
    // Written as stored: absent keys stay absent and a choice group keeps its members.
    QSettingsOrlivex store;
    store.beginGroup(kQuadrants);
    store.beginGroup(selected->quadGroup());
    for (const auto& entry : former) {
      // The position and type are skipped because the new tile keeps its own; its picture type was
      // stored just above.
      if (entry.name == QLatin1String("quad") || entry.name == QLatin1String("type") || !entry.value.isValid())
        continue;
      // Written directly because setScopeValue would damage a choice. With "amplinear" true and
      // "amplog" false, writing "amplog" through it would clear "amplinear" again.
      store.setValue(entry.name, entry.value);
    }
    store.endGroup();
    store.endGroup();
    // Brings the overlay in line with the options just copied, and sends the safe areas to the
    // parent before the picture itself is announced.
    loadQuadrant(selected->column(), selected->row());
  }
  emit showPicture(selected->column(), selected->row());
}

// ---- option slots

QScopeWidget* QScopeConfig::storeOption(const char* key, const QVariant& value) {
  // The value is in the store before the caller emits its signal. A null result means nothing was
  // stored, and the slots then stay silent.
  QScopeWidget* tile = getSelected();
  if (tile) setScopeValue(QLatin1String(key), value, tile);
  return tile;
}

// The signal name is a separate argument because it can differ from the slot: togglePictureFrame
// emits togglePictureSafe. The key can differ from both, as toggleLines stores "connect". Where
// slot and signal share a name, the three arguments select the signal.
#define ORLIVEX_OPTION_SLOT(slot, type, key, signal) \
  void QScopeConfig::slot(type value) {                \
    if (QScopeWidget* tile = storeOption(key, value))  \
      emit signal(tile->column(), tile->row(), value); \
  }

ORLIVEX_OPTION_SLOT(toggleActionSafe, bool, "actionsafe", toggleActionSafe)
ORLIVEX_OPTION_SLOT(toggleTitleSafe, bool, "titlesafe", toggleTitleSafe)
ORLIVEX_OPTION_SLOT(togglePictureFrame, bool, "pictureframe", togglePictureSafe)
ORLIVEX_OPTION_SLOT(toggleGraphicSafe, bool, "graphicsafe", toggleGraphicSafe)
ORLIVEX_OPTION_SLOT(toggleActiveRegion, bool, "activeregion", toggleActiveRegion)
ORLIVEX_OPTION_SLOT(toggle8BitProcessing, bool, "8bitprocessing", toggle8BitProcessing)
ORLIVEX_OPTION_SLOT(toggleGraticule, bool, "graticule", toggleGraticule)
ORLIVEX_OPTION_SLOT(toggleMarks100, bool, "marks100", toggleMarks100)
ORLIVEX_OPTION_SLOT(toggleMarks75, bool, "marks75", toggleMarks75)
ORLIVEX_OPTION_SLOT(toggleAngleMarker, bool, "anglemarker", toggleAngleMarker)
ORLIVEX_OPTION_SLOT(toggleSkinTone, bool, "skintone", toggleSkinTone)
ORLIVEX_OPTION_SLOT(toggleLumaStick, bool, "lumastick", toggleLumaStick)
ORLIVEX_OPTION_SLOT(toggleLines, bool, "connect", toggleLines)
ORLIVEX_OPTION_SLOT(toggleTri601, bool, "triangle601", toggleTri601)
ORLIVEX_OPTION_SLOT(toggleTri709, bool, "triangle709", toggleTri709)
ORLIVEX_OPTION_SLOT(toggleTri2020, bool, "triangle2020", toggleTri2020)
ORLIVEX_OPTION_SLOT(toggleTriP3, bool, "trianglep3", toggleTriP3)
ORLIVEX_OPTION_SLOT(toggleScopeWhite, bool, "scopewhite", toggleScopeWhite)
ORLIVEX_OPTION_SLOT(toggleShowIllegal, bool, "showillegal", toggleShowIllegal)
ORLIVEX_OPTION_SLOT(toggleOnlyLuma, bool, "onlyluma", toggleOnlyLuma)
ORLIVEX_OPTION_SLOT(toggleRgbHistogram, bool, "rgbhistogram", toggleRgbHistogram)
ORLIVEX_OPTION_SLOT(toggleHsv, bool, "hsv", toggleHsv)
ORLIVEX_OPTION_SLOT(toggleSpectra, bool, "spectra", toggleSpectra)
ORLIVEX_OPTION_SLOT(toggleOverlap, bool, "overlap", toggleOverlap)
ORLIVEX_OPTION_SLOT(toggleColor, bool, "color", toggleColor)
ORLIVEX_OPTION_SLOT(toggleLowpass, bool, "lowpass", toggleLowpass)
ORLIVEX_OPTION_SLOT(toggleOverlay, bool, "overlay", toggleOverlay)
ORLIVEX_OPTION_SLOT(toggleFullScale, bool, "fullscale", toggleFullScale)
ORLIVEX_OPTION_SLOT(toggleST2084, bool, "st2084", toggleST2084)
ORLIVEX_OPTION_SLOT(toggleLissajousxy, bool, "lissajousxy", toggleLissajousxy)
ORLIVEX_OPTION_SLOT(toggleLissajous, bool, "lissajous", toggleLissajous)
ORLIVEX_OPTION_SLOT(togglePolar, bool, "polar", togglePolar)
ORLIVEX_OPTION_SLOT(toggleAmpLinear, bool, "amplinear", toggleAmpLinear)
ORLIVEX_OPTION_SLOT(toggleAmpLog, bool, "amplog", toggleAmpLog)
ORLIVEX_OPTION_SLOT(toggleScaleLinear, bool, "scalelinear", toggleScaleLinear)
ORLIVEX_OPTION_SLOT(toggleScaleSqrt, bool, "scalesqrt", toggleScaleSqrt)
ORLIVEX_OPTION_SLOT(toggleScaleCbrt, bool, "scalecbrt", toggleScaleCbrt)
ORLIVEX_OPTION_SLOT(toggleScaleLog, bool, "scalelog", toggleScaleLog)
ORLIVEX_OPTION_SLOT(toggleScaleRLog, bool, "scalerlog", toggleScaleRLog)
ORLIVEX_OPTION_SLOT(trackIntensity, int, "intensity", trackIntensity)
ORLIVEX_OPTION_SLOT(trackQuality, int, "quality", trackQuality)
ORLIVEX_OPTION_SLOT(trackGratBrightness, int, "gratBrightness", trackGratBrightness)
ORLIVEX_OPTION_SLOT(toggleZoom, float, "zoomlevel", toggleZoom)
#undef ORLIVEX_OPTION_SLOT

#define ORLIVEX_WORD_SLOT(slot, key)                              \
  void QScopeConfig::slot(int dwValue) {                          \
    if (QScopeWidget* tile = storeOption(key, storedWord(dwValue))) \
      emit slot(tile->column(), tile->row(), dwValue);            \
  }

ORLIVEX_WORD_SLOT(toggleHistoType, "histotype")
ORLIVEX_WORD_SLOT(toggleHistoTarget, "histotarget")
ORLIVEX_WORD_SLOT(toggleWaveMvScope, "mvscale")
ORLIVEX_WORD_SLOT(toggleWaveNITSScope, "nitsscale")
ORLIVEX_WORD_SLOT(toggleWaveHiLoX2, "hilox2")
#undef ORLIVEX_WORD_SLOT

void QScopeConfig::toggleChromaticityInvert(bool enable) {
  // This pair is not an exclusive key group; it is kept apart through the overlay's boxes, and
  // both may be off. The exchange ends after one step, since the other slot then runs with false
  // and skips its own check.
  QScopeWidget* tile = storeOption("invertchromacity", enable);
  if (!tile) return;
  emit toggleChromaticityInvert(tile->column(), tile->row(), enable);
  // Unchecking the box runs toggleChromaticityBlack(false), which stores and signals it.
  if (enable && m_controls->toggleValue(QStringLiteral("blackchromacity")))
    m_controls->setToggleValue(QStringLiteral("blackchromacity"), false);
}

void QScopeConfig::toggleChromaticityBlack(bool enable) {
  QScopeWidget* tile = storeOption("blackchromacity", enable);
  if (!tile) return;
  emit toggleChromaticityBlack(tile->column(), tile->row(), enable);
  // Mirrors toggleChromaticityInvert: switching this on unchecks the other box, and switching it
  // off leaves the other alone.
  if (enable && m_controls->toggleValue(QStringLiteral("invertchromacity")))
    m_controls->setToggleValue(QStringLiteral("invertchromacity"), false);
}

// Writes the key of the current waveform and not "showparade", which showWave and showWaveRGB fill
// in. With any other type selected nothing is stored, but the signal is still emitted.
void QScopeConfig::toggleParade(bool enable) {
  QScopeWidget* tile = getSelected();
  if (!tile) return;
  // Each waveform keeps its own parade choice; "showparade" follows on a type change.
  if (m_controls->selected() == QControlGroup::Waveform)
    setScopeValue(QStringLiteral("showparadeycbcr"), enable, tile);
  else if (m_controls->selected() == QControlGroup::WaveformRGB)
    setScopeValue(QStringLiteral("showparadergb"), enable, tile);
  emit toggleParade(tile->column(), tile->row(), enable);
}

void QScopeConfig::toggleUpdateHwBoard(bool enabled) {
  QScopeWidget* tile = getSelected();
  if (!tile) return;
  // A tile the layout does not show has no display to update.
  if (!shownIn(m_count, tile->column(), tile->row())) return;
  // Starts at -1 because scopeParams leaves it unchanged when the layout has no slot for the tile.
  // Only the slot is wanted here; the returned list is dropped.
  int index = -1;
  scopeParams(tile->column(), tile->row(), &index);
  if (index >= 0) emit toggleUpdateHwBoard(index, enabled);
}
