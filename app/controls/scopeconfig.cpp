#include "scopeconfig.h"

#include "controlgroup.h"
#include "scopewidget.h"
#include "settingsstore.h"

namespace {

const char kQuadrants[] = "quadrants";

bool isTile(int column, int row) { return column >= 0 && column <= 2 && row >= 0 && row <= 1; }

// Keys holding alternative choices: writing one first clears the others.
const QList<QStringList>& exclusiveGroups() {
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
    default:
      *quad = QPoint(0, 0);
      return true;
  }
}

}  // namespace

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
  // The tool window's flags, and it stays on top.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  {
    QSettingsOrlivex store;
    if (!store.childGroups().contains(QLatin1String(kQuadrants))) createDefaults();
  }
  m_controls = new QControlGroup(true, this);
  m_controls->setSelected(QControlGroup::Vector, false);
  m_controls->hideDataAndSetup();
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      auto* tile = new QScopeWidget(row * 3 + column, column, row, this);
      const QVariant type = scopeValue(QStringLiteral("type"), tile);
      if (type.isValid()) tile->setQuadType(type.toInt());
      m_tiles.append(tile);
    }
  }
  restore(true, true);
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  if (store.contains(QStringLiteral("count_quad"))) m_count = store.value(QStringLiteral("count_quad")).toInt();
  store.endGroup();
  setFixedSize(m_count == 6 ? 1406 : 1086, 480);
}

void QScopeConfig::createDefaults() {
  m_count = 6;
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  store.setValue(QStringLiteral("count_quad"), 6);
  store.setValue(QStringLiteral("last_quad"), QStringLiteral("00"));
  int type = 0;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      store.beginGroup(QScopeWidget::quadGroupOf(column, row));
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

QScopeWidget* QScopeConfig::getScope(int column, int row) {
  for (QScopeWidget* tile : m_tiles)
    if (tile->column() == column && tile->row() == row) return tile;
  return nullptr;
}

QScopeWidget* QScopeConfig::getSelected() {
  for (QScopeWidget* tile : m_tiles)
    if (tile->selected()) return tile;
  return nullptr;
}

bool QScopeConfig::isContainedIn(QString text, QStringList list) { return list.contains(text, Qt::CaseSensitive); }

QScopeParamList QScopeConfig::tileList(QScopeWidget* tile) {
  QScopeParamList list;
  list.append({QStringLiteral("quad"), QPoint(tile->column(), tile->row())});
  // Each key read afresh: the list is the store as it is at this call.
  for (const QString& key : allItems()) list.append({key, scopeValue(key, tile)});
  return list;
}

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
  if (slot) *slot = (m_count == 2 || m_count == 3 || m_count == 4 || m_count == 6) ? entry : 0;
  QScopeWidget* tile = getScope(quad.x(), quad.y());
  return tile ? tileList(tile) : QScopeParamList();
}

void QScopeConfig::showQuads(int count) {
  m_count = count;
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  store.setValue(QStringLiteral("count_quad"), count);
  store.endGroup();
  setFixedSize(count == 6 ? 1406 : 1086, 480);
}

void QScopeConfig::onDisplay1() {
  showQuads(1);
  emit updateCount();
}

void QScopeConfig::onDisplay2() {
  showQuads(2);
  emit updateCount();
}

void QScopeConfig::onDisplay4() {
  showQuads(4);
  emit updateCount();
}

void QScopeConfig::onDisplay6() {
  showQuads(6);
  emit updateCount();
}

void QScopeConfig::closing() { saveGeometry(); }
