// The audio meter panel beside the scope tiles: level bars for 8 or 16 channels (or
// eight loudness meters with a readout), the peak-hold mode, the monitored channel
// pair, the loudness configuration, and the audio freeze and line select, which act on
// the hardware layer. Polls the layer every 50 ms. GUI thread only.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRadioButton>
#include <QString>
#include <QWidget>

#include <cstdint>

class QAction;
class QComboBox;
class QFontButton;
class QLineSelectEdit;
class QLoudnessMeterConfig;
class QMarkerCtrl;
class QMenu;
class QMeterCtrl;
class QTimer;

// A radio button without text that names its channel pair when clicked.
class QChannelSelect : public QRadioButton {
  Q_OBJECT
 public:
  QChannelSelect(int index, QWidget* parent);
  int index() const { return m_index; }

 signals:
  void clicked(int index);

 private slots:
  void onClicked();

 private:
  int m_index;
};

class QAudioMeterCtrl : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMeters = 16;
  static constexpr int kPairButtons = 8;
  static constexpr int kLoudnessMeters = 8;
  static constexpr int kFreezeTypes = 5;

  // The parent's slot onAudioPairSelected(int) receives the chosen pair.
  explicit QAudioMeterCtrl(QWidget* parent);
  ~QAudioMeterCtrl() override;

  // An even count from 2 to 16; any other becomes 8.
  void setAudioChannels(int count);
  // Lays out meters, scales and pair buttons for the current scale and count.
  void reposition();
  void updateDimness();
  // The picture's width and line count, as the frame data viewer has them.
  void setSignalSize(long long width, long long lines);
  long long signalWidth() const { return m_signalWidth; }
  long long signalLines() const { return m_signalLines; }

  static QString editStyle();
  static QString comboStyle(int size);
  void initCombo(QComboBox** combo, int size, bool unused);
  static void AddItemData(QComboBox* combo, const QString& text, unsigned data, bool current);

  // Audio freeze and line select.
  void resetFreezeAndLineSel();
  void setFreezeSelected(bool on);
  void SetActiveLineSelect();

  // What the panel shows and holds (read by tests and the main window).
  int channelCount() const { return m_channels; }
  bool isLoudnessMode() const { return m_loudnessMode; }
  QMeterCtrl* meter(int i) const { return m_meters[i]; }
  QMarkerCtrl* upperScale() const { return m_upper; }
  QMarkerCtrl* lowerScale() const { return m_lower; }
  QChannelSelect* pairButton(int j) const { return m_pairs[j]; }
  QFontButton* configButton() const { return m_config; }
  QFontButton* resetButton() const { return m_reset; }
  QFontButton* freezeButton() const { return m_freeze; }
  QFontButton* freezeTypeButton() const { return m_freezeTypeButton; }
  QFontButton* lineSelectButton() const { return m_lineSel; }
  QLineSelectEdit* lineEdit() const { return m_lineEdit; }
  QComboBox* loudnessKindCombo() const { return m_kindCombo; }
  QComboBox* surroundCombo() const { return m_surroundCombo; }
  QComboBox* peakModeCombo() const { return m_peakCombo; }
  QLoudnessMeterConfig* loudnessDialog() const { return m_loudnessDialog; }
  QMenu* freezeMenu() const { return m_freezeMenu; }
  QAction* freezeAction(int i) const { return m_freezeActions[i]; }
  QTimer* pollTimer() const { return m_pollTimer; }
  int freezeType() const { return m_freezeType; }
  long long holdValue(int k) const { return m_holds[k]; }
  bool holdTimerArmed() const { return m_holdArmed; }
  uint64_t levelWord(int pair) const { return m_levelWords[pair]; }
  int loudnessValue(int g) const { return m_loudness[g]; }
  float highestLoudness() const { return m_highest; }
  float averageLoudness() const { return m_average; }
  // Where the loudness readout, Max and Avg stand in a panel of this width.
  static QRect loudnessReadoutRects(int width);
  long long lastLine() const { return m_lastLine; }
  // The current loudness as the readout shows it ("-23.0").
  QString currentReadout() const;

 signals:
  void audioPairSelected(int pair);
  void lineselect(int on, int unused);
  void audioLineChanged(int line);

 public slots:
  void onLoudnessCfgAcpt();
  void onChannelSelect(int index);
  void setLoudnessMode(int index);
  void setAudSurround(int index);
  void setAudMeterPeakMode(int index);
  void onLoudnessCfg();
  void cmdResetLoudness();
  void audioTimeoutEvent();

  void cmdPressFreeze();
  void cmdPressFreezeType();
  void onFreezeField0();
  void onFreezeField1();
  void onFreezeFrame();
  void onFreezeFrame50();
  void onFreezeFrameLive();
  void cmdPressLineSelect();
  void SetLineSelect(int pos);
  void onEditingFinished();
  void onDataLineChanged(int pos);
  void onDataPixelChanged(QPoint pt);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void resetPeakTimeout();

 private:
  // A push-style panel button, not selected.
  QFontButton* pushButton(const QString& text);
  void buildFreezeAndLineSelect();
  void createLoudnessDialog();
  void readLoudnessValues();
  void pollPair(int pair, int scale, uint32_t start, uint32_t end);
  void armHoldTimer();
  void chooseFreezeType(int type);
  void showFreezeType();
  void sendFreeze(int type);
  void connectLineEdit(bool valueChanged, bool editingFinished);
  void disconnectLineEdit(bool valueChanged, bool editingFinished);
  float currentLoudness() const;

  uint64_t m_levelWords[32] = {};
  // Whether the layer answered slot 0's level word (not the stand-in for no answer).
  bool m_levelAnswered = false;
  long long m_holds[32] = {};
  float m_highest = 0;
  int m_loudness[kLoudnessMeters] = {};
  int m_channels = 16;
  QTimer* m_pollTimer = nullptr;
  QMarkerCtrl* m_upper = nullptr;
  QMarkerCtrl* m_lower = nullptr;
  QMeterCtrl* m_meters[32] = {};
  QChannelSelect* m_pairs[16] = {};
  QFontButton* m_freeze = nullptr;
  QFontButton* m_freezeTypeButton = nullptr;
  QFontButton* m_lineSel = nullptr;
  QFontButton* m_reset = nullptr;
  QLineSelectEdit* m_lineEdit = nullptr;
  int m_freezeType = 0;
  QMenu* m_freezeMenu = nullptr;
  QAction* m_freezeActions[kFreezeTypes] = {};
  QComboBox* m_kindCombo = nullptr;
  QComboBox* m_surroundCombo = nullptr;
  QComboBox* m_peakCombo = nullptr;
  QFontButton* m_config = nullptr;
  QLoudnessMeterConfig* m_loudnessDialog = nullptr;
  bool m_loudnessMode = false;
  long long m_lastLine = 0;
  long long m_signalWidth = 1920;
  long long m_signalLines = 1080;
  float m_average = 0;
  int m_peakMode = 0;
  bool m_holdArmed = false;
  bool m_combosFilled = false;
};
