// Discovered NDI sources as the program keeps them: the NDI discovery thread reports
// them, the main window collects them, the network source choosers offer them.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

struct QNdiInfo {
  QString locator;     // "ndi://" and the source's NDI name
  QString urlAddress;  // as the NDI library reports it
  QString ipAddress;   // as the NDI library reports it
};

class QNdiInfoList : public QList<QNdiInfo> {
 public:
  // Whether a record has the same locator (case-sensitive); the addresses are not
  // compared.
  bool contains(const QNdiInfo& info) const {
    for (const QNdiInfo& known : *this)
      if (known.locator == info.locator) return true;
    return false;
  }
};

Q_DECLARE_METATYPE(QNdiInfoList)

// The sources found since the program started; they only grow. g_ndiStrings holds
// their locators without duplicates.
extern QStringList g_ndiStrings;
extern QNdiInfoList g_ndiInfoList;
