#include "controlgroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QRadioButton>

#include "appfonts.h"
#include "drawhelpers.h"
#include "orlivexstyle.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "panelsliders.h"
#include "radiogroup.h"
#include "settingsstore.h"
#include "signalgeometry.h"

namespace {

struct BoxSpec {
  const char* caption;
  const char* ownerSlot;  // reached in editor mode
  const char* key;        // the layout store's key; null: addressed by none
};

// By QControlGroup::Box.
const BoxSpec kBoxes[QControlGroup::BoxCount] = {
    {QT_TRANSLATE_NOOP("QControlGroup", "Graticule"), "toggleGraticule(bool)", "graticule"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Action Safe"), "toggleActionSafe(bool)", "actionsafe"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Title Safe"), "toggleTitleSafe(bool)", "titlesafe"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Picture Frame"), "togglePictureFrame(bool)", "pictureframe"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Graphic Safe"), "toggleGraphicSafe(bool)", "graphicsafe"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Active Region"), "toggleActiveRegion(bool)", "activeregion"},
    {QT_TRANSLATE_NOOP("QControlGroup", "100% Marks"), "toggleMarks100(bool)", "marks100"},
    {QT_TRANSLATE_NOOP("QControlGroup", "75% Marks"), "toggleMarks75(bool)", "marks75"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Angle Marker"), "toggleAngleMarker(bool)", "anglemarker"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Skin Tone Line"), "toggleSkinTone(bool)", "skintone"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Luma Stick"), "toggleLumaStick(bool)", "lumastick"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Connect"), "toggleLines(bool)", "connect"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Triangle 601"), "toggleTri601(bool)", "triangle601"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Triangle 709"), "toggleTri709(bool)", "triangle709"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Triangle 2020"), "toggleTri2020(bool)", "triangle2020"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Triangle P3"), "toggleTriP3(bool)", "trianglep3"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Invert"), "toggleChromaticityInvert(bool)", "invertchromacity"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Black"), "toggleChromaticityBlack(bool)", "blackchromacity"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Show Parade"), "toggleParade(bool)", "showparade"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Only Luma"), "toggleOnlyLuma(bool)", "onlyluma"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Full Scale"), "toggleFullScale(bool)", "fullscale"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Light Spectra"), "toggleSpectra(bool)", "spectra"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Overlay"), "toggleOverlap(bool)", "overlap"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Color"), "toggleColor(bool)", "color"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Low Pass"), "toggleLowpass(bool)", "lowpass"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Composite"), "toggleOverlay(bool)", "overlay"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Scope White"), "toggleScopeWhite(bool)", "scopewhite"},
    {QT_TRANSLATE_NOOP("QControlGroup", "Show Curve"), nullptr, nullptr},
};

// The order in which the setters walk the boxes by key.
const QControlGroup::Box kKeyOrder[] = {
    QControlGroup::BoxActionSafe, QControlGroup::BoxTitleSafe,   QControlGroup::BoxPictureFrame,
    QControlGroup::BoxGraphicSafe, QControlGroup::BoxActiveRegion, QControlGroup::BoxGraticule,
    QControlGroup::BoxMarks100,   QControlGroup::BoxMarks75,     QControlGroup::BoxConnect,
    QControlGroup::BoxTri601,     QControlGroup::BoxTri709,      QControlGroup::BoxTri2020,
    QControlGroup::BoxTriP3,      QControlGroup::BoxInvert,      QControlGroup::BoxBlack,
    QControlGroup::BoxAngleMarker, QControlGroup::BoxSkinTone,   QControlGroup::BoxLumaStick,
    QControlGroup::BoxShowParade, QControlGroup::BoxScopeWhite,  QControlGroup::BoxOnlyLuma,
    QControlGroup::BoxLightSpectra, QControlGroup::BoxOverlay,   QControlGroup::BoxColor,
    QControlGroup::BoxLowPass,    QControlGroup::BoxComposite,   QControlGroup::BoxFullScale,
};

struct TypeSpec {
  int type;  // -1: Setup
  const char* caption;
  const char* ownerSlot;  // null: none
};

// In the order they are built.
const TypeSpec kTypeButtons[] = {
    {QControlGroup::Picture, QT_TRANSLATE_NOOP("QControlGroup", "Picture"), "showPicture()"},
    {QControlGroup::Vector, QT_TRANSLATE_NOOP("QControlGroup", "Vector"), "showVector()"},
    {QControlGroup::Waveform, QT_TRANSLATE_NOOP("QControlGroup", "Wave"), "showWave()"},
    {QControlGroup::WaveformRGB, QT_TRANSLATE_NOOP("QControlGroup", "RGB"), "showWaveRGB()"},
    {QControlGroup::Histogram, QT_TRANSLATE_NOOP("QControlGroup", "Histogram"), "showHistogram()"},
    {QControlGroup::Chromaticity, QT_TRANSLATE_NOOP("QControlGroup", "Chroma"), "showGamut()"},
    {QControlGroup::IPTiming, QT_TRANSLATE_NOOP("QControlGroup", "IP Timing"), "showS2Timing()"},
    {QControlGroup::Safe, QT_TRANSLATE_NOOP("QControlGroup", "Safe"), "showSafe()"},
    {QControlGroup::Data, QT_TRANSLATE_NOOP("QControlGroup", "Data"), "showData()"},
    {-1, QT_TRANSLATE_NOOP("QControlGroup", "Setup"), "showSetup()"},
    {QControlGroup::Scale, QT_TRANSLATE_NOOP("QControlGroup", "Scale"), nullptr},
    {QControlGroup::Status, QT_TRANSLATE_NOOP("QControlGroup", "Status"), "showStatus()"},
    {QControlGroup::AudioVector, QT_TRANSLATE_NOOP("QControlGroup", "Audio Vector"), "showAudVector()"},
    {QControlGroup::AudioPhase, QT_TRANSLATE_NOOP("QControlGroup", "Audio Phase"), "showAudPhase()"},
    {QControlGroup::AudioHistogram, QT_TRANSLATE_NOOP("QControlGroup", "Audio Histogram"), "showAudHisto()"},
    {QControlGroup::AudioWave, QT_TRANSLATE_NOOP("QControlGroup", "Audio Wave"), "showAudWave()"},
};

struct Item {
  const char* text;
  uint32_t data;
};

const Item kTypeItems[] = {{QT_TRANSLATE_NOOP("QControlGroup", "YCbCr"), 0},
                           {QT_TRANSLATE_NOOP("QControlGroup", "RGB"), 1},
                           {QT_TRANSLATE_NOOP("QControlGroup", "HSV"), 2},
                           {QT_TRANSLATE_NOOP("QControlGroup", "Luma"), 3},
                           {QT_TRANSLATE_NOOP("QControlGroup", "H/S Scope"), 4}};
const Item kScaleTypeItems[] = {{QT_TRANSLATE_NOOP("QControlGroup", "DIGITAL"), 0},
                                {QT_TRANSLATE_NOOP("QControlGroup", "MV"), 0x10000000},
                                {QT_TRANSLATE_NOOP("QControlGroup", "IRE"), 0x8000000}};
const Item kMaxHdrItems[] = {{QT_TRANSLATE_NOOP("QControlGroup", "10K NITS Max"), 0xA00},
                             {QT_TRANSLATE_NOOP("QControlGroup", "5K NITS Max"), 0x700},
                             {QT_TRANSLATE_NOOP("QControlGroup", "4K NITS Max"), 0x600},
                             {QT_TRANSLATE_NOOP("QControlGroup", "3K NITS Max"), 0x500},
                             {QT_TRANSLATE_NOOP("QControlGroup", "2K NITS Max"), 0x400},
                             {QT_TRANSLATE_NOOP("QControlGroup", "1K NITS Max"), 0x300},
                             {QT_TRANSLATE_NOOP("QControlGroup", "200 NITS Max"), 0x100}};
const Item kHiLoItems[] = {{QT_TRANSLATE_NOOP("QControlGroup", "Normal"), 0},
                           {QT_TRANSLATE_NOOP("QControlGroup", "2 times zoom"), 0x2000000},
                           {QT_TRANSLATE_NOOP("QControlGroup", "3 times zoom"), 0x4000000}};

const char kIntensityFormat[] = QT_TRANSLATE_NOOP("QControlGroup", "Intensity : %1 %");
const char kQualityFormat[] = QT_TRANSLATE_NOOP("QControlGroup", "Quality : %1 %");
const char kGratFormat[] = QT_TRANSLATE_NOOP("QControlGroup", "Graticule Brightness : %1 %");

QString trText(const char* text) { return QCoreApplication::translate("QControlGroup", text); }

template <size_t N>
void fill(QComboBox* combo, const Item (&items)[N]) {
  for (const Item& item : items) combo->addItem(trText(item.text), QVariant(item.data));
}

void setCaption(QPaintLabel* caption, const char* format, long value) {
  caption->m_text = trText(format).arg(value);
  caption->update();
}

// Type-button rows and parts: 0 the whole row, 1 its left half, 2 its right half.
struct TypePlace {
  int rowSafe, partSafe, rowNoSafe, partNoSafe;
};

TypePlace placeOf(int type) {
  switch (type) {
    case QControlGroup::Picture: return {0, 0, 0, 0};
    case QControlGroup::Vector: return {1, 0, 1, 0};
    case QControlGroup::Waveform: return {2, 1, 2, 0};
    case QControlGroup::WaveformRGB: return {2, 2, 3, 0};
    case QControlGroup::Histogram: return {3, 0, 4, 0};
    case QControlGroup::Chromaticity: return {4, 0, 5, 0};
    case QControlGroup::IPTiming: return {5, 0, 6, 0};  // under Chroma; never placed
    case QControlGroup::Safe: return {5, 1, 6, 1};
    case QControlGroup::Data: return {5, 2, 6, 2};
    case QControlGroup::Status:
    case 7:  // Setup
      return {6, 0, 7, 0};
    case QControlGroup::Scale:
    case QControlGroup::AudioVector: return {7, 0, 8, 0};
    case QControlGroup::AudioPhase: return {8, 0, 9, 0};
    case QControlGroup::AudioHistogram: return {9, 0, 10, 0};
    case QControlGroup::AudioWave: return {10, 0, 11, 0};
    default: return {0, 0, 0, 0};
  }
}

}  // namespace

void setDrawDefaultProgress(bool) {}

QControlGroup::QControlGroup(bool editorMode, QWidget* owner)
    : QWidget(owner), m_editorMode(editorMode), m_owner(owner) {
  ctrlInit(owner);
}

bool QControlGroup::connectIfSlot(QObject* sender, const char* signal, QObject* receiver, const char* slot) {
  if (!sender || !receiver || !slot || !*slot) return false;
  const QByteArray normalized = QMetaObject::normalizedSignature(slot);
  if (receiver->metaObject()->indexOfSlot(normalized.constData()) < 0) return false;
  const QByteArray sig = QByteArray("2") + QMetaObject::normalizedSignature(signal);
  const QByteArray target = QByteArray("1") + normalized;
  return static_cast<bool>(connect(sender, sig.constData(), receiver, target.constData()));
}

void QControlGroup::initCheck(QCheckBox** slot, QString caption, QString, QWidget* receiver,
                              const char* slotSignature) {
  auto* box = new QCheckBox(caption, this);
  *slot = box;
  // The box owns its style: setStyle does not.
  auto* style = new QOrlivexStyle;
  style->setParent(box);
  box->setStyle(style);
  QFont font = appFont(box);
  font.setPointSize(validateFontSize(12));
  box->setFont(font);
  box->setFocusPolicy(Qt::NoFocus);
  if (m_editorMode) connectIfSlot(box, "toggled(bool)", receiver, slotSignature);
  // Connected first, so the receiver sees the stored state.
  if (intOrlivex(caption.remove(QLatin1Char(' ')), 1) != 0) box->setChecked(true);
}

void QControlGroup::initButton(QFontButton** slot, QString caption, QWidget* receiver, const char* slotSignature) {
  auto* button = new QFontButton(this);
  button->setString(caption);
  button->setStylePush(true);
  button->setAltColor(QColor(35, 225, 215, 255));
  button->setFocusPolicy(Qt::NoFocus);
  *slot = button;
  connectIfSlot(button, "clicked()", receiver, slotSignature);
}

void QControlGroup::initRadio(QRadioButton** slot, QString caption, bool checked, const char* slotSignature,
                              QWidget* parent) {
  auto* button = new QRadioButton(parent);
  orlivex::style::styleRadioButton(button);
  button->setText(caption);
  if (checked) button->setChecked(true);
  *slot = button;
  connectIfSlot(button, "clicked(bool)", this, slotSignature);
}

QComboBox* QControlGroup::initCombo(QPaintLabel** caption, const QString& text) {
  *caption = new QPaintLabel(text, this);
  auto* combo = new QComboBox(this);
  combo->setEditable(false);
  combo->setStyleSheet(comboStyle());
  return combo;
}

void QControlGroup::initSlider(QPaintLabel** caption, QCustomSlider** slider, const char* format, const char* key,
                               int defaultValue) {
  *caption = new QPaintLabel(QString(), this);
  auto* s = new QCustomSlider(Qt::Horizontal, this);
  s->setRange(0, 100);
  s->setSingleStep(1);
  s->setPageStep(1);
  const int value = intOrlivex(QLatin1String(key), defaultValue);
  s->setValue(value);
  setCaption(*caption, format, value);
  *slider = s;
}

void QControlGroup::ctrlInit(QWidget* owner) {
  m_ready = false;
  m_comboFontSize = 10;

  for (int i = 0; i < BoxShowCurve; ++i)
    initCheck(&m_boxes[i], tr(kBoxes[i].caption), QString(), owner, kBoxes[i].ownerSlot);

  m_typeCombo = initCombo(&m_typeCaption, tr("Type"));
  fill(m_typeCombo, kTypeItems);
  connect(m_typeCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onScopeTypeSelected(int)));
  for (const char* signal : {"toggleRgbHistogram(bool)", "toggleOnlyLuma(bool)", "toggleHsv(bool)"})
    connectIfSlot(this, signal, owner, signal);

  m_calibCaption = new QPaintLabel(tr("Calibration:"), this);
  initButton(&m_calibSet, tr("Set"), this, "onHSCalibSet()");
  initButton(&m_calibReset, tr("Reset"), this, "onHSCalibReset()");
  initButton(&m_calibLoad, tr("Load"), this, "onHSCalibLoad()");
  initButton(&m_calibSave, tr("Save"), this, "onHSCalibSave()");
  m_emuCaption = new QPaintLabel(tr("Emulation:"), this);
  initButton(&m_emuReset, tr("Reset"), this, "onHSEmuReset()");
  initButton(&m_emuLoad, tr("Load"), this, "onHSEmuLoad()");
  initCheck(&m_boxes[BoxShowCurve], tr(kBoxes[BoxShowCurve].caption), QString(), this, "toggleHSShowCurve(bool)");
  initButton(&m_curveSet, tr("Set"), this, "onHSCurveSet()");
  initButton(&m_curveClr, tr("Clr"), this, "onHSCurveReset()");
  initButton(&m_curveLoad, tr("Load"), this, "onHSCurveLoad()");
  initButton(&m_curveSave, tr("Save"), this, "onHSCurveSave()");
  m_typeCombo->setCurrentIndex(0);

  m_scaleTypeCombo = initCombo(&m_scaleTypeCaption, tr("Scale Type"));
  fill(m_scaleTypeCombo, kScaleTypeItems);
  m_scaleTypeCombo->setCurrentIndex(0);
  connect(m_scaleTypeCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onWaveMvScaleChanged(int)));

  // The one caption that is not translated.
  m_maxHdrCombo = initCombo(&m_maxHdrCaption, QStringLiteral("Max HDR"));
  fill(m_maxHdrCombo, kMaxHdrItems);
  m_maxHdrCombo->setCurrentIndex(0);
  connect(m_maxHdrCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onWaveNITSScaleChanged(int)));

  m_hiLoCombo = initCombo(&m_hiLoCaption, tr("High/Low"));
  fill(m_hiLoCombo, kHiLoItems);
  m_hiLoCombo->setCurrentIndex(0);
  connect(m_hiLoCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onWaveHiLoX2Changed(int)));

  initRadio(&m_lissajousxy, tr("Lissajousxy"), false, "onToggleLissajousxy(bool)", this);
  initRadio(&m_lissajous, tr("Lissajous"), false, "onToggleLissajous(bool)", this);
  initRadio(&m_polar, tr("Polar"), false, "onTogglePolar(bool)", this);

  m_ampGroup = new QRadioGroup(this);
  m_ampGroup->setButtonStyle(false);
  m_ampGroup->addButton(tr("Amp Linear"), false, SLOT(onToggleAmpLinear(bool)), this, false, nullptr);
  m_ampGroup->addButton(tr("Amp Log"), false, SLOT(onToggleAmpLog(bool)), this, false, nullptr);
  m_scaleGroup = new QRadioGroup(this);
  m_scaleGroup->setButtonStyle(false);
  m_scaleGroup->addButton(tr("Scale Linear"), false, SLOT(onToggleScaleLinear(bool)), this, false, nullptr);
  m_scaleGroup->addButton(tr("Scale Sqrt"), false, SLOT(onToggleScaleSqrt(bool)), this, false, nullptr);
  m_scaleGroup->addButton(tr("Scale Cbrt"), false, SLOT(onToggleScaleCbrt(bool)), this, false, nullptr);
  m_scaleGroup->addButton(tr("Scale Log"), false, SLOT(onToggleScaleLog(bool)), this, false, nullptr);
  m_scaleGroup->addButton(tr("Scale RLog"), false, SLOT(onToggleScaleRLog(bool)), this, false, nullptr);
  m_zoomGroup = new QRadioGroup(this);
  m_zoomGroup->setButtonStyle(true);
  m_zoomGroup->addButton(tr("x1"), false, SLOT(onToggleZoomX1()), this, false, nullptr);
  m_zoomGroup->addButton(tr("x2"), false, SLOT(onToggleZoomX2()), this, false, nullptr);
  m_zoomGroup->addButton(tr("Custom"), false, SLOT(onToggleZoomCustom()), this, true, SLOT(onEditZoomCustom()));

  // The options start clear; the per-type defaults load them. Graticule, the safe areas
  // and Show Curve keep their stored state.
  for (int i = 0; i < BoxCount; ++i) {
    if (i == BoxGraticule || (i >= BoxActionSafe && i <= BoxActiveRegion) || i == BoxShowCurve) continue;
    m_boxes[i]->setChecked(false);
  }

  for (const char* signal :
       {"toggleLissajousxy(bool)", "toggleLissajous(bool)", "togglePolar(bool)", "toggleAmpLinear(bool)",
        "toggleAmpLog(bool)", "toggleScaleLinear(bool)", "toggleScaleSqrt(bool)", "toggleScaleCbrt(bool)",
        "toggleScaleLog(bool)", "toggleScaleRLog(bool)", "toggleZoom(float)", "toggleHistoType(int)",
        "toggleHistoTarget(int)", "toggleWaveMvScope(int)", "toggleWaveNITSScope(int)", "toggleWaveHiLoX2(int)"})
    connectIfSlot(this, signal, owner, signal);

  for (const TypeSpec& spec : kTypeButtons) {
    QFontButton** slot = spec.type < 0 ? &m_setup : &m_typeButtons[spec.type];
    initButton(slot, tr(spec.caption), owner, spec.ownerSlot);
  }

  initSlider(&m_intensityCaption, &m_intensitySlider, kIntensityFormat, "intensity", 50);
  initSlider(&m_qualityCaption, &m_qualitySlider, kQualityFormat, "quality", 60);
  initSlider(&m_gratCaption, &m_gratSlider, kGratFormat, "gratBrightness", 50);

  connect(m_intensitySlider, SIGNAL(valueChanged(int)), this, SLOT(onIntestityValueChanged(int)));
  connect(m_qualitySlider, SIGNAL(valueChanged(int)), this, SLOT(onQualityValueChanged(int)));
  connect(m_gratSlider, SIGNAL(valueChanged(int)), this, SLOT(onGratBrightnessValueChanged(int)));
  connectIfSlot(this, "intensity(int)", owner, "trackIntensity(int)");
  connectIfSlot(this, "quality(int)", owner, "trackQuality(int)");
  connectIfSlot(this, "gratBrightness(int)", owner, "trackGratBrightness(int)");
  connectIfSlot(this, "toggleUpdateHwBoard(bool)", owner, "toggleUpdateHwBoard(bool)");

  for (int i = BoxActionSafe; i <= BoxActiveRegion; ++i) m_boxes[i]->hide();
  m_typeButtons[Scale]->hide();

  m_ready = true;
}

QString QControlGroup::comboStyle() { return orlivex::controls::dimmedFieldStyle(validateFontSize(m_comboFontSize)); }

void QControlGroup::updateDimness() {
  QString sheet;
  AppendStyle(sheet, "color", QColor(255, 255, 255, 255 - getDim()));
  AppendStyle(sheet, "background-color", QColor(240, 240, 240, 0));
  AppendStyle(sheet, "border-color", QColor(0, 0, 0, 255));
  sheet += QStringLiteral("font: %1pt \"Tahoma\";").arg(validateFontSize(12));
  for (int i = 0; i < BoxShowCurve; ++i) m_boxes[i]->setStyleSheet(sheet);
  const QString combo = comboStyle();
  m_typeCombo->setStyleSheet(combo);
  m_scaleTypeCombo->setStyleSheet(combo);
  m_hiLoCombo->setStyleSheet(combo);
  m_zoomGroup->updateDimness();
}

void QControlGroup::hideDataAndSetup() {
  m_typeButtons[Safe]->hide();
  m_setup->hide();
  m_typeButtons[Data]->hide();
  m_typeButtons[Waveform]->setString(tr("Waveform"));
  m_typeButtons[WaveformRGB]->setString(tr("Waveform RGB"));
  m_typeButtons[Chromaticity]->setString(tr("Chromaticity"));
}

QFontButton* QControlGroup::typeButton(int type) const {
  return type >= 0 && type < 16 ? m_typeButtons[type] : nullptr;
}

QList<QWidget*> QControlGroup::hsControls() const {
  return {m_calibCaption, m_calibSet, m_calibReset, m_calibLoad, m_calibSave, m_emuCaption, m_emuReset,
          m_emuLoad,      m_boxes[BoxShowCurve], m_curveSet, m_curveClr, m_curveLoad, m_curveSave};
}

// ---------------------------------------------------------------------------------
// Selection and values

bool QControlGroup::setSelected(Control type, bool) {
  const int t = static_cast<int>(type);
  if (t == m_selected) return false;
  if (t == 7 || t < 0 || t > 15) return true;
  setSelected(m_typeButtons[t]);
  m_selected = t;
  return true;
}

void QControlGroup::setSelected(QFontButton* button) {
  for (int t : {Picture, Vector, Waveform, WaveformRGB, Histogram, Chromaticity, IPTiming, Safe, Data, Status,
                AudioVector, AudioPhase, AudioHistogram, AudioWave})
    m_typeButtons[t]->setSelected(false);
  if (button) button->setSelected(true);
}

void QControlGroup::setDefaults() {}

void QControlGroup::showRelevent() {}

void QControlGroup::setToggleValue(QString key, bool value) {
  for (Box b : kKeyOrder) {
    if (!key.contains(QLatin1String(kBoxes[b].key))) continue;
    QSignalBlocker quiet(m_boxes[b]);
    m_boxes[b]->setChecked(value);
  }
}

void QControlGroup::setDropDownValue(QString, int) {}

bool QControlGroup::toggleValue(const QString& key) const {
  for (Box b : kKeyOrder)
    if (key == QLatin1String(kBoxes[b].key)) return m_boxes[b]->isChecked();
  return false;
}

void QControlGroup::setZoomLevel(double x) {
  // The zoom row's buttons keep no selection: x1 and x2 show nothing.
  if (x == 1.0 || x == 2.0) return;
  m_zoomGroup->setInputValue(tr("Custom"), x);
}

void QControlGroup::setIntesity(long) {}
void QControlGroup::setQuality(long) {}
void QControlGroup::setGratBrightness(long) {}

void QControlGroup::SetIntesitySlider(long value) {
  m_intensitySlider->setValue(static_cast<int>(value));
  setCaption(m_intensityCaption, kIntensityFormat, value);
}

void QControlGroup::SetQualitySlider(long value) {
  m_qualitySlider->setValue(static_cast<int>(value));
  setCaption(m_qualityCaption, kQualityFormat, value);
}

void QControlGroup::SetGratBrightnessSlider(long value) {
  m_gratSlider->setValue(static_cast<int>(value));
  setCaption(m_gratCaption, kGratFormat, value);
}

void QControlGroup::onIntestityValueChanged(int value) {
  setCaption(m_intensityCaption, kIntensityFormat, value);
  emit intensity(value);
}

void QControlGroup::onQualityValueChanged(int value) {
  setCaption(m_qualityCaption, kQualityFormat, value);
  emit quality(value);
}

void QControlGroup::onGratBrightnessValueChanged(int value) {
  setCaption(m_gratCaption, kGratFormat, value);
  emit gratBrightness(value);
}

void QControlGroup::onScopeTypeSelected(int) {}
void QControlGroup::onScopeTargetSelected(int) {}
void QControlGroup::onWaveMvScaleChanged(int) {}
void QControlGroup::onWaveNITSScaleChanged(int) {}
void QControlGroup::onWaveHiLoX2Changed(int) {}
void QControlGroup::onToggleLissajousxy(bool) {}
void QControlGroup::onToggleLissajous(bool) {}
void QControlGroup::onTogglePolar(bool) {}
void QControlGroup::onToggleAmpLinear(bool) {}
void QControlGroup::onToggleAmpLog(bool) {}
void QControlGroup::onToggleScaleLinear(bool) {}
void QControlGroup::onToggleScaleSqrt(bool) {}
void QControlGroup::onToggleScaleCbrt(bool) {}
void QControlGroup::onToggleScaleLog(bool) {}
void QControlGroup::onToggleScaleRLog(bool) {}
void QControlGroup::onToggleZoomX1() {}
void QControlGroup::onToggleZoomX2() {}
void QControlGroup::onToggleZoomCustom() {}
void QControlGroup::onEditZoomCustom() {}
void QControlGroup::onHSCalibSet() {}
void QControlGroup::onHSCalibReset() {}
void QControlGroup::onHSCalibLoad() {}
void QControlGroup::onHSCalibSave() {}
void QControlGroup::onHSCurveSet() {}
void QControlGroup::onHSCurveReset() {}
void QControlGroup::onHSCurveLoad() {}
void QControlGroup::onHSCurveSave() {}
void QControlGroup::onHSEmuReset() {}
void QControlGroup::onHSEmuLoad() {}
void QControlGroup::toggleHSShowCurve(bool) {}

// ---------------------------------------------------------------------------------
// Layout and painting

QRect QControlGroup::typeRect(int type) const {
  const int w = width();
  const bool safe = m_typeButtons[Safe] && m_typeButtons[Safe]->isVisible();
  const TypePlace place = placeOf(type);
  const int row = safe ? place.rowSafe : place.rowNoSafe;
  const int part = safe ? place.partSafe : place.partNoSafe;
  const int top = 8 + 34 * row;
  const int bottom = 37 + 34 * row;
  switch (part) {
    case 1: return QRect(QPoint(w - 152, top), QPoint(w - 81, bottom));
    case 2: return QRect(QPoint(w - 78, top), QPoint(w - 7, bottom));
    default: return QRect(QPoint(w - 152, top), QPoint(w - 9, bottom));
  }
}

void QControlGroup::reposition() {
  for (int t : {Picture, Vector, Waveform, WaveformRGB, Histogram, Chromaticity}) m_typeButtons[t]->setGeometry(typeRect(t));
  if (m_typeButtons[IPTiming]->isVisible()) m_typeButtons[IPTiming]->hide();
  for (int t : {Safe, Data}) m_typeButtons[t]->setGeometry(typeRect(t));
  m_setup->setGeometry(typeRect(kSetupRow));
  for (int t : {Scale, Status, AudioVector, AudioPhase, AudioHistogram, AudioWave})
    m_typeButtons[t]->setGeometry(typeRect(t));

  // Option rows: 18 high, 25 apart; column B beside column A.
  auto colA = [](int row) { return QRect(QPoint(8, 8 + 25 * row), QPoint(151, 25 + 25 * row)); };
  auto place = [](std::initializer_list<QWidget*> widgets, const QRect& r) {
    for (QWidget* w : widgets) w->setGeometry(r);
  };
  place({m_boxes[BoxGraticule], m_boxes[BoxActionSafe]}, colA(0));
  const int shiftB = m_boxes[BoxActionSafe]->width() + 5;
  auto colB = [&](int row) { return colA(row).translated(shiftB, 0); };
  place({m_boxes[BoxTitleSafe], m_boxes[BoxLowPass]}, colB(0));

  place({m_boxes[BoxGraphicSafe], m_boxes[BoxMarks100], m_boxes[BoxTri601], m_boxes[BoxShowParade], m_lissajousxy,
         m_boxes[BoxOverlay], m_typeCaption},
        colA(1));
  m_ampGroup->setGeometry(QRect(QPoint(8, 33), QPoint(191, 75)));
  place({m_boxes[BoxComposite]}, colB(1));

  place({m_boxes[BoxPictureFrame], m_boxes[BoxMarks75], m_boxes[BoxTri709], m_lissajous, m_boxes[BoxOnlyLuma],
         m_boxes[BoxFullScale]},
        colA(2));
  m_typeCombo->setGeometry(colA(2).adjusted(0, -2, 0, 2));

  place({m_boxes[BoxActiveRegion], m_boxes[BoxAngleMarker], m_boxes[BoxTri2020], m_polar, m_boxes[BoxScopeWhite],
         m_calibCaption},
        colA(3));
  m_scaleGroup->setGeometry(QRect(QPoint(8, 97), QPoint(201, 239)));

  // A combo beside its caption; the H/S buttons 90 x 29, partners in column B.
  auto combo = [&](int row) { return QRect(QPoint(80, colA(row).top()), QPoint(243, colA(row).bottom())); };
  auto hsButton = [&](int row) { return QRect(colA(row).topLeft(), QSize(90, 29)); };
  place({m_boxes[BoxSkinTone], m_boxes[BoxTriP3], m_scaleTypeCaption}, colA(4));
  m_scaleTypeCombo->setGeometry(combo(4));
  m_calibSet->setGeometry(hsButton(4));
  m_calibReset->setGeometry(hsButton(4).translated(shiftB, 0));

  place({m_maxHdrCaption, m_boxes[BoxLumaStick], m_boxes[BoxInvert], m_boxes[BoxLightSpectra], m_boxes[BoxColor]},
        colA(5));
  m_maxHdrCombo->setGeometry(combo(5));
  m_calibLoad->setGeometry(hsButton(5));
  m_calibSave->setGeometry(hsButton(5).translated(shiftB, 0));

  place({m_hiLoCaption, m_boxes[BoxConnect], m_boxes[BoxBlack], m_emuCaption}, colA(6));
  m_hiLoCombo->setGeometry(combo(6));

  // A slider lies under its caption, 16 to the right.
  auto slider = [&](int row) { return QRect(QPoint(24, colA(row).top() + 25), QPoint(193, colA(row).bottom() + 25)); };
  place({m_intensityCaption}, colA(7));
  m_emuReset->setGeometry(hsButton(7));
  m_emuLoad->setGeometry(hsButton(7).translated(shiftB, 0));
  m_intensitySlider->setGeometry(slider(7));
  m_boxes[BoxShowCurve]->setGeometry(slider(7).translated(0, 10));

  place({m_qualityCaption}, colA(9));
  QFontButton* curve[] = {m_curveSet, m_curveClr, m_curveLoad, m_curveSave};
  for (int i = 0; i < 4; ++i) curve[i]->setGeometry(QRect(QPoint(8 + 59 * i, colA(9).top() + 10), QSize(59, 29)));
  m_qualitySlider->setGeometry(slider(9));

  m_gratCaption->setGeometry(colA(11).adjusted(0, 0, 30, 0));
  m_gratSlider->setGeometry(slider(11));
  const QRect grat = m_gratSlider->geometry();
  m_zoomGroup->setGeometry(QRect(QPoint(grat.left() - 16, grat.top() + 25), QPoint(grat.right() + 10, grat.top() + 25 + 97)));
}

void QControlGroup::resizeEvent(QResizeEvent*) { reposition(); }

void QControlGroup::showEvent(QShowEvent*) { reposition(); }

void QControlGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all(QPoint(0, 0), QPoint(width() - 1, height() - 1));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
  painter.drawRect(all);
  ymDrawDim(&painter, all);
}
