// The setup window and the network source: where the scopes get their input.
#include "dialogs.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "netsource.h"
#include "scopearea.h"
#include "scopeview.h"
#include "settingsstore.h"
#include "setupwindow.h"

namespace {

// Opens the setup window, carries its changes into the scope view and the main window, and
// switches the input to a network source. Signals are connected before the window runs, so they
// act while it is open. Once it returns, the stored settings are read back into members and one
// record. The two paths share m_skipNextSetup: onIpSetup sets it, and the next showSetup clears it
// and returns without opening.
QScopeView* viewOf(orlivex::ScopeArea* area) { return area ? qobject_cast<QScopeView*>(area->widget()) : nullptr; }

}  // namespace

void MainWindow::onSetup() { showSetup(); }

void MainWindow::showSetup() {
  if (m_skipNextSetup) {
    m_skipNextSetup = false;
    return;
  }
  QSetupWindow* setup = new QSetupWindow(true, this);
  if (m_scopeView) {
    QWidget* view = m_scopeView->widget();
    connect(setup, SIGNAL(resetChannel()), view, SLOT(reinitializeChannel()));
    connect(setup, &QSetupWindow::resetChannelAndReopenSetup, viewOf(m_scopeView),
            &QScopeView::reinitializeChannelAndReopenSetup);
    connect(setup, SIGNAL(updateGraticules()), view, SLOT(onUpdateGraticules()));
  }
  connect(setup, SIGNAL(audioScaleChanged()), this, SLOT(setAudioScale()));
  connect(setup, SIGNAL(colorFormatChanged()), this, SLOT(resetFreezeAndLineSel()));
  orlivex::dialogs::exec(setup);

  m_autoFollowInput = intOrlivex(QStringLiteral("AutoFollowInput"), 1);
  if (m_audioMeters) m_audioMeters->setAudioChannels(intOrlivex(QStringLiteral("AudioChannels"), 8));
  m_scopeVBlank = intOrlivex(QStringLiteral("ScopeVBlank"), 1);

  const int cc = intOrlivex(QStringLiteral("ccType"), 0);
  MEDIACMD r = valueRecord(ctSetValue, 0x440, 31);
  // End tells a ccType of 0 from 1, which share position 1: 0 goes out as position 1 with end 0, 1
  // as position 1 with end 1, and 2 as position 2 with end 1.
  r.position = static_cast<uint32_t>(cc == 0 ? 1 : cc);
  r.end = cc != 0 ? 1 : 0;
  SetMode(&r);

  // Connections are cut first, so that nothing emitted during destruction reaches the view or this
  // window.
  setup->disconnect();
  delete setup;
}

void MainWindow::onIpSetup() {
  const QString source = chooseNetworkSource(this);
  if (source.isEmpty()) return;
  if (source.startsWith(QLatin1String("ndi://"))) {
    QSetupWindow setup(true, this);
    if (QScopeView* view = viewOf(m_scopeView))
      connect(&setup, &QSetupWindow::resetChannelAndReopenSetup, view, &QScopeView::reinitializeChannelAndReopenSetup);
    const uint32_t before = gdwBoard;
    char board[] = "NDI In";
    setup.setBoard(board);
    // Only a real board change re-opens the setup window later; that one is skipped.
    m_skipNextSetup = gdwBoard != before;
    setup.disconnect();
  }
  if (m_scopeView) m_scopeView->reinitializeChannel();
}
