/*
 * Reads and writes values in one group of a QSettings store. The numeric readers share a helper
 * that also creates a missing key, and the numeric setters share one that skips a missing key, so
 * a key has to be read once before setting it takes effect. The path accessors use neither: the
 * reader creates nothing, and the writer stores unconditionally.
 */
#include "settingsstore.h"

#include <QVariant>

#include <cmath>

namespace {

const char kGroup[] = "Settings";

QVariant readOrCreate(const QString& key, const QVariant& defaultValue) {
  QSettingsOrlivex store;
  store.beginGroup(kGroup);
  QVariant result = defaultValue;
  if (store.contains(key))
    result = store.value(key, QVariant());
  else
    store.setValue(key, defaultValue);
  store.endGroup();
  return result;
}

void writeExisting(const QString& key, const QVariant& value) {
  QSettingsOrlivex store;
  store.beginGroup(kGroup);
  if (store.contains(key)) store.setValue(key, value);
  store.endGroup();
}

}  // namespace

QSettingsOrlivex::QSettingsOrlivex()
    : QSettings(QStringLiteral("Quorvel"), QStringLiteral("Orlivex"), nullptr) {}

QSettingsOrlivex::~QSettingsOrlivex() = default;

int intOrlivex(QString key, int defaultValue) {
  // Stored text that does not parse as an integer reads as 0, not as the default.
  return readOrCreate(key, QVariant(defaultValue)).toInt();
}

double doubleOrlivex(QString key, double defaultValue) {
  // Text that is no number reads 0; a stored "nan" or "inf" gives the default.
  const double value = readOrCreate(key, QVariant(defaultValue)).toDouble();
  return std::isfinite(value) ? value : defaultValue;
}

void setIntOrlivex(QString key, int value) {
  writeExisting(key, QVariant(value));
}

void setDoubleOrlivex(QString key, double value) {
  writeExisting(key, QVariant(value));
}

QString recentPath(QString key) {
  QSettingsOrlivex store;
  store.beginGroup(kGroup);
  QString path;
  // Testing first leaves path null for a missing key.
  if (store.contains(key)) path = store.value(key).toString();
  store.endGroup();
  return path;
}

void recentPath(QString key, QString path) {
  QSettingsOrlivex store;
  store.beginGroup(kGroup);
  store.setValue(key, QVariant(path));
  store.endGroup();
}
