// The scope view as the main window's scope area: the calls the window makes through
// its seam, passed on to the view under the view's own names.
#pragma once

#include <atomic>

#include "scopeview.h"
#include "seams.h"

// Set while the main window's scope view stands; read by the front panel, the HTTP
// hooks and the menu-value forwarders.
extern std::atomic<QScopeView*> g_pScopeView;

namespace orlivex {

// Joins two unrelated bases: QScopeView does the work, and ScopeArea is the interface the window
// holds. The inline members pass a call straight on, converting number types where the two sides
// differ, while the members that pick a setter or loop over the tiles are defined out of line. The
// class adds no data members, so whatever a call changes lives in the view or its tiles.
class ScopeViewArea : public QScopeView, public ScopeArea {
 public:
  explicit ScopeViewArea(QWidget* parent) : QScopeView(parent) {}

  // ScopeArea is not a QWidget, so this is the way from the interface to something that can be
  // placed in a window.
  QWidget* widget() override { return this; }
  // The QScopeView prefix matters here and in the same-named forwards below: without it the call
  // would resolve to this override and recurse without end.
  void setDisplayCount(int count) override { QScopeView::setDisplayCount(count); }
  void setDrawInfo(int slot, int column, int row, uint32_t drawType, uint32_t drawFlags, int intensity, int quality,
                   int gratBrightness, bool relayout) override;
  void delayedReposition() override { QScopeView::delayedReposition(); }
  void forceUpdateGraticules() override { QScopeView::forceUpdateGraticules(); }
  void setViewSwitch(layout::ViewSwitch which, bool on) override;
  bool viewSwitch(layout::ViewSwitch which) override;
  void setDrawType(int slot, int column, int row, uint32_t drawType, bool relayout) override {
    QScopeView::setDrawType(slot, column, row, drawType, relayout);
  }
  void setDrawType(uint32_t drawType) override { QScopeView::setDrawType(drawType); }
  void setDrawFlags(int slot, uint32_t drawFlags, bool send) override {
    QScopeView::setDrawFlags(slot, drawFlags, send);
  }
  uint32_t getDrawFlags(int slot) override { return QScopeView::getDrawFlags(slot); }
  // The interface carries int and the view takes unsigned, here and in the next two setters.
  // Nothing clamps the value, so callers must keep it at 0 or above: -1 would arrive as
  // 4294967295.
  void setIntensity(int slot, int value) override { QScopeView::setIntensity(slot, static_cast<unsigned>(value)); }
  void setQuality(int slot, int value) override { QScopeView::setQuality(slot, static_cast<unsigned>(value)); }
  void setGratBrightness(int slot, int value) override {
    QScopeView::setGratBrightness(slot, static_cast<unsigned>(value));
  }
  // The view takes a float, so the zoom loses precision on the way in: 0.1 arrives as about
  // 0.1000000015. Do not test a zoom for exact equality with the double that was passed.
  void setZoomLevel(int slot, double zoom) override { QScopeView::setZoomLevel(slot, static_cast<float>(zoom)); }
  void forceUpdateGraticule(int slot) override { QScopeView::forceUpdateGraticule(slot); }
  bool isFrozen() override { return QScopeView::isFrozen(); }
  void setRP188LtcFrame(const QString& text) override { QScopeView::setRP188LtcFrame(text); }
  void setRP188VitcFrame(const QString& text) override { QScopeView::setRP188VitcFrame(text); }
  bool isSignalFormatSwitching() override { return QScopeView::isSignalFormatSwitching(); }
  void updateFrameSize() override { QScopeView::updateFrameSize(); }
  void updateVidSignalLineStart() override { QScopeView::updateVidSignalLineStart(); }
  void reinitializeChannel() override { QScopeView::reinitializeChannel(); }
  void onScreenShot() override { QScopeView::onScreenShot(); }
  bool setModeSelection(bool on) override { return QScopeView::setModeSelection(on); }
  double getZoomLevel(int slot) override { return QScopeView::getZoomLevel(slot); }
  void setDataPick(bool on) override;
  void resetTransition() override;
  void setGLVideo() override { QScopeView::setGLVideo(); }
  void detachTiles() override;
  void setFullScreen(bool on) override { QScopeView::setFullScreen(on); }
  // The view's method has a different name, so this call needs no prefix.
  void setAudioPair(int pair) override { setAudioMon(pair); }
  void onTakeScreenShot(int request) override { QScopeView::onTakeScreenShot(request); }
  bool frameDataHasFocus() override { return QScopeView::frameDataHasFocus(); }
  void processPixelChange(bool up, Qt::KeyboardModifiers modifiers) override {
    QScopeView::processPixelChange(up, modifiers);
  }
  void processLineChange(bool up, Qt::KeyboardModifiers modifiers) override {
    QScopeView::processLineChange(up, modifiers);
  }
  // On false, width and height are left untouched, so read them only after a true answer.
  bool frameDataSize(long long* width, long long* height) override {
    if (!frameData()) return false;
    frameData()->signalSize(width, height);
    return true;
  }
  void updateDimness() override { QScopeView::updateDimness(); }
  void close() override { QScopeView::close(); }
};

}  // namespace orlivex
