/*
 * Shows a caption by filling the label with black and drawing m_text over it, in the same
 * paintFont() that textWidth() measures with, so an owner can size the label from that width.
 */
#include "paintlabel.h"

#include <QFontMetrics>
#include <QPainter>

#include "appfonts.h"
#include "signalgeometry.h"

// The QLabel part keeps an empty text: only this painting shows the caption.
QPaintLabel::QPaintLabel(QString text, QWidget* parent) : QLabel(QString(), parent), m_text(text) {}

QFont QPaintLabel::paintFont() const {
  QFont f = font();
  f.setPointSize(validateFontSize(10));
  f.setFamily(QStringLiteral("Tahoma"));
  return f;
}

int QPaintLabel::textWidth() const {
  return QFontMetrics(paintFont(), const_cast<QPaintLabel*>(this)).horizontalAdvance(m_text);
}

void QPaintLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setBrush(Qt::NoBrush);
  // Dimming works through alpha: at a getDim() of 55 the white is drawn at alpha 200 over the
  // black.
  p.setPen(QColor(255, 255, 255, 255 - getDim()));
  p.setFont(paintFont());
  p.drawText(QRect(0, 0, width(), height()), m_alignment | Qt::AlignVCenter, m_text);
}
