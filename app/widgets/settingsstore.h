// The per-user settings store of the program and the accessors of its "Settings"
// group. Every call opens its own store object, so nothing is cached between calls.
#pragma once

#include <QSettings>
#include <QString>

class QSettingsOrlivex : public QSettings {
  Q_OBJECT
 public:
  QSettingsOrlivex();
  ~QSettingsOrlivex() override;
};

// A missing key is created with the default, which is returned.
int intOrlivex(QString key, int defaultValue);
double doubleOrlivex(QString key, double defaultValue);

// Write only keys that exist already; a key nothing has read yet is left out.
void setIntOrlivex(QString key, int value);
void setDoubleOrlivex(QString key, double value);

// The last folder a file dialog used under this key; null when never stored.
QString recentPath(QString key);
void recentPath(QString key, QString path);
