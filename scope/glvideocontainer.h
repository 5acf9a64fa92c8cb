// The widget of the scope area that holds the six scope tiles (quads 0 to 5), lays out
// as many of them as the layout shows (1, 2, 4 or 6), forwards their signals and
// composes one screenshot of all visible tiles. It is the scope view's tile part.
// GUI thread only.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "glvideo.h"
#include "scopeparts.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions;

class GLVideoContainer : public QWidget, public orlivex::scope::ScopeTiles {
  Q_OBJECT
 public:
  static const int kTiles = 6;

  explicit GLVideoContainer(QWidget* parent);
  ~GLVideoContainer() override;

  QSize sizeHint() const override { return QSize(720, 486); }
  QSize minimumSizeHint() const override { return QSize(360, 243); }

  void initSurface();
  int getVisibleQuads() override { return m_count; }
  void reposition();
  QRect quadRect(int i) const;
  bool setModeSelection(bool on) override;
  void setTexture(uint name, int i);
  GLuint getTexture(int i);
  void GetVideoSize(int i, uint& w, uint& h);
  void GetVideoSize(uint& w, uint& h) { GetVideoSize(0, w, h); }
  void SetVideoSize(int i, uint w, uint h);
  void SetVideoSize(uint w, uint h);
  void SetVideoRateScale(uint rate, uint scale);
  // For i = -1 the texture size of the whole area.
  uint cxTexture(int i);
  uint cyTexture(int i);
  QImage grabFrameBuffer(int i);
  QPixmap screenShot(int i, bool unused) override;
  QPixmap screenShot(bool unused = false) override;

  GLVideo* tile(int i) const { return (i >= 0 && i < kTiles) ? m_tiles[i] : nullptr; }
  QOpenGLContext* offscreenContext() const { return m_context; }

  // Written directly by the scope view: tiles inset by 2 pixels while the frame data
  // viewer shows, and the count kept meanwhile.
  bool m_inset = false;
  int m_remembered = 1;

  // The scope view's calls.
  QWidget* widget() override { return this; }
  void setInset(bool on) override;
  int rememberedCount() override { return m_remembered; }
  void setRememberedCount(int count) override { m_remembered = count; }
  void setVideoSize(uint32_t width, uint32_t height) override { SetVideoSize(width, height); }
  void setVideoRateScale(uint32_t rate, uint32_t scale) override { SetVideoRateScale(rate, scale); }
  void setChannel(int tile, HWBHANDLE channel) override;
  void clearTexture(int tile) override;
  void updateVideo(int tile) override;
  void refreshGraticule(int tile) override;
  void closing(int tile) override;
  void setGuide(int tile, Guide which, bool on) override;
  bool guide(int tile, Guide which) override;
  void setZoomLevel(int tile, float factor) override;
  float getZoomLevel(int tile) override;
  void resetTransition(int tile) override;
  void setDataPick(int tile, bool on) override;

 signals:
  void doubleClick();
  void clicked(QPoint point);
  void lineChange(bool up, Qt::KeyboardModifiers modifiers);
  void pixelChange(bool up, Qt::KeyboardModifiers modifiers);
  void innerZoomOff();

 public slots:
  void onDismiss();
  void onResetTransitions();
  void setVisibleQuads(int quadCount) override;
  void forceUpdateGraticule(int quad) override;
  void forceUpdateGraticules() override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QOffscreenSurface* m_surface = nullptr;
  QOpenGLContext* m_context = nullptr;
  QOpenGLFunctions* m_functions = nullptr;
  int m_count = 1;
  GLVideo* m_tiles[kTiles] = {};
};

namespace orlivex::tiles {

// Makes the next scope view build its tiles with GLVideoContainer.
void installPictureTiles();

}  // namespace orlivex::tiles
