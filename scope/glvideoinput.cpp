// Mouse and wheel on a scope tile: zoom, pan, marks, the inner region and, in data-pick
// mode, picture positions and the colour under the cursor.
#include <GL/glu.h>

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "glvideo.h"
#include "hwcmd.h"
#include "signalgeometry.h"
#include "sysutil.h"

using namespace orlivex::tiles;

namespace {

const uint32_t kValTileSwitch = 64014;

// Other modifier bits, such as the keypad's, are dropped here; without that the press handler's
// comparison with NoModifier would fail although none of Shift, Ctrl and Alt is down.
Qt::KeyboardModifiers held(Qt::KeyboardModifiers m) {
  return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

}  // namespace

void swapVal(int* a, int* b) {
  if (!a || !b) return;
  const int t = *a;
  *a = *b;
  *b = t;
}

// ---- Mouse and wheel.

void GLVideo::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->localPos().toPoint();
  // In data-pick mode a press just records the hold, so no mark, pan or reset starts; the move
  // handler then sends positions while the button is down, and a left release sends the final one.
  if (m_dataPick) {
    m_mouseDown = true;
    return;
  }
  const Qt::KeyboardModifiers mods = held(event->modifiers());
  switch (event->button()) {
    case Qt::MiddleButton:
      if (m_graticuleKind == 0) oneToOne();
      return;
    case Qt::RightButton:
      if (mods & Qt::ShiftModifier) {
        removeAllCrosshairs();
        return;
      }
      m_rightReset = true;
      resetTransition();
      // Still held after 750 ms: the container resets every tile.
      QTimer::singleShot(750, this, [this]() {
        if (QWidget* parent = parentWidget()) QMetaObject::invokeMethod(parent, "onResetTransitions");
      });
      return;
    case Qt::LeftButton:
      break;
    default:
      return;
  }
  m_mouseDown = true;
  if (mods != Qt::NoModifier) {
    const bool shift = mods & Qt::ShiftModifier, control = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    int kind = -1;
    // Three keys come first: Ctrl and Alt are also down in that case and would pick kind 3.
    // drawCrosshairs gives the numbers their shapes: 0 a single cross, 1 a line between two
    // crosses, 2 a rectangle, 3 an ellipse.
    if (shift && control && alt)
      kind = 2;
    else if (control && alt)
      kind = 3;
    else if (shift && control)
      kind = 1;
    else if (shift && alt) {
      undoCrosshair();
      return;
    } else if (shift)
      kind = 0;
    // Ctrl alone or Alt alone matches no branch, so kind is still -1 and no mark is added.
    if (kind < 0) return;
    // The list owns the mark once addCrosshair has appended it; undo, removal of all marks and the
    // limit on their number delete it.
    ymVector2* mark = new ymVector2;
    mark->kind = kind;
    mark->x1 = pos.x();
    mark->y1 = pos.y();
    if (kind > 0) {
      mark->x2 = pos.x();
      mark->y2 = pos.y();
      m_shapeDrag = true;
    }
    addCrosshair(mark);
    return;
  }
  if (m_innerZoom) {
    startInnerZoom(pos);
    return;
  }
  m_lastPoint = pos;
  m_transition = 1;
}

void GLVideo::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->localPos().toPoint();
  if (m_innerZoom) {
    if (m_mouseDown) modInnerZoom(pos);
    return;
  }
  if (m_dataPick) {
    updateToolTip(event);
    return;
  }
  if (!m_mouseDown) {
    setFocus();
    if (m_drawType == 2) m_vectorHover = true;
    return;
  }
  if (m_shapeDrag) {
    // The list may empty in the middle of a drag, as Shift with the right button removes the
    // marks, and back() on an empty list is undefined.
    if (!m_crosshairs.isEmpty()) {
      m_crosshairs.back()->x2 = pos.x();
      m_crosshairs.back()->y2 = pos.y();
    }
    update();
    return;
  }
  if (m_transition == 1) processTransition(pos, 0, Qt::NoModifier);
}

void GLVideo::mouseReleaseEvent(QMouseEvent* event) {
  m_mouseDown = false;
  m_rightReset = false;
  if (m_innerZoom) setInnerRect();
  if (event->button() != Qt::LeftButton) return;
  m_shapeDrag = false;
  if (!m_dataPick) return;
  QPoint picture;
  if (!picturePoint(event->localPos().toPoint(), picture)) return;
  m_lastPickedLine = picture.y();
  emit clicked(picture);
}

void GLVideo::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!(event->modifiers() & Qt::ControlModifier)) {
    emit doubleClick();
    return;
  }
  // Ctrl with a double click toggles a value of the channel: it is read, then 1 is written if it
  // was 0, otherwise 0.
  if (!m_channel) return;
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctGetValue;
  r.flags = 0x10060;
  r.cmdalt = kValTileSwitch;
  r.infoMask = static_cast<uint32_t>(m_quad);
  // SetMode puts its answer into the command it is given, so the request is kept as a clean base
  // for the write.
  const MEDIACMD request = r;
  const bool answered = SetMode(&r) > 0;
  // A failed query counts as 0, so the write that follows sends 1.
  const uint32_t now = answered ? r.position : 0;
  r = request;
  r.command = ctSetValue;
  r.position = now == 0 ? 1 : 0;
  SetMode(&r);
}

void GLVideo::wheelEvent(QWheelEvent* event) {
  const QPoint pos = event->position().toPoint();
  // The wheel's own direction: vertical, or horizontal for a sideways wheel.
  const QPoint angle = event->angleDelta();
  const int delta = angle.y() != 0 ? angle.y() : angle.x();
  if (m_dataPick) {
    if (event->modifiers() & Qt::ControlModifier)
      processPixelScroll(delta, event->modifiers());
    else
      processLineScroll(delta, event->modifiers());
    return;
  }
  // A wheel turn during a drag would overwrite state 1 with 2 and stop the pan.
  if (m_mouseDown) return;
  m_transition = 2;
  processTransition(pos, delta, event->modifiers());
}

void GLVideo::leaveEvent(QEvent* event) {
  m_vectorHover = false;
  if (!m_toolTipShown) QToolTip::showText(QCursor::pos(), QString());
  QOpenGLWidget::leaveEvent(event);
}

// ---- Zoom and pan.

void GLVideo::processTransition(QPoint pos, int delta, Qt::KeyboardModifiers modifiers) {
  // (-1, -1) stands for no last point; the next transition then takes its own position as the
  // start, so a pan's first step is 0 instead of a jump.
  if (m_transition == 0 || !m_channel) {
    m_lastPoint = QPoint(-1, -1);
    return;
  }
  if (m_lastPoint == QPoint(-1, -1)) m_lastPoint = pos;
  if (m_transition == 2) {
    const Zoom z = wheelZoom(Zoom{m_zoomX, m_zoomY}, delta, modifiers, ZoomLimits{m_zoomStep, m_zoomMin, m_zoomMax});
    m_zoomX = z.x;
    m_zoomY = z.y;
    update();
  } else if (m_transition == 1) {
    // Window rows grow downwards while m_panY grows upwards, so a drag from row 100 to 90 adds 10.
    // The last point then moves along, or the next step would count this one again.
    m_panX += pos.x() - m_lastPoint.x();
    m_panY += m_lastPoint.y() - pos.y();
    m_lastPoint = pos;
    update();
  }
}

void GLVideo::processPixelScroll(int delta, Qt::KeyboardModifiers modifiers) {
  // Just the direction leaves here, not the size: -120 and -15 both send true, while 0 sends false
  // like a positive delta.
  emit pixelChange(delta < 0, modifiers);
}

void GLVideo::processLineScroll(int delta, Qt::KeyboardModifiers modifiers) {
  emit lineChange(delta < 0, modifiers);
}

float GLVideo::oneToOne() {
  if (ensureCurrent()) {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    if (GLenum code = glGetError()) ErrOut("glGetIntegerv() error %d", static_cast<int>(code));
  }
  // Without a size there is nothing to match.
  if (m_videoW == 0 || m_videoH == 0 || m_winW == 0 || m_winH == 0) return m_zoomX;
  m_panX = m_panY = 0;
  const float a = static_cast<float>(m_videoH) / m_videoW, b = static_cast<float>(m_winH) / m_winW;
  float z;
  // The side with the larger ratio of picture to window decides. 1920 x 1080 in 800 x 600 compares
  // 0.5625 with 0.75 and takes the width, 1920 / 800 = 2.4; 720 x 576 in 640 x 360 takes the
  // height, 576 / 360 = 1.6.
  if (a >= b) {
    // Equal height and equal shape mean equal size: the zoom becomes 1, but the return value is 0,
    // unlike the other paths, which return the zoom in force.
    if (m_videoH == m_winH && a == b) {
      m_zoomX = m_zoomY = 1.0f;
      update();
      return 0.0f;
    }
    z = static_cast<float>(m_videoH) / m_winH;
  } else {
    z = static_cast<float>(m_videoW) / m_winW;
  }
  m_zoomX = m_zoomY = z;
  update();
  return z;
}

// ---- Inner region.

void GLVideo::startInnerZoom(QPoint p) {
  m_innerStart = p;
  // Until the first move sets an end, drawInnerZoom finds -1 and draws nothing.
  m_innerEnd = QPoint(-1, -1);
  update();
}

void GLVideo::modInnerZoom(QPoint p) {
  m_innerEnd = p;
  update();
}

void GLVideo::endInnerZoom() {
  m_innerStart = m_innerEnd = QPoint(-1, -1);
  setInnerRect();
  update();
}

// ---- Marks.

void GLVideo::addCrosshair(ymVector2* mark) {
  if (!mark) return;
  m_crosshairs.append(mark);
  removeExtra();
  update();
}

void GLVideo::undoCrosshair() {
  if (!m_crosshairs.isEmpty()) delete m_crosshairs.takeLast();
  update();
}

void GLVideo::removeAllCrosshairs() {
  // Every graticule fetch comes here, also from the paint: repaint only for a change.
  if (m_crosshairs.isEmpty()) return;
  // qDeleteAll frees the marks but leaves their addresses in the list, so the list must be cleared
  // before a paint walks it.
  qDeleteAll(m_crosshairs);
  m_crosshairs.clear();
  update();
}

void GLVideo::removeExtra() {
  // Dropping one is enough, because addCrosshair calls this after each append; the oldest mark
  // goes, and the one being dragged stays last.
  if (m_crosshairs.size() > kMaxMarks) delete m_crosshairs.takeFirst();
}

// ---- Data pick.

bool GLVideo::picturePoint(QPoint window, QPoint& picture) const {
  if (m_winW == 0 || m_winH == 0) return false;
  // Scales from window to picture in double and cuts the fraction: column 480 of a 960 wide window
  // over a 1920 wide picture gives 960. Points outside the window can give results outside the
  // picture.
  picture = QPoint(static_cast<int>(static_cast<double>(m_videoW) * window.x() / m_winW),
                   static_cast<int>(static_cast<double>(m_videoH) * window.y() / m_winH));
  return true;
}

bool GLVideo::readPixel(QPoint p, uint8_t rgb[3]) {
  if (m_winW == 0 || m_winH == 0 || !ensureCurrent()) return false;
  // Rows count from the bottom; the cursor's own pixel, kept inside the picture.
  const int x = std::clamp(p.x(), 0, static_cast<int>(m_winW) - 1);
  const int y = std::clamp(static_cast<int>(m_winH) - 1 - p.y(), 0, static_cast<int>(m_winH) - 1);
  glFlush();
  // QOpenGLWidget draws into a framebuffer object of its own, so reading from framebuffer 0 would
  // not give the tile's picture.
  glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  uint8_t pixel[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  rgb[0] = pixel[0];
  rgb[1] = pixel[1];
  rgb[2] = pixel[2];
  return true;
}

void GLVideo::updateToolTip(QMouseEvent* event) {
  m_toolTipShown = true;
  const QPoint m = event->localPos().toPoint();
  QPoint px;
  if (!picturePoint(m, px)) return;
  if (px.x() < 0 || px.y() < 0 || px.x() > static_cast<int>(m_videoW) || px.y() > static_cast<int>(m_videoH))
    return;
  if (m_mouseDown) {
    m_lastPickedLine = px.y();
    emit clicked(px);
  }
  uint8_t c[3];
  if (!readPixel(m, c)) return;
  auto percent = [](uint8_t v) { return static_cast<int>(std::lround(v * 100.0 / 255.0)); };
  const QString text = QString("%1 x %2\nr: %3% (%4)\ng: %5% (%6)\nb: %7% (%8)")
                           .arg(px.x())
                           .arg(px.y())
                           .arg(percent(c[0]))
                           .arg(c[0])
                           .arg(percent(c[1]))
                           .arg(c[1])
                           .arg(percent(c[2]))
                           .arg(c[2]);
  QToolTip::showText(event->globalPos(), text, this);
}

QColor GLVideo::getPixel(QPoint p) {
  uint8_t c[3] = {0, 0, 0};
  // If the read fails, the preset zeros remain and give opaque black.
  readPixel(p, c);
  return QColor(c[0], c[1], c[2], 255);
}

bool GLVideo::validatePoint(QPoint& p) {
  return fieldLineVisible(p.y(), vidSignalInterlaced(), vidSignalLineOffset(), vidSignalIOffset(), m_videoH);
}

GLVideo::SceneXYZ GLVideo::mouseOffset(int x, int y) {
  SceneXYZ out;
  if (!ensureCurrent()) return out;
  GLdouble model[16], projection[16];
  GLint viewport[4];
  // The scene point comes from running the pixel and its stored depth back through the current
  // matrices, so these must still be the ones the scene was drawn with.
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const GLint wy = viewport[3] - y - 1;
  GLfloat depth = 0.0f;
  glReadPixels(x, wy, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  gluUnProject(x, wy, depth, model, projection, viewport, &out.x, &out.y, &out.z);
  return out;
}

GLVideo::SceneXYZ GLVideo::mouseOffset(QPoint p) {
  return mouseOffset(p.x(), p.y());
}

// ---- Drawing the marks and the inner region.

void GLVideo::drawCrosshairs(QPainter* p) {
  if (m_crosshairs.isEmpty()) return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  QFont f = p->font();
  // A font set in pixels reports -1 points and keeps its size.
  if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() + 4);
  p->setFont(f);
  p->setBrush(Qt::NoBrush);
  const QRect plus = QFontMetrics(f).boundingRect("+");
  const int bw = plus.width(), bh = plus.height(), q = bh / 4;
  auto cross = [&](int x, int y) {
    p->setPen(Qt::white);
    // drawText places the left end of the baseline, so half the width goes left and half the
    // height down: at (100, 100) a sign 10 wide and 12 high starts at (95, 106).
    p->drawText(QPoint(x - bw / 2, y + bh / 2), "+");
  };
  const QBrush half(QColor(255, 255, 255, 127), Qt::SolidPattern);
  for (const ymVector2* m : m_crosshairs) {
    switch (m->kind) {
      case 0:
        cross(m->x1, m->y1);
        break;
      case 1:
        p->setPen(QColor(255, 255, 255, 127));
        p->drawLine(m->x1, m->y1 + q, m->x2, m->y2 + q);
        cross(m->x1, m->y1);
        cross(m->x2, m->y2);
        break;
      case 2:
      case 3: {
        p->setPen(QPen(half, m->kind == 2 ? 1.3 : 1.5));
        // QRect's two-point form includes both corners; the 1 taken off makes the width x2 - x1,
        // so 10 to 30 is 20 wide.
        const QRect r(QPoint(m->x1, m->y1 + q), QPoint(m->x2 - 1, m->y2 + q - 1));
        if (m->kind == 2)
          p->drawRect(r);
        else
          p->drawEllipse(r);
        break;
      }
      default:
        break;
    }
  }
  p->restore();
}

void GLVideo::drawInnerZoom(QPainter* p) {
  if (!m_innerZoom || m_innerStart.x() == -1 || m_innerStart.y() == -1 || m_innerEnd.x() == -1 ||
      m_innerEnd.y() == -1)
    return;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(QPen(QBrush(Qt::yellow, Qt::SolidPattern), 2.3));
  p->setBrush(Qt::NoBrush);
  const QRect r = QRect(m_innerStart, m_innerEnd - QPoint(1, 1)).normalized();
  p->drawRect(r);
  p->setPen(Qt::NoPen);
  // The clip leaves out the chosen rectangle, so the dark veil covers just what lies around it;
  // restore() lifts the clip again.
  p->setClipRegion(QRegion(rect()).subtracted(QRegion(r)));
  p->fillRect(rect(), QColor(20, 20, 20, 100));
  p->restore();
}
