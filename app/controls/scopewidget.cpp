/*
 * Draws one tile and turns a mouse release on it into clicked(column, row). The title and the
 * selected flag are what painting reads, so their setters change the field and then ask for a
 * repaint. A click sets the tile's own flag but clears no other tile's, so keeping a single
 * selection is up to whoever receives clicked.
 */
#include "scopewidget.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include "appfonts.h"
#include "signalgeometry.h"

namespace {

const QColor kInk(215, 215, 215, 255);

// The title of a scope type id, untranslated.
const char* typeTitle(int type) {
  // Ids 6 to 9 have no case and give N/A, like any id above 15. The texts are only marked for
  // translation here; setQuadType looks them up under the same context.
  switch (type) {
    case 0:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Picture");
    case 1:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Vector");
    case 2:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Waveform");
    case 3:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Waveform RGB");
    case 4:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Histogram");
    case 5:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Chromaticity");
    case 10:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Status");
    case 11:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Audio Vector");
    case 12:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Audio Phase");
    case 13:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Audio Histogram");
    case 14:
      return QT_TRANSLATE_NOOP("QScopeWidget", "Audio Wave");
    case 15:
      return QT_TRANSLATE_NOOP("QScopeWidget", "IP Timing");
    default:
      return QT_TRANSLATE_NOOP("QScopeWidget", "N/A");
  }
}

}  // namespace

QScopeWidget::QScopeWidget(int index, int column, int row, QWidget* parent)
    : QWidget(parent), m_title(QStringLiteral("N/A")), m_index(index), m_column(column), m_row(row) {
  setMouseTracking(true);
}

void QScopeWidget::setQuadType(int type) {
  m_title = QCoreApplication::translate("QScopeWidget", typeTitle(type));
  update();
}

// The flag is set before the signal, so a receiver already finds selected() true. Unlike a click,
// this emits again for a tile that was selected before.
void QScopeWidget::setSelected(bool selected, bool notify) {
  m_selected = selected;
  update();
  if (m_selected && notify) emit clicked(m_column, m_row);
}

// Column 2, row 1 gives "quad21". Nothing separates the two numbers, so the names stay distinct
// only while both are single digits.
QString QScopeWidget::quadGroupOf(int column, int row) {
  return QStringLiteral("quad%1%2").arg(column).arg(row);
}

void QScopeWidget::mousePressEvent(QMouseEvent* event) {
  event->accept();  // the editor window never sees it
}

void QScopeWidget::mouseReleaseEvent(QMouseEvent*) {
  // Clicking the selected tile again does not reload it.
  if (m_selected) return;
  m_selected = true;
  update();
  emit clicked(m_column, m_row);
}

void QScopeWidget::resizeEvent(QResizeEvent*) {}

void QScopeWidget::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  // A 2-pixel margin stays unpainted.
  const QRect inner(QPoint(2, 2), QPoint(w - 3, h - 3));
  p.setPen(Qt::NoPen);
  if (m_selected) {
    p.fillRect(inner, QColor(20, 20, 20, 255));
    p.setPen(QPen(kInk, 1, Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    // A stroked QRect covers one pixel more to the right and below.
    p.drawRect(inner.adjusted(0, 0, -1, -1));
  } else {
    p.fillRect(inner, QColor(0, 0, 0, 255));
  }
  // The unselected branch leaves the pen at NoPen, with which the title would not be drawn.
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::NoBrush);
  QFont f = font();
  f.setWeight(75);
  f.setPointSize(validateFontSize(f.pointSize() + 10));
  p.setFont(f);
  p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, m_title);
  ymDrawDim(&p, QRect(0, 0, w, h));
}
