// The control overlay of a scope tile: the scope-type buttons, the option check boxes,
// radio buttons and groups, combos, the H/S scope buttons and three sliders. Every
// change leaves it as a signal or a call of one of its owner's slots. Built in editor
// mode by the layout editor (the overlay the user sees) or in main-window mode by the
// main window, which keeps it hidden as the holder of its selected type and dim styles.
#pragma once

#include <QRect>
#include <QWidget>

#include "mediacmd.h"

class QCheckBox;
class QComboBox;
class QCustomSlider;
class QFontButton;
class QPaintLabel;
class QRadioButton;
class QRadioGroup;

class QControlGroup : public QWidget {
  Q_OBJECT
 public:
  // Scope type ids. 7 names no type; 16 means none is selected.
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
    NoType = 16,
  };

  // The check boxes, in the order they are built.
  enum Box {
    BoxGraticule,
    BoxActionSafe,
    BoxTitleSafe,
    BoxPictureFrame,
    BoxGraphicSafe,
    BoxActiveRegion,
    BoxMarks100,
    BoxMarks75,
    BoxAngleMarker,
    BoxSkinTone,
    BoxLumaStick,
    BoxConnect,
    BoxTri601,
    BoxTri709,
    BoxTri2020,
    BoxTriP3,
    BoxInvert,
    BoxBlack,
    BoxShowParade,
    BoxOnlyLuma,
    BoxFullScale,
    BoxLightSpectra,
    BoxOverlay,
    BoxColor,
    BoxLowPass,
    BoxComposite,
    BoxScopeWhite,
    BoxShowCurve,
    BoxCount
  };

  QControlGroup(bool editorMode, QWidget* owner);

  void ctrlInit(QWidget* owner);
  QString comboStyle();
  void updateDimness();
  void hideDataAndSetup();

  // Places every child from the width and whether the Safe button is visible.
  void reposition();
  QRect rcPicture() const { return typeRect(Picture); }
  QRect rcVector() const { return typeRect(Vector); }
  QRect rcWave() const { return typeRect(Waveform); }
  QRect rcWaveRGB() const { return typeRect(WaveformRGB); }
  QRect rcHistogram() const { return typeRect(Histogram); }
  QRect rcGamut() const { return typeRect(Chromaticity); }
  QRect rcS2Timing() const { return typeRect(IPTiming); }
  QRect rcSafe() const { return typeRect(Safe); }
  QRect rcData() const { return typeRect(Data); }
  QRect rcSetup() const { return typeRect(kSetupRow); }
  QRect rcScale() const { return typeRect(Scale); }
  QRect rcStatus() const { return typeRect(Status); }
  QRect rcAudVector() const { return typeRect(AudioVector); }
  QRect rcAudPhase() const { return typeRect(AudioPhase); }
  QRect rcAudHisto() const { return typeRect(AudioHistogram); }
  QRect rcAudWave() const { return typeRect(AudioWave); }

  // Kept for the owner to read back; the overlay sends nothing through it.
  void setChannel(void* channel) { m_channel = channel; }
  void* channel() const { return m_channel; }

  // False, with no change, when `type` is selected already; true otherwise (a value
  // that names no type changes nothing). The bool is not used.
  bool setSelected(Control type, bool);
  void setSelected(QFontButton* button);
  void setDefaults();
  void showRelevent();
  int selected() const { return m_selected; }

  // Sets every control whose key `key` contains (case-sensitive).
  void setToggleValue(QString key, bool value);
  void setDropDownValue(QString key, int value);
  bool toggleValue(const QString& key) const;
  // Anything but exactly 1.0 or 2.0 goes into the "Custom" edit; nothing is emitted.
  void setZoomLevel(double x);
  void setIntesity(long value);
  void setQuality(long value);
  void setGratBrightness(long value);

  bool editorMode() const { return m_editorMode; }
  bool isReady() const { return m_ready; }

  // The program's SetMode: sends nothing and answers 0 without a channel.
  long SetMode(MEDIACMD* record);

  // The controls, for the owner and the tests.
  QCheckBox* box(Box which) const { return m_boxes[which]; }
  QFontButton* typeButton(int type) const;
  QFontButton* setupButton() const { return m_setup; }
  QComboBox* typeCombo() const { return m_typeCombo; }
  QComboBox* scaleTypeCombo() const { return m_scaleTypeCombo; }
  QComboBox* maxHdrCombo() const { return m_maxHdrCombo; }
  QComboBox* hiLoCombo() const { return m_hiLoCombo; }
  QRadioButton* lissajousxyButton() const { return m_lissajousxy; }
  QRadioButton* lissajousButton() const { return m_lissajous; }
  QRadioButton* polarButton() const { return m_polar; }
  QRadioGroup* ampGroup() const { return m_ampGroup; }
  QRadioGroup* scaleGroup() const { return m_scaleGroup; }
  QRadioGroup* zoomGroup() const { return m_zoomGroup; }
  QCustomSlider* intensitySlider() const { return m_intensitySlider; }
  QCustomSlider* qualitySlider() const { return m_qualitySlider; }
  QCustomSlider* gratBrightnessSlider() const { return m_gratSlider; }
  QPaintLabel* intensityCaption() const { return m_intensityCaption; }
  QPaintLabel* qualityCaption() const { return m_qualityCaption; }
  QPaintLabel* gratBrightnessCaption() const { return m_gratCaption; }
  QPaintLabel* typeCaption() const { return m_typeCaption; }
  QPaintLabel* scaleTypeCaption() const { return m_scaleTypeCaption; }
  QPaintLabel* maxHdrCaption() const { return m_maxHdrCaption; }
  QPaintLabel* hiLoCaption() const { return m_hiLoCaption; }
  // The H/S scope controls: "Calibration:" and its four buttons, "Emulation:" and its
  // two, "Show Curve", the curve's four buttons.
  QList<QWidget*> hsControls() const;

 signals:
  void intensity(int);
  void quality(int);
  void gratBrightness(int);
  void toggleLissajousxy(bool);
  void toggleLissajous(bool);
  void togglePolar(bool);
  void toggleAmpLinear(bool);
  void toggleAmpLog(bool);
  void toggleScaleLinear(bool);
  void toggleScaleSqrt(bool);
  void toggleScaleCbrt(bool);
  void toggleScaleLog(bool);
  void toggleScaleRLog(bool);
  void toggleUpdateHwBoard(bool);
  void toggleZoom(float);
  void toggleOnlyLuma(bool);
  void toggleRgbHistogram(bool);
  void toggleHsv(bool);
  void toggleHistoType(int);
  void toggleHistoTarget(int);
  void toggleWaveMvScope(int);
  void toggleWaveNITSScope(int);
  void toggleWaveHiLoX2(int);

 public slots:
  void SetIntesitySlider(long value);
  void SetQualitySlider(long value);
  void SetGratBrightnessSlider(long value);
  void onIntestityValueChanged(int value);
  void onQualityValueChanged(int value);
  void onGratBrightnessValueChanged(int value);
  void onScopeTypeSelected(int);
  void onScopeTargetSelected(int);
  void onWaveMvScaleChanged(int);
  void onWaveNITSScaleChanged(int);
  void onWaveHiLoX2Changed(int);
  void onToggleLissajousxy(bool checked);
  void onToggleLissajous(bool checked);
  void onTogglePolar(bool checked);
  void onToggleAmpLinear(bool checked);
  void onToggleAmpLog(bool checked);
  void onToggleScaleLinear(bool checked);
  void onToggleScaleSqrt(bool checked);
  void onToggleScaleCbrt(bool checked);
  void onToggleScaleLog(bool checked);
  void onToggleScaleRLog(bool checked);
  void onToggleZoomX1();
  void onToggleZoomX2();
  void onToggleZoomCustom();
  void onEditZoomCustom();
  void onHSCalibSet();
  void onHSCalibReset();
  void onHSCalibLoad();
  void onHSCalibSave();
  void onHSCurveSet();
  void onHSCurveReset();
  void onHSCurveLoad();
  void onHSCurveSave();
  void onHSEmuReset();
  void onHSEmuLoad();
  void toggleHSShowCurve(bool shown);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // rcSetup's index into the type-button rows.
  static const int kSetupRow = 7;
  QRect typeRect(int type) const;
  // Connects when `receiver` has the slot (a plain signature), so an owner without it
  // is passed over in silence. False when nothing was connected.
  static QMetaObject::Connection connectIfSlot(QObject* sender, const char* signal, QObject* receiver,
                                               const char* slot);
  // The selected tile's stored value as the owner answers it (false or 0 from an owner
  // without the accessor).
  bool ownerBool(const char* key);
  int ownerInt(const char* key);
  // The owner's option slot `name`(bool), when it has one.
  void callOwner(const char* name, bool value);
  // Box <- key, then the owner's slot with the same value (null: none).
  void loadBox(Box box, const char* key, const char* slot);
  void loadSlider(QCustomSlider* slider, const char* key, int missing);
  void loadRadio(QRadioButton* button, const char* key, void (QControlGroup::*signal)(bool));
  // The slider row's owner connection is dropped while a setter moves it.
  void setQuietly(int row, long value);
  void onRadio(bool checked, void (QControlGroup::*signal)(bool));
  void onCombo(QComboBox* combo, void (QControlGroup::*signal)(int));
  void onZoomCustom();
  // An H/S table command: a SetValue of `word`, or for `fileOp` a fetch of the current
  // file, a dialog there and a SetValue of the chosen name.
  void sendHs(uint32_t word, uint32_t start = 0xFFFFFFFF);
  void hsFile(uint32_t table, uint32_t op, bool save, const char* caption);
  void initCheck(QCheckBox** slot, QString caption, QString style, QWidget* receiver, const char* slotSignature);
  void initButton(QFontButton** slot, QString caption, QWidget* receiver, const char* slotSignature);
  void initRadio(QRadioButton** slot, QString caption, bool checked, const char* slotSignature, QWidget* parent);
  QComboBox* initCombo(QPaintLabel** caption, const QString& text);
  void initSlider(QPaintLabel** caption, QCustomSlider** slider, const char* format, const char* key,
                  int defaultValue);

  int m_selected = NoType;
  int m_comboFontSize = 10;
  QFontButton* m_typeButtons[16] = {};
  QFontButton* m_setup = nullptr;
  QCheckBox* m_boxes[BoxCount] = {};
  QRadioButton* m_lissajousxy = nullptr;
  QRadioButton* m_lissajous = nullptr;
  QRadioButton* m_polar = nullptr;
  QPaintLabel* m_typeCaption = nullptr;
  QComboBox* m_typeCombo = nullptr;
  QPaintLabel* m_calibCaption = nullptr;
  QFontButton* m_calibSet = nullptr;
  QFontButton* m_calibReset = nullptr;
  QFontButton* m_calibLoad = nullptr;
  QFontButton* m_calibSave = nullptr;
  QPaintLabel* m_emuCaption = nullptr;
  QFontButton* m_emuReset = nullptr;
  QFontButton* m_emuLoad = nullptr;
  QFontButton* m_curveSet = nullptr;
  QFontButton* m_curveClr = nullptr;
  QFontButton* m_curveLoad = nullptr;
  QFontButton* m_curveSave = nullptr;
  QPaintLabel* m_scaleTypeCaption = nullptr;
  QComboBox* m_scaleTypeCombo = nullptr;
  QPaintLabel* m_maxHdrCaption = nullptr;
  QComboBox* m_maxHdrCombo = nullptr;
  QPaintLabel* m_hiLoCaption = nullptr;
  QComboBox* m_hiLoCombo = nullptr;
  QRadioGroup* m_ampGroup = nullptr;
  QRadioGroup* m_scaleGroup = nullptr;
  QRadioGroup* m_zoomGroup = nullptr;
  QPaintLabel* m_intensityCaption = nullptr;
  QCustomSlider* m_intensitySlider = nullptr;
  QPaintLabel* m_qualityCaption = nullptr;
  QCustomSlider* m_qualitySlider = nullptr;
  QPaintLabel* m_gratCaption = nullptr;
  QCustomSlider* m_gratSlider = nullptr;
  QMetaObject::Connection m_track[3];  // intensity, quality, graticule brightness to the owner
  bool m_editorMode;
  bool m_ready = false;
  QWidget* m_owner;
  void* m_channel = nullptr;
};

// Beside the overlay for its callers; does nothing.
void setDrawDefaultProgress(bool);
