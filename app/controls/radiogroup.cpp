/*
 * Builds a column of labelled button rows and keeps their edit fields in step with them. Adding a
 * row appends one entry to the edit list, null when it has no edit, and one to the button list of
 * the current style, so one index addresses both halves of a row. The text lookups and the layout
 * rely on that pairing. Clicks and finished edits go straight to the receiver's slots, while the
 * setters change the widgets without calling those slots.
 */
#include "radiogroup.h"

#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

#include "appfonts.h"
#include "orlivexstyle.h"
#include "panelbuttons.h"
#include "signalgeometry.h"

namespace {

// The fixed look of push-style buttons and their edits.
QString pushStyle() {
  return orlivex::style::fieldStyleSheet({0, 170, 100, 200, 55, 10}, validateFontSize(12),
                                         QStringLiteral("Times New Roman"));
}

bool given(const char* slot) {
  return slot && *slot;
}

}  // namespace

QRadioGroup::QRadioGroup(QWidget* parent) : QWidget(parent) {}

QString QRadioGroup::buttonText(int i) const {
  if (m_buttonStyle) return i < m_pushButtons.size() ? m_pushButtons[i]->text() : QString();
  return i < m_radioButtons.size() ? m_radioButtons[i]->text() : QString();
}

// Null for an index out of range, since QList::value returns a default there; resizeEvent tests
// for that.
QWidget* QRadioGroup::rowButton(int i) const {
  if (m_buttonStyle) return m_pushButtons.value(i);
  return m_radioButtons.value(i);
}

QLineEdit* QRadioGroup::addEdit(const char* editSlot, QObject* receiver) {
  auto* edit = new QLineEdit(QString(), this);
  // editingFinished fires on Enter or loss of focus, not on each keystroke, and setText does not
  // raise it.
  if (given(editSlot)) connect(edit, SIGNAL(editingFinished()), receiver, editSlot);
  return edit;
}

void QRadioGroup::addButton(QString text, bool checked, const char* slot, QObject* receiver, bool withEdit,
                            const char* editSlot) {
  if (m_buttonStyle) {
    addButtonPush(text, checked, slot, receiver, withEdit, editSlot);
    return;
  }
  auto* button = new QRadioButton(this);
  orlivex::style::styleRadioButton(button);
  button->setText(text);
  if (checked) button->setChecked(true);
  // clicked comes from the user's press and not from setChecked, so selecting a row from code does
  // not call the slot.
  if (given(slot)) connect(button, SIGNAL(clicked(bool)), receiver, slot);
  QLineEdit* edit = nullptr;
  if (withEdit) {
    edit = addEdit(editSlot, receiver);
    edit->setStyleSheet(lineeditStyle());
    edit->setText(QStringLiteral("1.0"));
    // Stays disabled until setInputEnabled is called for this row's text.
    edit->setEnabled(false);
  }
  m_lineEdits.append(edit);
  m_radioButtons.append(button);
}

// Call it directly only in push style: in radio style the edit list would grow without
// m_radioButtons, and later rows would pair with the wrong edit.
void QRadioGroup::addButtonPush(QString text, bool, const char* slot, QObject* receiver, bool withEdit,
                                const char* editSlot) {
  auto* button = new QFontButton(this);
  button->setString(text);
  button->setStylePush(true);
  button->setAltColor(QColor(35, 225, 215, 255));
  button->setSelected(false);
  button->setFontSize(10);
  button->setStyleSheet(pushStyle());
  if (given(slot)) connect(button, SIGNAL(clicked()), receiver, slot);
  QLineEdit* edit = nullptr;
  if (withEdit) {
    edit = addEdit(editSlot, receiver);
    edit->setStyleSheet(pushStyle());
    edit->setText(QStringLiteral("1.0"));
  }
  m_lineEdits.append(edit);
  m_pushButtons.append(button);
}

void QRadioGroup::setSelectedButton(QString text) {
  if (m_buttonStyle) return;
  for (QRadioButton* b : m_radioButtons)
    if (b->text() == text) {
      // The radio buttons share this parent, so Qt unchecks the previous one; a text that matches
      // no row leaves the selection as it was.
      b->setChecked(true);
      return;
    }
}

void QRadioGroup::setButtonState(QString text, bool state) {
  if (m_buttonStyle) return;
  for (QRadioButton* b : m_radioButtons)
    if (b->text() == text) {
      // With several rows, Qt ignores false for the button that is checked; check another row to
      // clear it.
      b->setChecked(state);
      return;
    }
}

void QRadioGroup::setInputValue(QString text, double value) {
  // 1.0 is written as "1" and 1.2345678 as "1.23457".
  for (int i = 0; i < m_lineEdits.size(); ++i)
    if (m_lineEdits[i] && buttonText(i) == text) m_lineEdits[i]->setText(QString::number(value, 'g', 6));
}

QVariant QRadioGroup::getInput(QString text) {
  for (int i = 0; i < m_lineEdits.size(); ++i)
    if (m_lineEdits[i] && buttonText(i) == text) return QVariant(m_lineEdits[i]->text());
  return QVariant();
}

void QRadioGroup::setInputEnabled(QString text, bool enabled) {
  if (m_buttonStyle) return;
  for (int i = 0; i < m_radioButtons.size(); ++i)
    if (m_radioButtons[i]->text() == text) {
      if (m_lineEdits.value(i)) m_lineEdits[i]->setEnabled(enabled);
      return;
    }
}

// A style sheet holds the greys computed when it was made, so call this after the dimness changes.
void QRadioGroup::updateDimness() {
  const QString sheet = lineeditStyle();
  for (QLineEdit* edit : m_lineEdits)
    if (edit) edit->setStyleSheet(sheet);
}

QString orlivex::controls::dimmedFieldStyle(int pointSize) {
  const float f = 1.0f - static_cast<float>(getDim()) / 255.0f;
  // The cast drops the fraction. At dimness 51 the factor is 0.8 and 170 becomes 136; at 255 every
  // level is 0.
  auto level = [f](int v) { return static_cast<int>(static_cast<float>(v) * f); };
  return orlivex::style::fieldStyleSheet({0, level(170), level(100), level(200), level(55), level(10)}, pointSize,
                                         QStringLiteral("Tahoma"));
}

QString QRadioGroup::lineeditStyle() { return orlivex::controls::dimmedFieldStyle(validateFontSize(10)); }

void QRadioGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void QRadioGroup::resizeEvent(QResizeEvent*) {
  const int w = m_lineEdits.isEmpty() ? width() : width() / 2;
  const int h = m_buttonStyle ? 24 : 18;
  for (int i = 0; i < m_lineEdits.size(); ++i) {
    // Rows start 25 pixels apart, so the third is at y = 50. A row added later has no place until
    // the next resize.
    const int y = 25 * i;
    if (QWidget* b = rowButton(i)) b->setGeometry(0, y, w, h);
    if (m_lineEdits[i]) m_lineEdits[i]->setGeometry(w, y, w, h);
  }
}
