// The per-scope control overlay: which scope type is selected, its option toggles and
// its zoom display, and the channel it sends to.
#pragma once

#include <QMap>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;

class QControlGroup : public QWidget {
  Q_OBJECT
 public:
  // Scope type ids.
  enum Control {
    Picture = 0,
    Vector = 1,
    Waveform = 2,
    WaveformRGB = 3,
    Histogram = 4,
    Chromaticity = 5,
    Safe = 6,
    Scale = 8,
    Data = 9,
    Status = 10,
    AudioVector = 11,
    AudioPhase = 12,
    AudioHistogram = 13,
    AudioWave = 14,
    IPTiming = 15,
  };

  QControlGroup(bool editorMode, QWidget* parent);

  void setChannel(void* channel) { m_channel = channel; }
  void* channel() const { return m_channel; }
  void updateDimness();

  // False, with no change, when `type` is selected already; true otherwise. A value
  // outside the scope type ids changes nothing.
  bool setSelected(Control type, bool notify);
  int selected() const { return m_selected; }

  // Sets every option toggle whose name occurs in `name` (case-sensitive); sends
  // nothing to the hardware layer.
  void setToggleValue(QString name, bool value);
  bool toggleValue(const QString& name) const;

  // "1.0" for 1.0, "2.0" for 2.0, otherwise "Custom" with the zoom as its value.
  void setZoomLevel(double zoom);
  QString zoomChoice() const;
  double customZoom() const;

  bool editorMode() const { return m_editorMode; }

 signals:
  void intensity(int value);
  void quality(int value);
  void gratBrightness(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_editorMode;
  void* m_channel = nullptr;
  int m_selected = -1;
  QMap<QString, QCheckBox*> m_toggles;
  QButtonGroup* m_zoomGroup = nullptr;
  QRadioButton* m_zoom1 = nullptr;
  QRadioButton* m_zoom2 = nullptr;
  QRadioButton* m_zoomCustom = nullptr;
  QDoubleSpinBox* m_zoomValue = nullptr;
};
