#include "scopeconfig.h"

#include "controlgroup.h"
#include "settingsstore.h"

namespace {

const char kQuadrants[] = "quadrants";

QString quadGroup(int column, int row) { return QStringLiteral("quad%1%2").arg(column).arg(row); }

bool isTile(int column, int row) { return column >= 0 && column <= 2 && row >= 0 && row <= 1; }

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

QScopeConfig::QScopeConfig(QString title, QWidget* parent) : QWidget(parent) {
  setWindowFlags(windowFlags() | Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
  setWindowTitle(title);
  setObjectName(title);
  {
    QSettingsOrlivex store;
    if (!store.childGroups().contains(QLatin1String(kQuadrants))) createDefaults();
  }
  m_controls = new QControlGroup(true, this);
  m_controls->setSelected(QControlGroup::Vector, false);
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
      store.beginGroup(quadGroup(column, row));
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

QScopeParamList QScopeConfig::tileList(int column, int row) const {
  QScopeParamList list;
  list.append({QStringLiteral("quad"), QPoint(column, row)});
  QSettingsOrlivex store;
  store.beginGroup(kQuadrants);
  store.beginGroup(quadGroup(column, row));
  for (const QString& key : allItems()) list.append({key, store.value(key)});
  store.endGroup();
  store.endGroup();
  return list;
}

QScopeParamList QScopeConfig::scopeParams(int column, int row, int* slot) {
  const int s = slotOf(m_count, column, row);
  if (slot && s >= 0) *slot = s;
  if (column == -1 || row == -1 || !isTile(column, row)) return QScopeParamList();
  return tileList(column, row);
}

QScopeParamList QScopeConfig::scopeParams(int entry, int* slot) {
  QPoint quad;
  if (!tileAt(m_count, entry, &quad)) return QScopeParamList();
  if (slot) *slot = (m_count == 2 || m_count == 3 || m_count == 4 || m_count == 6) ? entry : 0;
  return tileList(quad.x(), quad.y());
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

void QScopeConfig::closing() {
  QSettingsOrlivex store;
  store.beginGroup(objectName());
  store.setValue(QStringLiteral("geometry"), saveGeometry());
  store.endGroup();
}
