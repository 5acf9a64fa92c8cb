// A column of rows, each a button with an optional line edit to its right: radio
// buttons that exclude each other, or panel push buttons. Rows are addressed by their
// button's text (exact, case-sensitive; the first match in the order of addition).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

class QFontButton;
class QLineEdit;
class QRadioButton;

class QRadioGroup : public QWidget {
  Q_OBJECT
 public:
  explicit QRadioGroup(QWidget* parent);

  // Push style (true) or radio style; set before the first row, never changed after.
  void setButtonStyle(bool push) { m_buttonStyle = push; }

  // `slot` and `editSlot` are SLOT() signatures of `receiver`; null or empty connects
  // nothing. In push style `checked` has no effect.
  void addButton(QString text, bool checked, const char* slot, QObject* receiver, bool withEdit,
                 const char* editSlot);
  void addButtonPush(QString text, bool checked, const char* slot, QObject* receiver, bool withEdit,
                     const char* editSlot);

  // Radio style only.
  void setSelectedButton(QString text);
  void setButtonState(QString text, bool state);
  void setInputEnabled(QString text, bool enabled);
  // Both styles. Writes every matching row's edit, as Qt's 'g' format with 6 digits.
  void setInputValue(QString text, double value);
  // The text of the first matching row that has an edit; invalid when none has.
  QVariant getInput(QString text);

  void updateDimness();
  QString lineeditStyle();

  int rowCount() const { return m_lineEdits.size(); }
  // The button and edit of row i (the edit null for a row without one).
  QWidget* rowButton(int i) const;
  QLineEdit* rowEdit(int i) const { return m_lineEdits.value(i); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString buttonText(int i) const;
  QLineEdit* addEdit(const char* editSlot, QObject* receiver);

  bool m_buttonStyle = false;
  QList<QLineEdit*> m_lineEdits;
  QList<QRadioButton*> m_radioButtons;
  QList<QFontButton*> m_pushButtons;
};

namespace orlivex::controls {

// The panels' edit and combo style sheet in Tahoma at the given point size, its greys
// darkened by the current dimness.
QString dimmedFieldStyle(int pointSize);

}  // namespace orlivex::controls
