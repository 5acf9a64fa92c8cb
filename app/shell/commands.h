// Free helpers of the main window's commands: tool window placement and the address
// and port of the program's own web page.
#pragma once

#include <QHostAddress>
#include <QList>

#include <cstdint>

class QWidget;

// Moves a window that lies on no screen to the centre of the last screen. Answers 0.
int CheckIsWithinDesktop(QWidget* w);

// Whether the address is 127.0.0.1.
bool isLocalAddress(QHostAddress a);
// The machine's first IPv4 address other than the loop-back; LocalHost without one.
QHostAddress localAddress();
// The same over a given list of addresses.
QHostAddress localAddress(const QList<QHostAddress>& addresses);

namespace orlivex::commands {

// The port the web server listens on: the configured one (80 when missing), moved up by
// 1000 when below 1000 for an unprivileged process, as the server does.
int webPort(const uint32_t* configured, bool privileged);
// The same from "HTTPPort" under "QEL\NetServer" and the process's privilege.
int webPort();

}  // namespace orlivex::commands
