#include "pendingparts.h"

#include "mainwindow.h"

namespace orlivex {

UiStream* createUiStream(MainWindow*) { return new PendingUiStream; }

}  // namespace orlivex
