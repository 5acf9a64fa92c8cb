/*
 * Paints a block of 1024 sample words as a grid, with labels above and beside it. The view owns
 * its cells, stored row by row, and the row header laid over its leftmost column; the column
 * header is a separate widget that has to be given the same cell rectangle to line up. New words
 * go to the cells first, which choose their own colours by comparing with the old value, and
 * search marks are put on top afterwards. Painting then takes the texts and colours as they stand
 * and works out the band backgrounds afresh.
 */
#include "framedataview.h"

#include <QFontMetrics>
#include <QPainter>

#include "drawhelpers.h"
#include "framedatalogic.h"
#include "orlivexstyle.h"
#include "signalgeometry.h"

using namespace orlivex::framedata;

namespace {

const QColor kFoundColour(100, 160, 245);
const QColor kBandGrey(50, 50, 50);

}  // namespace

// Read anew on each call, so the row labels follow a change of signal at the next paint.
LineGeometry orlivex::framedata::signalLineGeometry() {
  LineGeometry g;
  g.lineOffset = vidSignalLineOffset();
  g.iOffset = vidSignalIOffset();
  g.interlaced = vidSignalInterlaced();
  return g;
}

// ---- QFrameData

QFrameData::QFrameData(int row, int column, ushort value, QColor colour, QObject* parent)
    : QObject(parent), m_value(value), m_textColour(colour), m_row(row), m_column(column) {
  formatTexts();
}

// Both texts are prepared here so that painting just picks one: 940 becomes 0x03AC and 0940.
// Decimal values above 9999 take five digits.
void QFrameData::formatTexts() {
  m_hexText = QString::asprintf("0x%04X", m_value);
  m_decText = QString::asprintf("%04i", m_value);
}

// The colour lasts until the next call, so a word that changed once goes back to the base colour
// when the following data repeats it. The same step removes a search mark.
void QFrameData::setData(ushort value) {
  if (value == m_value) {
    m_textColour = DiscoverColor(255, false);
    return;
  }
  m_value = value;
  formatTexts();
  m_textColour = value != 0 ? QColor(255, 0, 0) : DiscoverColor(128, false);
}

void QFrameData::drawText(QPainter* painter, QRect first, QColor text, QColor background, bool hex) {
  const QRect r = first.translated(m_column * first.width(), m_row * first.height());
  painter->fillRect(r, background);
  // Zero alpha stands for no colour given; the view passes Qt::transparent to get the colour set
  // by setData or SetFoundData.
  painter->setPen(text.alpha() == 0 ? m_textColour : text);
  painter->drawText(r, Qt::AlignCenter, hex ? m_hexText : m_decText);
}

// ---- QFrameDataHeader

QFrameDataHeader::QFrameDataHeader(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation == Qt::Horizontal ? Horizontal : Vertical) {
  // The horizontal header starts with names for two words per pixel. The vertical one stays
  // without names, as its labels are numbers.
  if (m_orientation == Horizontal)
    setPixelData(2, 1);
  else
    m_wordsPerPixel = 1;
}

void QFrameDataHeader::setStart(int start) {
  m_start = start;
  update();
}

void QFrameDataHeader::setCount(int count) {
  if (count == m_count) return;
  m_count = count;
  update();
}

void QFrameDataHeader::setPixelStart(uint pixel) {
  if (pixel == m_cornerPixel) return;
  m_cornerPixel = pixel;
  update();
}

void QFrameDataHeader::setPixelData(uint wordsPerPixel, uint layout) {
  if (static_cast<int>(wordsPerPixel) == m_wordsPerPixel) return;
  m_wordsPerPixel = static_cast<int>(wordsPerPixel);
  m_names = headerWordNames(wordsPerPixel, layout);
  update();
}

void QFrameDataHeader::setFrameSize(long long width, long long height) {
  m_frameWidth = width;
  m_frameHeight = height;
  update();
}

void QFrameDataHeader::setAncillary(bool on) {
  m_ancillary = on;
  update();
}

QString QFrameDataHeader::cornerText() const {
  if (m_orientation != Horizontal || m_ancillary) return QString();
  return QStringLiteral("%1 px").arg(m_cornerPixel);
}

// With names the horizontal labels repeat them, so four names label cell 5 with the second one;
// without names they count up from the start. The vertical header shows line numbers or, for
// ancillary data, the offset of the row's first word: 0, 32, 64.
QStringList QFrameDataHeader::labels() const {
  QStringList out;
  if (m_orientation == Horizontal) {
    for (int k = 0; k < m_count; ++k)
      out << (m_names.isEmpty() ? QStringLiteral("%1").arg(m_start + k) : m_names[k % m_names.size()]);
    return out;
  }
  const LineGeometry g = signalLineGeometry();
  for (int k = 0; k < m_count; ++k)
    out << QStringLiteral("%1").arg(m_ancillary ? 32LL * k : rowLineNumber(m_start, k, m_frameHeight, g));
  return out;
}

void QFrameDataHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const int cw = m_cellRect.width();
  const int ch = m_cellRect.height();
  if (m_orientation == Horizontal) {
    QFont f = font();
    f.setPointSize(orlivex::style::labelPointSize());
    p.setFont(f);
    p.fillRect(m_cellRect, Qt::black);
    const QString corner = cornerText();
    if (!corner.isEmpty()) {
      p.setPen(DiscoverColor(255, false));
      p.drawText(m_cellRect, Qt::AlignCenter, corner);
    }
    const QStringList texts = labels();
    p.setPen(Qt::black);
    for (int k = 0; k < texts.size() && cw > 0; ++k) {
      // Shifted by one cell because the first place holds the corner text, above the row header.
      const QRect r = m_cellRect.translated(cw * (k + 1), 0);
      // The count can be the full frame width while a frame is frozen, so this spares painting
      // cells far out of sight.
      if (r.left() > width()) break;  // the rest lies outside the header
      p.fillRect(r, DiscoverColor(k % 2 == 0 ? 180 : 255, false));
      p.drawText(r, Qt::AlignCenter, texts[k]);
    }
  } else {
    const QStringList texts = labels();
    p.setPen(DiscoverColor(255, false));
    for (int k = 0; k < texts.size() && ch > 0; ++k) {
      const QRect r = m_cellRect.translated(0, ch * k);
      if (r.top() > height()) break;
      p.fillRect(r, Qt::black);
      p.drawText(r, Qt::AlignCenter, texts[k]);
    }
  }
  ymDrawDim(&p, rect());
}

// ---- QFrameDataView

QFrameDataView::QFrameDataView(QWidget* parent) : QWidget(parent) {
  m_pointSize = orlivex::style::labelPointSize();
  setPixelData(2, 1);
  const QColor base = DiscoverColor(255, false);
  // Rows on the outside make the list index row * 32 + column, the order in which setData reads
  // its words and the backgrounds are counted.
  for (int row = 0; row < kGridRows; ++row)
    for (int column = 0; column < kGridColumns; ++column)
      m_cells << new QFrameData(row, column, 0, base, this);
  const QRect cell = textRect();
  const int cw = cell.width();
  const int ch = cell.height();
  // Room for 32 columns plus the row header's column: QRect::right() is left + width - 1, so this
  // is 33 cell widths plus the cell's left bearing, less one.
  const int w = kGridColumns * cw + cell.right();
  const int h = kGridRows * ch - 1;
  resize(w, h);
  m_gridLeft = cell.left();
  m_gridTop = 0;
  m_gridRight = cell.left() + w;
  m_gridBottom = h;
  m_hex = true;
  m_rowHeader = new QFrameDataHeader(Qt::Vertical, this);
  m_rowHeader->setStart(0);
  m_rowHeader->setCount(kGridRows);
  m_rowHeader->setItemRect(cell);
  m_rowHeader->setGeometry(0, 0, cw, h);
  m_rowHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QFrameDataView::~QFrameDataView() = default;

QFont QFrameDataView::cellFont() const {
  QFont f = font();
  f.setPointSize(m_pointSize);
  return f;
}

// Measured with the painting font on the longest text, since the hexadecimal form has six
// characters and a 16-bit decimal at most five. The 6 pixels leave a margin around it.
QRect QFrameDataView::textRect() const {
  const QRect r = QFontMetrics(cellFont()).boundingRect(QStringLiteral("0x0000"));
  return QRect(r.left(), 0, r.width() + 6, r.height() + 6);
}

void QFrameDataView::setData(const ushort* words, bool hex) {
  // Holds back repaints until all cells and the number base agree.
  setUpdatesEnabled(false);
  // The words must be readable for as many cells as exist; after closing() the list is empty and
  // nothing is read.
  for (int i = 0; i < m_cells.size() && i < kGridCells; ++i) m_cells[i]->setData(words[i]);
  m_hex = hex;
  setUpdatesEnabled(true);
  update();
}

void QFrameDataView::setStartPixel(int pixel) {
  m_startPixel = pixel;
  update();
}

void QFrameDataView::setStartLine(int line) {
  m_rowHeader->setStart(line);
  update();
}

void QFrameDataView::setCount(int count) {
  if (count == m_rowHeader->m_count) return;
  m_rowHeader->setCount(count);
  update();
}

void QFrameDataView::setPixelData(uint wordsPerPixel, uint layout) {
  if (static_cast<int>(wordsPerPixel) == m_wordsPerPixel) return;
  m_wordsPerPixel = static_cast<int>(wordsPerPixel);
  m_names = viewWordNames(wordsPerPixel, layout);
  update();
}

// Has to come after setData, which recolours the cells. Columns past the last one match no cell,
// so a count that is too large is harmless.
void QFrameDataView::SetFoundData(int row, int column, int count) {
  if (row < 0 || row >= kGridRows) return;
  for (QFrameData* c : m_cells)
    if (c->m_row == row && c->m_column >= column && c->m_column < column + count)
      c->m_textColour = kFoundColour;
  update();
}

// Deletes the cells ahead of the widget. Clearing the list is what keeps later setData and paint
// calls from following dangling pointers.
void QFrameDataView::closing() {
  qDeleteAll(m_cells);
  m_cells.clear();
}

QList<QColor> QFrameDataView::cellBackgrounds() const {
  QList<QColor> out;
  const int band = bandLength(m_wordsPerPixel, m_names.size());
  bool grey = false;
  for (int i = 0; i < m_cells.size(); ++i) {
    // The count runs on over row ends. A band of 4 divides 32 and gives straight vertical stripes;
    // a band of 3 does not, so the stripes shift from row to row.
    if (i > 0 && i % band == 0) grey = !grey;
    out << (grey ? kBandGrey : QColor(Qt::black));
  }
  return out;
}

void QFrameDataView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(cellFont());
  const QRect cell = textRect();
  // The first data cell sits one cell to the right, leaving the left column to the row header.
  const QRect first = cell.translated(cell.width(), 0);
  const QList<QColor> backgrounds = cellBackgrounds();
  for (int i = 0; i < m_cells.size(); ++i)
    m_cells[i]->drawText(&p, first, Qt::transparent, backgrounds[i], m_hex);
  ymDrawDim(&p, rect());
}
