#include "ipconfigstore.h"

#include <QByteArray>

#include <cstdint>

#include "ymcfg.h"

namespace {

// Longest key path handed to the store, in bytes.
constexpr int kMaxPath = 127;
// Room for one text read back, with its terminating zero.
constexpr uint32_t kTextRoom = 4096;

QByteArray keyPath(int channel) {
  return channelIpKeyName(channel).toUtf8().left(kMaxPath);
}

uint32_t toNumber(const QString& value) {
  bool ok = false;
  const qulonglong number = value.trimmed().toULongLong(&ok, 10);
  return ok ? static_cast<uint32_t>(number) : 0u;
}

}  // namespace

QString channelIpKeyName(int channel) {
  return QStringLiteral("QEL\\Internal%1\\IpConfig").arg(channel);
}

void setCfgValue(const char* name, QString value, bool isString, int channel) {
  const QByteArray path = keyPath(channel);
  if (isString) {
    // The byte length, so that a text beyond ASCII is stored whole.
    const QByteArray bytes = value.toUtf8();
    uint32_t length = static_cast<uint32_t>(bytes.size());
    ymCFGValueString(-1, path.constData(), name, const_cast<char*>(bytes.constData()), &length, 1);
  } else {
    uint32_t number = toNumber(value);
    ymCFGValueDword(-1, path.constData(), name, &number, 1);
  }
}

QString cfgValue(const char* name, bool isString, int channel, bool) {
  const QByteArray path = keyPath(channel);
  if (isString) {
    QByteArray buffer(static_cast<int>(kTextRoom), '\0');
    uint32_t length = kTextRoom;
    ymCFGValueString(-1, path.constData(), name, buffer.data(), &length, 0);
    return QString::fromUtf8(buffer.constData());
  }
  uint32_t number = 0;
  ymCFGValueDword(-1, path.constData(), name, &number, 0);
  return QString::number(number);
}
