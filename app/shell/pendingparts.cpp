#include "pendingparts.h"

#include "mainwindow.h"

namespace orlivex {

NdiDiscovery* createNdiDiscovery(MainWindow*) { return new PendingNdiDiscovery; }

UiStream* createUiStream(MainWindow*) { return new PendingUiStream; }

}  // namespace orlivex
