#include "pendingparts.h"

#include "mainwindow.h"

namespace orlivex {

NdiDiscovery* createNdiDiscovery(MainWindow*) { return new PendingNdiDiscovery; }

UiStream* createUiStream(MainWindow*) { return new PendingUiStream; }

}  // namespace orlivex

void MainWindow::onConfig() {}
void MainWindow::onSetup() {}
void MainWindow::onIpSetup() {}
void MainWindow::onShowShaders() {}
void MainWindow::onEvents() {}
void MainWindow::onInnerScale() {}
void MainWindow::onWebOrlivex() {}
void MainWindow::onAbout() {}
void MainWindow::onARoute() {}
void MainWindow::savePreset() {}
void MainWindow::loadPreset() {}
void MainWindow::onScreenShot() {}
void MainWindow::onFrameJpg() {}
void MainWindow::onFrameShot() {}
void MainWindow::onLoadFrame() {}
void MainWindow::onLoadFrameJpg() {}
