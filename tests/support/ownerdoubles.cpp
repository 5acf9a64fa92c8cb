/*
 * Filters the notes by slot name and answers the overlay's two value queries, noting each query
 * before it is answered.
 */
#include "ownerdoubles.h"

namespace orlivex::test {

QStringList CallLog::callsOf(const QString& name) const {
  QStringList out;
  // The bracket keeps showWave from also matching showWaveRGB(...).
  const QString prefix = name + QLatin1Char('(');
  for (const QString& call : calls)
    if (call.startsWith(prefix)) out << call;
  return out;
}

bool EditorDouble::getInitialValueBool(QString key) {
  note("getInitialValueBool", key);
  // A key missing from m_stored reads as false.
  return m_tileSelected ? m_stored.value(key).toBool() : true;
}

int EditorDouble::getIntialValueInt(QString key) {
  note("getIntialValueInt", key);
  return m_tileSelected ? m_stored.value(key).toInt() : 0;
}

}  // namespace orlivex::test
