// The main window's commands started by the toolbar, the scope view's menu and the
// keyboard map: tool windows, the information splash, the web page, the area
// selection and quit.
#include <QApplication>
#include <QDesktopWidget>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

#include "audiochannels.h"
#include "commands.h"
#include "controlgroup.h"
#include "dialogs.h"
#include "eventview.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "scopearea.h"
#include "scopeconfig.h"
#include "settingsstore.h"
#include "shaderconfig.h"
#include "sysutil.h"

// Moves a widget only when Qt places it on no known screen: the screen number is -1, or not below
// the number of screens. A null widget or an empty screen list changes nothing, and the answer is
// 0 in each case. The commands below call it after show().
int CheckIsWithinDesktop(QWidget* w) {
  if (!w) return 0;
  const QList<QScreen*> all = QGuiApplication::screens();
  const int screens = all.size();
  const int screen = QApplication::desktop()->screenNumber(w);
  if (screens > 0 && (screen == -1 || screen >= screens)) {
    const QRect g = all.last()->geometry();
    // move() sets the top left corner, so the window starts at the middle of the last screen and
    // extends right and down from there. A screen from 0 to 1919 and 0 to 1079 gives the point
    // 959, 539.
    w->move((g.left() + g.right()) / 2, (g.top() + g.bottom()) / 2);
  }
  return 0;
}

bool isLocalAddress(QHostAddress a) { return a.toIPv4Address() == QHostAddress(QStringLiteral("127.0.0.1")).toIPv4Address(); }

// The first match in list order wins. With no IPv4 address beyond loopback, the answer is the IPv4
// localhost address, so callers get a usable host even without a network.
QHostAddress localAddress(const QList<QHostAddress>& addresses) {
  for (const QHostAddress& a : addresses)
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a;
  return QHostAddress(QHostAddress::LocalHost);
}

QHostAddress localAddress() { return localAddress(QNetworkInterface::allAddresses()); }

namespace orlivex::commands {

int webPort(const uint32_t* configured, bool privileged) {
  const uint32_t port = configured ? *configured : 80;
  // Ports below 1000 move up by 1000 for an unprivileged process: the default 80 becomes 1080 and
  // 999 becomes 1999, while 1000 stays.
  if (port < 1000 && !privileged) return static_cast<int>(port + 1000);
  return static_cast<int>(port);
}

int webPort() {
  uint32_t port = 0;
  // A nonzero result counts as not configured, and the null pointer passed on then selects port
  // 80.
  const bool found = ymCFGValueDword(-1, "QEL\\NetServer", "HTTPPort", &port, 0) == 0;
  return webPort(found ? &port : nullptr, geteuid() == 0);
}

}  // namespace orlivex::commands

void MainWindow::onConfig() {
  if (!m_scopeConfig || m_scopeConfig->isVisible()) return;
  m_scopeConfig->show();
  CheckIsWithinDesktop(m_scopeConfig);
  int slot = -1;
  m_scopeConfig->scopeParams(0, 0, &slot);
  // The slot stays -1 unless scopeParams sets it; without a slot or a scope view the controls get
  // zoom 0.0.
  const double zoom = slot != -1 && m_scopeView ? m_scopeView->getZoomLevel(slot) : 0.0;
  if (QControlGroup* controls = m_scopeConfig->controlGroup()) controls->setZoomLevel(zoom);
}

void MainWindow::onShowShaders() {
  if (!m_shaderConfig) return;
  m_shaderConfig->show();
  CheckIsWithinDesktop(m_shaderConfig);
}

void MainWindow::onARoute() {
  if (!m_audioRouting) return;
  if (m_audioRouting->isVisible()) {
    m_audioRouting->hide();
    return;
  }
  // The channel count is refreshed just before showing, so a hidden window can be out of date
  // without harm.
  m_audioRouting->updateChannelCount();
  m_audioRouting->show();
  CheckIsWithinDesktop(m_audioRouting);
}

void MainWindow::onEvents() {
  delete m_eventView;
  // Cleared at once because the file dialog below may be cancelled; the pointer would otherwise
  // dangle and showEventView would delete it a second time.
  m_eventView = nullptr;
  MEDIACMD r = valueRecord(ctGetValue, 0x12040, 10100);
  SetMode(&r);
  const char* text = reinterpret_cast<const char*>(r.data);
  // strnlen stops at the end of the data field, so a path that fills it without a terminating null
  // is not read past.
  const QString path = QString::fromUtf8(text, static_cast<int>(strnlen(text, sizeof r.data)));
  // The path is used directly only with a nonzero start, a zero position and an existing file;
  // otherwise the user picks one.
  if (!path.isEmpty() && r.start != 0 && r.position == 0 && QFileInfo(path).isFile()) {
    showEventView(path);
    return;
  }
  loadEvents();
}

void MainWindow::loadEvents() {
  const QString folder = QSettingsOrlivex().value(QStringLiteral("csvpath")).toString();
  const QString file =
      orlivex::dialogs::getOpenFileName(this, tr("Load Events..."), folder, tr("CSV Files (*.csv)"));
  if (file.isEmpty()) return;
  QSettingsOrlivex().setValue(QStringLiteral("csvpath"), QFileInfo(file).absolutePath());
  showEventView(file);
}

void MainWindow::showEventView(const QString& path) {
  delete m_eventView;
  m_eventView = new QEventView(path, this);
  // The view is a child of the main window, which therefore deletes it. The Qt::Window flag still
  // makes it a window of its own instead of one drawn inside the parent.
  m_eventView->setWindowFlags(m_eventView->windowFlags() | Qt::Window);
  m_eventView->show();
  CheckIsWithinDesktop(m_eventView);
}

void MainWindow::onAbout() {
  delete m_aboutSplash;
  m_aboutSplash = orlivex::openSplash();
  m_aboutSplash->end(5000);
}

void MainWindow::onWebOrlivex() {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(localAddress().toString());
  url.setPort(orlivex::commands::webPort());
  orlivex::dialogs::openUrl(url);
}

void MainWindow::onInnerScale() {
  if (!m_controlBar || !m_scopeView) return;
  if (!m_controlBar->areaSelect()) {
    m_scopeView->setModeSelection(false);
    return;
  }
  // The view may refuse the selection mode; the button is then cleared so that bar and view agree.
  if (!m_scopeView->setModeSelection(true)) m_controlBar->clearAreaSelect();
}

void MainWindow::onClose() {
  MEDIACMD r = valueRecord(ctSetValue, 0x10040, 727);
  r.position = static_cast<uint32_t>(m_videoEncodeFormat);
  SetMode(&r);
  disconnectViewAndTimers();
  // Disconnected before close(), so a display count signal during closing no longer starts a
  // layout update.
  disconnect(this, SIGNAL(updateDisplayCount()), this, SLOT(onUpdateDisplayCount()));
  close();
}
