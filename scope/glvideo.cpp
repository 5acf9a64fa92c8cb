/*
 * Runs one scope tile: its OpenGL textures, sample meshes, graticule record and repaint timing.
 * Questions and orders go to the hardware layer as MEDIACMD records through SetMode(), which
 * writes its answer over the request. The refresh timer asks for the last frame's time and
 * schedules a paint when one is due, while onCheckDrawFlags() compares the layer's draw type,
 * options and brightness with the tile's and rebuilds textures and graticule on a change.
 * m_drawType steers nearly everything: texture count and shape, mesh layout and graticule kind.
 * Textures are made and deleted only with the GL context current, so ensureCurrent() comes first.
 */
#include "glvideo.h"

#include <QDebug>
#include <QMutexLocker>
#include <QOpenGLContext>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimer>


#include <algorithm>
#include <cmath>
#include <cstring>

#include "gltimeoutthread.h"
#include "hwcmd.h"
#include "numberedits.h"
#include "settingsstore.h"
#include "signalgeometry.h"
#include "syncwait.h"
#include "sysutil.h"

using namespace orlivex::tiles;

namespace {

enum : uint32_t {
  kValActiveRegion = 64008,
  kValTexture = 64010,
  kValTileState = 64019,
  kValLastFrameMs = 65546,
};

// Size of the whole request, header included; the record can fill only what is left after
// MEDIACMD_HEADER_SIZE.
const uint32_t kGraticuleRequestSize = 32300;

// Time of the last show-times line, one for all tiles.
uint32_t g_lastTimesLine = 0;

}  // namespace

namespace orlivex::tiles {

// The tile uses fixed-function calls such as glTexEnvi, which a core profile does not have. The
// default format reaches only contexts created afterwards, so this has to run before the first
// tile is made.
void setDefaultTileFormat() {
  QSurfaceFormat fmt = QSurfaceFormat::defaultFormat();
  fmt.setRenderableType(QSurfaceFormat::OpenGL);
  fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
  QSurfaceFormat::setDefaultFormat(fmt);
}

// Reads four margins from a settings group. When the group has no "left", the default is written
// for all four keys and returned, so the settings then hold values that can be edited.
SafeFractions safeFractions(const char* group, const char* defaultText) {
  QSettingsOrlivex s;
  s.beginGroup(group);
  SafeFractions f;
  const char* keys[4] = {"left", "right", "top", "bottom"};
  // "left" stands for the whole group: if it is there but another key is missing, that other
  // margin reads as 0, not as the default.
  if (!s.contains("left")) {
    for (const char* k : keys) s.setValue(k, QString(defaultText));
    const double d = QString(defaultText).toDouble();
    f.left = f.right = f.top = f.bottom = d;
    return f;
  }
  double* out[4] = {&f.left, &f.right, &f.top, &f.bottom};
  for (int i = 0; i < 4; ++i) {
    // "nan" or "inf" in the file reads as no number.
    double v = 0;
    orlivex::edits::finiteNumber(s.value(keys[i], QString("0")).toString(), &v);
    *out[i] = static_cast<float>(v);
  }
  return f;
}

ZoneRects storedZoneRects(const QRect& widget, int windowW, int windowH, uint32_t videoW, uint32_t videoH) {
  return zoneRects(widget, windowW, windowH, videoW, videoH, safeFractions("SafeGraphic", "0.035"),
                   safeFractions("SafeAction", "0.05"), safeFractions("TitleAction", "0.01"));
}

// Makes one vertex list per part, four floats a vertex: x, y, then the texture coordinates.
// Returns the number of lines in each part. One part of 1920 by 1080 samples has 2073600 vertices;
// with drawnRows 500 it has 1000, two for each line.
uint32_t buildMesh(uint32_t width, uint32_t height, int drawType, uint32_t parts, uint32_t layout,
                   std::vector<MeshPart>& out, uint32_t drawnRows) {
  out.assign(parts, MeshPart());
  // Wide pictures are sampled at half size in both directions: 3840 by 2160 becomes 1920 by 1080.
  if (width > 1920) {
    width /= 2;
    height /= 2;
  }
  // The parts are already emptied above, so a zero size leaves them without vertices.
  if (width == 0 || height == 0) return height;
  // Fewer lines than sample rows: each line runs from its first sample to its last (the
  // texture coordinates run linearly along a line, so its two ends carry it all).
  const bool coarse = drawnRows > 0 && drawnRows < height;
  const uint32_t lines = coarse ? drawnRows : height;
  // Each sample sits on the centre of its share of the part's band and reads the centre
  // of its texel: a code's row then lands on the pixel whose centre the graticule's line
  // for that code runs through. (An inset from the edges would shift every trace.)
  float bx = 0.0f, by = 0.0f;
  // Layout 1 puts the parts side by side, 3 lays them over each other, and other values stack
  // them. A band is a third of the tile even when there are only two parts.
  if (parts > 1 && layout != 3) {
    if (layout == 1)
      bx = 1.0f / 3.0f;
    else
      by = 1.0f / 3.0f;
  }
  const double bandW = bx > 0 ? bx : 1.0, bandH = by > 0 ? by : 1.0;
  const bool wave = drawType >= 3 && drawType <= 5;
  for (uint32_t i = 0; i < parts; ++i) {
    MeshPart& part = out[i];
    part.sampleRows = height;
    uint32_t U = width;
    // Parts after the first have half as many samples a line in these types, 960 for a width of
    // 1920, but are still spread over a full band.
    if ((drawType == 3 || drawType == 5) && i > 0) U = std::max(width / 2, 1u);
    const uint32_t perLine = coarse ? 2 : U;
    part.count = perLine * lines;
    part.vertices.resize(static_cast<size_t>(part.count) * 4);
    // One entry more than there are lines; the last one keeps -1 in both lists.
    part.lineStart.assign(lines + 1, -1);
    part.lineCount.assign(lines + 1, -1);
    // The wave types place the parts left to right in index order, the others in reverse. With
    // three parts side by side, part 0 starts at -0.5 for a wave type and at 2/3 - 0.5 = 0.167
    // otherwise.
    const double left = (wave ? i : parts - 1 - i) * bx - 0.5;
    // Stacked parts go from bottom to top: of three, part 0 starts at 0.5 - 2/3 = -0.167 and
    // reaches down to -0.5, while part 2 starts at 0.5.
    const double top = 0.5 - (parts - 1 - i) * by;
    float* v = part.vertices.data();
    for (uint32_t j = 0; j < lines; ++j) {
      part.lineStart[j] = static_cast<int>(perLine * j);
      part.lineCount[j] = static_cast<int>(perLine);
      const double row = (j + 0.5) / lines;
      const float y = static_cast<float>(top - row * bandH), t = static_cast<float>(row);
      // Even lines run left to right, odd ones back, so one strip draws them all.
      for (uint32_t n = 0; n < perLine; ++n) {
        const uint32_t m = (j % 2) == 0 ? n : perLine - 1 - n;
        // A coarse line has just two vertices, at samples 0 and U - 1; for 1920 samples their
        // columns are 0.5 / 1920 and 1919.5 / 1920.
        const uint32_t k = coarse ? (m == 0 ? 0 : U - 1) : m;
        const double col = (k + 0.5) / U;
        *v++ = static_cast<float>(left + col * bandW);
        *v++ = y;
        *v++ = static_cast<float>(col);
        *v++ = t;
      }
    }
    // The cover is one rectangle over the part's band, corners in order round its edge, each with
    // its texture position. Sideways it stops at the first and last sample centres, as the lines
    // do; vertically it takes in the full band.
    if (coarse) {
      const float x0 = static_cast<float>(left + 0.5 / U * bandW), x1 = static_cast<float>(left + (U - 0.5) / U * bandW);
      const float s0 = static_cast<float>(0.5 / U), s1 = static_cast<float>((U - 0.5) / U);
      const float y0 = static_cast<float>(top), y1 = static_cast<float>(top - bandH);
      const float corners[4][4] = {{x0, y0, s0, 0}, {x1, y0, s1, 0}, {x1, y1, s1, 1}, {x0, y1, s0, 1}};
      std::copy(&corners[0][0], &corners[0][0] + 16, &part.cover[0][0]);
    }
  }
  return lines;
}

}  // namespace orlivex::tiles

// ---- Construction and shutdown.

GLVideo::GLVideo(int quad, QWidget* parent) : QOpenGLWidget(parent), m_quad(quad) {
  {
    QSettingsOrlivex s;
    m_showTimes = s.value("ShowTimes", 0).toInt();
    m_useConstant = s.value("UseConstant", 0).toInt();
    m_showAll = s.value("ShowAll", 0).toInt();
  }
  m_hover = new QTimer(this);
  // Repaints about 30 times a second, but only while m_vectorHover is set.
  m_hover->setInterval(33);
  connect(m_hover, SIGNAL(timeout()), this, SLOT(onVectorWaveTracking()));
  m_hover->start();

  setFocusPolicy(Qt::WheelFocus);
  setMouseTracking(true);

  m_refresh = new QTimer(this);
  m_refresh->setTimerType(Qt::PreciseTimer);
  connect(m_refresh, SIGNAL(timeout()), this, SLOT(refresh_gl()));
  // With UseConstant the timer repeats by itself; otherwise it fires once and refresh_gl() must
  // start it again each time.
  m_refresh->setSingleShot(!m_useConstant);
  m_refresh->start(5);

  m_timeout = new QGLTimeoutThread(this);
  // The ticker emits from its own thread while the tile lives in the GUI thread, so Qt queues the
  // call and updateGL() runs in the GUI thread.
  connect(m_timeout, SIGNAL(timeout()), this, SLOT(updateGL()));
  connect(this, SIGNAL(checkDrawFlags()), this, SLOT(onCheckDrawFlags()));

  // Raises the calling thread to priority 15 if it is lower; a higher priority is left as it is.
  if (ymOSGetThreadPriority(ymOSGetCurrentThread()) <= 14) ymOSSetThreadPriority(ymOSGetCurrentThread(), 15);
}

GLVideo::~GLVideo() {
  clearGraticule();
  // Textures can be deleted only while their context is current.
  if (ensureCurrent()) {
    clearMesh();
    if (m_drawtexture[0] != kNoTexture) ErrOut("DeleteTexture %d\n", static_cast<int>(m_drawtexture[0]));
    for (GLuint& t : m_drawtexture) {
      if (t == kNoTexture) continue;
      glDeleteTextures(1, &t);
      glErrorTest(__FILE__, __LINE__, "~GLVideo", "glDeleteTextures");
      t = kNoTexture;
    }
    doneCurrent();
  }
  if (m_timeout) m_timeout->closing();
  qDeleteAll(m_crosshairs);
  m_crosshairs.clear();
}

void GLVideo::closing() {
  if (m_refresh) {
    m_refresh->stop();
    delete m_refresh;
    // Set to null because restartRefresh() and refreshIntervalMs() can still be called after
    // closing() and test for it.
    m_refresh = nullptr;
  }
  if (m_timeout) m_timeout->closing();
  clearGraticule();
  clearTexture();
}

// ---- Channel, video size and rate.

void GLVideo::setChannel(void* channel) {
  if (m_channel) {
    clearTexture();
    clearGraticule();
  }
  m_channel = channel;
  // Makes the next onCheckDrawFlags() rebuild textures and graticule even if the new channel
  // reports the same state as the old one.
  m_resetPending = true;
  update();
}

void GLVideo::SetVideoSize(uint w, uint h) {
  // A zero size is ignored and the last good one stays.
  if (w == 0 || h == 0) return;
  const bool changed = w != m_videoW || h != m_videoH;
  m_videoW = w;
  m_videoH = h;
  // The outlines follow the picture's aspect, not only the tile's size.
  if (changed && m_winW && m_winH)
    m_zones = storedZoneRects(rect(), static_cast<int>(m_winW), static_cast<int>(m_winH), m_videoW, m_videoH);
}

void GLVideo::GetVideoSize(uint& w, uint& h) const {
  w = m_videoW;
  h = m_videoH;
}

void GLVideo::SetVideoRateScale(uint rate, uint scale) {
  orlivex::tiles::frameRate(rate, scale, m_fps, m_periodMs);
}

int GLVideo::refreshIntervalMs() const {
  return m_refresh ? m_refresh->interval() : -1;
}

// ---- Sending.

bool GLVideo::ensureCurrent() {
  // On false the callers skip their GL calls.
  if (!m_glReady || !context() || !context()->isValid()) return false;
  makeCurrent();
  return true;
}

// Only fills in the request; the caller sends it. In the answer the same fields have other
// meanings: position is the draw type, start the options, speed the graticule brightness and
// videoMask the pixel type for the textures.
void GLVideo::askTileState(MEDIACMD& r) {
  r = valueRecord(ctGetValue, 0x10550, kValTileState);
  r.position = static_cast<uint32_t>(m_quad);
  r.start = static_cast<uint32_t>(width());
  r.end = static_cast<uint32_t>(height());
}

// ---- Textures.

GLuint GLVideo::getTexture() {
  // Without a context the present name is returned, which may be kNoTexture.
  if (!ensureCurrent()) return m_drawtexture[0];
  // Textures belong to the window size they were made for; after a resize they are thrown away and
  // made again below.
  if ((m_winW != m_textureWinW || m_winH != m_textureWinH) && m_drawtexture[0] != kNoTexture) clearTexture();
  if (m_drawtexture[0] != kNoTexture) return m_drawtexture[0];

  GLenum pixelType = GL_UNSIGNED_BYTE;
  MEDIACMD r;
  askTileState(r);
  if (m_channel && SetMode(&r) > 0) {
    m_gratBrightness = r.speed;
    // Only these two types are taken from the answer; with anything else the textures use bytes.
    if (r.videoMask == GL_UNSIGNED_BYTE || r.videoMask == GL_UNSIGNED_SHORT) pixelType = r.videoMask;
    // An answer without a draw type turns the tile into type 1, for which resetGraticule() sets up
    // no graticule.
    if (r.position == 0 || r.position == MEDIACMD_NOT_GIVEN) {
      m_drawType = 1;
      m_graticuleKind = 0;
    } else {
      m_drawType = static_cast<int>(r.position);
    }
  } else {
    // No answer: the tile keeps its draw type and shows only its background.
    m_gratBrightness = 0x7FFFFFFF;
  }
  // Has to follow the draw type set above, which decides the record it fetches.
  resetGraticule();

  const int count = textureCount(m_drawType);
  glGenTextures(count, m_drawtexture);
  glMsg("glGenTextures");
  if (GLenum code = glGetError()) showErr("getTexture", "glGenTextures", code);
  // Whole lines: the log takes texts as they come, so an open line glues the next to it.
  ErrOut("GenTexture(quad=%d, texture=%d)\n", m_quad, static_cast<int>(m_drawtexture[0]));

  for (int i = 0; i < count; ++i) {
    glBindTexture(GL_TEXTURE_2D, m_drawtexture[i]);
    glErrorTest(__FILE__, __LINE__, "getTexture", "glBindTexture");
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glErrorTest(__FILE__, __LINE__, "getTexture", "glTexEnvi(GL_TEXTURE_ENV_MODE)");
    // Coordinates outside the picture read the border colour, so a panned or shrunken picture is
    // not repeated across the tile.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
    glErrorTest(__FILE__, __LINE__, "getTexture", "glTexParameteri(GL_CLAMP_TO_BORDER)");
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterf(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_BORDER);
    glErrorTest(__FILE__, __LINE__, "getTexture", "glTexParameterf(GL_CLAMP_TO_BORDER)");
    const TextureShape shape = textureShape(m_drawType, m_options, i, m_videoW, m_videoH);
    const GLint filter = shape.linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glErrorTest(__FILE__, __LINE__, "getTexture", "glTexParameteri(GL_TEXTURE_MIN_FILTER)");
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glErrorTest(__FILE__, __LINE__, "getTexture", "glTexParameteri(GL_TEXTURE_MAG_FILTER)");
    // Such a texture gets its name and sampling settings here, but no storage.
    if (!shape.storage) continue;
    // The null pointer allocates storage without uploading pixels.
    glTexImage2D(GL_TEXTURE_2D, 0, shape.red16 ? GL_R16 : GL_RGBA8, shape.width, shape.height, 0,
                 shape.red16 ? GL_RED : GL_BGRA, pixelType, nullptr);
    if (GLenum code = glErrorTest(__FILE__, __LINE__, "resizeGL", "glTexImage2D"))
      ErrOut("resizeGL-glTexImage2D-Error=%d,0x%x\n", static_cast<int>(code), code);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  m_textureWinW = m_winW;
  m_textureWinH = m_winH;
  // New textures are empty until the layer's worker has their images: the tile looks
  // again soon instead of at the next frame.
  m_emptyRetries = kEmptyRetries;
  return m_drawtexture[0];
}

void GLVideo::clearTexture() {
  // Kept for the log line at the end, when the array no longer holds the name.
  const GLuint first = m_drawtexture[0];
  bool any = false;
  for (GLuint t : m_drawtexture) any = any || t != kNoTexture;
  if (any && ensureCurrent()) {
    for (GLuint& t : m_drawtexture) {
      if (t == kNoTexture) continue;
      glDeleteTextures(1, &t);
      glErrorTest(__FILE__, __LINE__, "~GLVideo", "glDeleteTextures");
    }
  }
  // Other methods compare the first entry with kNoTexture to learn whether the tile has textures.
  for (GLuint& t : m_drawtexture) t = kNoTexture;
  // Names the texture deleted; a tile that had none deleted nothing.
  if (any) glMsg("glDeleteTextures", first);
}

// Asks the layer to put the tile's image into texture number index. Returns 1 when it did, and 0
// for an index above 3, no channel, a refused request or an answer with position 0.
int GLVideo::fillTexture(uint index) {
  if (index > 3 || !m_channel) return 0;
  MEDIACMD r = valueRecord(ctSetValue, 0x540, kValTexture);
  r.position = m_drawtexture[index];
  r.start = 1;
  r.videoMask = index;
  r.end = static_cast<uint32_t>(m_quad);
  // SetMode() overwrites the record with the answer, so the request is kept for the second try
  // below.
  const MEDIACMD request = r;
  if (SetMode(&r) <= 0) return 0;
  // The answer's start and end are the video's width and height. If they differ from the tile's,
  // say 1280 by 720 after 1920 by 1080, the textures are remade and the fill is tried once more.
  // Sizes of 100 or less are not believed.
  if ((r.start != m_videoW || r.end != m_videoH) && r.start > 100 && r.end > 100 &&
      m_drawtexture[0] != kNoTexture) {
    const uint32_t w = r.start, h = r.end;
    clearTexture();
    // Before getTexture(), which takes the texture shapes from the stored video size.
    SetVideoSize(w, h);
    getTexture();
    r = request;
    r.position = m_drawtexture[index];  // the texture made for the new size
    if (SetMode(&r) <= 0) return 0;
  }
  if (r.position == 0) return 0;
  // Drops up to two pending GL errors, so that a later glErrorTest() does not blame its own call
  // for them.
  glGetError();
  glGetError();
  return 1;
}

// ---- Draw state and graticule.

void GLVideo::onCheckDrawFlags() {
  // A tile without textures has nothing to compare, and the flag stops a second check from
  // starting inside this one.
  if (m_drawtexture[0] == kNoTexture || m_checkBusy) return;
  m_checkBusy = true;
  MEDIACMD r;
  askTileState(r);
  // Only an answer counts: an unanswered record still holds what was sent.
  const bool answered = m_channel && SetMode(&r) > 0;
  bool changed = false;
  if (m_resetPending) {
    m_resetPending = false;
    resetGraticule();
    changed = true;
  }
  if (answered) {
    const int type = static_cast<int>(r.position);
    // A missing or unchanged type leaves the tile as it is.
    if (r.position != 0 && r.position != MEDIACMD_NOT_GIVEN && type != m_drawType) {
      if (m_drawtexture[0] != kNoTexture) clearTexture();
      getTexture();
      m_drawType = type;
      resetGraticule();
      // Pan and zoom belonged to the old kind of picture, so the new one starts whole and centred.
      m_panX = m_panY = 0;
      m_zoomX = m_zoomY = 1.0f;
      changed = true;
    }
    if (r.start != m_options) {
      resetGraticule();
      m_options = r.start;
      changed = true;
    }
    if (r.speed != m_gratBrightness) {
      m_gratBrightness = r.speed;
      changed = true;
    }
  }
  // The texture shapes depend on the draw type and the options, so a change remakes the textures
  // as well as the graticule.
  if (changed) {
    if (m_drawtexture[0] != kNoTexture) clearTexture();
    getTexture();
    // The graticule is rebuilt at once: the GUI thread does not sleep for the layer.
    updateGraticule();
  }
  m_checkBusy = false;
}

// Drops what was built for the old state (crosshairs, inner zoom, mesh), then picks the graticule
// kind from m_drawType and fetches its record from the layer. It locks m_graticuleMutex, so
// callers must not hold it.
void GLVideo::resetGraticule() {
  removeAllCrosshairs();
  // Zero first, so that the early returns below leave the tile without a graticule.
  m_graticuleKind = 0;
  if (m_innerZoom) killInnerZoom();
  clearMesh();

  uint8_t* buffer = nullptr;
  size_t bytes = 0;
  int kind = 0;
  switch (m_drawType) {
    case 1:
      return;
    case 8:
    case 12:
      // These two types have a graticule kind but fetch no record.
      m_graticuleKind = 7;
      return;
    case 2:
      buffer = m_vectorRecord.data(), bytes = m_vectorRecord.size(), kind = 1;
      break;
    case 3:
    case 4:
    case 5:
      buffer = m_waveRecord.data(), bytes = m_waveRecord.size(), kind = 2;
      break;
    case 6:
      buffer = m_histRecord.data(), bytes = m_histRecord.size(), kind = 3;
      break;
    case 7:
      buffer = m_cieRecord.data(), bytes = m_cieRecord.size(), kind = 4;
      break;
    case 130:
    case 131:
    case 132:
    case 0x40000:
      buffer = m_audioRecord.data(), bytes = m_audioRecord.size(), kind = 5;
      break;
    case 16:
      buffer = m_ipRecord.data(), bytes = m_ipRecord.size(), kind = 6;
      break;
    default:
      return;
  }
  // Tells whether the answer fits the buffer chosen above. Types 3 to 5 share the wave record and
  // the four audio types share theirs, so any type of the same group will do; the others must
  // match exactly.
  auto expected = [this](uint32_t answer) {
    const int a = static_cast<int>(answer);
    switch (m_drawType) {
      case 3:
      case 4:
      case 5:
        return a >= 3 && a <= 5;
      case 130:
      case 131:
      case 132:
      case 0x40000:
        return a == 130 || a == 131 || a == 132 || a == 0x40000;
      default:
        return a == m_drawType;
    }
  };

  // Header and record travel in one block; it is zeroed so that fields not set below are 0.
  std::vector<uint8_t> request(kGraticuleRequestSize, 0);
  MEDIACMD* r = reinterpret_cast<MEDIACMD*>(request.data());
  r->magic = MEDIACMD_MAGIC;
  r->size = kGraticuleRequestSize;
  r->channel = -1;
  r->speed = 0x7FFFFFFF;
  r->videoMask = MEDIACMD_NOT_GIVEN;
  r->infoMask = MEDIACMD_NOT_GIVEN;
  r->command = ctGetValue;
  r->flags = 0x12550;
  r->cmdalt = kValTileState;
  r->position = static_cast<uint32_t>(m_quad);
  r->start = static_cast<uint32_t>(width());
  r->end = static_cast<uint32_t>(height());
  const long result = m_channel ? SetMode(r) : 0;
  // A refused request (negative) carries no record; a short one is zero beyond its end.
  if (result > 0 && expected(r->position)) {
    // The answer's size counts the header, so a size no larger than that means an empty record
    // instead of a wrapped-round subtraction.
    const size_t held = r->size > MEDIACMD_HEADER_SIZE ? r->size - MEDIACMD_HEADER_SIZE : 0;
    // The smallest of what the answer claims, what the target holds and what the request had room
    // for. With 5000 bytes held for a target of 8000, 5000 are copied and 3000 zeroed.
    const size_t copied = std::min({held, bytes, request.size() - MEDIACMD_HEADER_SIZE});
    // Locked only for the copy, so a slow answer from the layer does not block threads reading the
    // graticule.
    QMutexLocker lock(&m_graticuleMutex);
    memcpy(buffer, request.data() + MEDIACMD_HEADER_SIZE, copied);
    memset(buffer + copied, 0, bytes - copied);
  }
  // Set even when no record came; the buffer then still holds its earlier contents.
  m_graticuleKind = kind;
}

void GLVideo::refreshGraticule() {
  // updateGraticule() resets as well, but gives up at once when the kind is 0; this call first
  // derives the kind from the draw type.
  resetGraticule();
  updateGraticule();
}

void GLVideo::onPostReset() {
  if (m_drawtexture[0] != kNoTexture) clearTexture();
  getTexture();
  updateGraticule();
}

// The flag has no effect. Takes the mutex, so it must not be called while that is held.
void GLVideo::clearGraticule(bool) {
  QMutexLocker lock(&m_graticuleMutex);
  delete m_graticule;
  m_graticule = nullptr;
}

bool GLVideo::hasGraticulePixmap() {
  QMutexLocker lock(&m_graticuleMutex);
  return m_graticule != nullptr;
}

// Paints nothing itself: the signal leads to onCheckDrawFlags(), which rebuilds the graticule if
// the layer's state has changed.
void GLVideo::drawGraticule() {
  emit checkDrawFlags();
}

// ---- Pacing.

void GLVideo::restartRefresh(int ms) {
  if (m_useConstant || !m_refresh) return;
  // A wait that is already over becomes 0, which fires as soon as the event loop is free.
  m_refresh->start(std::max(ms, 0));
}

// One step of the repaint clock. Each way out calls restartRefresh(), because the single-shot
// timer would otherwise stay stopped and the tile would freeze.
void GLVideo::refresh_gl() {
  if (m_refreshBusy) {
    restartRefresh(100);
    return;
  }
  if (!m_channel) {
    restartRefresh(100);
    return;
  }
  if (m_drawtexture[0] == kNoTexture) {
    restartRefresh(50);
    return;
  }
  m_refreshBusy = true;
  const uint32_t t0 = m_showTimes ? vsyncGetCurMs() : 0;
  // The answer's position is the time of the layer's last frame in milliseconds.
  MEDIACMD r = valueRecord(ctGetValue, 0x10040, kValLastFrameMs);
  if (SetMode(&r) <= 0) {
    m_refreshBusy = false;
    restartRefresh(100);
    return;
  }
  const uint32_t F = r.position, L = m_lastFrameMs;
  const uint32_t now = vsyncGetCurMs();
  // Compares that time with the last one painted and decides whether to repaint and how long to
  // wait.
  const PaceStep step = paceTick(F, L, now, m_periodMs, m_showAll != 0);
  if (step.stale) {
    m_refreshBusy = false;
    restartRefresh(100);
    return;
  }
  if (m_showTimes) {
    if (now > t0 + 1) ErrOut("!!! Call to gsLastDrawMs took %dms ", static_cast<int>(now - t0));
    ErrOut("\nDur(t=%d, vb=%d) %dvms-%dms, Since last draw %dms, since last call %d ",
           static_cast<int>(now - g_lastTimesLine), static_cast<int>(F - L), static_cast<int>(F),
           static_cast<int>(t0), static_cast<int>(t0 - L), static_cast<int>(now - g_lastTimesLine));
    g_lastTimesLine = now;
  }
  if (!step.repaint) {
    restartRefresh(step.restartMs);
    m_refreshBusy = false;
    return;
  }
  if (m_showTimes & 1)
    ErrOut("%d - since last %dms, ", m_drawType, static_cast<int>(F - L));
  else if (m_showTimes & 2)
    ErrOut("\n%d - since last %dms, ", m_drawType, static_cast<int>(F - L));
  // Moved on only when a paint is scheduled, so skipped ticks keep comparing with the last painted
  // frame.
  m_lastFrameMs = step.last;
  // Only schedules the paint; it runs later from the event loop.
  update();
  if (m_showTimes) {
    // Example: last 1000, period 33 and now 1010 print 1000 + 33 - 1010 - 3 = 20 ms.
    if (step.missed)
      ErrOut("MISSED ");
    else
      ErrOut("Next In %dms ", static_cast<int>(step.last + m_periodMs - now - 3));
  }
  restartRefresh(step.restartMs);
  if (m_showTimes) {
    const uint32_t spent = vsyncGetCurMs() - t0;
    if (spent > 3) ErrOut("-- TotalFcn=%dms ", static_cast<int>(spent));
  }
  m_refreshBusy = false;
}

void GLVideo::onVectorWaveTracking() {
  if (m_vectorHover) update();
}

// ---- Visibility and pictures.

void GLVideo::setHidden() {
  hide();
  // A hidden tile holds no textures, so refresh_gl() only looks in every 50 ms until setShown()
  // makes new ones.
  clearTexture();
}

void GLVideo::setShown() {
  show();
  if (m_channel && m_drawtexture[0] == kNoTexture) getTexture();
}

QPixmap GLVideo::screenShot(bool) {
  return QPixmap::fromImage(grabFramebuffer());
}

// ---- Zoom, pan and inner region.

void GLVideo::resetTransition() {
  m_panX = m_panY = 0;
  m_zoomX = m_zoomY = 1.0f;
  update();
}

void GLVideo::resetAll() {
  if (m_rightReset) resetTransition();
}

// Does not ask for a repaint; the zoom shows with the next one.
void GLVideo::setZoomLevel(double z) {
  m_zoomX = m_zoomY = static_cast<float>(z);
}

bool GLVideo::setModeSelection(bool on) {
  // The corners are mapped from the window without regard to pan or zoom, so both go back to
  // neutral first.
  resetTransition();
  m_innerZoom = on;
  if (on) {
    if (m_channel) {
      MEDIACMD r = valueRecord(ctSetValue, 0x10560, kValActiveRegion);
      const QRect a = g_activeRegion;
      r.videoMask = static_cast<uint32_t>(a.left());
      r.audioMask = static_cast<uint32_t>(a.right());
      r.start = static_cast<uint32_t>(a.top());
      r.end = static_cast<uint32_t>(a.bottom());
      SetMode(&r);
    }
  } else {
    ::setActiveRegion(0, static_cast<int>(m_videoW) - 1, 0, static_cast<int>(m_videoH) - 1);
    // (-1, -1) marks a corner as not chosen, which makes setInnerRect() send the whole picture.
    m_innerStart = m_innerEnd = QPoint(-1, -1);
    setInnerRect();
    update();
  }
  return true;
}

// Ends the inner zoom from within the tile and tells listeners. The flag is cleared before the
// signal, so a slot that calls back in here returns at once. Unlike setModeSelection(false), it
// does not call the global setActiveRegion().
void GLVideo::killInnerZoom() {
  if (!m_innerZoom) return;
  m_innerZoom = false;
  m_innerStart = m_innerEnd = QPoint(-1, -1);
  setInnerRect();
  emit innerZoomOff();
  update();
}

void GLVideo::setInnerRect() {
  const bool cornersSet =
      m_innerStart.x() != -1 && m_innerStart.y() != -1 && m_innerEnd.x() != -1 && m_innerEnd.y() != -1;
  // No size to map the corners with: no region is sent.
  if (cornersSet && (m_winW == 0 || m_winH == 0)) return;
  InnerRegion region;
  const bool chosen = innerRegion(m_innerStart, m_innerEnd, static_cast<int>(m_winW),
                                  static_cast<int>(m_winH), m_videoW, m_videoH, region);
  MEDIACMD r = valueRecord(ctSetValue, 0x10560, kValActiveRegion);
  if (!chosen) {
    // No usable rectangle: the region becomes the full picture, 0 to 1920 by 0 to 1080 for that
    // video size.
    r.videoMask = 0;
    r.audioMask = m_videoW;
    r.start = 0;
    r.end = m_videoH;
    if (m_channel) SetMode(&r);
    return;
  }
  r.videoMask = static_cast<uint32_t>(region.left);
  r.audioMask = static_cast<uint32_t>(region.right);
  r.start = static_cast<uint32_t>(region.top);
  r.end = static_cast<uint32_t>(region.bottom);
  // The record's right and bottom lie one past the region, while setActiveRegion() takes the last
  // pixel inside: left 100 and right 500 are stored as 100 to 499.
  if (m_channel) SetMode(&r);
  ::setActiveRegion(region.left, region.right - 1, region.top, region.bottom - 1);
}

// ---- Diagnostics.

void GLVideo::driverVersion() {
  const GLubyte* version = glGetString(GL_VERSION);
  // glGetString() returns null when no context is current; an empty text is logged then.
  qDebug() << "Driver Version String:" << (version ? reinterpret_cast<const char*>(version) : "");
  qDebug() << "Current Context:" << format();
}

void GLVideo::showErr(QString where, QString what, uint error) {
  if (error == 0) return;
  QString text = QString("%1-%2-Error=%3 ").arg(where, what).arg(error);
  static const char* names[6] = {"(GL_INVALID_ENUM)",   "(GL_INVALID_VALUE)",   "(GL_INVALID_OPERATION)",
                                 "(GL_STACK_OVERFLOW)", "(GL_STACK_UNDERFLOW)", "(GL_OUT_OF_MEMORY)"};
  // These six GL codes are consecutive, so the code less 1280 picks the name: 1282 gives index 2,
  // GL_INVALID_OPERATION. Other codes are logged in hex.
  if (error >= 1280 && error <= 1285) {
    text += names[error - 1280];
    ErrOut("%s\n", text.toUtf8().constData());
    return;
  }
  ErrOut("%s0x%x\n", text.toUtf8().constData(), error);
}

GLenum GLVideo::glErrorTest(const char*, int, const char* where, const char* what) {
  // Reading the error also clears it. An error left by an earlier, untested call is reported under
  // this call's name.
  const GLenum code = glGetError();
  if (code != 0) showErr(where, what, code);
  return code;
}

void GLVideo::glMsg(QString text) {
  glMsg(text, m_drawtexture[0]);
}

// Takes the name as an argument for clearTexture(), which logs after the array has been reset.
void GLVideo::glMsg(QString text, GLuint texture) {
  qDebug() << "OpenGL quad" << m_quad << text << "texture" << texture;
}
