#include "pendingparts.h"

#include <QPalette>

#include "mainwindow.h"

namespace orlivex {

namespace {

void paintBlack(QWidget* w) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Qt::black);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

}  // namespace

PendingPanel::PendingPanel(QWidget* parent) : QWidget(parent) { paintBlack(this); }

StatusView* createStatusView(MainWindow* window) { return new PendingPanel(window); }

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
