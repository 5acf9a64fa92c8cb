// A tile's parameters as the layout configuration hands them to the main window: an
// ordered list of names and values.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

struct QScopeParam {
  QString name;
  QVariant value;
};

class QScopeParamList : public QList<QScopeParam> {
 public:
  // The value of the first entry named exactly `name`; a null variant when none is.
  QVariant getValueOf(const QString& name) const {
    for (const QScopeParam& p : *this)
      if (p.name == name) return p.value;
    return QVariant();
  }
};
