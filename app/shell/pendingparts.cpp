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

ToolBar* createToolBar(MainWindow* window) { return new PendingPanel(window); }

NdiDiscovery* createNdiDiscovery(MainWindow*) { return new PendingNdiDiscovery; }

UiStream* createUiStream(MainWindow*) { return new PendingUiStream; }

Splash* createSplash(const QString&) { return new PendingSplash; }

}  // namespace orlivex
