/*
 * Turns keys, wheel turns and button clicks into whole numbers in text fields. The functions in
 * orlivex::edits do the arithmetic and text handling without a widget; the widgets call them.
 * Neither widget stores its number: it is read back from the text when needed. In QLineSelectEdit
 * the buttons, the wheel and the stepping keys meet in stepBy, which sets the value, lets validate
 * clamp it and emits valueChanged if the number really moved.
 */
#include "numberedits.h"

#include <QIntValidator>
#include <QKeyEvent>
#include <QWheelEvent>

#include <climits>
#include <cmath>

#include "panelbuttons.h"

namespace orlivex::edits {

bool finiteNumber(const QString& text, double* value) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  // "nan" and "inf" convert with ok set to true, so the isfinite test is what turns them away.
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

namespace {

int saturate(long long v) {
  return static_cast<int>(qBound<long long>(INT_MIN, v, INT_MAX));
}

}  // namespace

// Digits too many for an int count as no number too, so "99999999999" gives 0.
int textValue(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  return ok ? v : 0;
}

// Up lowers the number and Down raises it, the reverse of QLineSelectEdit. The sum is made in long
// long and then saturated, so a step from INT_MIN or INT_MAX cannot overflow. There is no stop at
// zero: PageUp on 5 gives -5.
bool lineEditKeyStep(int key, int v, int* result) {
  long long next;
  switch (key) {
    case Qt::Key_Home:
      next = 0;
      break;
    case Qt::Key_End:
      next = 9999;
      break;
    case Qt::Key_Up:
      next = static_cast<long long>(v) - 1;
      break;
    case Qt::Key_Down:
      next = static_cast<long long>(v) + 1;
      break;
    case Qt::Key_PageUp:
      next = static_cast<long long>(v) - 10;
      break;
    case Qt::Key_PageDown:
      next = static_cast<long long>(v) + 10;
      break;
    default:
      return false;
  }
  *result = saturate(next);
  return true;
}

int wheelStep(Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ShiftModifier) return 5;
  if (modifiers & Qt::AltModifier) return 10;
  if (modifiers & Qt::ControlModifier) return 25;
  return 1;
}

// "007" becomes "7" and "000" becomes "0"; a sign in front, as in "-05", stops the stripping.
QString stripLeadingZeros(QString text) {
  while (text.length() > 1 && text.startsWith(QLatin1Char('0'))) text.remove(0, 1);
  return text;
}

}  // namespace orlivex::edits

// ---------------------------------------------------------------------------------
// YMQLineEdit

YMQLineEdit::YMQLineEdit(QWidget* parent) : QLineEdit(parent) {}

void YMQLineEdit::keyPressEvent(QKeyEvent* e) {
  int next = 0;
  if (!orlivex::edits::lineEditKeyStep(e->key(), orlivex::edits::textValue(text()), &next)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  setText(QString::number(next));
  // setText does not emit textEdited, so it is sent by hand for listeners that follow the user's
  // typing.
  emit textEdited(text());
}

// ---------------------------------------------------------------------------------
// QLineSelectEdit

QLineSelectEdit::QLineSelectEdit(QWidget* parent) : QWidget(parent) {
  // The widget filters its own events: wheel turns and key releases that the inner field ignores
  // are passed up to its parent and arrive here.
  installEventFilter(this);
  m_edit = new QLineEdit(this);
  m_edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  m_edit->setFocusPolicy(Qt::WheelFocus);
  m_validator = new QIntValidator(m_min, m_max, this);
  m_edit->setValidator(m_validator);
  m_plus = new QSpinButton(QStringLiteral("+"), this);
  m_minus = new QSpinButton(QStringLiteral("-"), this);
  // The overload without an argument is named because clicked carries a bool, which increment(int)
  // would take as its step.
  connect(m_plus, &QPushButton::clicked, this, QOverload<>::of(&QLineSelectEdit::increment));
  connect(m_minus, &QPushButton::clicked, this, QOverload<>::of(&QLineSelectEdit::decrement));
}

int QLineSelectEdit::value() const {
  return orlivex::edits::textValue(m_edit->text());
}

// Clamps but does not emit valueChanged. The clamp is needed because a validator checks typing,
// not setText.
void QLineSelectEdit::setValue(int v) {
  m_edit->setText(QStringLiteral("%1").arg(v));
  validate();
}

void QLineSelectEdit::validate() {
  const int v = value();
  if (v < m_min)
    m_edit->setText(QStringLiteral("%1").arg(m_min));
  else if (v > m_max)
    m_edit->setText(QStringLiteral("%1").arg(m_max));
}

void QLineSelectEdit::setRange(int minimum, int maximum) {
  m_min = minimum;
  m_max = maximum;
  auto* validator = new QIntValidator(minimum, maximum, this);
  m_edit->setValidator(validator);
  delete m_validator;  // the field no longer uses it
  m_validator = validator;
  validate();
}

void QLineSelectEdit::updateDimness() {}

void QLineSelectEdit::stepBy(long long step) {
  const int old = value();
  // With a range of 1 to 100 and a value of 98, a step of 5 writes 103, validate makes it 100, and
  // 100 is emitted. A further step leaves 100 and emits nothing.
  setValue(static_cast<int>(qBound<long long>(INT_MIN, old + step, INT_MAX)));
  if (value() != old) {
    emit valueChanged(value());
    m_edit->selectAll();
  }
}

void QLineSelectEdit::increment() {
  stepBy(1);
}
void QLineSelectEdit::increment(int step) {
  stepBy(step);
}
void QLineSelectEdit::decrement() {
  stepBy(-1);
}
void QLineSelectEdit::decrement(int step) {
  // Widened before the sign is turned, since -INT_MIN does not fit an int.
  stepBy(-static_cast<long long>(step));
}

void QLineSelectEdit::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int w = width();
  const int h = height();
  const int half = h / 2;
  // Both corners of such a QRect are inside it. At 100 by 21 the field covers columns 0 to 83 and
  // the buttons 83 to 98, with rows 0 to 9 for plus and 9 to 18 for minus.
  m_edit->setGeometry(QRect(QPoint(0, 0), QPoint(w - 17, h - 1)));
  m_plus->setGeometry(QRect(QPoint(w - 17, 0), QPoint(w - 2, half - 1)));
  m_minus->setGeometry(QRect(QPoint(w - 17, half - 1), QPoint(w - 2, 2 * half - 2)));
}

bool QLineSelectEdit::eventFilter(QObject* watched, QEvent* e) {
  if (watched != this) return QWidget::eventFilter(watched, e);

  if (e->type() == QEvent::Wheel) {
    if (isEnabled()) {
      auto* wheel = static_cast<QWheelEvent*>(e);
      const QPoint angle = wheel->angleDelta();
      // Some platforms report a turn with Alt held as horizontal, which leaves y at 0.
      const int delta = angle.y() != 0 ? angle.y() : angle.x();
      const int step = orlivex::edits::wheelStep(wheel->modifiers());
      stepBy(delta <= 0 ? -step : step);
    }
    return false;
  }

  if (e->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(e);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        validate();
        // Return confirms the entry, so the signal goes out even when the number is unchanged.
        emit valueChanged(value());
        m_edit->selectAll();
        return true;
      case Qt::Key_Up:
        stepBy(1);
        return false;
      case Qt::Key_Down:
        stepBy(-1);
        return false;
      case Qt::Key_PageUp:
        stepBy(10);
        return false;
      case Qt::Key_PageDown:
        stepBy(-10);
        return false;
      // The range is checked here just after zeros were stripped, so a half-typed number below the
      // minimum can stand until Return.
      default: {
        const QString text = m_edit->text();
        if (text.length() > 1 && text.startsWith(QLatin1Char('0'))) {
          m_edit->setText(orlivex::edits::stripLeadingZeros(text));
          validate();
        }
        return false;
      }
    }
  }
  return false;
}
