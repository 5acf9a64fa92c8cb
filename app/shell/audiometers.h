// The audio meter panel as the main window's meters: the calls the window makes through
// its seam, passed on to the panel under the panel's own names.
#pragma once

#include "audiometerctrl.h"
#include "seams.h"

namespace orlivex {

class AudioMeterPanel : public QAudioMeterCtrl, public AudioMeters {
 public:
  explicit AudioMeterPanel(QWidget* parent) : QAudioMeterCtrl(parent) {}

  QWidget* widget() override { return this; }
  void setAudioChannels(int count) override { QAudioMeterCtrl::setAudioChannels(count); }
  void reposition() override { QAudioMeterCtrl::reposition(); }
  void onLoudnessCfgAcpt() override { QAudioMeterCtrl::onLoudnessCfgAcpt(); }
  void cmdPressFreeze() override { QAudioMeterCtrl::cmdPressFreeze(); }
  void onFreezeFrame() override { QAudioMeterCtrl::onFreezeFrame(); }
  void setFreezeSelected(bool on) override { QAudioMeterCtrl::setFreezeSelected(on); }
  void resetFreezeAndLineSel() override { QAudioMeterCtrl::resetFreezeAndLineSel(); }
  void updateDimness() override { QAudioMeterCtrl::updateDimness(); }
  void setSignalSize(long long width, long long lines) override { QAudioMeterCtrl::setSignalSize(width, lines); }
};

}  // namespace orlivex
