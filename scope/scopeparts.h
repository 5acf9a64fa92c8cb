// The two parts that the scope view lays out and drives but that are built apart from
// it: the picture tile container with its six tiles, and the frame data viewer. Each is
// an interface of exactly the calls the view makes. The view asks the factories below
// for them; while a factory is empty the view runs without that part (every call on it
// is skipped, as the view does for a part that does not exist).
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

#include <functional>

#include "hwboard.h"

class QWidget;

namespace orlivex::scope {

// The picture tile container. widget() is a child of the view (Qt deletes it with the
// view) and carries the signals doubleClick(), clicked(QPoint), pixelChange(bool,
// Qt::KeyboardModifiers), lineChange(bool, Qt::KeyboardModifiers) and innerZoomOff().
// Tile indexes are 0 to 5; the view never passes others.
class ScopeTiles {
 public:
  enum class Guide { ActionSafe, TitleSafe, PictureFrame, GraphicSafe, ActiveRegion };

  virtual ~ScopeTiles() = default;
  virtual QWidget* widget() = 0;

  // Container.
  virtual void setVisibleQuads(int count) = 0;
  virtual int getVisibleQuads() = 0;
  // Inset flag: every tile inset by 2 pixels while the frame data viewer shows.
  virtual void setInset(bool on) = 0;
  // The visible-quad count kept while the frame data viewer shows.
  virtual int rememberedCount() = 0;
  virtual void setRememberedCount(int count) = 0;
  virtual bool setModeSelection(bool on) = 0;
  virtual void setVideoSize(uint32_t width, uint32_t height) = 0;
  virtual void setVideoRateScale(uint32_t rate, uint32_t scale) = 0;
  virtual void forceUpdateGraticule(int tile) = 0;
  virtual void forceUpdateGraticules() = 0;

  // One tile.
  virtual void setChannel(int tile, HWBHANDLE channel) = 0;
  virtual void clearTexture(int tile) = 0;
  virtual void updateVideo(int tile) = 0;
  virtual void refreshGraticule(int tile) = 0;
  virtual void closing(int tile) = 0;
  virtual void setGuide(int tile, Guide which, bool on) = 0;
  // A container that cannot report its guides answers false.
  virtual bool guide(int /*tile*/, Guide /*which*/) { return false; }
  virtual void setZoomLevel(int tile, float factor) = 0;
  virtual float getZoomLevel(int tile) = 0;
  // Zoom 1.0 and no pan.
  virtual void resetTransition(int tile) = 0;
  // Data-pick mode: the tile reports picture positions (clicked) and steps pixels and
  // lines on the wheel instead of zooming, while the frame data viewer shows.
  virtual void setDataPick(int tile, bool on) = 0;
  // Pictures of what the tiles show: one tile, or every visible tile composed as the
  // container lays them out. A container that takes none answers a null picture.
  virtual QPixmap screenShot(int /*tile*/, bool /*unused*/) { return QPixmap(); }
  virtual QPixmap screenShot(bool /*unused*/) { return QPixmap(); }
};

// The frame data viewer. widget() is a child of the view, carries the signals
// frameSize(long,long) and dataLineChanged(int) and the slots validateInput(),
// onAudioLineChanged(int) and onAudioPixelChanged(QPoint).
class ScopeFrameData {
 public:
  virtual ~ScopeFrameData() = default;
  virtual QWidget* widget() = 0;

  virtual QSize fixedSize() = 0;
  virtual void reposition(QRect geometry) = 0;
  virtual void setIsInputValid(bool valid) = 0;
  virtual bool isInputValid() = 0;
  virtual void setIsOrlivex(bool on) = 0;
  virtual void setRange(long width, long height) = 0;
  virtual bool haveInputFocus() = 0;
  virtual bool processPixelChange(bool up, Qt::KeyboardModifiers modifiers) = 0;
  virtual bool processLineChange(bool up, Qt::KeyboardModifiers modifiers) = 0;
  virtual void updateVidSignalLineStart() = 0;
  virtual void updateDimness() = 0;
  virtual void updateData() = 0;
  virtual void closing() = 0;
  // The frame size (pixels, lines) the viewer works with.
  virtual void signalSize(long long* width, long long* height) = 0;
};

struct ScopeViewParts {
  std::function<ScopeTiles*(QWidget* view)> makeTiles;
  std::function<ScopeFrameData*(QWidget* view)> makeFrameData;
};

// The factories the next scope view uses (both empty until the parts are built).
ScopeViewParts& scopeViewParts();

}  // namespace orlivex::scope
