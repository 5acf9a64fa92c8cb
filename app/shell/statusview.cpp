/*
 * Draws a black panel of text cells, each of which picks its own font size to fit. Counts, user
 * bits or ready texts go through the view's setters to a cell, which refits and repaints at once
 * but ignores a text it already shows. Each timecode group keeps the type its counts are formatted
 * with, so the type has to be set before the count. On a resize the view lays out the cells, tells
 * each how much of it stays uncovered, and has them all fitted again.
 */
#include "statusview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>

#include "appfonts.h"
#include "signalgeometry.h"
#include "timecode.h"

// ---- QStatusLabel

QStatusLabel::QStatusLabel(QWidget* parent) : QWidget(parent) {
  m_baseSize = validateFontSize(11);
  m_pointSize = bestTextSize(m_baseSize);
}

void QStatusLabel::setText(const QString& text) {
  if (text == m_text) return;
  m_text = text;
  // A size found for the previous text (an empty cell fits any) could let this one run
  // out of the cell: fit it again.
  m_pointSize = bestTextSize(m_baseSize);
  repaint();
}

// m_baseSize keeps the size asked for and m_pointSize the one that fits. Refitting from the former
// lets the text grow again after a longer one had shrunk it.
void QStatusLabel::setTextSize(long size) {
  m_baseSize = static_cast<int>(size);
  m_pointSize = bestTextSize(m_baseSize);
}

// With digit measuring on, a text is measured as zeros of the same count ("01:00:00:00" as
// eleven), so size and baseline stay put while the digits change. A text with "N/A" is measured as
// itself.
QString QStatusLabel::measureText() const {
  if (m_digitMeasure && !m_text.contains(QLatin1String("N/A")))
    return QString(m_text.size(), QLatin1Char('0'));
  return m_text;
}

int QStatusLabel::bestTextSize(int start) {
  // The text starts 8 pixels in and must end within the part of the cell that shows.
  const int w = (m_room >= 0 ? std::min(m_room, width()) : width()) - 8;
  const int h = height();
  const QString measure = measureText();
  QFont font = appFont(this);
  font.setStyleStrategy(QFont::ForceOutline);
  // Searches downwards, so the first size that fits is the largest; if that is 10, the answer is
  // 9. When nothing fits, the answer is 1. Both the bounding width and the advance are tested,
  // since either can be the larger.
  for (int s = start; s >= 1; --s) {
    font.setPointSize(s);
    const QFontMetrics fm(font);
    const QRect r = fm.boundingRect(measure);
    // One point below the first fit; a size of 0 is no font size.
    if (std::max(r.width(), fm.horizontalAdvance(measure)) <= w && r.height() <= h) return s > 1 ? s - 1 : 1;
  }
  return 1;
}

// Starts four above the current size, so one resize raises it by three points at most: from 8 it
// tries 12 and, if that fits, takes 11.
void QStatusLabel::resizeEvent(QResizeEvent*) { m_pointSize = bestTextSize(m_pointSize + 4); }

void QStatusLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect(), Qt::black);
  // Dimming lowers the alpha over the black ground: a getDim() of 0 gives full white, 100 an alpha
  // of 155.
  const QColor white(255, 255, 255, 255 - getDim());
  painter.setPen(QPen(white));
  painter.setBrush(QBrush(white));
  painter.setRenderHint(QPainter::Antialiasing, true);

  const QString measure = measureText();
  QFont font = appFont(this);
  font.setStyleStrategy(QFont::ForceOutline);
  font.setPointSize(m_pointSize);
  const int baseline = QFontMetrics(font).boundingRect(measure).height();
  QPainterPath path;
  path.addText(QPointF(8.0, baseline), font, m_text);
  painter.drawPath(path);
}

// ---- QStatusView

QStatusView::QStatusView(QWidget* receiver, QWidget* parent) : QWidget(parent) {
  if (receiver) {
    connect(this, SIGNAL(LtcFrame(QString)), receiver, SLOT(onLtcFrame(QString)));
    connect(this, SIGNAL(VitcFrame(QString)), receiver, SLOT(onVitcFrame(QString)));
  }
  makeGroup(Ltc, tr("AL:"));
  m_groups[Ltc].cells[Time]->setDigitMeasure(true);
  makeGroup(RP188Ltc, tr("DL:"));
  makeGroup(RP188Vitc, tr("DV:"));
  for (int row = 0; row < 2; ++row) {
    m_statLabels[row] = makeCell(QString());
    m_stats[row][0] = makeCell(QString());
    m_stats[row][1] = makeCell(QString());
  }
  m_ccHeader = makeCell(tr("CC:"));
  m_ccType = makeCell(tr("N/A"));
  m_ccChan = makeCell(tr("N/A"));

  FRAME_INFO zero;
  std::memset(&zero, 0, sizeof(zero));
  setFrameInfo(zero);
  setTextSize(11);
}

QStatusLabel* QStatusView::makeCell(const QString& text) {
  auto* cell = new QStatusLabel(this);
  cell->setText(text);
  return cell;
}

void QStatusView::makeGroup(Group group, const QString& header) {
  QStatusLabel** cells = m_groups[group].cells;
  cells[Header] = makeCell(header);
  cells[Time] = makeCell(tr("N/A"));
  cells[UserBits] = makeCell(tr("N/A"));
}

void QStatusView::setALLTcType(unsigned int type) {
  for (TimecodeGroup& g : m_groups) g.type = type;
}

QString QStatusView::timecodeText(Group group, unsigned int count) const {
  if (count == 0xFFFFFFFFu) count = 0;
  char text[TC_TEXT_SIZE + 1] = {};
  tc2String(count, m_groups[group].type | TC_DISPLAY_TYPE, text);
  return QString::fromLatin1(text, static_cast<int>(strnlen(text, 11)));
}

QString QStatusView::setFrame(Group group, const QString& text) {
  QStatusLabel* cell = m_groups[group].cells[Time];
  // A group whose cells were not made stops here, before the signals, but the caller still gets
  // the text back.
  if (!cell) return text;
  setCell(cell, text);
  // Every call, changed or not: the overlay follows each frame.
  if (group == Ltc) emit LtcFrame(text);
  if (group == Vitc) emit VitcFrame(text);
  return text;
}

void QStatusView::setLtcFrame(unsigned int count) { setFrame(Ltc, count); }
void QStatusView::setLtcFrame(const QString& text) { setFrame(Ltc, text); }
void QStatusView::setVitcFrame(unsigned int count) { setFrame(Vitc, count); }
void QStatusView::setVitcFrame(const QString& text) { setFrame(Vitc, text); }

void QStatusView::setUb(Group group, unsigned int bits) {
  QStatusLabel* cell = m_groups[group].cells[UserBits];
  if (!cell) return;
  if (bits == 0xFFFFFFFFu) bits = 0;
  setCell(cell, QString::asprintf("0x%08X", bits));
}

// Without a timecode both cells show "N/A", the group's type stays as it was, and for Ltc the
// signal carries "N/A" too. The result is the text given to the time cell.
QString QStatusView::setTimecode(Group group, bool present, unsigned int type, unsigned int count,
                                 unsigned int bits) {
  if (!present) {
    const QString na = tr("N/A");
    setFrame(group, na);
    setCell(m_groups[group].cells[UserBits], na);
    return na;
  }
  m_groups[group].type = type;
  const QString text = setFrame(group, count);
  setUb(group, bits);
  return text;
}

void QStatusView::setFrameInfo(const FRAME_INFO& info) {
  setLtcFrame(info.ltc);
  setLtcUb(info.ltcUb);
  setVitcFrame(info.vitc);
  setVitcUb(info.vitcUb);
}

void QStatusView::setStatToolTip(const QString& text, int row, int column) { statCell(row, column)->setToolTip(text); }

void QStatusView::setCell(QStatusLabel* cell, const QString& text) {
  if (cell) cell->setText(text);
}

void QStatusView::setTextSize(long size) {
  for (QStatusLabel* cell : findChildren<QStatusLabel*>(QString(), Qt::FindDirectChildrenOnly))
    cell->setTextSize(size);
  // Empty text goes to both statistics rows, and resizeEvent comes through here too, so their
  // texts have to be set again after a change of size.
  for (int row = 0; row < 2; ++row) {
    setStatLabel(QString(), row);
    setStat(QString(), row, 0);
    setStat(QString(), row, 1);
  }
}

void QStatusView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  painter.fillRect(rect(), Qt::black);
}

void QStatusView::resizeEvent(QResizeEvent*) {
  const int h = 17;
  auto place = [h](QStatusLabel* const* cells, int top, const int(&left)[3], const int(&width)[3]) {
    for (int i = 0; i < 3; ++i) {
      if (!cells[i]) continue;
      cells[i]->setGeometry(left[i], top, width[i], h);
      // The cell to the right lies over this one's end: its text must end before it.
      cells[i]->setRoom(i < 2 && cells[i + 1] && left[i + 1] < left[i] + width[i] ? left[i + 1] - left[i]
                                                                                  : -1);
    }
  };
  // The middle cell spans 28 to 116 but the next one starts at 108, so its room is 80 and
  // bestTextSize leaves 72 for the text. The header ends at 28, just where its neighbour starts,
  // and gets -1, meaning its full width counts.
  const int groupLeft[3] = {0, 28, 108};
  const int groupWidth[3] = {28, 88, 80};
  place(m_groups[RP188Ltc].cells, 0, groupLeft, groupWidth);
  place(m_groups[RP188Vitc].cells, 17, groupLeft, groupWidth);
  place(m_groups[Ltc].cells, 34, groupLeft, groupWidth);
  QStatusLabel* const cc[3] = {m_ccHeader, m_ccType, m_ccChan};
  place(cc, 51, groupLeft, groupWidth);
  QStatusLabel* const row0[3] = {m_statLabels[0], m_stats[0][0], m_stats[0][1]};
  place(row0, 68, {0, 52, 108}, {52, 88, 88});
  QStatusLabel* const row1[3] = {m_statLabels[1], m_stats[1][0], m_stats[1][1]};
  place(row1, 85, {0, 52, 92}, {52, 40, 136});
  // Comes last, because the fit depends on the geometry and room set above.
  setTextSize(11);
}
