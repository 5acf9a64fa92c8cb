/*
 * Carries out the scope area calls that need more than a plain forward: choosing a setter or guide
 * for a view switch, and repeating a call over the six picture tiles. Switches are written through
 * the view's setters but read back from tile 0. Without tiles, the calls that go through tiles()
 * do nothing or answer false.
 */
#include "scopearea.h"

#include "mainwindow.h"

std::atomic<QScopeView*> g_pScopeView{nullptr};

namespace orlivex {

void ScopeViewArea::setDrawInfo(int slot, int column, int row, uint32_t drawType, uint32_t drawFlags, int intensity,
                                int quality, int gratBrightness, bool relayout) {
  QScopeView::setDrawInfo(slot, column, row, drawType, drawFlags, static_cast<unsigned>(intensity),
                          static_cast<unsigned>(quality), static_cast<unsigned>(gratBrightness), relayout);
}

void ScopeViewArea::setViewSwitch(layout::ViewSwitch which, bool on) {
  // There is no default label, so a compiler that warns about unhandled enumerators points here
  // when a ViewSwitch is added; viewSwitch below needs the matching case.
  switch (which) {
    case layout::ViewSwitch::ActionSafe:
      setActionSafe(on);
      break;
    case layout::ViewSwitch::TitleSafe:
      setTitleSafe(on);
      break;
    case layout::ViewSwitch::GraphicSafe:
      setGraphicSafe(on);
      break;
    case layout::ViewSwitch::PictureFrame:
      setPictureFrame(on);
      break;
    case layout::ViewSwitch::ActiveRegion:
      setActiveRegion(on);
      break;
    case layout::ViewSwitch::None:
      break;
  }
}

bool ScopeViewArea::viewSwitch(layout::ViewSwitch which) {
  using Guide = scope::ScopeTiles::Guide;
  scope::ScopeTiles* t = tiles();
  if (!t) return false;
  switch (which) {
    case layout::ViewSwitch::ActionSafe:
      return t->guide(0, Guide::ActionSafe);
    case layout::ViewSwitch::TitleSafe:
      return t->guide(0, Guide::TitleSafe);
    case layout::ViewSwitch::GraphicSafe:
      return t->guide(0, Guide::GraphicSafe);
    case layout::ViewSwitch::PictureFrame:
      return t->guide(0, Guide::PictureFrame);
    case layout::ViewSwitch::ActiveRegion:
      return t->guide(0, Guide::ActiveRegion);
    case layout::ViewSwitch::None:
      break;
  }
  return false;
}

void ScopeViewArea::setDataPick(bool on) {
  if (scope::ScopeTiles* t = tiles())
    for (int i = 0; i < 6; ++i) t->setDataPick(i, on);
}

void ScopeViewArea::resetTransition() {
  if (scope::ScopeTiles* t = tiles())
    for (int i = 0; i < 6; ++i) t->resetTransition(i);
}

void ScopeViewArea::detachTiles() {
  scope::ScopeTiles* t = tiles();
  if (!t) return;
  for (int i = 0; i < 6; ++i) t->setChannel(i, nullptr);
}

// Callers get the ScopeArea side of the object, which is unrelated to QWidget, so they must reach
// the widget through widget() and not by a C-style cast.
ScopeArea* createScopeArea(MainWindow* window) { return new ScopeViewArea(window); }

}  // namespace orlivex
