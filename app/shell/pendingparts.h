// The parts of the main window that are not built yet. Each keeps its place in the
// window and in the start and stop order but does nothing beyond what its comment says:
// no picture, no timecode, no levels, no network.
#pragma once

#include <QWidget>

#include "seams.h"

namespace orlivex {

// A splash that shows nothing, for windows built without one.
class PendingSplash : public Splash {
 public:
  void setPosition(const QString&) override {}
  void begin(unsigned long) override {}
  void end(unsigned long) override {}
};

}  // namespace orlivex
