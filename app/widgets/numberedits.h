// Entry widgets for whole numbers: a line edit whose arrow and paging keys step its
// number, and the line-number entry with "+" and "-" buttons and range clamping.
#pragma once

#include <QLineEdit>
#include <QWidget>

class QIntValidator;
class QSpinButton;

class YMQLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit YMQLineEdit(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

class QLineSelectEdit : public QWidget {
  Q_OBJECT
 public:
  explicit QLineSelectEdit(QWidget* parent = nullptr);

  int value() const;
  void setValue(int v);
  void validate();
  void setRange(int minimum, int maximum);
  void updateDimness();
  QLineEdit* edit() const { return m_edit; }
  QSpinButton* plusButton() const { return m_plus; }
  QSpinButton* minusButton() const { return m_minus; }

 signals:
  void valueChanged(int value);

 public slots:
  void increment();
  void increment(int step);
  void decrement();
  void decrement(int step);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void stepBy(long long step);

  QLineEdit* m_edit = nullptr;
  QSpinButton* m_plus = nullptr;
  QSpinButton* m_minus = nullptr;
  int m_min = -1;
  int m_max = 0;
  QIntValidator* m_validator = nullptr;
};

namespace orlivex::edits {

// Text of a number field read as a base-10 integer; 0 when it is no number.
int textValue(const QString& text);
// The number a YMQLineEdit key makes of v; false for keys it leaves to QLineEdit.
bool lineEditKeyStep(int key, int v, int* result);
// Wheel step for the held modifiers: Shift 5, else Alt 10, else Control 25, else 1.
int wheelStep(Qt::KeyboardModifiers modifiers);
// Text with leading zeros removed, keeping at least one character.
QString stripLeadingZeros(QString text);
// A typed or stored decimal number (blanks around it allowed): false, and *value left
// alone, for no number and for "nan", "inf" and numbers too large for a double.
bool finiteNumber(const QString& text, double* value);

}  // namespace orlivex::edits
