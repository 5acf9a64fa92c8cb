/*
 * Maps a scope type id to the window operation that shows it and keeps the type of each quadrant
 * in the application settings; storeTypeAndShow joins the two steps for the control surfaces.
 */
#include "scopewindow.h"

#include <QCoreApplication>

#include "controlgroup.h"
#include "settingsstore.h"

namespace orlivex::surfaces {

ShowOperation showOperationFor(int scopeType) {
  switch (scopeType) {
    case QControlGroup::Picture:
      return &ScopeWindow::showPicture;
    case QControlGroup::Vector:
      return &ScopeWindow::showVector;
    case QControlGroup::Waveform:
      return &ScopeWindow::showWave;
    case QControlGroup::WaveformRGB:
      return &ScopeWindow::showWaveRGB;
    case QControlGroup::Histogram:
      return &ScopeWindow::showHistogram;
    case QControlGroup::Chromaticity:
      return &ScopeWindow::showGamut;
    case QControlGroup::Status:
      return &ScopeWindow::showStatus;
    case QControlGroup::AudioVector:
      return &ScopeWindow::showAudVector;
    case QControlGroup::AudioPhase:
      return &ScopeWindow::showAudPhase;
    case QControlGroup::AudioHistogram:
      return &ScopeWindow::showAudHisto;
    case QControlGroup::AudioWave:
      return &ScopeWindow::showAudWave;
    case QControlGroup::IPTiming:
      return &ScopeWindow::showS2Timing;
    default:
      return nullptr;
  }
}

void storeScopeType(int scopeType, int column, int row) {
  QSettingsOrlivex store;
  store.beginGroup(QStringLiteral("quadrants"));
  // The column comes first: column 2, row 1 is kept under quadrants/quad21/type.
  store.beginGroup(QStringLiteral("quad%1%2").arg(column).arg(row));
  store.setValue(QStringLiteral("type"), scopeType);
  store.endGroup();
  store.endGroup();
}

void storeTypeAndShow(ScopeWindow& window, int scopeType, int column, int row) {
  const ShowOperation show = showOperationFor(scopeType);
  // The lookup comes before the store, so an id without an operation leaves both the settings and
  // the window unchanged.
  if (!show) return;
  storeScopeType(scopeType, column, row);
  (window.*show)(column, row);
  // Pending events are handled before the caller continues, so their handlers may already have
  // changed the window when this returns.
  QCoreApplication::processEvents();
}

}  // namespace orlivex::surfaces
