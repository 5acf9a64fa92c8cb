#include "pendingparts.h"

#include <QPalette>

#include "mainwindow.h"
#include "sysutil.h"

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

int PendingHttpBinding::init() {
  ErrOut("HTTP server binding not available: running without HTTP\n");
  return -1;
}

StatusView* createStatusView(MainWindow* window) { return new PendingPanel(window); }

ToolBar* createToolBar(MainWindow* window) { return new PendingPanel(window); }

NdiDiscovery* createNdiDiscovery(MainWindow*) { return new PendingNdiDiscovery; }

UiStream* createUiStream(MainWindow*) { return new PendingUiStream; }

HttpBinding* createHttpBinding() { return new PendingHttpBinding; }

Splash* createSplash(const QString&) { return new PendingSplash; }

}  // namespace orlivex

// The keyboard command map is not built yet: no key is bound to a command.
int MainWindow::ymKeyCommand(QKeyEvent*, QWidget*) { return 0; }
