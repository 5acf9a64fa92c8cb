// The two pieces the audio meter panel is built from: one vertical level bar with a
// peak line, and the scale that labels a row of bars for the current meter scale.
// Neither talks to the hardware layer; the panel feeds them. GUI thread only.
#pragma once

#include <QWidget>

class QLinearGradient;
class QPixmap;

class QMeterCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit QMeterCtrl(QWidget* parent = nullptr);
  ~QMeterCtrl() override;

  // A level word by the level law, or, when the low 16 bits of scale are set, a
  // loudness by the loudness law (which also drops the peak line). Repaints.
  void setPosition(long v, int scale);
  // The peak line from a level word; shown with the next repaint.
  void setPeak(long v);
  long meterHeight() const { return height() - 6; }
  long meterTop() const { return 3; }
  long ToPixel(long v, bool fromTop) const;

  long long position() const { return m_position; }
  long long peak() const { return m_peak; }

 protected:
  void timerEvent(QTimerEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  long long m_position = 0;  // from the bar area's top down to the lit bar; below 2: none
  long long m_peak = 0;      // y of the peak line; below 2: none
  QLinearGradient* m_level = nullptr;
  QLinearGradient* m_gloss = nullptr;
};

class QMarkerCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit QMarkerCtrl(QWidget* parent = nullptr);
  ~QMarkerCtrl() override;

  // Renders the labels of the current "audioScaleType" and repaints.
  void reposition();
  QRect& MarkerOffset(QRect& rect, long v, int th);
  void loudnessMode(bool on) { m_loudness = on; }
  bool getLoudnessMode() const { return m_loudness; }
  long meterHeight() const { return height() - 6; }
  long meterTop() const { return 3; }
  long ToPixel(long v, bool fromTop) const;

  const QPixmap* labelPixmap() const { return m_pixmap; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(int scale);

  QPixmap* m_pixmap = nullptr;
  bool m_loudness = false;
};
