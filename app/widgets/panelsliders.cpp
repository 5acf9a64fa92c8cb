/*
 * Provides a slider that jumps to the pointer, a slider that carries a float or percentage on
 * whole-number positions, and a row that pairs the latter with a text field. In the row, data runs
 * both ways: a slider change writes the field's text, and a text change sets the slider. The echo
 * ends once a value comes back unchanged, since Qt's slider and line edit signal only real
 * changes. The row's owner hears the slider directly, through a slot looked up by name. The scale
 * factor has to be set before any float range or value, because positions already stored are not
 * rescaled.
 */
#include "panelsliders.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLocale>
#include <QMouseEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <cmath>

#include "numberedits.h"
#include "widgetresources.h"

namespace orlivex::sliders {

// pos is where the handle's leading edge should lie, so the usable span is the groove less one
// handle length. grooveEnd is the last pixel inside the groove, hence the + 1: a groove from 0 to
// 99 with a handle of 10 gives a span of 90, and pos 45 in a range of 0 to 100 gives 50. Positions
// beyond either end give the value of that end.
int valueAtPixel(int minimum, int maximum, int pos, int grooveStart, int grooveEnd, int handleLength,
                 bool upsideDown) {
  const int sliderMin = grooveStart;
  const int sliderMax = grooveEnd - handleLength + 1;
  return QStyle::sliderValueFromPosition(minimum, maximum, pos - sliderMin, sliderMax - sliderMin,
                                         upsideDown);
}

// Float arithmetic keeps 10.7 at 107: in double it would truncate to 106.
int percentTextToPosition(const QString& text) {
  double typed = 0;  // no number, "nan" or "inf": 0
  orlivex::edits::finiteNumber(text, &typed);
  return floatToPosition(static_cast<float>(typed), 10);
}

// Bounded before the cast: a float outside int's range (or not finite) has no int.
int floatToPosition(float value, int factor) {
  const float p = static_cast<float>(factor) * value;
  if (!std::isfinite(p)) return 0;
  // The bound is the largest float below 2^31; INT_MAX itself would round up to 2^31 as a float
  // and overflow the cast. The cast drops the fraction towards zero: 1.2345 with a factor of 1000
  // becomes 1234.
  return static_cast<int>(qBound(-2147483520.0f, p, 2147483520.0f));
}

}  // namespace orlivex::sliders

// ---------------------------------------------------------------------------------
// QCustomSlider

QCustomSlider::QCustomSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {
  setDefault();
}

QCustomSlider::QCustomSlider(QWidget* parent) : QSlider(parent) {
  setDefault();
}

void QCustomSlider::setDefault() {
  orlivex::initWidgetResources();
  // With mouse tracking on, moves arrive without a button held. While this flag is true they go to
  // QSlider, so hovering does not change the value.
  m_handleDrag = true;
  setMouseTracking(true);

  QPalette pal = QToolTip::palette();
  const QColor clear(0, 0, 0, 0);
  // Backgrounds turn fully transparent and texts white, on top of the tooltip palette.
  for (QPalette::ColorRole role :
       {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::HighlightedText, QPalette::ToolTipBase})
    pal.setColor(QPalette::All, role, clear);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                   QPalette::Highlight, QPalette::ToolTipText})
    pal.setColor(QPalette::All, role, Qt::white);
  setPalette(pal);

  setStyleSheet(QStringLiteral(
      "QSlider::horizontal { min-height: 20; min-width: 116; background: rgba(0,0,0,0); }\n"
      "QSlider::groove:horizontal { margin-left: 3px; background-image: url(:/image/grad_flat.png); }\n"
      "QSlider::handle:horizontal { width: 6px; height: 20px; background-image: "
      "url(:/image/slider_knob_flat.png); background-repeat: no-repeat; background-position: center; }\n"
      "QSlider::sub-page:horizontal { margin-left: 3px; background-image: url(:/image/grad_sub_flat.png); "
      "background-repeat: no-repeat; background-position: left; }\n"));
}

void QCustomSlider::initStyleOption(QStyleOptionSlider* option) const {
  if (!option) return;
  option->initFrom(this);
  option->subControls = QStyle::SC_None;
  option->activeSubControls = QStyle::SC_None;
  option->orientation = orientation();
  option->minimum = minimum();
  option->maximum = maximum();
  option->tickPosition = tickPosition();
  option->tickInterval = tickInterval();
  // Horizontal bars flip for right-to-left layouts; vertical bars run bottom-up.
  option->upsideDown = orientation() == Qt::Horizontal
                           ? (invertedAppearance() != (option->direction == Qt::RightToLeft))
                           : !invertedAppearance();
  // The layout direction is already folded into upsideDown above. It is reset afterwards so that
  // the style does not mirror the slider a second time, which is why the order matters.
  option->direction = Qt::LeftToRight;
  option->sliderPosition = sliderPosition();
  option->sliderValue = QSlider::value();
  option->singleStep = singleStep();
  option->pageStep = pageStep();
  if (orientation() == Qt::Horizontal) option->state |= QStyle::State_Horizontal;
}

// Asks the style for the groove and handle, so the result follows the style sheet's real sizes.
// pos is the handle's leading edge, not the pointer: processMoveEvent() takes off half the handle
// first.
int QCustomSlider::pixelPosToRangeValue(int pos) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  if (orientation() == Qt::Horizontal)
    return orlivex::sliders::valueAtPixel(minimum(), maximum(), pos, groove.x(), groove.right(),
                                          handle.width(), opt.upsideDown);
  return orlivex::sliders::valueAtPixel(minimum(), maximum(), pos, groove.y(), groove.bottom(),
                                        handle.height(), opt.upsideDown);
}

// Moves the handle to the pointer and returns true, or returns false to leave the event to QSlider
// when the pointer is on the handle and m_handleDrag is set. After a jump the handle lies under
// the pointer, so mousePressEvent() clears the flag to keep the following moves coming here.
bool QCustomSlider::processMoveEvent(QMouseEvent* e) {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  if (handle.contains(e->pos()) && m_handleDrag) return false;

  e->accept();
  // Put the handle's centre under the pointer.
  int pos;
  // With inclusive edges, a handle from 10 to 15 has its centre at 12, an offset of 2: a pointer
  // at 50 asks for a leading edge at 48.
  if (orientation() == Qt::Horizontal)
    pos = e->pos().x() - ((handle.left() + handle.right()) / 2 - handle.left());
  else
    pos = e->pos().y() - ((handle.top() + handle.bottom()) / 2 - handle.top());
  setSliderPosition(pixelPosToRangeValue(pos));
  // Makes the value follow the position even when tracking is off, where setSliderPosition() alone
  // would leave the value behind.
  triggerAction(SliderMove);
  setRepeatAction(SliderNoAction, 500, 50);
  // Emitted by hand: QSlider sends it only while its slider is down, and a jump never reaches the
  // base's press handling.
  emit sliderMoved(QSlider::value());
  return true;
}

void QCustomSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    m_pressedOnce = true;
    // A handled jump must not reach QSlider as well, or its own press handling would act on the
    // same click. Other mouse buttons go straight to the base.
    if (processMoveEvent(e)) {
      m_handleDrag = false;
      return;
    }
    m_handleDrag = true;
  }
  QSlider::mousePressEvent(e);
}

void QCustomSlider::mouseMoveEvent(QMouseEvent* e) {
  if (m_handleDrag || !processMoveEvent(e)) QSlider::mouseMoveEvent(e);
}

void QCustomSlider::mouseReleaseEvent(QMouseEvent* e) {
  // Has to return to true here: left false after a jump, the flag would make the slider follow a
  // pointer that merely hovers.
  m_handleDrag = true;
  QSlider::mouseReleaseEvent(e);
}

void QCustomSlider::enterEvent(QEvent* e) {
  QSlider::enterEvent(e);
}

void QCustomSlider::leaveEvent(QEvent* e) {
  // An empty text hides the tooltip. m_pressedOnce is set by the first left press and not cleared
  // here, so from then on leaving keeps the tip.
  if (!m_pressedOnce) QToolTip::showText(QPoint(), QString());
  QSlider::leaveEvent(e);
}

// ---------------------------------------------------------------------------------
// QSliderF

QSliderF::QSliderF(Qt::Orientation orientation, Type kind, QObject* listener, QWidget* parent)
    : QSlider(orientation, parent), m_listener(listener), m_type(kind) {
  // Drags and calls to setValue() both arrive through this one signal, so m_value and the typed
  // signals are kept in one place.
  connect(this, &QSlider::valueChanged, this, &QSliderF::onValueChanged);
}

void QSliderF::setWholeFactor(int factor) {
  m_factor = factor;
}

// QSlider's setRange() and setValue() are not virtual: called through a QSlider pointer, they
// would bypass m_min, m_max and the direct write to m_value.
void QSliderF::setRange(int lo, int hi) {
  m_min = static_cast<float>(lo);
  m_max = static_cast<float>(hi);
  QSlider::setRange(lo, hi);
}

void QSliderF::setRangeF(float lo, float hi) {
  m_min = lo;
  m_max = hi;
  QSlider::setRange(orlivex::sliders::floatToPosition(lo, m_factor),
                    orlivex::sliders::floatToPosition(hi, m_factor));
}

void QSliderF::setValue(int v) {
  m_value = static_cast<float>(v);
  QSlider::setValue(v);
}

void QSliderF::setValueF(float v) {
  if (!std::isfinite(v)) return;  // no position stands for it
  // Stands only if the position stays the same. Otherwise onValueChanged() replaces it by what the
  // position can hold: as a Float with a factor of 1000, 1.2345 lands on 1234 and reads back as
  // 1.234.
  m_value = v;
  QSlider::setValue(orlivex::sliders::floatToPosition(v, m_factor));
}

void QSliderF::onValueChanged(int v) {
  switch (m_type) {
    case Integer:
      m_value = static_cast<float>(v);
      emit valueChangedInt(v);
      break;
    case Float:
      // A factor of 0 would give an infinity or NaN, so the position itself is used.
      m_value = m_factor != 0 ? static_cast<float>(v) / static_cast<float>(m_factor) : static_cast<float>(v);
      emit valueChangedFloat(m_value);
      break;
    case Percent:
      m_value = static_cast<float>(v);
      emit valueChangedPercent(v);
      break;
  }
}

// ---------------------------------------------------------------------------------
// QShaderRange

namespace {

// Any number other than Float or Integer becomes Percent, so the switches on the kind always find
// a case.
QSliderF::Type kindOf(int kind) {
  if (kind == QSliderF::Float) return QSliderF::Float;
  if (kind == QSliderF::Integer) return QSliderF::Integer;
  return QSliderF::Percent;
}

}  // namespace

QShaderRange::QShaderRange(QSliderF::Type kind, float minimum, float maximum, float value, float tickInterval,
                           QWidget* parent)
    : QWidget(parent), m_valueF(value), m_valueI(static_cast<int>(value)), m_tick(tickInterval) {
  kind = kindOf(kind);
  // The row's parent is passed as the listener, while the row itself becomes the slider's parent
  // widget.
  m_slider = new QSliderF(Qt::Horizontal, kind, parent, this);
  m_slider->setWholeFactor(1000);
  m_intEdit = new QLineEdit(this);
  m_floatEdit = new QLineEdit(this);
  m_percentEdit = new QLineEdit(this);
  m_slider->setTickInterval(static_cast<int>(tickInterval));
  showFieldOf(kind);

  connect(m_slider, &QSliderF::valueChangedFloat, this, &QShaderRange::onValueChangedFloat);
  connect(m_slider, &QSliderF::valueChangedInt, this, &QShaderRange::onValueChangedInt);
  connect(m_slider, &QSliderF::valueChangedPercent, this, &QShaderRange::onValueChangedPercent);
  connect(m_intEdit, &QLineEdit::textChanged, this, &QShaderRange::onValueChangedIntEdit);
  connect(m_floatEdit, &QLineEdit::textChanged, this, &QShaderRange::onValueChangedFloatEdit);
  connect(m_percentEdit, &QLineEdit::textChanged, this, &QShaderRange::onValueChangedPercentEdit);

  switch (kind) {
    case QSliderF::Float: {
      m_slider->setRangeF(minimum, maximum);
      m_slider->setValueF(value);
      // Needed even though slider changes write the field: a value on the slider's present
      // position, such as 0 in a range starting at 0, signals nothing and would leave the field
      // empty.
      m_floatEdit->setText(QStringLiteral("%1").arg(value));
      auto* validator = new QDoubleValidator(minimum, maximum, 5, m_floatEdit);
      validator->setNotation(QDoubleValidator::StandardNotation);
      // This locale's decimal point matches the one QString::arg() writes with %1, whatever the
      // system's locale.
      validator->setLocale(QLocale(QStringLiteral("en_US")));
      m_floatEdit->setValidator(validator);
      break;
    }
    case QSliderF::Percent:
      // The range is fixed for percentages; minimum and maximum are not used.
      m_slider->setRange(0, 1000);
      // The slider holds tenths of a percent.
      m_slider->setValue(orlivex::sliders::floatToPosition(value, 10));
      m_percentEdit->setText(QStringLiteral("%1").arg(value));
      m_percentEdit->setValidator(new QDoubleValidator(0.0, 100.0, 1, m_percentEdit));
      break;
    case QSliderF::Integer:
      m_slider->setRange(static_cast<int>(minimum), static_cast<int>(maximum));
      m_slider->setValue(static_cast<int>(value));
      m_intEdit->setText(QStringLiteral("%1").arg(value));
      m_intEdit->setValidator(
          new QIntValidator(static_cast<int>(minimum), static_cast<int>(maximum), m_intEdit));
      break;
  }
  // Only now, so that building the row reports nothing to its owner.
  connectListener(kind);
}

QLineEdit* QShaderRange::editFor(QSliderF::Type kind) const {
  switch (kind) {
    case QSliderF::Integer:
      return m_intEdit;
    case QSliderF::Float:
      return m_floatEdit;
    case QSliderF::Percent:
      break;
  }
  return m_percentEdit;
}

void QShaderRange::showFieldOf(QSliderF::Type kind) {
  for (QLineEdit* edit : {m_intEdit, m_floatEdit, m_percentEdit}) edit->setVisible(edit == editFor(kind));
}

void QShaderRange::connectListener(QSliderF::Type kind) {
  QObject* listener = m_slider->listener();
  if (!listener) return;
  // SIGNAL() and SLOT() put a one-character code before the signature. The lookup below therefore
  // skips it with slot + 1, while connect() needs it.
  const char* signal = nullptr;
  const char* slot = nullptr;
  switch (kind) {
    case QSliderF::Integer:
      signal = SIGNAL(valueChangedInt(int));
      slot = SLOT(onValueChangedInt(int));
      break;
    case QSliderF::Float:
      signal = SIGNAL(valueChangedFloat(float));
      slot = SLOT(onValueChangedFloat(float));
      break;
    case QSliderF::Percent:
      signal = SIGNAL(valueChangedPercent(int));
      slot = SLOT(onValueChangedPercent(int));
      break;
  }
  // A listener without the slot simply hears nothing (and no warning is printed).
  if (listener->metaObject()->indexOfSlot(slot + 1) < 0) return;
  // Kept so that setSliderType() can cut this one connection and leave the row's own in place.
  m_listenerConnection = connect(m_slider, signal, listener, slot);
}

// Moves the listener and the visible field to another kind; setType() comes last because the old
// type is still needed to find the field to hide. Range and position are not converted: with the
// factor of 1000, position 500 counts as 500, 0.5 or 50 percent depending on the kind.
void QShaderRange::setSliderType(int kind) {
  const QSliderF::Type next = kindOf(kind);
  if (next == m_slider->type()) return;
  if (m_listenerConnection) disconnect(m_listenerConnection);
  m_listenerConnection = QMetaObject::Connection();
  editFor(m_slider->type())->hide();
  connectListener(next);
  editFor(next)->show();
  m_slider->setType(next);
}

void QShaderRange::onValueChangedInt(int v) {
  m_intEdit->setText(QStringLiteral("%1").arg(v));
  m_valueI = v;
}

void QShaderRange::onValueChangedFloat(float v) {
  m_floatEdit->setText(QStringLiteral("%1").arg(static_cast<double>(v)));
  m_valueF = v;
}

// v is in tenths: 107 is shown as 10.7, and m_valueI keeps the 107.
void QShaderRange::onValueChangedPercent(int v) {
  m_percentEdit->setText(QStringLiteral("%1").arg(v / 10.0));
  m_valueI = v;
}

void QShaderRange::onValueChangedIntEdit() {
  // Text that is no whole number counts as 0, which the slider clamps to its range. In a range of
  // 1 to 10, emptying the field at 5 moves the slider to 1, and the echo writes "1" back; at 1
  // already, the field stays empty.
  m_slider->setValue(m_intEdit->text().toInt(nullptr, 10));
}

void QShaderRange::onValueChangedFloatEdit() {
  double typed = 0;
  // Unlike the other two fields, unreadable or empty text leaves the slider where it is.
  if (orlivex::edits::finiteNumber(m_floatEdit->text(), &typed)) m_slider->setValueF(static_cast<float>(typed));
}

void QShaderRange::onValueChangedPercentEdit() {
  m_slider->setValue(orlivex::sliders::percentTextToPosition(m_percentEdit->text()));
}

void QShaderRange::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = width();
  const int h = height();
  // The three fields share one place, so changing the kind only swaps which is visible. At a width
  // of 200 the slider gets the remaining 152.
  for (QLineEdit* edit : {m_intEdit, m_floatEdit, m_percentEdit}) edit->setGeometry(0, 0, 48, h);
  showFieldOf(m_slider->type());
  m_slider->setGeometry(48, 0, w - 48, h);
}
