/*
 * Builds the meter panel with the window as parent and returns it through the AudioMeters
 * interface.
 */
#include "audiometers.h"

#include "mainwindow.h"

namespace orlivex {

AudioMeters* createAudioMeters(MainWindow* window) {
  return new AudioMeterPanel(window);
}

}  // namespace orlivex
