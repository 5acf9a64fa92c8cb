#include "paintlabel.h"

#include <QPainter>

#include "appfonts.h"
#include "signalgeometry.h"

// The QLabel part keeps an empty text: only this painting shows the caption.
QPaintLabel::QPaintLabel(QString text, QWidget* parent) : QLabel(QString(), parent), m_text(text) {}

void QPaintLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setBrush(Qt::NoBrush);
  p.setPen(QColor(255, 255, 255, 255 - getDim()));
  QFont f = p.font();
  f.setPointSize(validateFontSize(10));
  f.setFamily(QStringLiteral("Tahoma"));
  p.setFont(f);
  p.drawText(QRect(0, 0, width(), height()), m_alignment | Qt::AlignVCenter, m_text);
}
