#include "scopearea.h"

#include "mainwindow.h"
#include "previewshots.h"

std::atomic<QScopeView*> g_pScopeView{nullptr};

namespace orlivex {

void ScopeViewArea::setDrawInfo(int slot, int column, int row, uint32_t drawType, uint32_t drawFlags, int intensity,
                                int quality, int gratBrightness, bool relayout) {
  QScopeView::setDrawInfo(slot, column, row, drawType, drawFlags, static_cast<unsigned>(intensity),
                          static_cast<unsigned>(quality), static_cast<unsigned>(gratBrightness), relayout);
}

void ScopeViewArea::setViewSwitch(layout::ViewSwitch which, bool on) {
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

void ScopeViewArea::detachTiles() {
  scope::ScopeTiles* t = tiles();
  if (!t) return;
  for (int i = 0; i < 6; ++i) t->setChannel(i, nullptr);
}

void ScopeViewArea::onTakeScreenShot(int request) { shots::lower(request); }

ScopeArea* createScopeArea(MainWindow* window) { return new ScopeViewArea(window); }

}  // namespace orlivex
