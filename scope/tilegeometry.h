// Arithmetic of the picture tiles and their container: repaint pacing, frame rate,
// scene and safe-area rectangles, active-region and inner-region mapping, texture
// shapes, tile rectangles and the composed screenshot. No widget and no OpenGL,
// so tests call it directly.
#pragma once

#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>
#include <Qt>

#include <cstdint>

namespace orlivex::tiles {

// ---- Frame rate and repaint pacing.

// rate / scale frames per second and trunc(1000 / fps) milliseconds (at least 1). False,
// and nothing written, when rate or scale is 0: the caller keeps its previous values.
bool frameRate(uint32_t rate, uint32_t scale, double& fps, uint32_t& periodMs);

// One tick of the repaint pacer. F is the layer's last frame time, L the last frame time
// that led to a repaint, now the clock, all in milliseconds of one wrapping clock.
struct PaceStep {
  bool repaint = false;  // schedule a repaint
  bool stale = false;    // no new frame for more than 200 ms: back off
  bool missed = false;   // the next frame is due in less than 5 ms
  uint32_t last = 0;     // the last frame time to keep
  int restartMs = 0;     // when the single-shot timer fires next
};
PaceStep paceTick(uint32_t frameMs, uint32_t lastMs, uint32_t nowMs, uint32_t periodMs, bool showAll);

// ---- Scene (origin at the tile centre, y upwards).

struct SceneRect {
  double left = 0, right = 0, top = 0, bottom = 0;
};
// The whole tile of w x h pixels and the picture of W x H fitted into it keeping its
// aspect. False when w or h is 0 (nothing computed).
bool sceneRects(int w, int h, uint32_t videoW, uint32_t videoH, SceneRect& full, SceneRect& picture);
// The whole viewport of w x h around its centre (y up). False, nothing written, when w or
// h is 0.
bool fullViewportRect(int w, int h, SceneRect& out);
// The widget rectangle made square around its centre (the longer side shortened by the
// difference, half at each end) and inset by 24 pixels on every side.
QRect squareGraticuleRect(const QRect& widget);

// The plot area of a graticule record (its first four values L, T, R, B) inside the
// full tile rectangle.
SceneRect plotArea(const SceneRect& full, double l, double t, double r, double b);

// Projection of the scope mesh (draw types 2 to 5): the offsets ax, ay of
// glOrtho(-0.5 - ax, 0.5 - ax, -0.5 - ay, 0.5 - ay, 0, 1) for a pan in window pixels.
void meshPanOffset(int panX, int panY, const SceneRect& full, double& ax, double& ay);

// ---- Safe areas.

struct SafeFractions {
  double left = 0, right = 0, top = 0, bottom = 0;
};

// Height of the nominal active picture of a W x H frame: 486 or 576 for 720 wide
// frames, 720 for 1280, 1080 for 1920, else H.
uint32_t nominalHeight(uint32_t videoW, uint32_t videoH);
// Window rows taken by lines beyond the nominal height (never negative).
int extraLines(int windowW, uint32_t videoW, uint32_t videoH);

// Rectangles with inclusive corners in widget pixels. Rows are as the outline drawing
// places them, counted from the bottom of the tile.
struct ZoneRects {
  int dx = 0, dy = 0, extra = 0;
  int sw = 0, sh = 0;  // base rectangle (0, 0, sw, sh)
  QRect action, title, picture, frame, active, graphic;
};
ZoneRects zoneRects(const QRect& widget, int windowW, int windowH, uint32_t videoW, uint32_t videoH,
                    const SafeFractions& graphic, const SafeFractions& action, const SafeFractions& title);

// Outline of the active region (picture pixels, as the layer answers them: left, right,
// top, bottom) in outline coordinates; pictureTop is the top of the picture rectangle of
// the scene and frame the picture-frame rectangle.
QRect activeRegionOutline(int windowW, int windowH, uint32_t videoW, uint32_t videoH, double pictureTop,
                          const QRect& frame, int left, int right, int top, int bottom);

// Vertices of an outline: (x1 - hw, y1 - hh) to (x2 - hw + 1, y2 - hh + 1) with hw, hh the
// integer halves of the widget size.
QRect outlineSpan(const QRect& r, int widgetW, int widgetH);

// ---- Inner region.

// An inner region dragged between two window corners, in picture pixels as sent to the
// layer (right and bottom exclusive). A corner in the bands beside, above or below the
// picture counts as the picture's edge. False when a corner is not set (-1) or a size is
// zero.
struct InnerRegion {
  int left = 0, right = 0, top = 0, bottom = 0;
};
bool innerRegion(QPoint start, QPoint end, int windowW, int windowH, uint32_t videoW, uint32_t videoH,
                 InnerRegion& out);

// ---- Zoom and marks.

struct Zoom {
  float x = 1.0f, y = 1.0f;
};
struct ZoomLimits {
  float step = 0.1f, minimum = 0.5f, maximum = 10.0f;
};
// One wheel step: up for a positive delta. Without modifiers both zooms move together
// from the horizontal one, with Control only the horizontal, with Alt only the vertical;
// other modifiers change nothing. A zoom within 0.0001 of 1.0 becomes exactly 1.0.
Zoom wheelZoom(Zoom z, int delta, Qt::KeyboardModifiers modifiers, const ZoomLimits& limits);

// Whether picture line y belongs to the field shown of an interlaced signal whose field
// starts at lineOffset and iOffset (every line of a progressive signal does).
bool fieldLineVisible(int y, bool interlaced, int lineOffset, int iOffset, uint32_t videoH);

// ---- Graticule lines.

// An axis-aligned graticule line from one endpoint to the other: vertical at the start's
// x when it is steeper than 45 degrees, else horizontal at the start's y, ending one
// pixel short of the other endpoint. With byY the start is the endpoint with the smaller
// y (the first on a tie), else the first. False for a line of zero length.
bool axisLine(int x1, int y1, int x2, int y2, bool byY, QLine& out);

// ---- Textures.

struct TextureShape {
  bool linear = true;   // GL_LINEAR, else GL_NEAREST
  bool storage = true;  // false: the texture gets no storage (the layer gives it one)
  bool red16 = false;   // GL_R16 / GL_RED, else GL_RGBA8 / GL_BGRA
  int width = 0, height = 0;
};
// Textures a tile of this draw type creates: 3 for types 3 to 5, else 1.
int textureCount(int drawType);
TextureShape textureShape(int drawType, uint32_t options, int index, uint32_t videoW, uint32_t videoH);

// ---- Container.

// Rectangle of tile i in a container of width x height showing `count` tiles.
QRect quadRect(int count, int i, int width, int height, bool inset);

// Texture size of the whole scope area (cxTexture(-1), cyTexture(-1)).
uint32_t areaTextureWidth(int count, int width);
uint32_t areaTextureHeight(int count, int height);

// The composed screenshot: its size and where each visible tile's shot goes.
struct Composite {
  QSize size;
  QVector<QPoint> at;
};
Composite compositeLayout(int count, const QVector<QSize>& shots);

}  // namespace orlivex::tiles
