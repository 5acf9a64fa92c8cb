/*
 * Lets the user pick the channel's network source and carries the answer to the settings, the
 * global address and the channel. chooseNetworkSource reads the present source for the dialog
 * title, runs QMultiInput, checks the length and only then stores and sends, so a cancelled or
 * refused answer changes nothing. g_ndiStrings, defined here, is both the preferred set of choices
 * and the test by which rememberNetSource leaves discovered sources unrecorded.
 */
#include "netsource.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstring>

#include "channelstate.h"
#include "dialogs.h"
#include "hwcmd.h"
#include "multiinput.h"
#include "ndiinfo.h"
#include "settingsstore.h"

QStringList g_ndiStrings;
QNdiInfoList g_ndiInfoList;

namespace {

constexpr uint32_t kNetSourceValue = 800;

QString trText(const char* text) {
  return QCoreApplication::translate("QSetupWindow", text);
}

}  // namespace

QStringList rememberNetSource(QStringList recent, const QString& chosen, const QStringList& discovered) {
  if (discovered.contains(chosen, Qt::CaseSensitive)) return recent;
  const int at = recent.indexOf(chosen);
  if (at >= 0) {
    // With a, b, c listed and c chosen the result is c, a, b; the size stays the same, so nothing
    // has to be dropped.
    recent.move(at, 0);
    return recent;
  }
  recent.prepend(chosen);
  while (recent.size() > kNetSourceRecent) recent.removeLast();
  return recent;
}

QString chooseNetworkSource(QWidget* parent) {
  MEDIACMD ask = valueRecord(ctGetValue, 0x10540, kNetSourceValue);
  SetMode(&ask);
  const char* answer = reinterpret_cast<const char*>(ask.data);
  const QString current = QString::fromUtf8(answer, static_cast<int>(strnlen(answer, sizeof(ask.data))));

  const QStringList recent = QSettingsOrlivex().value(QStringLiteral("net_source")).toStringList();
  const QStringList choices = g_ndiStrings.isEmpty() ? recent : g_ndiStrings;
  const QString title = current.isEmpty() ? trText("Open URL") : trText("Open URL - ") + current;
  const QString text = QMultiInput::getText(parent, title, trText("Select the network source"), choices);
  if (text.isEmpty()) return QString();

  // A source that does not fit the record is refused whole: a cut one would name
  // another source.
  const QByteArray bytes = text.toUtf8();
  // The extra byte is the terminating zero: 4111 bytes still fit, 4112 are refused.
  if (bytes.size() + 1 > kNetSourceRoom) {
    orlivex::dialogs::warning(parent, trText("Open URL"),
                              trText("The network source is too long (%1 bytes; at most %2).")
                                  .arg(bytes.size())
                                  .arg(kNetSourceRoom - 1));
    return QString();
  }

  {
    QSettingsOrlivex store;
    store.setValue(QStringLiteral("net_source"), rememberNetSource(recent, text, g_ndiStrings));
    store.setValue(QStringLiteral("NetworkAddress"), text);
  }
  gqstrNetworkAddress = text;

  MEDIACMD set = valueRecord(ctSetValue, 0x12540, kNetSourceValue);
  std::memcpy(set.data, bytes.constData(), static_cast<size_t>(bytes.size()));
  set.data[bytes.size()] = 0;
  SetMode(&set);
  return text;
}
