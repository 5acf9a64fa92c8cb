// Drawing of a tile: projection, picture quad, scope mesh, safe areas and overlays.
#include <QMutexLocker>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "glvideo.h"
#include "hwboard.h"
#include "hwcmd.h"
#include "signalgeometry.h"

using namespace orlivex::tiles;

namespace {

const uint32_t kValActiveRegion = 64008;

// Types 2 to 5 are drawn as line meshes. Of the others, 0 draws no picture, 6 goes to
// drawHistogram() and the rest to drawQuad().
bool scopeMesh(int drawType) {
  return drawType >= 2 && drawType <= 5;
}

// Cuts towards zero and does not round: 3.9 gives 3 and -3.9 gives -3.
int toInt(double v) {
  return static_cast<int>(v);
}

}  // namespace

// ---- Context set-up and size.

void GLVideo::initializeGL() {
  if (!m_glReady) {
    initializeOpenGLFunctions();
    m_glReady = true;
    ymHwBoardCompileShaders();
  }
  makeCurrent();
  QOpenGLWidget::initializeGL();
  driverVersion();
  // The buffer's content is not kept between frames in this mode, so drawGL() has to clear and
  // draw everything each time.
  setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  if (GLenum code = glGetError()) showErr("OpenGL", "glClearColor", code);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glErrorTest(__FILE__, __LINE__, "backgroundGL", "glClearColor");
  glEnable(GL_NORMALIZE);
  glErrorTest(__FILE__, __LINE__, "backgroundGL", "glEnable(GL_NORMALIZE)");
  glEnable(GL_COLOR_MATERIAL);
  glErrorTest(__FILE__, __LINE__, "backgroundGL", "glEnable(GL_COLOR_MATERIAL)");
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glErrorTest(__FILE__, __LINE__, "backgroundGL", "glDisable(GL_DEPTH_TEST)");
  glDisable(GL_ALPHA_TEST);
  glErrorTest(__FILE__, __LINE__, "backgroundGL", "glDisable(GL_ALPHA_TEST)");
  glEnable(GL_TEXTURE_2D);
  glErrorTest(__FILE__, __LINE__, "backgroundGL", "glEnable(GL_TEXTURE_2D)");
  // White leaves texture colours unchanged when they are multiplied by the current colour. Code
  // that sets another colour has to put white back, as drawSafeZone() does.
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glErrorTest(__FILE__, __LINE__, "backgroundGL", "glColor4f(1, 1, 1, 1.0f)");
}

void GLVideo::resizeGL(int w, int h) {
  updateSizeGL(w, h);
}

void GLVideo::paintGL() {
  drawGL();
}

// Reads its size from the GL viewport, so the context must be current and the viewport set before
// the call. Mesh types skip the rectangles and keep the earlier m_full and m_picture.
void GLVideo::calcScene(bool makeTextures) {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  if (vp[2] == 0 || vp[3] == 0) return;
  if (!scopeMesh(m_drawType) && sceneRects(vp[2], vp[3], m_videoW, m_videoH, m_full, m_picture)) {
    // The sum of both distances is the width because the edges lie on either side of zero: -320
    // and 320 give 640.
    m_pictureW = std::fabs(m_picture.left) + std::fabs(m_picture.right);
    m_pictureH = std::fabs(m_picture.top) + std::fabs(m_picture.bottom);
  }
  if (makeTextures) {
    if (m_drawtexture[0] != kNoTexture) clearTexture();
    getTexture();
  }
}

void GLVideo::updateSizeGL(int w, int h) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Stored before the size check, so a tile shrunk to nothing records 0 and not its last size.
  m_winW = static_cast<uint32_t>(std::max(w, 0));
  m_winH = static_cast<uint32_t>(std::max(h, 0));
  if (w <= 0 || h <= 0) return;
  // Must come before calcScene(), which reads the viewport back to work out the scene.
  glViewport(0, 0, w, h);
  m_zones = storedZoneRects(rect(), w, h, m_videoW, m_videoH);
  // A hidden tile skips the costly texture and graticule work here; the delayed postResizeUpdate()
  // is still scheduled for it.
  if (isVisible()) {
    calcScene(true);
    resetGraticule();
    updateGraticule();
  }
  QOpenGLWidget::resizeGL(w, h);
  QTimer::singleShot(5, this, SLOT(postResizeUpdate()));
}

// ---- One frame.

void GLVideo::drawGL() {
  if (!isVisible()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(Qt::NoPen);
  // Raw OpenGL calls have to stay between this and endNativePainting(), since the painter keeps GL
  // state of its own. The overlays further down use the painter again.
  painter.beginNativePainting();
  makeCurrent();
  // The scene is read back from the viewport: make it the tile's, whatever the paint
  // engine or the platform left.
  const qreal ratio = devicePixelRatioF();
  // The viewport counts device pixels: a tile 400 wide at a ratio of 1.5 needs 600.
  glViewport(0, 0, static_cast<GLsizei>(width() * ratio), static_cast<GLsizei>(height() * ratio));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  bool pushed = false;
  bool filled = false;
  // Remembered because the type can change before the frame ends; frameDrawn must report the type
  // that was really drawn.
  const int typeDrawn = m_drawType;
  // The flag ties each pop to a push, so this may run twice or without a channel and never
  // underflows the matrix stacks.
  auto popMatrices = [&]() {
    if (!pushed) return;
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    pushed = false;
  };
  // Shared by the early exits. It ends the painter too, so those frames carry no graticule,
  // crosshairs or zoom text.
  auto endFrame = [&]() {
    popMatrices();
    glDisable(GL_FRAMEBUFFER_SRGB);
    painter.endNativePainting();
    painter.end();
  };

  if (m_channel) {
    glMatrixMode(GL_PROJECTION);
    glErrorTest(__FILE__, __LINE__, "drawGL", "glMatrixMode(GL_PROJECTION)");
    glPushMatrix();
    glLoadIdentity();
    glErrorTest(__FILE__, __LINE__, "drawGL", "glLoadIdentity()");
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    calcScene(false);
    const double px = m_panX, py = m_panY;
    if (scopeMesh(m_drawType)) {
      double ax = 0, ay = 0;
      // The mesh projection is one unit wide, so the pan, kept in scene units, has to be converted
      // first.
      meshPanOffset(m_panX, m_panY, m_full, ax, ay);
      glOrtho(-0.5 - ax, 0.5 - ax, -0.5 - ay, 0.5 - ay, 0, 1);
    } else {
      // Subtracting the pan moves the window one way and the picture the other: edges -100 and 100
      // with a pan of 10 become -110 and 90, which puts the scene's centre right of the middle.
      glOrtho(m_full.left - px, m_full.right - px, m_full.bottom - py, m_full.top - py, -1, 1);
    }
    glErrorTest(__FILE__, __LINE__, "drawGL", "glOrtho)");
    // Applied inside the projection, so zoom works around the scene's origin and a pan shifts the
    // picture equally far at any zoom.
    glScalef(m_zoomX, m_zoomY, 1.0f);
    glErrorTest(__FILE__, __LINE__, "drawGL", "glScalef)");
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glErrorTest(__FILE__, __LINE__, "drawGL", "glMatrixMode(GL_MODELVIEW)");
    pushed = true;

    if (m_drawtexture[0] == kNoTexture) getTexture();
    if (m_drawtexture[0] != kNoTexture) {
      double left = m_picture.left, top = m_picture.top, right = m_picture.right, bottom = m_picture.bottom;
      texturePosition(left, top, right, bottom);
      // Linear shader output is encoded as sRGB on writing only where the framebuffer supports it.
      // It is switched off again before the painter draws its overlays.
      glEnable(GL_FRAMEBUFFER_SRGB);
      glEnable(GL_TEXTURE_2D);
      glErrorTest(__FILE__, __LINE__, "drawGL", "glEnable(GL_TEXTURE_2D)");
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, m_drawtexture[0]);
      glErrorTest(__FILE__, __LINE__, "drawGL", "glBindTexture(GL_TEXTURE_2D, m_drawtexture[0])");
      filled = fillTexture(0) != 0;
      // A fill may have made the textures again for a new picture size.
      glBindTexture(GL_TEXTURE_2D, m_drawtexture[0]);
      GLint tw = 0, th = 0;
      ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &tw);
      ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &th);
      if (scopeMesh(m_drawType)) {
        if (tw == 0 || th == 0) {
          onCheckDrawFlags();
          endFrame();
          return;
        }
        // drawMesh() clears this flag if a later part cannot be filled, so the frame counts as
        // filled only when part 0, filled above, and the later parts all had data.
        m_partsFilled = true;
        drawMesh(tw);
        filled = filled && m_partsFilled;
      } else if (m_drawType == 0) {
        endFrame();
        return;
      } else if (m_drawType == 6) {
        drawHistogram(left, top, right, bottom);
      } else {
        drawQuad(left, top, right, bottom);
      }
    }
  }

  // Drawn before the matrices are popped, so the outlines pan and zoom with the picture.
  drawZones();
  popMatrices();
  glDisable(GL_FRAMEBUFFER_SRGB);
  painter.endNativePainting();

  onCheckDrawFlags();
  if (m_graticuleKind != 0) {
    // The graticule pixmap is guarded by this mutex, so it is tested and drawn under one lock.
    QMutexLocker lock(&m_graticuleMutex);
    if (m_graticule) painter.drawPixmap(0, 0, *m_graticule);
  }
  drawCrosshairs(&painter);
  drawInnerZoom(&painter);
  drawZoomText(painter);
  // Comes last so that the dimming lies over the picture and the other overlays.
  if (m_graticuleKind != 0 && getDim() > 0) ymDrawDim(&painter, rect());
  painter.end();
  // The draw state check above may have made new textures for a new type.
  const bool same = typeDrawn == m_drawType && m_drawtexture[0] != kNoTexture;
  if (filled && same) m_emptyRetries = 0;
  if (filled) emit frameDrawn(typeDrawn);
  // At most one retry is pending, and each one uses up a count: with 3 left and no data, three
  // more paints follow and then it stops. A filled frame of an unchanged type sets the count to 0.
  if ((!filled || !same) && m_channel && m_emptyRetries > 0 && !m_retryPending) {
    --m_emptyRetries;
    m_retryPending = true;
    // Passing this as the context object drops the call if the tile is destroyed before the timer
    // fires.
    QTimer::singleShot(kEmptyRetryMs, this, [this] {
      m_retryPending = false;
      update();
    });
  }
}

void GLVideo::drawZoomText(QPainter& p) {
  if (m_zoomX == 1.0f && m_zoomY == 1.0f) return;
  const QFont old = p.font();
  QFont f = old;
  f.setPointSizeF(f.pointSizeF() + 3);
  p.setFont(f);
  p.setPen(Qt::green);
  // The box for a single value ends in the bottom right corner: in an 800 by 600 tile it starts at
  // 680, 564 and is 120 by 36.
  const int sw = width() - 1, sh = height() - 1;
  if (m_zoomX != m_zoomY)
    p.drawText(QRect(sw - 159, sh - 35, 120, 36), Qt::AlignCenter,
               QString("Zoom: %1/%2").arg(m_zoomX).arg(m_zoomY));
  else
    p.drawText(QRect(sw - 119, sh - 35, 120, 36), Qt::AlignCenter, QString("Zoom: %1").arg(m_zoomX));
  p.setFont(old);
}

// With graticule kind 0 the picture rectangle passes through unchanged. Kinds 3 to 6 narrow it to
// the plot area of their own record, and other kinds get the whole viewport.
void GLVideo::texturePosition(double& left, double& top, double& right, double& bottom) {
  if (m_graticuleKind == 0) return;
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  if (vp[2] == 0 || vp[3] == 0) return;
  SceneRect full;
  // Scene coordinates have their origin in the middle and y pointing up, so 800 by 600 gives left
  // -400, top 300, right 400 and bottom -300.
  full.left = -vp[2] / 2.0;
  full.top = vp[3] / 2.0;
  full.right = vp[2] / 2.0;
  full.bottom = -vp[3] / 2.0;
  SceneRect r = full;
  QMutexLocker lock(&m_graticuleMutex);
  auto intArea = [&](const RecordReader& rec) {
    return plotArea(full, rec.i32(0), rec.i32(4), rec.i32(8), rec.i32(12));
  };
  switch (m_graticuleKind) {
    case 3:
      r = intArea(RecordReader(m_histRecord));
      break;
    case 4: {
      const RecordReader rec(m_cieRecord);
      // This record holds doubles, 8 bytes apart, where the other kinds hold 32-bit integers 4
      // bytes apart.
      r = plotArea(full, rec.real(0), rec.real(8), rec.real(16), rec.real(24));
      break;
    }
    case 5:
      r = intArea(RecordReader(m_audioRecord));
      break;
    case 6:
      r = intArea(RecordReader(m_ipRecord));
      break;
    default:
      break;
  }
  left = r.left;
  top = r.top;
  right = r.right;
  bottom = r.bottom;
}

void GLVideo::fullViewport(double& left, double& top, double& right, double& bottom) {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  SceneRect r;
  // On failure the caller's four values stay as they were.
  if (!fullViewportRect(vp[2], vp[3], r)) return;
  left = r.left;
  top = r.top;
  right = r.right;
  bottom = r.bottom;
}

void GLVideo::drawQuad(double left, double top, double right, double bottom) {
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glBegin(GL_QUADS);
  // Texture row 0 goes to the top edge, so an image stored top row first appears upright.
  glTexCoord2f(0.0f, 0.0f);
  glVertex3d(left, top, m_pictureDepth);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3d(right, top, m_pictureDepth);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3d(right, bottom, m_pictureDepth);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3d(left, bottom, m_pictureDepth);
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

void GLVideo::drawHistogram(double left, double top, double right, double bottom) {
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  m_options &= ~0x20000000u;
  // With this option the texture is one picture over the whole area, not three bands.
  if (m_options & 2) {
    drawQuad(left, top, right, bottom);
    return;
  }
  int32_t section;
  {
    QMutexLocker lock(&m_graticuleMutex);
    section = RecordReader(m_histRecord).i32(histrec::kSection);
  }
  // Each band reads only its own third of the texture: its edge rows at half a texel
  // inside it, or the filter blends in the next band's last row (a dot of the luma bars
  // over the chroma band).
  GLint textureH = 0;
  ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureH);
  // At 300 texture rows the inset is about 0.00167, so the middle band reads from 0.335 to 0.665
  // and not from one third to two thirds.
  const float inset = textureH > 0 ? 0.5f / textureH : 0.0f;
  glBegin(GL_QUADS);
  for (int k = 0; k < 3; ++k) {
    // Lowers each band by whole sections: a section of 100 puts the three bands 0, 100 and 200
    // below the first position.
    const double shift = static_cast<double>(k) * section;
    const float t0 = k / 3.0f + inset, t1 = (k + 1) / 3.0f - inset;
    glNormal3f(0.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, t0);
    glVertex3d(left, top - shift, m_pictureDepth);
    glTexCoord2f(1.0f, t0);
    glVertex3d(right, top - shift, m_pictureDepth);
    glTexCoord2f(1.0f, t1);
    glVertex3d(right, bottom - shift, m_pictureDepth);
    glTexCoord2f(0.0f, t1);
    glVertex3d(left, bottom - shift, m_pictureDepth);
  }
  glEnd();
  glErrorTest(__FILE__, __LINE__, "drawGL", "glEnd(GL_QUADS)");
  glDisable(GL_TEXTURE_2D);
}

// ---- Scope mesh.

GLuint GLVideo::CalcGeometry(uint width, uint height, uint parts, uint layout, uint drawnRows) {
  // The per-part member arrays have four entries.
  parts = std::min(parts, 4u);
  std::vector<MeshPart> mesh;
  m_meshLines = buildMesh(width, height, m_drawType, parts, layout, mesh, drawnRows);
  m_meshDrawnRows = drawnRows;
  m_meshSampleRows = parts > 0 ? mesh[0].sampleRows : 0;
  for (uint i = 0; i < parts; ++i) {
    MeshPart& part = mesh[i];
    // Zero stands for no buffer, so a rebuild frees the old one here and a first build skips the
    // call.
    if (m_meshBuffer[i]) glDeleteBuffers(1, &m_meshBuffer[i]);
    m_meshBuffer[i] = 0;
    glGenBuffers(1, &m_meshBuffer[i]);
    glBindBuffer(GL_ARRAY_BUFFER, m_meshBuffer[i]);
    // The part's own vertices: half-width parts hold fewer than width x height.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(part.vertices.size() * sizeof(float)),
                 part.vertices.data(), GL_STREAM_DRAW);
    glErrorTest(__FILE__, __LINE__, "drawGL", "glBufferData");
    m_meshCount[i] = part.count;
    m_lineStart[i] = std::move(part.lineStart);
    m_lineCount[i] = std::move(part.lineCount);
    // Sixteen floats are four corners of x, y and two texture coordinates, the order drawMesh()
    // reads them in.
    std::copy(&part.cover[0][0], &part.cover[0][0] + 16, &m_meshCover[i][0][0]);
    // Swapping with an empty vector frees the memory at once, where clear() would keep the
    // capacity until all parts are loaded.
    std::vector<float>().swap(part.vertices);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return m_meshBuffer[0];
}

void GLVideo::clearMesh() {
  bool buffers = false;
  for (GLuint b : m_meshBuffer) buffers = buffers || b != 0;
  // Buffers can only be deleted in a current context, and it is asked for only if there are any.
  // The counts go to 0 in either case, which makes the next drawMesh() build anew.
  const bool current = buffers && ensureCurrent();
  for (int i = 0; i < 4; ++i) {
    m_lineStart[i].clear();
    m_lineCount[i].clear();
    m_meshCount[i] = 0;
    if (m_meshBuffer[i] && current) glDeleteBuffers(1, &m_meshBuffer[i]);
    m_meshBuffer[i] = 0;
  }
  m_meshLines = 0;
  m_meshDrawnRows = 0;
  m_meshSampleRows = 0;
}

// Sets the area, picks the number of parts, rebuilds the mesh if it does not fit and draws part by
// part. It relies on drawGL() for the projection, a current modelview matrix and the filled
// texture of part 0.
void GLVideo::drawMesh(int textureWidth) {
  GLint vp[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, vp);
  // Height in pixels of the area the mesh covers.
  double meshPixels = 0;
  if (m_drawType == 2) {
    // Keeps the vectorscope square at nine tenths of the shorter side. For 800 by 600 the scales
    // are 0.675 and 0.9, both giving 540 pixels.
    const double w = vp[2], h = vp[3], m = std::min(w, h);
    meshPixels = 0.9 * m;
    if (w > h)
      glScaled(0.9 * m / w, 0.9, 1.0);
    else
      glScaled(0.9, 0.9 * m / h, 1.0);
  } else {
    double L, T, R, B, RW, RH, S;
    {
      // The values are copied out so that the lock is not held during the GL calls.
      QMutexLocker lock(&m_graticuleMutex);
      const RecordReader rec(m_waveRecord);
      L = rec.i32(0);
      T = rec.i32(4);
      R = rec.i32(8);
      B = rec.i32(12);
      RW = rec.real(32);
      RH = rec.real(40);
      S = rec.i32(waverec::kSection);
    }
    // Without a record (its size 0) the mesh keeps the whole tile.
    if (RW > 0 && RH > 0) {
      const double vx = vp[0], vy = vp[1], vw = vp[2], vh = vp[3];
      // Scales record units to viewport pixels: with a record width of 1024, a viewport 2048 wide
      // at 0, left 64 and right 960, x is 128 and the width 1792.
      const int x = toInt(L / RW * vw + vx), w = toInt((R - L) / RW * vw + vx);
      int y, height;
      if (m_options & 2) {
        height = toInt((B - T) / RH * vh + vy);
        // The record counts down from the top and glViewport up from the bottom, so the top gap
        // and the height are both taken off the viewport height.
        y = toInt(vh - T / RH * vh - (B - T) / RH * vh + vy);
      } else if (m_options & 0x20000000u) {
        height = toInt((B - T) / RH * vh + vy);
        y = toInt(vh - T / RH * vh - height + vy);
      } else {
        height = toInt(3 * S - T);
        y = toInt(vh - height - T);
      }
      // Negative sizes are a GL error, so they become 0. This viewport is temporary; the tile's
      // own returns at the end.
      glViewport(x, y, std::max(w, 0), std::max(height, 0));
      meshPixels = std::max(height, 0);
    } else {
      meshPixels = vp[3];
    }
  }

  uint parts;
  uint layout = 0;
  if (m_drawType == 2 || (m_options & 2)) {
    parts = 1;
    layout = (m_drawType != 2 && (m_options & 0x20000000u)) ? 1 : 0;
  } else if (m_options & 0x40000000u) {
    parts = layout = (m_drawType == 4) ? 3 : 1;
  } else {
    parts = 3;
    layout = (m_options & 0x20000000u) ? 1 : 0;
  }
  // One line per pixel row of a part's band (at the zoom shown): drawn on the GUI thread,
  // in software where there is no GPU, lines finer than the pixels cost the most and add
  // nothing a line per pixel row cannot show (the shader adds up the rows it covers).
  const double bandPixels = meshPixels * m_zoomY * ((parts > 1 && layout == 0) ? 1.0 / 3.0 : 1.0);
  const uint drawnRows = static_cast<uint>(std::max(1.0, std::round(bandPixels)));
  // A mesh is built for one row count, so a resize or vertical zoom that changes it forces a
  // rebuild.
  if (m_meshCount[0] != 0 && m_meshDrawnRows != drawnRows) clearMesh();
  // Testing the last part as well catches a switch from one part to three, where part 0 exists but
  // part 2 is still empty.
  if (m_meshCount[0] == 0 || m_meshCount[parts - 1] == 0) {
    if (m_drawType == 2)
      CalcGeometry(m_videoW / 2, m_videoH, 1, 0, drawnRows);
    else
      CalcGeometry(m_videoW, m_videoH, parts, layout, drawnRows);
  }

  glMatrixMode(GL_MODELVIEW);
  // This leaves x and y alone and only moves the flat mesh to the far plane of the projection,
  // still inside its depth range.
  glOrtho(-1, 1, -1, 1, 0, 1);
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  // The frame was cleared with alpha 1, so what is there keeps its full value and new light is
  // added: overlapping lines get brighter.
  glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
  glBlendColor(0.0f, 0.0f, 0.0f, 1.0f);
  glEnable(GL_TEXTURE_2D);

  const QRect region = g_activeRegion;
  const int regionHeight = region.bottom() - region.top();
  const int lines = static_cast<int>(m_meshLines);
  for (uint i = 0; i < parts; ++i) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Part 0 was filled by drawGL(). A failed fill is only noted here; the part is still drawn
    // from the texture it has.
    if (i > 0 && !fillTexture(i)) m_partsFilled = false;
    if (m_meshCount[0] == 0) break;
    setMeshRows();
    glBindTexture(GL_TEXTURE_2D, m_drawtexture[i]);
    glBindBuffer(GL_ARRAY_BUFFER, m_meshBuffer[i]);
    // A vertex takes 16 bytes, the position at 0 and the texture coordinates at 8. With a buffer
    // bound, these pointers are offsets into it.
    glVertexPointer(2, GL_FLOAT, 16, reinterpret_cast<const void*>(0));
    glTexCoordPointer(2, GL_FLOAT, 16, reinterpret_cast<const void*>(8));
    const std::vector<int>& starts = m_lineStart[i];
    const std::vector<int>& counts = m_lineCount[i];
    // The layer's waveform images are scopes of the region already: their rows are code
    // values, not picture lines, so every row is drawn. Picking rows by the region's
    // share of the picture lost whole code ranges (all below mid-scale with a region of
    // half the picture's height, as one of the previous format at 2160 lines).
    const bool whole =
        starts.empty() || lines <= 0 || regionHeight <= 0 || (m_drawType >= 3 && m_drawType <= 5);
    // For example 300 lines for 1080 sample rows take this path; when lines are not fewer than
    // sample rows, strips are drawn.
    if (lines > 0 && static_cast<uint32_t>(lines) < m_meshSampleRows) {
      // Lines one pixel row apart cover the part's band: drawn as the one quad they fill.
      glBegin(GL_QUADS);
      for (const float* c : m_meshCover[i]) {
        glTexCoord2f(c[2], c[3]);
        glVertex2f(c[0], c[1]);
      }
      glEnd();
    } else if (whole) {
      glDrawArrays(GL_LINE_STRIP, starts.empty() ? 0 : starts[0], static_cast<GLsizei>(m_meshCount[i]));
    } else if (m_drawType == 2) {
      // Every line once: the texture holds the whole vectorscope.
      for (int j = 0; j < lines; ++j) glDrawArrays(GL_LINE_STRIP, starts[j], counts[0]);
    } else {
      const double f = static_cast<double>(regionHeight) / m_videoH;
      int top = region.top();
      if (textureWidth > 1920) top /= 2;
      for (int j = 0; j < lines; ++j) {
        int line = j;
        if (f < 1.0) {
          line = toInt(j * f + top);
          if (j > region.bottom()) line = region.bottom() - 1;
        }
        line = std::clamp(line, 0, lines - 1);
        if (counts[line] == -1) break;
        glDrawArrays(GL_LINE_STRIP, starts[line], counts[line]);
      }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_TEXTURE_2D);
  }
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  // Later steps read the viewport back or draw over the whole tile, so the narrowed one must not
  // remain.
  glViewport(vp[0], vp[1], vp[2], vp[3]);
}

void GLVideo::setMeshRows() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (!program) return;
  const GLint rows = glGetUniformLocation(static_cast<GLuint>(program), "rows");
  // A location of -1 means the current program does not use this uniform, so there is nothing to
  // set.
  if (rows < 0) return;
  const bool coarse = m_meshLines > 0 && m_meshLines < m_meshSampleRows;
  // Coarse meshes pass both counts, such as 1080 and 300. Otherwise zeros are written, so that
  // values from an earlier coarse mesh do not linger in the program.
  glUniform2f(rows, coarse ? static_cast<GLfloat>(m_meshSampleRows) : 0.0f,
              coarse ? static_cast<GLfloat>(m_meshLines) : 0.0f);
}

// ---- Safe areas and the active region.

void GLVideo::drawZones() {
  // Guides belong to plain picture tiles that have a channel and a texture.
  if (m_graticuleKind != 0 || !m_channel || m_drawtexture[0] == kNoTexture) return;
  const QColor white(255, 255, 255);
  if (m_actionSafe) drawSafeZone(m_zones.action, white, false);
  if (m_titleSafe) drawSafeZone(m_zones.title, white, false);
  if (m_graphicSafe) drawSafeZone(m_zones.graphic, white, false);
  if (m_pictureFrame) {
    drawSafeZone(m_zones.frame, white, false);
    if (m_videoH != nominalHeight(m_videoW, m_videoH)) drawSafeZone(m_zones.frame, white, false);
  }
  // Starts from the default command, so fields not set here hold its values. The answer comes back
  // in the same structure, with the four edges in the mask, start and end fields.
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctGetValue;
  r.flags = 0x10560;
  r.cmdalt = kValActiveRegion;
  // Without an answer only the region outline is left out; the guides above are already drawn.
  if (SetMode(&r) <= 0) return;
  const int left = static_cast<int>(r.videoMask), right = static_cast<int>(r.audioMask);
  const int top = static_cast<int>(r.start), bottom = static_cast<int>(r.end);
  // With the region display off, an outline is still drawn for a region whose edges are one line
  // apart, such as 100 and 101.
  if (!m_activeRegion && bottom != top + 1) return;
  const QRect outline = activeRegionOutline(static_cast<int>(m_winW), static_cast<int>(m_winH), m_videoW,
                                            m_videoH, m_picture.top, m_zones.frame, left, right, top, bottom);
  if (!outline.isNull()) drawSafeZone(outline, QColor(250, 200, 0), false);
}

void GLVideo::drawSafeZone(const QRect& rect, const QColor& colour, bool) {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  // The lines take their colour from the fixed pipeline, so a bound program is released. It is not
  // bound again here.
  if (program) glUseProgram(0);
  glEnable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  const QRect s = outlineSpan(rect, width(), height());
  const double x1 = s.left(), y1 = s.top(), x2 = s.right(), y2 = s.bottom();
  glColor4ub(static_cast<GLubyte>(colour.red()), static_cast<GLubyte>(colour.green()),
             static_cast<GLubyte>(colour.blue()), 255);
  // GL_LINES takes vertices in pairs, so each corner appears twice to form four edges.
  glBegin(GL_LINES);
  glVertex2d(x1, y1);
  glVertex2d(x2, y1);
  glVertex2d(x2, y1);
  glVertex2d(x2, y2);
  glVertex2d(x2, y2);
  glVertex2d(x1, y2);
  glVertex2d(x1, y2);
  glVertex2d(x1, y1);
  glEnd();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
