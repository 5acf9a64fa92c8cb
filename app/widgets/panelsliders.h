// Sliders of the panels: a flat click-to-position slider, a slider that reports an
// integer, a float or tenths of a percent, and a slider row with a value field.
#pragma once

#include <QLineEdit>
#include <QMetaObject>
#include <QSlider>

class QStyleOptionSlider;

class QCustomSlider : public QSlider {
  Q_OBJECT
 public:
  QCustomSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
  explicit QCustomSlider(QWidget* parent = nullptr);

  void setDefault();
  void initStyleOption(QStyleOptionSlider* option) const;
  int pixelPosToRangeValue(int pos) const;
  bool processMoveEvent(QMouseEvent* e);

 signals:
  void snapRelease();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void enterEvent(QEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  bool m_handleDrag = true;    // the current press began on the handle
  bool m_pressedOnce = false;  // set by the first left press, never cleared
};

class QSliderF : public QSlider {
  Q_OBJECT
 public:
  enum Type { Integer = 0, Float = 1, Percent = 2 };

  QSliderF(Qt::Orientation orientation, Type kind, QObject* listener, QWidget* parent = nullptr);

  void setWholeFactor(int factor);
  int wholeFactor() const { return m_factor; }
  void setRange(int lo, int hi);
  void setRangeF(float lo, float hi);
  void setValue(int v);
  void setValueF(float v);
  float value() const { return m_value; }
  float minimumF() const { return m_min; }
  float maximumF() const { return m_max; }
  Type type() const { return m_type; }
  void setType(Type kind) { m_type = kind; }
  QObject* listener() const { return m_listener; }

 signals:
  void valueChangedInt(int value);
  void valueChangedPercent(int value);
  void valueChangedFloat(float value);

 public slots:
  void onValueChanged(int v);

 private:
  float m_min = 0.0f;
  float m_max = 0.0f;
  float m_value = 0.0f;
  int m_factor = 1000;
  QObject* m_listener = nullptr;
  Type m_type = Integer;
};

class QShaderRange : public QWidget {
  Q_OBJECT
 public:
  QShaderRange(QSliderF::Type kind, float minimum, float maximum, float value, float tickInterval,
               QWidget* parent = nullptr);

  void setSliderType(int kind);
  float valueFloat() const { return m_valueF; }
  int valueInt() const { return m_valueI; }
  QLineEdit* intEdit() const { return m_intEdit; }
  QLineEdit* floatEdit() const { return m_floatEdit; }
  QLineEdit* percentEdit() const { return m_percentEdit; }

  QSliderF* m_slider = nullptr;  // the owner works the slider directly

 signals:
  // Declared for the owner's connections; the row reports through its slider.
  void valueChangedInt(int value);
  void valueChangedFloat(float value);
  void valueChangedPercent(int value);

 public slots:
  void onValueChangedFloat(float v);
  void onValueChangedInt(int v);
  void onValueChangedPercent(int v);
  void onValueChangedFloatEdit();
  void onValueChangedIntEdit();
  void onValueChangedPercentEdit();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QLineEdit* editFor(QSliderF::Type kind) const;
  void connectListener(QSliderF::Type kind);
  void showFieldOf(QSliderF::Type kind);

  float m_valueF;
  int m_valueI;
  float m_tick;
  QLineEdit* m_intEdit = nullptr;
  QLineEdit* m_floatEdit = nullptr;
  QLineEdit* m_percentEdit = nullptr;
  QMetaObject::Connection m_listenerConnection;
};

namespace orlivex::sliders {

// Slider value under a pixel position, from the groove and handle geometry along
// the slider's orientation.
int valueAtPixel(int minimum, int maximum, int pos, int grooveStart, int grooveEnd, int handleLength,
                 bool upsideDown);
// Slider position of a typed percent text: tenths of a percent.
int percentTextToPosition(const QString& text);
// Slider position of a float value at the whole factor.
int floatToPosition(float value, int factor);

}  // namespace orlivex::sliders
