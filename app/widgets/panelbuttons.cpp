/*
 * Paints five kinds of push button from a few state flags: the event handlers and setters change a
 * flag and call update(), and paintEvent() draws the state afresh. The text and image buttons draw
 * their face first and lay ymDrawDim() over it last, so that the picture or text is dimmed along
 * with the background. QImageToggle reuses the image button's painting with its dimming switched
 * off and dims after adding its frame. It and QSpinButton handle the mouse themselves and emit
 * clicked() by hand, without QPushButton's own press handling.
 */
#include "panelbuttons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "appfonts.h"
#include "dialogs.h"
#include "drawhelpers.h"
#include "signalgeometry.h"

namespace {

const QColor kSelectedFace(35, 225, 215);

QFont buttonFont(QWidget* w, int designSize) {
  QFont f = appFont(w);
  f.setPointSize(validateFontSize(designSize));
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------------
// QFontButton

QFontButton::QFontButton(QWidget* parent) : QPushButton(parent) {
  setMouseTracking(true);
}

QFontButton::~QFontButton() {
  delete m_cache;
}

void QFontButton::setString(const QString& text) {
  setText(text);
  const QRect t = QFontMetrics(buttonFont(this, 12)).boundingRect(text);
  // QRect's right() is left() + width() - 1, so a text box of 50 by 14 gives 49 + 8 by 13 + 5, a
  // button of 57 by 18.
  resize(t.right() - t.left() + 8, t.bottom() - t.top() + 5);
}

void QFontButton::setSelected(bool selected) {
  m_selected = selected;
  // Clears the hover too, so the text falls back to m_color even with the pointer still inside;
  // the next enter event lights it again.
  if (!selected) m_hovered = false;
  update();
}

void QFontButton::enterEvent(QEvent* e) {
  e->accept();
  m_hovered = true;
  update();
}

void QFontButton::leaveEvent(QEvent* e) {
  e->accept();
  m_hovered = false;
  update();
}

void QFontButton::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRect body(1, 1, w - 2, h - 2);
  p.fillRect(body, Qt::black);
  // Selected wins over push: it has the lighter fill and an outline in m_altColor, while push
  // alone has no outline. With neither, the body stays black.
  if (m_selected || m_push) {
    p.setBrush(m_selected ? QColor(60, 60, 60) : QColor(30, 30, 30));
    if (m_selected)
      p.setPen(m_altColor);
    else
      p.setPen(Qt::NoPen);
    p.drawRect(body);
  }

  const QFont f = buttonFont(this, m_fontSize);
  const QString label = text();
  const QRect t = QFontMetrics(f).boundingRect(label);
  const int x = (w - t.width()) / 2;
  // Counted from the top edge, not from the button's height: a text box 12 high puts the baseline
  // at 15, however tall the button is. Only the horizontal position is centred.
  const int baseline = t.height() - 1 + 4;

  p.setPen(Qt::NoPen);
  // The shadow lies one pixel right and down and must be filled first, so that the glyphs cover
  // it.
  QPainterPath shadow;
  shadow.addText(x + 1, baseline + 1, f, label);
  p.fillPath(shadow, QColor(30, 30, 30));
  QPainterPath glyphs;
  glyphs.addText(x, baseline, f, label);
  p.fillPath(glyphs, (m_hovered || m_selected) ? m_altColor : m_color);

  ymDrawDim(&p, QRect(0, 0, w, h));
}

void QFontButton::resizeEvent(QResizeEvent* e) {
  delete m_cache;
  m_cache = nullptr;
  QPushButton::resizeEvent(e);
}

// ---------------------------------------------------------------------------------
// QImageButton

QImageButton::QImageButton(QString resource, QWidget* parent)
    : QPushButton(parent), m_resource(resource), m_picture(new QPixmap(resource)) {}

QImageButton::~QImageButton() {
  delete m_picture;
}

void QImageButton::setResource(QString path) {
  m_resource = path;
  delete m_picture;
  m_picture = new QPixmap(path);
  const int room = width() - 8;
  // Keeps 4 pixels free on either side: a button 40 wide shrinks a 64 by 32 picture to 32 by 16.
  // With no room at all scaledToWidth() returns a null pixmap, which paintEvent() skips.
  if (room < m_picture->width()) *m_picture = m_picture->scaledToWidth(room, Qt::SmoothTransformation);
  update();
}

void QImageButton::setSelected(bool selected) {
  m_selected = selected;
  update();
}

void QImageButton::resizeEvent(QResizeEvent* e) {
  QPushButton::resizeEvent(e);
  // Only ever scales down: a button that grows again keeps the smaller picture.
  const QPixmap fresh(m_resource);
  // Scaling starts from the freshly loaded picture, so repeated resizes add no blur. A picture 64
  // wide becomes 32 in a button of 40 and 52 in one of 60; from 72 on nothing is scaled and the
  // last size stays.
  const int room = width() - 8;
  if (room < fresh.width()) {
    *m_picture = fresh.scaledToWidth(room, Qt::SmoothTransformation);
    update();
  }
}

void QImageButton::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  if (m_glass) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRect(1, 1, w - 2, h - 2), 3, 3);
    drawAeroButton(&p, this, m_selected ? kSelectedFace : QColor(90, 90, 90), 0.5, true, 3);
  }
  if (m_picture && !m_picture->isNull())
    p.drawPixmap((w - m_picture->width()) / 2, (h - m_picture->height()) / 2, *m_picture);
  if (!m_noDim) ymDrawDim(&p, rect());
}

// ---------------------------------------------------------------------------------
// QImageToggle

QImageToggle::QImageToggle(QString resource, QWidget* parent) : QImageButton(resource, parent) {
  m_noDim = true;
}

void QImageToggle::mousePressEvent(QMouseEvent*) {
  // No pressed state: the click is reported at once and the release is ignored.
  m_toggled = !m_toggled;
  update();
  emit clicked(false);
}

void QImageToggle::paintEvent(QPaintEvent* e) {
  // The base's painter ends when this call returns, which lets a second one open on the same
  // widget.
  QImageButton::paintEvent(e);
  QPainter p(this);
  if (m_toggled) {
    p.setPen(kSelectedFace);
    p.setBrush(Qt::NoBrush);
    // An outline covers one pixel more than the size given, so the 1 is taken off to keep the
    // right and bottom edges inside the widget.
    p.drawRect(0, 0, width() - 1, height() - 1);
  }
  ymDrawDim(&p, rect());
}

// ---------------------------------------------------------------------------------
// QColorButton

QColorButton::QColorButton(QWidget* parent) : QPushButton(parent) {
  // Made first, so the owner's own clicked() handlers run after the dialog closed.
  connect(this, &QPushButton::clicked, this, &QColorButton::onClicked);
}

void QColorButton::onClicked() {
  const QColor chosen = orlivex::dialogs::getColor(m_color, this);
  if (!chosen.isValid()) return;  // cancelled
  m_color = chosen;
  // m_color is already the new one when handlers run. The signal also comes when the same colour
  // is picked again.
  emit colorPicked(m_color);
}

void QColorButton::paintEvent(QPaintEvent*) {
  const QColor frame(55, 55, 55);
  QPainter p(this);
  p.fillRect(rect(), frame);
  // Both corners are inclusive: at a width of 20 the swatch runs from 3 to 16, leaving a frame of
  // 3 pixels on each side.
  p.fillRect(QRect(QPoint(3, 3), QPoint(width() - 4, height() - 4)), m_color);
  if (!isEnabled()) p.fillRect(rect(), frame);
}

// ---------------------------------------------------------------------------------
// QSpinButton

QSpinButton::QSpinButton(QString label, QWidget* parent) : QPushButton(QString(), parent), m_label(label) {
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setFlat(true);
}

void QSpinButton::mousePressEvent(QMouseEvent*) {
  m_pressed = true;
  update();
}

void QSpinButton::mouseReleaseEvent(QMouseEvent*) {
  if (!m_pressed) return;
  // Cleared before the signal, so a handler finds the button already released.
  m_pressed = false;
  update();
  emit clicked(false);
}

void QSpinButton::leaveEvent(QEvent* e) {
  // Leaving before the release cancels the click.
  if (m_pressed) {
    m_pressed = false;
    update();
  }
  QPushButton::leaveEvent(e);
}

void QSpinButton::paintEvent(QPaintEvent*) {
  // Dimmed through the white's alpha instead of ymDrawDim(); pressing swaps text and background
  // colours.
  const QColor lit(255, 255, 255, 255 - getDim());
  const QColor background = m_pressed ? lit : QColor(Qt::black);
  const QColor ink = m_pressed ? QColor(Qt::black) : lit;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.fillRect(QRect(0, 0, width(), height()), background);
  p.setPen(ink);
  p.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, m_label);
}
