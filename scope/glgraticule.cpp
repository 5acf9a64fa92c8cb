// The graticule over a scope tile: painted from the tile's record into a transparent
// picture of the tile's size, which the paint lays over the scope image.
#include <QFontMetrics>
#include <QMutexLocker>
#include <QPainter>

#include "glvideo.h"

using namespace orlivex::tiles;

// Rebuilds the overlay picture for the present draw type. resetGraticule() is called inside, so
// the kind tested above can change before the painting; the switch below reads the new one. Ends
// with either a fresh picture in m_graticule or none.
void GLVideo::updateGraticule() {
  if (m_graticuleKind == 0) {
    clearGraticule();
    return;
  }
  m_graticuleBusy = true;
  clearGraticule();
  resetGraticule();
  // Taken only now because clearGraticule() and resetGraticule() lock the same mutex themselves.
  QMutexLocker lock(&m_graticuleMutex);

  // At least one pixel each way: a painter cannot begin on a null pixmap, which a tile of zero
  // width or height would give.
  QPixmap picture(std::max(width(), 1), std::max(height(), 1));
  // A new pixmap has undefined contents, so it is made transparent before the first line is drawn.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  beginGraticule(painter, m_gratBrightness);

  GraticuleSource source;
  source.kind = m_graticuleKind;
  source.options = m_options;
  source.brightness = m_gratBrightness;
  source.drawType = m_drawType;
  source.tile = size();
  // A copy: the painting reads a record that no fetch changes meanwhile.
  std::vector<uint8_t> record;
  auto take = [&](const uint8_t* data, size_t bytes) { record.assign(data, data + bytes); };
  switch (m_graticuleKind) {
    case 1:
      take(m_vectorRecord.data(), m_vectorRecord.size());
      break;
    case 2:
      take(m_waveRecord.data(), m_waveRecord.size());
      break;
    case 3:
      take(m_histRecord.data(), m_histRecord.size());
      break;
    case 4:
      take(m_cieRecord.data(), m_cieRecord.size());
      break;
    case 5:
      take(m_audioRecord.data(), m_audioRecord.size());
      break;
    // Kinds 6 and 7 copy nothing here, so the painter gets a record of size 0 for them.
    default:
      break;
  }
  source.record = record.data();
  source.size = record.size();
  GraticulePainter steps(painter);
  const bool keep = paintGraticule(steps, source);
  painter.setOpacity(1.0);
  painter.end();
  // The old picture is replaced under the lock, so graticulePixmap() in another thread cannot copy
  // one that is being deleted.
  if (keep) {
    delete m_graticule;
    m_graticule = new QPixmap(picture.copy());
  }
  // Released first, since clearGraticule() takes the mutex again.
  lock.unlock();
  if (!keep) clearGraticule();
  m_graticuleBusy = false;
}

// Hands out its own pixmap object, made under the lock, so the caller may keep it after the tile
// has rebuilt or cleared its graticule. Null pixmap when there is none.
QPixmap GLVideo::graticulePixmap() {
  QMutexLocker lock(&m_graticuleMutex);
  return m_graticule ? *m_graticule : QPixmap();
}

// ---- Painting steps.

int GLVideo::LineIfZero(QPainter* p, int x1, int y1, int x2, int y2) {
  // A null painter draws nothing; the result is 0 either way.
  if (p) GraticulePainter(*p).axisLine(x1, y1, x2, y2);
  return 0;
}

// Every caller dashes 4 on, 4 off: the pen keeps Qt's dash pattern.
int GLVideo::DashIfZero(QPainter* p, int x1, int y1, int x2, int y2, int, int, unsigned grey) {
  if (p) GraticulePainter(*p).dashLine(x1, y1, x2, y2, grey);
  return 0;
}

void GLVideo::drawLabel(QPainter* p, RECT box, QString text, Qt::GlobalColor colour) {
  if (p) GraticulePainter(*p).label(box, text, colour);
}

void GLVideo::drawLabel(QPainter* p, tagRECTF box, QString text, Qt::GlobalColor colour) {
  if (p) GraticulePainter(*p).label(box, text, colour);
}

void GLVideo::drawText(QPainter* p, RECT box, QString text, Qt::GlobalColor colour) {
  if (p) GraticulePainter(*p).text(box, text, colour);
}

void GLVideo::drawText(QPainter* p, tagRECTF box, QString text, Qt::GlobalColor colour) {
  if (p) GraticulePainter(*p).text(box, text, colour);
}

// Measured in the widget's own font, with 6 pixels added to the text's bounding box: a text 40
// pixels wide gives 46.
int GLVideo::LabelGetFontWidth(QString text) const {
  return QFontMetrics(font()).boundingRect(text).width() + 6;
}

int GLVideo::LabelGetFontHeight(QString text) const {
  return QFontMetrics(font()).boundingRect(text).height() + 6;
}

// ---- Records computed by the tile.

int GLVideo::GraticuleResizeVectorScope601(int x, int y, int w, int h, int clipX, int clipY, int clipW,
                                           int clipH) {
  // These builders overwrite the record that updateGraticule() copies. Holding the mutex for the
  // whole build keeps that copy from mixing old and new values.
  QMutexLocker lock(&m_graticuleMutex);
  buildVectorRecord(m_vectorRecord.data(), m_vectorRecord.size(), VectorTargets::Bt601,
                    VectorPlacement{x, y, w, h, clipX, clipY, clipW, clipH}, m_options);
  return 0;
}

int GLVideo::GraticuleResizeVectorScope709(int x, int y, int w, int h, int clipW, int clipH) {
  // Takes no clip origin of its own: the clip area starts at the scope's x and y.
  QMutexLocker lock(&m_graticuleMutex);
  buildVectorRecord(m_vectorRecord.data(), m_vectorRecord.size(), VectorTargets::Bt709,
                    VectorPlacement{x, y, w, h, x, y, clipW, clipH}, m_options);
  return 0;
}

int GLVideo::GraticuleResizeVectorScope2020(int x, int y, int w, int h, int clipX, int clipY, int clipW,
                                            int clipH) {
  QMutexLocker lock(&m_graticuleMutex);
  buildVectorRecord(m_vectorRecord.data(), m_vectorRecord.size(), VectorTargets::Bt2020,
                    VectorPlacement{x, y, w, h, clipX, clipY, clipW, clipH}, m_options);
  return 0;
}

int GLVideo::CalculateLumaStick(int x, int clipW, int clipH, int clipX) {
  // Writes into the vector record too, the same buffer the three vector scope builders fill.
  QMutexLocker lock(&m_graticuleMutex);
  buildLumaStick(m_vectorRecord.data(), m_vectorRecord.size(), x, clipW, clipH, clipX, m_options);
  return 0;
}

int GLVideo::GraticuleResizeCIE(int w, int h) {
  QMutexLocker lock(&m_graticuleMutex);
  buildCieRecord(m_cieRecord.data(), m_cieRecord.size(), w, h);
  return 0;
}
