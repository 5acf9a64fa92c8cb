// The arithmetic of the quadrant layout: scope type to draw type, a tile's option
// names to draw-flag bits, the rectangles of the window's parts and the resize
// debounce. Free of any window, so tests call it directly.
#pragma once

#include <QRect>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>

#include "scopeparams.h"

namespace orlivex::layout {

// Draw type of a scope type id; every id above 15 (as an unsigned number) draws 2.
uint32_t typeFlag(uint32_t scopeType);

// Picture-wide switches that the options of the picture and safe-area tiles drive.
enum class ViewSwitch { None, ActionSafe, TitleSafe, GraphicSafe, PictureFrame, ActiveRegion };

struct ViewSwitchChange {
  ViewSwitch which = ViewSwitch::None;
  bool on = false;
  // The name is an on/off option of the draw type, shown by the control overlay's
  // toggle of that name (the integer scales are not).
  bool toggle = false;
};

// Applies one named option of a tile of the given draw type to its draw-flag word.
// Names the draw type does not list change nothing; so does every draw type with bits
// in its top byte. The safe-area names of draw types 1 and 254 change no bit and
// answer the scope-view switch to set instead. A null value counts as false or 0.
ViewSwitchChange applyTileOption(uint32_t drawType, const QString& name, const QVariant& value, uint32_t* flags);

// A tile's option word from its parameter list ("quad" skipped), starting from 0. Each
// on/off option goes to `toggle` as well, each picture-wide switch to `viewSwitch`.
uint32_t applyTileParams(uint32_t drawType, const QScopeParamList& params,
                         const std::function<void(const QString&, bool)>& toggle,
                         const std::function<void(ViewSwitch, bool)>& viewSwitch);

// A tile's draw type after its "type" parameter: the new draw type with the top byte
// of the previous one.
uint32_t drawTypeAfterType(uint32_t previous, const QVariant& type);

// Tiles laid out for a tile count: a count of 3 is built as four tiles.
int tilesForCount(int count);

// Rectangles of the window's parts for a client area of w x h.
struct Parts {
  int meterHeight;
  QRect scope;
  QRect meters;
  QRect status;
  QRect toolbar;
  QRect controls;
  bool sideColumnShown;  // false in full screen: status, meters, controls and toolbar hidden
};
Parts partsFor(int w, int h, bool fullScreen);

// One 100 ms tick of the resize debounce: answers true when the layout is to be
// redone now. A resize sets the countdown to kResizeCountdown.
const int kResizeCountdown = 10;
bool repositionTick(int* countdown);

}  // namespace orlivex::layout
