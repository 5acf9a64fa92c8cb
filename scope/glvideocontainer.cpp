/*
 * Keeps six tiles as child widgets and decides how many are seen and where. Per-tile calls go
 * through tile(), so an index outside 0 to 5 does nothing or returns a neutral value, while
 * whole-area calls loop over the tiles. The visible count and the inset flag both feed quadRect(),
 * which serves placement and gap painting alike. setInset() only stores its flag, so tiles move at
 * the next reposition(), resize or setVisibleQuads().
 */
#include "glvideocontainer.h"

#include <QDebug>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QRegion>

#include "settingsstore.h"

using namespace orlivex::tiles;

GLVideoContainer::GLVideoContainer(QWidget* parent) : QWidget(parent) {
  initSurface();
  m_inset = false;
  for (int i = 0; i < kTiles; ++i) {
    GLVideo* t = new GLVideo(i, this);
    m_tiles[i] = t;
    // Signals are chained to signals of the same signature. No tile index travels with them, so a
    // listener cannot tell from the arguments which tile was used.
    connect(t, SIGNAL(doubleClick()), this, SIGNAL(doubleClick()));
    connect(t, SIGNAL(clicked(QPoint)), this, SIGNAL(clicked(QPoint)));
    connect(t, SIGNAL(lineChange(bool, Qt::KeyboardModifiers)), this,
            SIGNAL(lineChange(bool, Qt::KeyboardModifiers)));
    connect(t, SIGNAL(pixelChange(bool, Qt::KeyboardModifiers)), this,
            SIGNAL(pixelChange(bool, Qt::KeyboardModifiers)));
    connect(t, SIGNAL(innerZoomOff()), this, SIGNAL(innerZoomOff()));
  }
  m_count = 1;
  {
    QSettingsOrlivex s;
    s.beginGroup("quadrants");
    // The stored count is taken as it is, which is why loops over visible tiles test both m_count
    // and kTiles: a stored 9 still reaches only tiles 0 to 5.
    if (s.contains("count_quad")) m_count = s.value("count_quad").toInt();
  }
  // Tiles beyond the count stay out of sight until the layout shows them.
  for (int i = 0; i < kTiles; ++i)
    if (i >= m_count) m_tiles[i]->hide();
}

GLVideoContainer::~GLVideoContainer() {
  // The context goes first, while the surface it may be current on still exists. The tiles are
  // children and are deleted later, by the QWidget destructor.
  delete m_context;
  delete m_surface;
}

void GLVideoContainer::initSurface() {
  QSurfaceFormat fmt;
  fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
  fmt.setRenderableType(QSurfaceFormat::OpenGL);
  fmt.setDepthBufferSize(16);
  fmt.setStencilBufferSize(8);
  m_context = new QOpenGLContext();
  m_context->setFormat(fmt);
  // After this early return m_context is set but not valid and m_surface is still null. The
  // destructor can run all the same, as deleting null does nothing.
  if (!m_context->create()) {
    qDebug() << "GLVideoContainer: no OpenGL context";
    return;
  }
  m_surface = new QOffscreenSurface();
  // Uses the format the context really got, which can differ from the one requested, because
  // makeCurrent() needs a surface with a matching format.
  m_surface->setFormat(m_context->format());
  m_surface->create();
  if (!m_context->makeCurrent(m_surface)) {
    qDebug() << "GLVideoContainer: offscreen context not current";
    return;
  }
  m_functions = m_context->functions();
  m_functions->initializeOpenGLFunctions();
  { QOpenGLShaderProgram program(m_surface); }
  const GLubyte* version = m_functions->glGetString(GL_VERSION);
  qDebug() << (version ? reinterpret_cast<const char*>(version) : "");
  qDebug() << "Current Context:" << m_context->format();
}

// ---- Layout.

QRect GLVideoContainer::quadRect(int i) const {
  // The full qualification is needed: inside the class the plain name finds this member, not the
  // layout function.
  return orlivex::tiles::quadRect(m_count, i, width(), height(), m_inset);
}

void GLVideoContainer::reposition() {
  for (int i = 0; i < kTiles; ++i) m_tiles[i]->setGeometry(quadRect(i));
}

// All tiles are hidden, then placed, then shown, so a tile has its new geometry before it appears.
// The count must be stored first because reposition() reads it through quadRect().
void GLVideoContainer::setVisibleQuads(int quadCount) {
  m_count = quadCount;
  for (GLVideo* t : m_tiles) {
    t->setHidden();
    t->killInnerZoom();
  }
  reposition();
  for (int i = 0; i < quadCount && i < kTiles; ++i) m_tiles[i]->setShown();
}

void GLVideoContainer::setInset(bool on) {
  m_inset = on;
}

void GLVideoContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reposition();
}

void GLVideoContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRegion clip(rect());
  // Cutting the visible tiles out of the clip confines the white fill to the gaps between and
  // around them.
  for (int i = 0; i < m_count && i < kTiles; ++i) clip -= QRegion(quadRect(i));
  p.setClipRegion(clip);
  p.fillRect(rect(), QColor(255, 255, 255, 255));
}

void GLVideoContainer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit doubleClick();
  QWidget::mouseDoubleClickEvent(event);
}

// ---- Tiles together.

void GLVideoContainer::onDismiss() {
  hide();
}

void GLVideoContainer::onResetTransitions() {
  bool any = false;
  // Once one tile answers true the others are no longer asked, but the reset then goes to all six,
  // hidden ones included.
  for (GLVideo* t : m_tiles) any = any || t->rightReset();
  if (!any) return;
  for (GLVideo* t : m_tiles) t->resetTransition();
}

void GLVideoContainer::forceUpdateGraticule(int quad) {
  if (GLVideo* t = tile(quad)) t->postResizeUpdate();
}

void GLVideoContainer::forceUpdateGraticules() {
  for (GLVideo* t : m_tiles) t->postResizeUpdate();
}

// Only the first visible tile with graticule kind 0 takes the mode. With kinds 5, 0, 0 that is
// tile 1; with no such tile nothing changes and the result is false.
bool GLVideoContainer::setModeSelection(bool on) {
  for (int i = 0; i < m_count && i < kTiles; ++i) {
    if (m_tiles[i]->graticuleKind() != 0) continue;
    m_tiles[i]->setModeSelection(on);
    return true;
  }
  return false;
}

void GLVideoContainer::setTexture(uint name, int i) {
  if (GLVideo* t = tile(i)) t->setTexture(name);
}

GLuint GLVideoContainer::getTexture(int i) {
  GLVideo* t = tile(i);
  return t ? t->getTexture() : GLVideo::kNoTexture;
}

void GLVideoContainer::GetVideoSize(int i, uint& w, uint& h) {
  // With a bad index w and h keep what the caller put in them, so they need a value beforehand.
  if (GLVideo* t = tile(i)) t->GetVideoSize(w, h);
}

void GLVideoContainer::SetVideoSize(int i, uint w, uint h) {
  if (GLVideo* t = tile(i)) t->SetVideoSize(w, h);
}

void GLVideoContainer::SetVideoSize(uint w, uint h) {
  for (GLVideo* t : m_tiles) t->SetVideoSize(w, h);
}

void GLVideoContainer::SetVideoRateScale(uint rate, uint scale) {
  for (GLVideo* t : m_tiles) t->SetVideoRateScale(rate, scale);
}

uint GLVideoContainer::cxTexture(int i) {
  if (i == -1) return areaTextureWidth(m_count, width());
  GLVideo* t = tile(i);
  return t ? t->cxTexture() : 0;
}

uint GLVideoContainer::cyTexture(int i) {
  if (i == -1) return areaTextureHeight(m_count, height());
  GLVideo* t = tile(i);
  return t ? t->cyTexture() : 0;
}

// ---- Pictures.

QImage GLVideoContainer::grabFrameBuffer(int i) {
  GLVideo* t = tile(i);
  return t ? t->grabFramebuffer() : QImage();
}

QPixmap GLVideoContainer::screenShot(int i, bool unused) {
  GLVideo* t = tile(i);
  return t ? t->screenShot(unused) : QPixmap();
}

QPixmap GLVideoContainer::screenShot(bool) {
  QVector<QPixmap> shots;
  QVector<QSize> sizes;
  for (int i = 0; i < m_count && i < kTiles; ++i) {
    shots << m_tiles[i]->screenShot();
    // Sizes and shots are filled in the same order, so position k of the layout belongs to shot k.
    sizes << shots.back().size();
  }
  const Composite c = compositeLayout(m_count, sizes);
  QPixmap composite(c.size);
  // An empty layout gives a null pixmap, on which a painter cannot start.
  if (composite.isNull()) return QPixmap();
  composite.fill(Qt::black);
  QPainter p(&composite);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  for (int k = 0; k < c.at.size() && k < shots.size(); ++k) {
    p.drawPixmap(c.at[k], shots[k]);
  }
  // The painter must let go of the pixmap before it is copied.
  p.end();
  return composite.copy();
}

// ---- One tile, as the scope view reaches it.

void GLVideoContainer::setChannel(int i, HWBHANDLE channel) {
  if (GLVideo* t = tile(i)) t->setChannel(channel);
}

void GLVideoContainer::clearTexture(int i) {
  if (GLVideo* t = tile(i)) t->clearTexture();
}

void GLVideoContainer::updateVideo(int i) {
  if (GLVideo* t = tile(i)) t->updateVideo();
}

void GLVideoContainer::refreshGraticule(int i) {
  if (GLVideo* t = tile(i)) t->refreshGraticule();
}

void GLVideoContainer::closing(int i) {
  if (GLVideo* t = tile(i)) t->closing();
}

void GLVideoContainer::setGuide(int i, Guide which, bool on) {
  GLVideo* t = tile(i);
  if (!t) return;
  switch (which) {
    case Guide::ActionSafe:
      t->setActionSafe(on);
      break;
    case Guide::TitleSafe:
      t->setTitleSafe(on);
      break;
    case Guide::PictureFrame:
      t->setPictureFrame(on);
      break;
    case Guide::GraphicSafe:
      t->setGraphicSafe(on);
      break;
    case Guide::ActiveRegion:
      t->setActiveRegion(on);
      break;
  }
}

bool GLVideoContainer::guide(int i, Guide which) {
  GLVideo* t = tile(i);
  if (!t) return false;
  switch (which) {
    case Guide::ActionSafe:
      return t->actionSafe();
    case Guide::TitleSafe:
      return t->titleSafe();
    case Guide::PictureFrame:
      return t->pictureFrame();
    case Guide::GraphicSafe:
      return t->graphicSafe();
    case Guide::ActiveRegion:
      return t->activeRegion();
  }
  // Reached only for a value without a case above.
  return false;
}

void GLVideoContainer::setZoomLevel(int i, float factor) {
  if (GLVideo* t = tile(i)) t->setZoomLevel(factor);
}

float GLVideoContainer::getZoomLevel(int i) {
  GLVideo* t = tile(i);
  return t ? t->zoomX() : 1.0f;
}

void GLVideoContainer::resetTransition(int i) {
  if (GLVideo* t = tile(i)) t->resetTransition();
}

void GLVideoContainer::setDataPick(int i, bool on) {
  if (GLVideo* t = tile(i)) t->setDataPick(on);
}
