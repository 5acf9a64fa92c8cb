/*
 * Draws an audio meter bar and the strip of scale labels that belongs to it. The meter turns each
 * incoming value into a pixel row when it is set, and painting only uses the stored rows; a resize
 * makes them stale, so it resets them and rebuilds the gradients. The strip renders its labels
 * once into a pixmap and painting copies that, so a change of the "audioScaleType" setting shows
 * only after reposition or a resize.
 */
#include "meterctrl.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <vector>

#include "appfonts.h"
#include "meterlaws.h"
#include "settingsstore.h"
#include "signalgeometry.h"

using namespace orlivex::meters;

// ---------------------------------------------------------------------------------
// QMeterCtrl

QMeterCtrl::QMeterCtrl(QWidget* parent) : QWidget(parent) {}

QMeterCtrl::~QMeterCtrl() {
  delete m_level;
  delete m_gloss;
}

void QMeterCtrl::setPosition(long v, int scale) {
  // Any of the low 16 bits selects the loudness scales, which show no peak: a peak of 0 lies below
  // the limit paintEvent draws from.
  if (scale & 0xFFFF) {
    m_position = loudnessPosition(v, scale, meterHeight());
    m_peak = 0;
  } else {
    m_position = levelPosition(v, meterHeight());
  }
  // Scheduled, not painted at once: every immediate paint flushes the whole window,
  // which composes the OpenGL tiles again, sixteen times a poll.
  update();
}

// Only stores the row and schedules no paint; the line moves with the next one, such as that
// requested by setPosition.
void QMeterCtrl::setPeak(long v) {
  m_peak = peakPosition(v, meterHeight());
}

long QMeterCtrl::ToPixel(long v, bool fromTop) const {
  return static_cast<long>(toPixel(v, fromTop, meterHeight(), true));
}

void QMeterCtrl::timerEvent(QTimerEvent*) {}

void QMeterCtrl::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  const long long bar = meterHeight();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);

  p.setPen(QColor(225, 225, 225));
  p.setBrush(Qt::black);
  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 5, 5);

  if (barShown(m_position, bar) && m_level && m_gloss) {
    // Rows count from the top, so a smaller position means a taller bar: with bar = 200 and
    // position 50 it covers rows 53 to 203. The foot stays at 3 + bar.
    const double x = 3, y = 3 + static_cast<double>(m_position);
    const double bw = w - 6, bh = static_cast<double>(bar - m_position);
    // Radius and diameter of the two rounded bottom corners; the top edge stays square.
    const double r = 4.2, d = 8.4;
    QPainterPath path;
    path.moveTo(x, y);
    path.lineTo(x, y + bh - r);
    path.arcTo(QRectF(x, y + bh - d, d, d), 180, 90);
    path.lineTo(x + bw - r, y + bh);
    path.arcTo(QRectF(x + bw - d, y + bh - d, d, d), 270, 90);
    path.lineTo(x + bw, y);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(path, *m_level);
    p.fillPath(path, *m_gloss);
  }

  if (m_peak >= 2) {
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(3, static_cast<double>(m_peak)), QPointF(w - 3, static_cast<double>(m_peak + 1)));
  }

  // Comes last so that it applies over everything drawn before.
  ymDrawDim(&p, rect());
}

void QMeterCtrl::resizeEvent(QResizeEvent*) {
  delete m_level;
  delete m_gloss;
  // The gradient spans the widget, not the bar, so a colour belongs to a fixed row and a low bar
  // shows only the green end.
  m_level = new QLinearGradient(QPointF(2, height() - 6), QPointF(2, 2));
  m_level->setColorAt(0, QColor(0, 255, 0));
  m_level->setColorAt(0.5, QColor(255, 255, 0));
  m_level->setColorAt(1, QColor(255, 0, 0));
  m_gloss = new QLinearGradient(QPointF(3, 3), QPointF(width() - 6, 3));
  m_gloss->setColorAt(0, QColor(225, 225, 225, 100));
  m_gloss->setColorAt(1, QColor(25, 25, 25, 100));
  // The old bar belongs to the old height: nothing shows until the next value.
  m_position = 1;
  repaint();
  m_peak = 0;
}

// ---------------------------------------------------------------------------------
// QMarkerCtrl

QMarkerCtrl::QMarkerCtrl(QWidget* parent) : QWidget(parent) {}

QMarkerCtrl::~QMarkerCtrl() {
  delete m_pixmap;
}

void QMarkerCtrl::reposition() {
  render(intOrlivex(QStringLiteral("audioScaleType"), 0));
}

QRect& QMarkerCtrl::MarkerOffset(QRect& rect, long v, int th) {
  // The result goes into the caller's rect, and the returned reference is that same rect. The
  // scale is read from the settings on each call.
  rect = markerOffset(rect, v, th, intOrlivex(QStringLiteral("audioScaleType"), 0), meterHeight());
  return rect;
}

long QMarkerCtrl::ToPixel(long v, bool fromTop) const {
  return static_cast<long>(toPixel(v, fromTop, meterHeight(), false));
}

void QMarkerCtrl::render(int scale) {
  if (height() <= 0) return;
  delete m_pixmap;
  m_pixmap = new QPixmap(size());
  m_pixmap->fill(Qt::black);

  QPainter p(m_pixmap);
  QFont font(QStringLiteral("Sans Serif"));
  font.setPointSize(validateFontSize(10));
  p.setFont(font);
  p.setPen(Qt::white);
  p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
  p.setRenderHint(QPainter::Antialiasing, true);
  const int th = QFontMetrics(font).height();

  std::vector<MarkerLabel> labels;
  // If no labels come back for the scale, the strip stays plain black and m_loudness keeps its
  // earlier value.
  if (markerLabels(scale, height(), th, &labels)) {
    for (const MarkerLabel& l : labels)
      p.drawText(QRect(QPoint(0, l.top), QPoint(width() - 1, l.bottom)), Qt::AlignHCenter | Qt::AlignVCenter,
                 QCoreApplication::translate("QMarkerCtrl", l.text));
    m_loudness = isLoudnessScale(scale);
  }
  p.end();
  update();
}

void QMarkerCtrl::paintEvent(QPaintEvent*) {
  if (!m_pixmap) return;
  QPainter p(this);
  p.drawPixmap(0, 0, *m_pixmap);
  ymDrawDim(&p, rect());
}

void QMarkerCtrl::resizeEvent(QResizeEvent*) {
  // Label rows depend on the height, so the pixmap has to be rendered again.
  reposition();
}
