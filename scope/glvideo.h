// One scope tile: an OpenGL widget showing what the hardware layer renders for one
// quadrant of the scope area. The layer decides what the tile shows (its draw type),
// fills the tile's textures when asked (value id 64010), answers the time of its last
// frame (65546) and hands out the tile's draw state and graticule record (64019). The
// tile owns the textures and the scope mesh, paces its repaints to the frames and keeps
// its draw state in step. GUI thread only.
#pragma once

#include <QList>
#include <QMutex>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "graticule.h"
#include "graticulebuild.h"
#include "mediacmd.h"
#include "tilegeometry.h"

class QGLTimeoutThread;
class QTimer;

// One mark over a tile, in window pixels: 0 a crosshair at the first point, 1 a line
// between the points with a crosshair at each end, 2 the rectangle they span, 3 the
// ellipse in that rectangle.
struct ymVector2 {
  int kind = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Exchanges two integers.
void swapVal(int* a, int* b);

namespace orlivex::tiles {

// Requests the OpenGL context every tile needs (compatibility profile: fixed-function
// pipeline and client-side arrays). Call before the QApplication is created.
void setDefaultTileFormat();

// Safe-area fractions of a settings group ("SafeGraphic", "SafeAction", "TitleAction"),
// written with the default when the group has no "left".
SafeFractions safeFractions(const char* group, const char* defaultText);

// The zone outlines of a tile from the three stored safe areas (defaults 0.035, 0.05 and
// 0.01).
ZoneRects storedZoneRects(const QRect& widget, int windowW, int windowH, uint32_t videoW, uint32_t videoH);

// Vertices of one part of the scope mesh: four floats (x, y, s, t) per vertex, every
// line a run of `lineCount` vertices starting at `lineStart` (both with a final -1).
// `sampleRows`: the rows of samples the lines cover. Pure arithmetic, uploaded by the tile.
struct MeshPart {
  std::vector<float> vertices;
  std::vector<int> lineStart, lineCount;
  uint32_t count = 0;
  uint32_t sampleRows = 0;
  // With fewer lines than sample rows: the area the lines cover, corners (x, y, s, t)
  // top left, top right, bottom right, bottom left, drawn as one quad (a line one pixel
  // high costs a software rasteriser four times its pixels).
  float cover[4][4] = {};
};
// Builds parts 0..parts-1 for a picture of width x height; answers the mesh line count.
// With `drawnRows` below the sample rows the mesh has that many lines of two vertices
// each (a tile drawn in software needs no line finer than its pixels); 0 keeps one line
// per sample row and one vertex per sample.
uint32_t buildMesh(uint32_t width, uint32_t height, int drawType, uint32_t parts, uint32_t layout,
                   std::vector<MeshPart>& out, uint32_t drawnRows = 0);

}  // namespace orlivex::tiles

class GLVideo : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT
 public:
  static constexpr GLuint kNoTexture = 0xFFFFFFFFu;

  GLVideo(int quad, QWidget* parent);
  ~GLVideo() override;

  QSize sizeHint() const override { return QSize(720, 486); }
  QSize minimumSizeHint() const override { return QSize(360, 243); }

  // Null detaches the tile: it then sends nothing.
  void setChannel(void* channel);
  void* channel() const { return m_channel; }
  // A zero width or height keeps the previous size.
  void SetVideoSize(uint w, uint h);
  void GetVideoSize(uint& w, uint& h) const;
  // A zero rate or scale keeps the previous rate.
  void SetVideoRateScale(uint rate, uint scale);
  uint cxTexture() const { return m_videoW; }
  uint cyTexture() const { return m_videoH; }

  GLuint getTexture();
  void setTexture(GLuint name) { m_drawtexture[0] = name; }
  void clearTexture();
  int fillTexture(uint index);

  void resetGraticule();
  void refreshGraticule();
  void updateGraticule();
  void clearGraticule(bool unused = false);
  bool graticuleBusy() const { return m_graticuleBusy; }
  // A copy of the graticule picture (null when there is none).
  QPixmap graticulePixmap();

  // Graticule painting steps on any painter.
  static int LineIfZero(QPainter* p, int x1, int y1, int x2, int y2);
  static int DashIfZero(QPainter* p, int x1, int y1, int x2, int y2, int dash, int gap, unsigned grey);
  static void drawLabel(QPainter* p, RECT box, QString text, Qt::GlobalColor colour);
  static void drawLabel(QPainter* p, tagRECTF box, QString text, Qt::GlobalColor colour);
  static void drawText(QPainter* p, RECT box, QString text, Qt::GlobalColor colour);
  static void drawText(QPainter* p, tagRECTF box, QString text, Qt::GlobalColor colour);
  int LabelGetFontWidth(QString text) const;
  int LabelGetFontHeight(QString text) const;
  static QRect fromRECT(RECT r, int dx, int dy) { return orlivex::tiles::fromRECT(r, dx, dy); }
  static QRectF fromRECTF(tagRECTF r, int dx, int dy) { return orlivex::tiles::fromRECTF(r, dx, dy); }

  // Graticule records computed by the tile into its own buffers, without the layer.
  int GraticuleResizeVectorScope601(int x, int y, int w, int h, int clipX, int clipY, int clipW, int clipH);
  int GraticuleResizeVectorScope709(int x, int y, int w, int h, int clipW, int clipH);
  int GraticuleResizeVectorScope2020(int x, int y, int w, int h, int clipX, int clipY, int clipW, int clipH);
  static int CalcColours(int w, int h, int radius, int index, YMVS_COLOR* boxes, double angle, double magnitude,
                         RECT* labels) {
    return orlivex::tiles::calcColours(w, h, radius, index, boxes, angle, magnitude, labels);
  }
  int CalculateLumaStick(int x, int clipW, int clipH, int clipX);
  int GraticuleResizeCIE(int w, int h);
  const std::array<uint8_t, 16112>& vectorRecord() const { return m_vectorRecord; }
  const std::array<uint8_t, 8096>& cieRecord() const { return m_cieRecord; }

  void updateVideo() { update(); }
  void setHidden();
  void setShown();
  void closing();
  QPixmap screenShot(bool unused = false);
  void driverVersion();
  static void showErr(QString where, QString what, uint error);
  GLenum glErrorTest(const char* file, int line, const char* where, const char* what);
  void glMsg(QString text);
  void glMsg(QString text, GLuint texture);
  // The whole current viewport around its centre; nothing while it has no size.
  void fullViewport(double& left, double& top, double& right, double& bottom);
  // The tile made square around its centre and inset by 24 pixels.
  QRect rectGraticule() const { return orlivex::tiles::squareGraticuleRect(rect()); }
  void drawGraticule();

  // Safe-area switches, set for all tiles at once by the scope view.
  void setActionSafe(bool on) { m_actionSafe = on; }
  void setTitleSafe(bool on) { m_titleSafe = on; }
  void setPictureFrame(bool on) { m_pictureFrame = on; }
  void setGraphicSafe(bool on) { m_graphicSafe = on; }
  void setActiveRegion(bool on) { m_activeRegion = on; }
  bool actionSafe() const { return m_actionSafe; }
  bool titleSafe() const { return m_titleSafe; }
  bool pictureFrame() const { return m_pictureFrame; }
  bool graphicSafe() const { return m_graphicSafe; }
  bool activeRegion() const { return m_activeRegion; }

  // Zoom, pan and inner region as the container and the scope view reach them.
  void resetTransition();
  void setZoomLevel(double z);
  float zoomX() const { return m_zoomX; }
  float zoomY() const { return m_zoomY; }
  bool rightReset() const { return m_rightReset; }
  bool setModeSelection(bool on);
  bool innerZoomMode() const { return m_innerZoom; }
  void killInnerZoom();
  void setInnerRect();
  void startInnerZoom(QPoint p);
  void modInnerZoom(QPoint p);
  void endInnerZoom();
  QPoint innerStart() const { return m_innerStart; }
  QPoint innerEnd() const { return m_innerEnd; }
  void processTransition(QPoint pos, int delta, Qt::KeyboardModifiers modifiers);
  void processPixelScroll(int delta, Qt::KeyboardModifiers modifiers);
  void processLineScroll(int delta, Qt::KeyboardModifiers modifiers);
  float oneToOne();
  QPoint pan() const { return QPoint(m_panX, m_panY); }

  // Marks, oldest first; at most kMaxMarks are kept.
  static constexpr int kMaxMarks = 23;
  void addCrosshair(ymVector2* mark);
  void undoCrosshair();
  void removeAllCrosshairs();
  void removeExtra();
  const QList<ymVector2*>& crosshairs() const { return m_crosshairs; }

  // Data-pick mode: the tile reports picture positions and steps pixels and lines.
  void setDataPick(bool on) { m_dataPick = on; }
  bool dataPick() const { return m_dataPick; }
  int lastPickedLine() const { return m_lastPickedLine; }
  void updateToolTip(QMouseEvent* event);
  QColor getPixel(QPoint p);
  bool validatePoint(QPoint& p);
  struct SceneXYZ {
    double x = 0, y = 0, z = 0;
  };
  SceneXYZ mouseOffset(QPoint p);
  SceneXYZ mouseOffset(int x, int y);

  // State as tests and the container read it.
  int quad() const { return m_quad; }
  int drawType() const { return m_drawType; }
  uint32_t optionWord() const { return m_options; }
  int graticuleKind() const { return m_graticuleKind; }
  int graticuleBrightness() const { return m_gratBrightness; }
  GLuint texture(int i) const { return m_drawtexture[i & 3]; }
  uint32_t lastFrameMs() const { return m_lastFrameMs; }
  uint32_t framePeriodMs() const { return m_periodMs; }
  double frameRate() const { return m_fps; }
  bool resetPending() const { return m_resetPending; }
  int refreshIntervalMs() const;
  const orlivex::tiles::ZoneRects& zones() const { return m_zones; }
  bool hasGraticulePixmap();
  QGLTimeoutThread* timeoutThread() const { return m_timeout; }

 signals:
  void doubleClick();
  void clicked(QPoint point);
  void pixelChange(bool up, Qt::KeyboardModifiers modifiers);
  void lineChange(bool up, Qt::KeyboardModifiers modifiers);
  void checkDrawFlags();
  void innerZoomOff();
  // A frame drawn from textures the layer filled for this draw type, every part of a
  // scope's (the benchmark times view changes by it).
  void frameDrawn(int drawType);

 public slots:
  void refresh_gl();
  void setVisibleQuads() {}
  void resetAll();
  void postResizeUpdate() { m_resetPending = true; }
  void onPostReset();
  void onVectorWaveTracking();
  void onCheckDrawFlags();
  void updateGL() { update(); }

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool ensureCurrent();
  void askTileState(MEDIACMD& r);
  void restartRefresh(int ms);
  void calcScene(bool makeTextures);
  void updateSizeGL(int w, int h);
  void drawGL();
  void texturePosition(double& left, double& top, double& right, double& bottom);
  GLuint CalcGeometry(uint width, uint height, uint parts, uint layout, uint drawnRows = 0);
  void clearMesh();
  void drawMesh(int textureWidth);
  // Tells the layer's scope shader how many sample rows each mesh line stands for.
  void setMeshRows();
  void drawHistogram(double left, double top, double right, double bottom);
  void drawQuad(double left, double top, double right, double bottom);
  void drawZones();
  void drawSafeZone(const QRect& rect, const QColor& colour, bool shadow);
  void drawZoomText(QPainter& p);
  void drawCrosshairs(QPainter* p);
  void drawInnerZoom(QPainter* p);
  // The colour of the displayed pixel at a window position, as bytes r, g, b.
  bool readPixel(QPoint p, uint8_t rgb[3]);
  // Picture pixel under a window position; false without a window size.
  bool picturePoint(QPoint window, QPoint& picture) const;

  // Identity and settings.
  const int m_quad;
  void* m_channel = nullptr;
  int m_showTimes = 0;
  int m_useConstant = 0;
  int m_showAll = 0;

  // Textures and draw state.
  GLuint m_drawtexture[4] = {kNoTexture, kNoTexture, kNoTexture, kNoTexture};
  uint32_t m_textureWinW = 0, m_textureWinH = 0;
  int m_drawType = 1;
  uint32_t m_options = 0;
  int m_gratBrightness = 0x7FFFFFFF;
  bool m_checkBusy = false;
  bool m_resetPending = true;
  bool m_glReady = false;

  // Video and pacing.
  uint32_t m_videoW = 100, m_videoH = 75;
  uint32_t m_winW = 0, m_winH = 0;
  double m_fps = 30000.0 / 1001.0;
  uint32_t m_periodMs = 33;
  uint32_t m_lastFrameMs = 0;
  bool m_refreshBusy = false;
  QTimer* m_refresh = nullptr;
  QTimer* m_hover = nullptr;
  QGLTimeoutThread* m_timeout = nullptr;

  // Graticule.
  int m_graticuleKind = 0;
  QMutex m_graticuleMutex{QMutex::Recursive};
  QPixmap* m_graticule = nullptr;
  bool m_graticuleBusy = false;
  std::array<uint8_t, 16112> m_vectorRecord{};
  std::array<uint8_t, 15944> m_waveRecord{};
  std::array<uint8_t, 5384> m_histRecord{};
  std::array<uint8_t, 8096> m_cieRecord{};
  std::array<uint8_t, 1896> m_audioRecord{};
  std::array<uint8_t, 6544> m_ipRecord{};

  // Scene, safe areas and mesh.
  orlivex::tiles::SceneRect m_full, m_picture;
  double m_pictureW = 0, m_pictureH = 0;
  const float m_pictureDepth = 0.5f;
  bool m_actionSafe = false, m_titleSafe = false, m_pictureFrame = false, m_graphicSafe = false,
       m_activeRegion = false;
  orlivex::tiles::ZoneRects m_zones;
  GLuint m_meshBuffer[4] = {0, 0, 0, 0};
  uint32_t m_meshCount[4] = {0, 0, 0, 0};
  std::vector<int> m_lineStart[4], m_lineCount[4];
  uint32_t m_meshLines = 0;
  // The lines asked for when the mesh was built (0: one per sample row) and the sample
  // rows they cover.
  uint32_t m_meshDrawnRows = 0;
  uint32_t m_meshSampleRows = 0;
  float m_meshCover[4][4][4] = {};
  bool m_partsFilled = false;  // every part of the last mesh drawn had its image
  // Repaints while new textures wait for their first images (about a second's worth).
  static constexpr int kEmptyRetries = 100;
  static constexpr int kEmptyRetryMs = 10;
  int m_emptyRetries = 0;
  bool m_retryPending = false;

  // Zoom, pan, inner region.
  float m_zoomX = 1.0f, m_zoomY = 1.0f;
  float m_zoomStep = 0.1f, m_zoomMin = 0.5f, m_zoomMax = 10.0f;
  int m_panX = 0, m_panY = 0;
  int m_transition = 0;  // 0 none, 1 pan drag, 2 wheel zoom
  QPoint m_lastPoint{-1, -1};
  bool m_mouseDown = false;
  bool m_rightReset = false;
  bool m_shapeDrag = false;
  bool m_dataPick = false;
  bool m_vectorHover = false;
  bool m_toolTipShown = false;
  int m_lastPickedLine = 0;
  bool m_innerZoom = false;
  QPoint m_innerStart{-1, -1}, m_innerEnd{-1, -1};
  QList<ymVector2*> m_crosshairs;
};
