// The channel's network source: the user's choice of it, and the recent list of the
// sources chosen ("net_source"), shared by the setup window and the main window.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Room of a record's data area for the source with its terminating zero.
constexpr int kNetSourceRoom = 4112;
// How many sources the recent list keeps.
constexpr int kNetSourceRecent = 8;

// The recent list after `chosen`: unchanged when it is a discovered source; otherwise
// moved to the front when listed, else put first with the oldest dropped past eight.
QStringList rememberNetSource(QStringList recent, const QString& chosen, const QStringList& discovered);

// Asks the user for the network source (the discovered sources, else the recent list,
// are offered) and applies the answer: the recent list, the program's network address
// and its setting "NetworkAddress", and the channel's value 800. Answers the applied
// source; a null string when nothing changed (cancelled, empty, or too long for a record,
// which the user is told).
QString chooseNetworkSource(QWidget* parent);
