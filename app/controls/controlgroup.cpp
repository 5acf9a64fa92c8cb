/*
 * Builds a panel of scope-type buttons with the options of each type, and passes what the user
 * changes to the owner widget. ctrlInit creates the children once and wires them to the owner by
 * slot name, where the owner has such a slot. Selecting a type makes setDefaults pull stored
 * values from the owner (editor mode only) and showRelevent show the options that fit, while
 * reposition stacks options of different types on the same spots. The setters by key move these
 * same widgets, so change signals run for them too; setQuietly unhooks the owner's tracking slot
 * meanwhile. The H/S controls go another way and send MEDIACMD records through SetMode.
 */
#include "controlgroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QRadioButton>

#include <cstring>

#include "appfonts.h"
#include "dialogs.h"
#include "drawhelpers.h"
#include "hwcmd.h"
#include "numberedits.h"
#include "orlivexstyle.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "panelsliders.h"
#include "radiogroup.h"
#include "settingsstore.h"
#include "signalgeometry.h"

namespace {

// One row per box, indexed directly by the Box value, so the table must keep the enum's order.
// ctrlInit builds the rows before BoxShowCurve in one loop with the owner as receiver; Show Curve,
// the last row, is built apart because this panel handles it.
struct BoxSpec {
  const char* caption;
  const char* ownerSlot;  // reached in editor mode
  // setToggleValue looks for this text inside the key it is given. The row with null must stay out
  // of kKeyOrder, since that walk turns each key into a string without a test.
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

// Links a type number to its button. The number is also the index into m_typeButtons, except for
// -1, which ctrlInit sends to m_setup.
struct TypeSpec {
  int type;  // -1: Setup
  const char* caption;
  // With null, connectIfSlot makes no connection, so the button is built but a click reaches
  // nobody.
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

// The text is kept untranslated and looked up when the combo is filled. The data word travels with
// the entry: onCombo sends it and setDropDownValue finds an entry by it, so an entry's position
// can change without changing what is sent.
struct Item {
  const char* text;
  uint32_t data;
};

// onScopeTypeSelected tells these entries apart by their translated text, not by these numbers.
// Two entries with the same translation would therefore run the same branch.
const Item kTypeItems[] = {{QT_TRANSLATE_NOOP("QControlGroup", "YCbCr"), 0},
                           {QT_TRANSLATE_NOOP("QControlGroup", "RGB"), 1},
                           {QT_TRANSLATE_NOOP("QControlGroup", "HSV"), 2},
                           {QT_TRANSLATE_NOOP("QControlGroup", "Luma"), 3},
                           {QT_TRANSLATE_NOOP("QControlGroup", "H/S Scope"), 4}};
// The first entry is current once the combo is filled. The words must differ within a list, as
// setDropDownValue selects by comparing them.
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

// %1 takes the value and the last % is plain text, so 50 gives "Intensity : 50 %". The formats are
// stored untranslated and looked up each time a caption is set.
const char kIntensityFormat[] = QT_TRANSLATE_NOOP("QControlGroup", "Intensity : %1 %");
const char kQualityFormat[] = QT_TRANSLATE_NOOP("QControlGroup", "Quality : %1 %");
const char kGratFormat[] = QT_TRANSLATE_NOOP("QControlGroup", "Graticule Brightness : %1 %");

// The context must stay "QControlGroup", the one the tables are marked with; under another context
// the lookup would find no translation and return the source text.
QString trText(const char* text) { return QCoreApplication::translate("QControlGroup", text); }

// Takes the array by reference so that its length comes from the type and no count has to be kept
// in step with the table.
template <size_t N>
void fill(QComboBox* combo, const Item (&items)[N]) {
  for (const Item& item : items) combo->addItem(trText(item.text), QVariant(item.data));
}

// Writes the label's text member directly, so the update() call is what asks for the repaint. It
// formats the value it is given and does not look at the slider.
void setCaption(QPaintLabel* caption, const char* format, long value) {
  caption->m_text = trText(format).arg(value);
  caption->update();
}

// Type-button rows and parts: 0 the whole row, 1 its left half, 2 its right half.
struct TypePlace {
  // Two places per type, one for when the Safe button is visible and one for when it is not. With
  // Safe visible, Wave and RGB share row 2 as left and right halves; without it they take rows 2
  // and 3 at full width, which pushes the later rows down by one.
  int rowSafe, partSafe, rowNoSafe, partNoSafe;
};

// Some types get the same place: Status with Setup, and Scale with Audio Vector. Showing both of a
// pair would put one button on top of the other; ctrlInit hides Scale for its part.
TypePlace placeOf(int type) {
  switch (type) {
    case QControlGroup::Picture: return {0, 0, 0, 0};
    case QControlGroup::Vector: return {1, 0, 1, 0};
    case QControlGroup::Waveform: return {2, 1, 2, 0};
    case QControlGroup::WaveformRGB: return {2, 2, 3, 0};
    case QControlGroup::Histogram: return {3, 0, 4, 0};
    case QControlGroup::Chromaticity: return {4, 0, 5, 0};
    case QControlGroup::IPTiming: return {5, 0, 6, 0};  // under Chroma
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

// Both members are set before ctrlInit runs because the init helpers read m_editorMode. The owner
// is also the Qt parent, so it deletes this panel along with itself.
QControlGroup::QControlGroup(bool editorMode, QWidget* owner)
    : QWidget(owner), m_editorMode(editorMode), m_owner(owner) {
  ctrlInit(owner);
}

// Connects by name, but only after finding the slot in the receiver's meta-object, so an owner
// that lacks a slot is passed over without a Qt warning. Signatures are given bare, as
// "toggled(bool)"; the "2" and "1" put in front below are the codes that the SIGNAL and SLOT
// macros add. A string already made by SLOT() would not be found here.
QMetaObject::Connection QControlGroup::connectIfSlot(QObject* sender, const char* signal, QObject* receiver,
                                                     const char* slot) {
  // The empty connection returned here converts to false, which setQuietly uses to see whether a
  // row is connected.
  if (!sender || !receiver || !slot || !*slot) return {};
  // indexOfSlot compares text, so spaces or const references in the given signature have to be
  // brought to Qt's normal form first.
  const QByteArray normalized = QMetaObject::normalizedSignature(slot);
  if (receiver->metaObject()->indexOfSlot(normalized.constData()) < 0) return {};
  const QByteArray sig = QByteArray("2") + QMetaObject::normalizedSignature(signal);
  const QByteArray target = QByteArray("1") + normalized;
  return connect(sender, sig.constData(), receiver, target.constData());
}

// The unnamed string is ignored. The stored state is looked up under the caption without its
// spaces, "Action Safe" becoming "ActionSafe", with 1 passed as the default. A new box is
// unchecked, so a nonzero state fires toggled and reaches the receiver, while zero fires nothing.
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
  // Outside editor mode the box has no receiver at all from here; toggling it changes just its own
  // look.
  if (m_editorMode) connectIfSlot(box, "toggled(bool)", receiver, slotSignature);
  // Connected first, so the receiver sees the stored state.
  if (intOrlivex(caption.remove(QLatin1Char(' ')), 1) != 0) box->setChecked(true);
}

// Unlike initCheck, this connects in both modes. The receiver is the owner for type buttons and
// this panel for the H/S buttons, and a null signature leaves the button unconnected.
void QControlGroup::initButton(QFontButton** slot, QString caption, QWidget* receiver, const char* slotSignature) {
  auto* button = new QFontButton(this);
  button->setString(caption);
  button->setStylePush(true);
  button->setAltColor(QColor(35, 225, 215, 255));
  button->setFocusPolicy(Qt::NoFocus);
  *slot = button;
  connectIfSlot(button, "clicked()", receiver, slotSignature);
}

// Listens to clicked, which Qt emits for a user's click but not for setChecked. Code that checks
// one of these buttons and wants the owner to know must emit the signal itself, as loadRadio does.
void QControlGroup::initRadio(QRadioButton** slot, QString caption, bool checked, const char* slotSignature,
                              QWidget* parent) {
  auto* button = new QRadioButton(parent);
  orlivex::style::styleRadioButton(button);
  button->setText(caption);
  if (checked) button->setChecked(true);
  *slot = button;
  connectIfSlot(button, "clicked(bool)", this, slotSignature);
}

// Makes the caption and the combo as siblings, which reposition places separately. The style sheet
// depends on m_comboFontSize, so ctrlInit must set that before the first call.
QComboBox* QControlGroup::initCombo(QPaintLabel** caption, const QString& text) {
  *caption = new QPaintLabel(text, this);
  auto* combo = new QComboBox(this);
  combo->setEditable(false);
  combo->setStyleSheet(comboStyle());
  return combo;
}

// Nothing listens to the slider yet, so the caption is written by hand here. The range is set
// before the value because a Qt slider bounds its value to the range it has at that moment.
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

// Creates all children, then wires them. The order matters in several places: each combo is filled
// before its handler is connected, sliders get their stored value before theirs, and m_ready stays
// false until the end so that radio, combo and zoom handlers emit nothing meanwhile.
void QControlGroup::ctrlInit(QWidget* owner) {
  m_ready = false;
  m_comboFontSize = 10;

  // Stops before Show Curve, whose toggles go to this panel rather than to the owner; it is made
  // below among the other H/S widgets.
  for (int i = 0; i < BoxShowCurve; ++i)
    initCheck(&m_boxes[i], tr(kBoxes[i].caption), QString(), owner, kBoxes[i].ownerSlot);

  m_typeCombo = initCombo(&m_typeCaption, tr("Type"));
  fill(m_typeCombo, kTypeItems);
  // Connected after filling on purpose: adding the first entry makes it current and fires
  // currentIndexChanged. The handler would then walk hsControls, whose widgets are created further
  // down.
  connect(m_typeCombo, SIGNAL(currentIndexChanged(int)), this, SLOT(onScopeTypeSelected(int)));
  // The panel's signal and the owner's slot have the same signature, so one string serves for both
  // ends.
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
  // initCheck connects this in editor mode only, so elsewhere Show Curve sends no command when
  // toggled.
  initCheck(&m_boxes[BoxShowCurve], tr(kBoxes[BoxShowCurve].caption), QString(), this, "toggleHSShowCurve(bool)");
  initButton(&m_curveSet, tr("Set"), this, "onHSCurveSet()");
  initButton(&m_curveClr, tr("Clr"), this, "onHSCurveReset()");
  initButton(&m_curveLoad, tr("Load"), this, "onHSCurveLoad()");
  initButton(&m_curveSave, tr("Save"), this, "onHSCurveSave()");
  // Index 0 has been current since the first entry was added, so this fires no change.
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

  // All three have this panel as parent, and Qt treats radio buttons with one parent as exclusive:
  // checking one clears the others.
  initRadio(&m_lissajousxy, tr("Lissajousxy"), false, "onToggleLissajousxy(bool)", this);
  initRadio(&m_lissajous, tr("Lissajous"), false, "onToggleLissajous(bool)", this);
  initRadio(&m_polar, tr("Polar"), false, "onTogglePolar(bool)", this);

  // The texts given to these groups are also their keys. setDefaults and setToggleValue address a
  // button by the same translated text, so a caption changed here must be changed there too.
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
  // Choosing Custom and editing its number have separate slots, but both end in onZoomCustom,
  // which reads the number back from the group.
  m_zoomGroup->addButton(tr("Custom"), false, SLOT(onToggleZoomCustom()), this, true, SLOT(onEditZoomCustom()));

  // The options start clear; the per-type defaults load them. Graticule, the safe areas
  // and Show Curve keep their stored state.
  for (int i = 0; i < BoxCount; ++i) {
    // The range test needs the five safe-area values to stay consecutive in the enum, from
    // BoxActionSafe to BoxActiveRegion; the hiding loop near the end relies on this as well.
    // Clearing a checked box fires toggled, so in editor mode the owner hears these changes.
    if (i == BoxGraticule || (i >= BoxActionSafe && i <= BoxActiveRegion) || i == BoxShowCurve) continue;
    m_boxes[i]->setChecked(false);
  }

  // As with the histogram signals above, each string names both the signal and the owner's slot.
  // An owner may implement any part of this list.
  for (const char* signal :
       {"toggleLissajousxy(bool)", "toggleLissajous(bool)", "togglePolar(bool)", "toggleAmpLinear(bool)",
        "toggleAmpLog(bool)", "toggleScaleLinear(bool)", "toggleScaleSqrt(bool)", "toggleScaleCbrt(bool)",
        "toggleScaleLog(bool)", "toggleScaleRLog(bool)", "toggleZoom(float)", "toggleHistoType(int)",
        "toggleHistoTarget(int)", "toggleWaveMvScope(int)", "toggleWaveNITSScope(int)", "toggleWaveHiLoX2(int)"})
    connectIfSlot(this, signal, owner, signal);

  for (const TypeSpec& spec : kTypeButtons) {
    // A type of -1 would index before the array, hence the separate member for Setup.
    QFontButton** slot = spec.type < 0 ? &m_setup : &m_typeButtons[spec.type];
    initButton(slot, tr(spec.caption), owner, spec.ownerSlot);
  }

  // These defaults apply to the application's stored settings. A tile that lacks a value gets the
  // defaults given in setDefaults instead, where quality is 100 and not 60.
  initSlider(&m_intensityCaption, &m_intensitySlider, kIntensityFormat, "intensity", 50);
  initSlider(&m_qualityCaption, &m_qualitySlider, kQualityFormat, "quality", 60);
  initSlider(&m_gratCaption, &m_gratSlider, kGratFormat, "gratBrightness", 50);

  // Connected after initSlider has set the stored values, so loading them at construction emits no
  // intensity, quality or gratBrightness.
  connect(m_intensitySlider, SIGNAL(valueChanged(int)), this, SLOT(onIntestityValueChanged(int)));
  connect(m_qualitySlider, SIGNAL(valueChanged(int)), this, SLOT(onQualityValueChanged(int)));
  connect(m_gratSlider, SIGNAL(valueChanged(int)), this, SLOT(onGratBrightnessValueChanged(int)));
  // The handles are kept so that setQuietly can cut one link and make it again. The indexes 0, 1
  // and 2 follow the row order of the tables in that method.
  m_track[0] = connectIfSlot(this, "intensity(int)", owner, "trackIntensity(int)");
  m_track[1] = connectIfSlot(this, "quality(int)", owner, "trackQuality(int)");
  m_track[2] = connectIfSlot(this, "gratBrightness(int)", owner, "trackGratBrightness(int)");
  connectIfSlot(this, "toggleUpdateHwBoard(bool)", owner, "toggleUpdateHwBoard(bool)");

  // Until a type is selected, showRelevent has not run, and these boxes would lie on the places of
  // other options.
  for (int i = BoxActionSafe; i <= BoxActiveRegion; ++i) m_boxes[i]->hide();
  m_typeButtons[Scale]->hide();

  // From here on user actions are passed on. Code added to this method that must reach the owner
  // through onRadio or onCombo has to come after this line.
  m_ready = true;
}

QString QControlGroup::comboStyle() { return orlivex::controls::dimmedFieldStyle(validateFontSize(m_comboFontSize)); }

// Dimming acts on the text's alpha: a dim of 55 gives 200, and 0 gives fully opaque white. The
// background alpha is 0, so the panel's own painting shows through. Call this again after the dim
// value changes, since the sheets hold the value as text.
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

// With Safe hidden, Wave and RGB no longer share a row and their buttons grow from 72 to 144
// pixels, which leaves room for the longer captions. The new rows take effect at the next
// reposition; hiding alone moves nothing.
void QControlGroup::hideDataAndSetup() {
  m_typeButtons[Safe]->hide();
  m_setup->hide();
  m_typeButtons[Data]->hide();
  m_typeButtons[Waveform]->setString(tr("Waveform"));
  m_typeButtons[WaveformRGB]->setString(tr("Waveform RGB"));
  m_typeButtons[Chromaticity]->setString(tr("Chromaticity"));
}

// Returns null outside 0 to 15. Number 7 is inside the range but no row of kTypeButtons fills it,
// as the Setup button is kept in m_setup.
QFontButton* QControlGroup::typeButton(int type) const {
  return type >= 0 && type < 16 ? m_typeButtons[type] : nullptr;
}

// The one list of what belongs to the H/S scope, used by both showRelevent and
// onScopeTypeSelected. A new H/S widget must be added here to be shown and hidden with the rest.
QList<QWidget*> QControlGroup::hsControls() const {
  return {m_calibCaption, m_calibSet, m_calibReset, m_calibLoad, m_calibSave, m_emuCaption, m_emuReset,
          m_emuLoad,      m_boxes[BoxShowCurve], m_curveSet, m_curveClr, m_curveLoad, m_curveSave};
}

// ---------------------------------------------------------------------------------
// Selection and values

bool QControlGroup::setSelected(Control type, bool) {
  const int t = static_cast<int>(type);
  // False means that the type was selected already and nothing was loaded again. To force a reload
  // of the same type, setDefaults has to be called directly.
  if (t == m_selected) return false;
  // These numbers have no selectable type. The result is still true, so true alone does not prove
  // that the selection changed.
  if (t == 7 || t < 0 || t > 15) return true;
  setSelected(m_typeButtons[t]);
  // Must be set before the next two calls, which both read it. Visibility is settled after loading
  // because setDefaults can hide a box itself, and showRelevent has the last word.
  m_selected = t;
  setDefaults();
  showRelevent();
  return true;
}

// Clears the listed buttons first and then marks the given one, so passing null leaves all of the
// listed ones unmarked. This changes looks alone; m_selected belongs to the other overload.
void QControlGroup::setSelected(QFontButton* button) {
  for (int t : {Picture, Vector, Waveform, WaveformRGB, Histogram, Chromaticity, IPTiming, Safe, Data, Status,
                AudioVector, AudioPhase, AudioHistogram, AudioWave})
    m_typeButtons[t]->setSelected(false);
  if (button) button->setSelected(true);
}

// Asks the owner by method name, so the owner needs no common base class. The direct connection
// makes the call run at once, which is required to get a return value. No owner or no such method
// gives false.
bool QControlGroup::ownerBool(const char* key) {
  bool value = false;
  if (m_owner && m_owner->metaObject()->indexOfMethod("getInitialValueBool(QString)") >= 0)
    QMetaObject::invokeMethod(m_owner, "getInitialValueBool", Qt::DirectConnection, Q_RETURN_ARG(bool, value),
                              Q_ARG(QString, QLatin1String(key)));
  return value;
}

// The integer twin of ownerBool, giving 0 when there is nobody to ask. The method name has to
// match the owner's letter for letter, in both the test and the call.
int QControlGroup::ownerInt(const char* key) {
  int value = 0;
  if (m_owner && m_owner->metaObject()->indexOfMethod("getIntialValueInt(QString)") >= 0)
    QMetaObject::invokeMethod(m_owner, "getIntialValueInt", Qt::DirectConnection, Q_RETURN_ARG(int, value),
                              Q_ARG(QString, QLatin1String(key)));
  return value;
}

// The name comes without parentheses, unlike the signatures for connectIfSlot. The call runs
// directly, so its effects are complete on return; a missing method is passed over.
void QControlGroup::callOwner(const char* name, bool value) {
  if (!m_owner) return;
  const QByteArray signature = QByteArray(name) + "(bool)";
  if (m_owner->metaObject()->indexOfMethod(signature.constData()) < 0) return;
  QMetaObject::invokeMethod(m_owner, name, Qt::DirectConnection, Q_ARG(bool, value));
}

// In editor mode the box's toggled signal already reaches the owner, but only if the state
// changes. The direct call afterwards makes sure that the owner gets the value even when the box
// stood there already; on a change it therefore hears the value twice. A null slot leaves it to
// the signal.
void QControlGroup::loadBox(Box box, const char* key, const char* slot) {
  const bool value = ownerBool(key);
  m_boxes[box]->setChecked(value);
  if (slot) callOwner(slot, value);
}

void QControlGroup::loadSlider(QCustomSlider* slider, const char* key, int missing) {
  // Tiles of older layouts lack these keys: they load the defaults. A stored 0 is a value.
  bool stored = false;
  if (m_owner && m_owner->metaObject()->indexOfMethod("hasInitialValue(QString)") >= 0)
    QMetaObject::invokeMethod(m_owner, "hasInitialValue", Qt::DirectConnection, Q_RETURN_ARG(bool, stored),
                              Q_ARG(QString, QLatin1String(key)));
  else
    stored = ownerInt(key) != 0;
  // An owner without hasInitialValue cannot tell a stored 0 from a missing one, so there 0 loads
  // the default. With that method a stored 0 stays 0. If the slider already has the value, no
  // change is emitted.
  slider->setValue(stored ? ownerInt(key) : missing);
}

// setChecked does not fire clicked, so a true value is emitted here by hand. False is not
// reported: in an exclusive set Qt ignores clearing the checked button, and checking another one
// is what replaces it.
void QControlGroup::loadRadio(QRadioButton* button, const char* key, void (QControlGroup::*signal)(bool)) {
  const bool value = ownerBool(key);
  button->setChecked(value);
  if (m_ready && value) emit(this->*signal)(true);
}

void QControlGroup::setDefaults() {
  // The main window has no selected tile to load from.
  if (!m_editorMode) return;
  // Pairs with the true at the end of the method. Each case of the switch must fall through to
  // that end; an early return would leave false as the last word the owner got. processEvents
  // delivers what is pending, so other handlers may run here, with m_selected already at the new
  // type.
  emit toggleUpdateHwBoard(false);
  QCoreApplication::processEvents();

  loadBox(BoxGraticule, "graticule", "toggleGraticule");
  loadSlider(m_intensitySlider, "intensity", 50);
  loadSlider(m_qualitySlider, "quality", 100);
  loadSlider(m_gratSlider, "gratBrightness", 50);
  // Sent for each type with a fixed true; no stored value is asked for.
  callOwner("toggle8BitProcessing", true);
  loadBox(BoxActiveRegion, "activeregion", "toggleActiveRegion");
  loadBox(BoxGraphicSafe, "graphicsafe", "toggleGraphicSafe");
  loadBox(BoxPictureFrame, "pictureframe", "togglePictureFrame");
  // Loaded like the other safe areas: clearing the box first made it report false, which
  // the editor stored for the tile.
  loadBox(BoxActionSafe, "actionsafe", "toggleActionSafe");
  loadBox(BoxTitleSafe, "titlesafe", "toggleTitleSafe");

  // The owner's slot first, then the box: the order several groups use.
  auto slotFirst = [this](Box box, const char* key, const char* slot) {
    // If the box then changes state, its toggled signal brings the owner the same value again,
    // after the direct call.
    const bool value = ownerBool(key);
    callOwner(slot, value);
    m_boxes[box]->setChecked(value);
  };
  auto color = [&] { slotFirst(BoxColor, "color", "toggleColor"); };
  auto lowpassAfter = [&] { slotFirst(BoxLowPass, "lowpass", "toggleLowpass"); };
  auto spectra = [&] { slotFirst(BoxLightSpectra, "spectra", "toggleSpectra"); };
  auto overlap = [&] { slotFirst(BoxOverlay, "overlap", "toggleOverlap"); };
  // No box stands for this value, so it goes straight from the owner's store to the owner's slot.
  auto hsv = [this] { callOwner("toggleHsv", ownerBool("hsv")); };

  switch (m_selected) {
    case Waveform:
      loadBox(BoxOnlyLuma, "onlyluma", "toggleOnlyLuma");
      // The one parade box serves several types with separate stored keys: "showparadeycbcr" here,
      // "showparadergb" for RGB and "showparade" for the histogram. The two waveform types can
      // thus remember different states.
      loadBox(BoxShowParade, "showparadeycbcr", "toggleParade");
      // With no slot given, the owner learns of this value through the box's toggled signal, and
      // so only when the state changes.
      loadBox(BoxScopeWhite, "scopewhite", nullptr);
      loadBox(BoxFullScale, "fullscale", "toggleFullScale");
      color();
      lowpassAfter();
      m_boxes[BoxComposite]->setChecked(false);
      hsv();
      spectra();
      overlap();
      break;
    case WaveformRGB:
      loadBox(BoxShowParade, "showparadergb", "toggleParade");
      loadBox(BoxScopeWhite, "scopewhite", nullptr);
      loadBox(BoxFullScale, "fullscale", "toggleFullScale");
      color();
      lowpassAfter();
      hsv();
      spectra();
      {
        const bool value = ownerBool("overlap");
        callOwner("toggleOverlap", value);
        // Composite is cleared between the owner's overlap call and the Overlay box, which is why
        // this case does not use the overlap helper.
        m_boxes[BoxComposite]->setChecked(false);
        m_boxes[BoxOverlay]->setChecked(value);
      }
      break;
    case Histogram:
      // showRelevent keeps Color hidden for this type as well; its value is still loaded further
      // down and sent to the owner.
      m_boxes[BoxColor]->hide();
      loadBox(BoxLowPass, "lowpass", "toggleLowpass");
      callOwner("toggleRgbHistogram", ownerBool("rgbhistogram"));
      loadBox(BoxOnlyLuma, "onlyluma", "toggleOnlyLuma");
      loadBox(BoxFullScale, "fullscale", "toggleFullScale");
      loadBox(BoxShowParade, "showparade", nullptr);
      color();
      hsv();
      spectra();
      overlap();
      m_boxes[BoxComposite]->setChecked(false);
      break;
    case Chromaticity:
      loadBox(BoxTri601, "triangle601", "toggleTri601");
      loadBox(BoxTri709, "triangle709", "toggleTri709");
      loadBox(BoxTri2020, "triangle2020", "toggleTri2020");
      loadBox(BoxTriP3, "trianglep3", "toggleTriP3");
      loadBox(BoxInvert, "invertchromacity", "toggleChromaticityInvert");
      loadBox(BoxBlack, "blackchromacity", "toggleChromaticityBlack");
      loadBox(BoxFullScale, "fullscale", "toggleFullScale");
      color();
      loadBox(BoxLowPass, "lowpass", "toggleLowpass");
      hsv();
      spectra();
      overlap();
      m_boxes[BoxComposite]->setChecked(false);
      break;
    case AudioVector:
      loadRadio(m_lissajousxy, "lissajousxy", &QControlGroup::toggleLissajousxy);
      loadRadio(m_lissajous, "lissajous", &QControlGroup::toggleLissajous);
      loadRadio(m_polar, "polar", &QControlGroup::togglePolar);
      loadBox(BoxFullScale, "fullscale", "toggleFullScale");
      break;
    case AudioHistogram:
      // The lookup text must be the translated caption that was given to addButton. Each button of
      // the group gets its own stored flag, true or false.
      m_ampGroup->setButtonState(tr("Amp Log"), ownerBool("amplog"));
      m_ampGroup->setButtonState(tr("Amp Linear"), ownerBool("amplinear"));
      m_scaleGroup->setButtonState(tr("Scale Sqrt"), ownerBool("scalesqrt"));
      m_scaleGroup->setButtonState(tr("Scale Cbrt"), ownerBool("scalecbrt"));
      m_scaleGroup->setButtonState(tr("Scale Log"), ownerBool("scalelog"));
      m_scaleGroup->setButtonState(tr("Scale RLog"), ownerBool("scalerlog"));
      m_scaleGroup->setButtonState(tr("Scale Linear"), ownerBool("scalelinear"));
      loadBox(BoxFullScale, "fullscale", "toggleFullScale");
      break;
    default:
      // Composite is hidden for these types and stays as it is.
      loadBox(BoxMarks100, "marks100", "toggleMarks100");
      loadBox(BoxMarks75, "marks75", "toggleMarks75");
      loadBox(BoxAngleMarker, "anglemarker", "toggleAngleMarker");
      loadBox(BoxSkinTone, "skintone", "toggleSkinTone");
      // Connect is not loaded for these types: the box is cleared and the owner is told false in
      // any case, even if the box was clear before.
      m_boxes[BoxConnect]->setChecked(false);
      callOwner("toggleLines", false);
      loadBox(BoxFullScale, "fullscale", "toggleFullScale");
      color();
      lowpassAfter();
      callOwner("toggleHsv", false);
      spectra();
      overlap();
      break;
  }

  emit toggleUpdateHwBoard(true);
  QCoreApplication::processEvents();
}

// Maps the type to a column and then runs through a table of widgets and the columns in which they
// appear. Widgets of different types share places in reposition, so this is what keeps them from
// covering each other.
void QControlGroup::showRelevent() {
  const int t = m_selected;
  // Returns before touching any widget, so the options of the previous type stay on view.
  if (t == 7 || t == Scale) return;
  // Types with the same options share a column, such as Picture, Safe and Data in P. N appears in
  // no list below, so a type that ends there, like Status, gets all the listed widgets hidden.
  enum Column { P, V, W, R, H, C, AV, AH, G, N };
  Column col = N;
  switch (t) {
    case Picture:
    case Safe:
    case Data: col = P; break;
    case Vector: col = V; break;
    case Waveform: col = W; break;
    case WaveformRGB: col = R; break;
    case Histogram: col = H; break;
    case Chromaticity: col = C; break;
    case AudioVector: col = AV; break;
    case AudioHistogram: col = AH; break;
    case AudioPhase:
    case AudioWave:
    case IPTiming: col = G; break;
    default: col = N; break;
  }
  auto show = [col](std::initializer_list<QWidget*> widgets, std::initializer_list<Column> columns) {
    // A widget is shown if the current column is in the list. Each widget should stand in one call
    // only, since a later call would overrule an earlier one.
    bool on = false;
    for (Column c : columns) on = on || c == col;
    for (QWidget* w : widgets) w->setVisible(on);
  };
  show({m_boxes[BoxGraticule]}, {V, W, R, H, C, AV, AH, G});
  show({m_boxes[BoxActionSafe], m_boxes[BoxTitleSafe], m_boxes[BoxPictureFrame], m_boxes[BoxGraphicSafe],
        m_boxes[BoxActiveRegion]},
       {P});
  show({m_boxes[BoxMarks100], m_boxes[BoxMarks75], m_boxes[BoxAngleMarker], m_boxes[BoxSkinTone], m_boxes[BoxColor]},
       {V});
  show({m_boxes[BoxLowPass], m_intensityCaption, m_intensitySlider}, {V, W, R});
  show({m_boxes[BoxShowParade], m_boxes[BoxScopeWhite]}, {W, R});
  // One box serves two types under different captions. For the remaining types the text is left
  // alone because the box is hidden.
  if (col == W || col == H)
    m_boxes[BoxOnlyLuma]->setText(col == W ? tr("Only Luma") : tr("Luma / Hue Only"));
  show({m_boxes[BoxOnlyLuma]}, {W, H});
  show({m_boxes[BoxComposite], m_boxes[BoxFullScale]}, {R});
  show({m_scaleTypeCaption, m_scaleTypeCombo, m_maxHdrCaption, m_maxHdrCombo, m_hiLoCaption, m_hiLoCombo}, {W});
  show({m_typeCaption, m_typeCombo}, {H});
  // For the histogram these depend on the chosen entry as well. If another entry than the H/S
  // scope is current, they are left untouched here, and onScopeTypeSelected is what sets them.
  if (col != H)
    for (QWidget* w : hsControls()) w->hide();
  else if (m_typeCombo->currentText() == tr("H/S Scope"))
    for (QWidget* w : hsControls()) w->show();
  show({m_boxes[BoxTri601], m_boxes[BoxTri709], m_boxes[BoxTri2020], m_boxes[BoxTriP3], m_boxes[BoxInvert],
        m_boxes[BoxBlack]},
       {C});
  show({m_lissajousxy, m_lissajous, m_polar}, {AV});
  show({m_ampGroup, m_scaleGroup}, {AH});
  // An empty column list matches nothing, so these stay hidden for each type. They still hold
  // values, which setDefaults and the key setters go on changing.
  show({m_boxes[BoxLightSpectra], m_boxes[BoxOverlay], m_boxes[BoxLumaStick], m_boxes[BoxConnect], m_qualityCaption,
        m_qualitySlider},
       {});
}

// Ignores the index and compares the shown text with fresh translations. Each entry sends all
// three flags, so the owner need not remember the previous one. HSV, for example, sends RGB false,
// HSV true and Luma false.
void QControlGroup::onScopeTypeSelected(int) {
  const QString text = m_typeCombo->currentText();
  bool hs = false;
  if (text == tr("HSV")) {
    emit toggleRgbHistogram(false);
    emit toggleHsv(true);
    emit toggleOnlyLuma(false);
  } else if (text == tr("RGB")) {
    emit toggleHsv(false);
    emit toggleRgbHistogram(true);
    emit toggleOnlyLuma(false);
  } else if (text == tr("Luma")) {
    emit toggleHsv(false);
    emit toggleRgbHistogram(false);
    emit toggleOnlyLuma(true);
  } else if (text == tr("YCbCr")) {
    emit toggleHsv(false);
    emit toggleRgbHistogram(false);
    emit toggleOnlyLuma(false);
  } else if (text == tr("H/S Scope")) {
    // The only entry with two flags true: HSV and Luma together stand for the H/S scope.
    emit toggleHsv(true);
    emit toggleRgbHistogram(false);
    emit toggleOnlyLuma(true);
    hs = true;
  } else {
    // With no known entry current, neither the owner nor the H/S controls are touched.
    return;
  }
  for (QWidget* w : hsControls()) w->setVisible(hs);
  update();
}

// No histogram-target chooser is built, so nothing reaches this.
void QControlGroup::onScopeTargetSelected(int) {}

// ---------------------------------------------------------------------------------
// Setters by key

void QControlGroup::setToggleValue(QString key, bool value) {
  // The test is "contains", case included, so a longer key also works: "showparadergb" sets the
  // parade box. One key may match several boxes, and each match is set. Changed boxes fire
  // toggled, so in editor mode the owner hears of it.
  for (Box b : kKeyOrder)
    if (key.contains(QLatin1String(kBoxes[b].key))) m_boxes[b]->setChecked(value);
  // "lissajous" is part of "lissajousxy": a key with the longer one names only that.
  if (key.contains(QLatin1String("lissajousxy")))
    m_lissajousxy->setChecked(value);
  else if (key.contains(QLatin1String("lissajous")))
    m_lissajous->setChecked(value);
  if (key.contains(QLatin1String("polar"))) m_polar->setChecked(value);
  // None of these keys lies within another, so each names one button. "scalerlog" does not contain
  // "scalelog", because of the r between.
  const struct {
    QRadioGroup* group;
    const char* key;
    const char* text;
  } kRows[] = {{m_ampGroup, "amplinear", QT_TR_NOOP("Amp Linear")},     {m_ampGroup, "amplog", QT_TR_NOOP("Amp Log")},
               {m_scaleGroup, "scalelinear", QT_TR_NOOP("Scale Linear")}, {m_scaleGroup, "scalesqrt", QT_TR_NOOP("Scale Sqrt")},
               {m_scaleGroup, "scalecbrt", QT_TR_NOOP("Scale Cbrt")},     {m_scaleGroup, "scalelog", QT_TR_NOOP("Scale Log")},
               {m_scaleGroup, "scalerlog", QT_TR_NOOP("Scale RLog")}};
  for (const auto& row : kRows)
    if (key.contains(QLatin1String(row.key))) row.group->setButtonState(tr(row.text), value);
  // The sliders run from 0 to 100, so a boolean moves them to 0 or 1. As with any slider change,
  // the handlers then update the caption and emit.
  const int position = value ? 1 : 0;
  if (key.contains(QLatin1String("intensity"))) m_intensitySlider->setValue(position);
  if (key.contains(QLatin1String("quality"))) m_qualitySlider->setValue(position);
  if (key.contains(QLatin1String("gratBrightness"))) m_gratSlider->setValue(position);
}

void QControlGroup::setDropDownValue(QString key, int value) {
  // Widened with its sign, so a negative value becomes a huge unsigned number that matches none of
  // the 32-bit entry words. 0x10000000 arrives unchanged and finds the "MV" entry.
  const qulonglong wanted = static_cast<qulonglong>(static_cast<qlonglong>(value));
  const struct {
    QComboBox* combo;
    const char* key;
  } kCombos[] = {{m_scaleTypeCombo, "mvscale"}, {m_hiLoCombo, "hilox2"}, {m_maxHdrCombo, "nitsscale"}};
  // A value that matches no entry leaves the combo as it is. A real change of index runs the
  // combo's handler, which emits the word to the owner.
  for (const auto& c : kCombos) {
    if (!key.contains(QLatin1String(c.key))) continue;
    for (int i = 0; i < c.combo->count(); ++i)
      if (c.combo->itemData(i).toULongLong() == wanted && c.combo->currentIndex() != i) c.combo->setCurrentIndex(i);
  }
}

// Answers for two boxes only. Any other key gives false, whatever state its widget is in.
bool QControlGroup::toggleValue(const QString& key) const {
  if (key.contains(QLatin1String("invertchromacity"))) return m_boxes[BoxInvert]->isChecked();
  if (key.contains(QLatin1String("blackchromacity"))) return m_boxes[BoxBlack]->isChecked();
  return false;
}

void QControlGroup::setZoomLevel(double x) {
  // The zoom row's buttons keep no selection: x1 and x2 show nothing.
  if (x == 1.0 || x == 2.0) return;
  m_zoomGroup->setInputValue(tr("Custom"), x);
}

// Moves a slider from outside without the owner's tracking slot hearing it, which avoids echoing
// the owner's own value back. Row 0 is intensity, 1 quality and 2 graticule brightness, the same
// for all tables here and for m_track.
void QControlGroup::setQuietly(int row, long value) {
  static const char* const kSignals[] = {"intensity(int)", "quality(int)", "gratBrightness(int)"};
  static const char* const kSlots[] = {"trackIntensity(int)", "trackQuality(int)", "trackGratBrightness(int)"};
  static const char* const kFormats[] = {kIntensityFormat, kQualityFormat, kGratFormat};
  QCustomSlider* sliders[] = {m_intensitySlider, m_qualitySlider, m_gratSlider};
  QPaintLabel* captions[] = {m_intensityCaption, m_qualityCaption, m_gratCaption};
  // Remembers whether a link existed, so that an owner without the slot is not searched again
  // afterwards.
  const bool connected = static_cast<bool>(m_track[row]);
  if (connected) disconnect(m_track[row]);
  // The slider's own handler still runs and emits the panel's signal; just the owner's tracking
  // link is cut, so other receivers would still be told.
  sliders[row]->setValue(static_cast<int>(value));
  // Needed because the slider reports nothing if it already stands at the value, and its handler
  // would then not write the caption.
  setCaption(captions[row], kFormats[row], value);
  if (connected) m_track[row] = connectIfSlot(this, kSignals[row], m_owner, kSlots[row]);
}

void QControlGroup::setIntesity(long value) { setQuietly(0, value); }
void QControlGroup::setQuality(long value) { setQuietly(1, value); }
void QControlGroup::setGratBrightness(long value) { setQuietly(2, value); }

// The audible counterpart of setIntesity: the tracking link stays in place, so a changed value
// reaches the owner. The two other methods of this kind do the same for their sliders.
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

// ---------------------------------------------------------------------------------
// Handlers

void QControlGroup::onIntestityValueChanged(int value) {
  // Covers both the user's drag and setValue from code, as valueChanged fires for both. It does
  // not fire for an unchanged value.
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

// Passes on only the button that became checked. When the user switches from one to another, the
// receiver gets one call with true and no call for the button that was cleared.
void QControlGroup::onRadio(bool checked, void (QControlGroup::*signal)(bool)) {
  if (m_ready && checked) emit(this->*signal)(true);
}

// Sends the entry's data word and not its index: "MV" sends 0x10000000, "2 times zoom" sends
// 0x2000000. This is the value setDropDownValue accepts, so the two agree in both directions.
void QControlGroup::onCombo(QComboBox* combo, void (QControlGroup::*signal)(int)) {
  if (!m_ready) return;
  // The low 32 bits of the entry's word.
  emit(this->*signal)(static_cast<int>(static_cast<uint32_t>(combo->currentData().toULongLong())));
}

// The index from the signal is ignored in these three; the current entry is read from the combo,
// which has already changed by then.
void QControlGroup::onWaveMvScaleChanged(int) { onCombo(m_scaleTypeCombo, &QControlGroup::toggleWaveMvScope); }
void QControlGroup::onWaveNITSScaleChanged(int) { onCombo(m_maxHdrCombo, &QControlGroup::toggleWaveNITSScope); }
void QControlGroup::onWaveHiLoX2Changed(int) { onCombo(m_hiLoCombo, &QControlGroup::toggleWaveHiLoX2); }
void QControlGroup::onToggleLissajousxy(bool checked) { onRadio(checked, &QControlGroup::toggleLissajousxy); }
void QControlGroup::onToggleLissajous(bool checked) { onRadio(checked, &QControlGroup::toggleLissajous); }
void QControlGroup::onTogglePolar(bool checked) { onRadio(checked, &QControlGroup::togglePolar); }
void QControlGroup::onToggleAmpLinear(bool checked) { onRadio(checked, &QControlGroup::toggleAmpLinear); }
void QControlGroup::onToggleAmpLog(bool checked) { onRadio(checked, &QControlGroup::toggleAmpLog); }
void QControlGroup::onToggleScaleLinear(bool checked) { onRadio(checked, &QControlGroup::toggleScaleLinear); }
void QControlGroup::onToggleScaleSqrt(bool checked) { onRadio(checked, &QControlGroup::toggleScaleSqrt); }
void QControlGroup::onToggleScaleCbrt(bool checked) { onRadio(checked, &QControlGroup::toggleScaleCbrt); }
void QControlGroup::onToggleScaleLog(bool checked) { onRadio(checked, &QControlGroup::toggleScaleLog); }
void QControlGroup::onToggleScaleRLog(bool checked) { onRadio(checked, &QControlGroup::toggleScaleRLog); }

// x1 and x2 send fixed factors and leave the number in the Custom field as it was.
void QControlGroup::onToggleZoomX1() {
  if (m_ready) emit toggleZoom(1.0f);
}

void QControlGroup::onToggleZoomX2() {
  if (m_ready) emit toggleZoom(2.0f);
}

// Turns the typed number into a zoom between 0.25 and 10 and writes it back into the field if it
// had to be changed. Typing 0.1 sends and shows 0.25, typing 50 sends and shows 10, and 3.5 is
// sent as it is.
void QControlGroup::onZoomCustom() {
  if (!m_ready) return;
  const QString custom = tr("Custom");
  // No number, "nan" or "inf": 0, which the lower limit then raises.
  double typed = 0;
  orlivex::edits::finiteNumber(m_zoomGroup->getInput(custom).toString(), &typed);
  // Bounded as a double first, because converting a double beyond float's range to float is
  // undefined. 1e300 becomes 1000 here and 10 below.
  float value = static_cast<float>(qBound(0.0, typed, 1000.0));
  if (value < 0.25f) {
    value = 0.25f;
    m_zoomGroup->setInputValue(custom, value);
  } else if (value > 10.0f) {
    value = 10.0f;
    m_zoomGroup->setInputValue(custom, value);
  }
  emit toggleZoom(value);
}

void QControlGroup::onToggleZoomCustom() { onZoomCustom(); }
void QControlGroup::onEditZoomCustom() { onZoomCustom(); }

// ---------------------------------------------------------------------------------
// H/S scope commands (value id 64020)

namespace {

// A command word is a table joined with an operation by OR. The operations stay within the low 16
// bits and the tables use higher ones, so they cannot mix: resetting the curve gives 0x4000FFFF.
const uint32_t kHsValue = 64020;
const uint32_t kHsCalibration = 0;
const uint32_t kHsCurve = 0x40000000;
const uint32_t kHsEmulation = 0x10000000;
const uint32_t kHsSet = 1;
const uint32_t kHsReset = 0xFFFF;
const uint32_t kHsLoad = 2;
// Saving has a different code per table, while set, reset and load share theirs. Hence hsFile
// takes the operation as an argument.
const uint32_t kHsSaveCurve = 3;
const uint32_t kHsSaveCalibration = 4;
const uint32_t kHsShowCurve = 16;

}  // namespace

// The leading :: picks the global function; without it the method would call itself without end.
long QControlGroup::SetMode(MEDIACMD* record) { return ::SetMode(record); }

// For commands that carry no file name. The word says what to do, and start holds an extra
// argument, used by Show Curve for on and off.
void QControlGroup::sendHs(uint32_t word, uint32_t start) {
  MEDIACMD r = valueRecord(ctSetValue, 0, kHsValue);
  r.position = word;
  r.start = start;
  SetMode(&r);
}

// Works in two steps on one record: it first asks for the path in use, to start the dialog there,
// and after the user's choice sends the new path with the real operation. Cancelling sends no
// command after the question.
void QControlGroup::hsFile(uint32_t table, uint32_t op, bool save, const char* caption) {
  MEDIACMD r = valueRecord(ctGetValue, 0, kHsValue);
  // The question uses the load code for saving too; the get command asks for the path, and op is
  // not used until the end.
  r.position = table | kHsLoad;
  SetMode(&r);
  // The answer's path, read only inside the data area: it may come without its zero.
  const char* data = reinterpret_cast<const char*>(r.data);
  const void* zero = std::memchr(data, 0, sizeof r.data);
  // Without a terminating zero the whole data area counts as the path, so the read stops at its
  // end in any case.
  const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - data) : static_cast<int>(sizeof r.data);
  const QString current = QString::fromUtf8(data, length);

  const QString filter = QStringLiteral("*.hssc");
  const QString name = save ? orlivex::dialogs::getSaveFileName(this, tr(caption), current, filter)
                            : orlivex::dialogs::getOpenFileName(this, tr(caption), current, filter);
  if (name.isEmpty()) return;
  const QByteArray utf8 = name.toUtf8();
  // Counts UTF-8 bytes and not characters, plus one for the closing zero. A name that fills the
  // area exactly is refused, as its zero would not fit.
  if (static_cast<size_t>(utf8.size()) + 1 > sizeof r.data) {
    // Never cut: a cut name names another file.
    orlivex::dialogs::warning(this, tr(caption), tr("The file name is too long to be used."));
    return;
  }
  // The zero is copied along, so leftovers of a longer old path behind it are not part of the new
  // name.
  std::memcpy(r.data, utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
  // The record was filled for a question and then went through SetMode, so command, value id and
  // word are all written again before it is sent.
  r.command = ctSetValue;
  r.cmdalt = kHsValue;
  r.position = table | op;
  SetMode(&r);
}

void QControlGroup::onHSCalibSet() { sendHs(kHsCalibration | kHsSet); }
void QControlGroup::onHSCalibReset() { sendHs(kHsCalibration | kHsReset); }
void QControlGroup::onHSCalibLoad() {
  hsFile(kHsCalibration, kHsLoad, false, QT_TR_NOOP("Load Calibration"));
}
void QControlGroup::onHSCalibSave() {
  hsFile(kHsCalibration, kHsSaveCalibration, true, QT_TR_NOOP("Save Calibration"));
}
void QControlGroup::onHSEmuReset() { sendHs(kHsEmulation | kHsReset); }
void QControlGroup::onHSEmuLoad() { hsFile(kHsEmulation, kHsLoad, false, QT_TR_NOOP("Load Emulation")); }
// The table part is 0 here and the state goes in start: 1 for shown, 0 for hidden.
void QControlGroup::toggleHSShowCurve(bool shown) { sendHs(kHsShowCurve, shown ? 1 : 0); }
void QControlGroup::onHSCurveSet() { sendHs(kHsCurve | kHsSet); }
void QControlGroup::onHSCurveReset() { sendHs(kHsCurve | kHsReset); }
void QControlGroup::onHSCurveLoad() { hsFile(kHsCurve, kHsLoad, false, QT_TR_NOOP("Load Solvane")); }
void QControlGroup::onHSCurveSave() { hsFile(kHsCurve, kHsSaveCurve, true, QT_TR_NOOP("Save Solvane")); }


// ---------------------------------------------------------------------------------
// Layout and painting

QRect QControlGroup::typeRect(int type) const {
  // Buttons hang from the right edge, so their places change with the width. Rows are 30 high and
  // 34 apart: row 2 runs from 76 to 105.
  const int w = width();
  // isVisible is false as long as a parent is not shown, even if Safe was not hidden itself.
  // Layouts made before the panel appears therefore use the rows without Safe.
  const bool safe = m_typeButtons[Safe] && m_typeButtons[Safe]->isVisible();
  const TypePlace place = placeOf(type);
  const int row = safe ? place.rowSafe : place.rowNoSafe;
  const int part = safe ? place.partSafe : place.partNoSafe;
  const int top = 8 + 34 * row;
  const int bottom = 37 + 34 * row;
  switch (part) {
    // The halves are 72 wide with 2 pixels between them; the full row is 144. At a width of 300
    // they cover 148 to 219 and 222 to 293, and the full row 148 to 291.
    case 1: return QRect(QPoint(w - 152, top), QPoint(w - 81, bottom));
    case 2: return QRect(QPoint(w - 78, top), QPoint(w - 7, bottom));
    default: return QRect(QPoint(w - 152, top), QPoint(w - 9, bottom));
  }
}

// Gives each child its place from fixed numbers and the panel's width. Widgets placed together
// belong to types that are not shown at the same time, or are kept hidden; check showRelevent
// before adding one to a group.
void QControlGroup::reposition() {
  for (int t : {Picture, Vector, Waveform, WaveformRGB, Histogram, Chromaticity}) m_typeButtons[t]->setGeometry(typeRect(t));
  // IP Timing takes the free row under Chroma; with Safe and Data shown that row is theirs.
  m_typeButtons[IPTiming]->setGeometry(typeRect(IPTiming));
  m_typeButtons[IPTiming]->setVisible(m_typeButtons[Safe]->isHidden());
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
  // Read after the box has been placed, because it uses the new width: 144 plus 5 shifts column B
  // by 149, so it starts at x 157. Moving this above the placement would use a stale width.
  const int shiftB = m_boxes[BoxActionSafe]->width() + 5;
  auto colB = [&](int row) { return colA(row).translated(shiftB, 0); };
  place({m_boxes[BoxTitleSafe], m_boxes[BoxLowPass]}, colB(0));

  place({m_boxes[BoxGraphicSafe], m_boxes[BoxMarks100], m_boxes[BoxTri601], m_boxes[BoxShowParade], m_lissajousxy,
         m_boxes[BoxOverlay], m_typeCaption},
        colA(1));
  // Spans option rows 1 and 2, from y 33 to 75.
  m_ampGroup->setGeometry(QRect(QPoint(8, 33), QPoint(191, 75)));
  place({m_boxes[BoxComposite]}, colB(1));

  place({m_boxes[BoxPictureFrame], m_boxes[BoxMarks75], m_boxes[BoxTri709], m_lissajous, m_boxes[BoxOnlyLuma],
         m_boxes[BoxFullScale]},
        colA(2));
  // Two pixels higher at the top and the bottom than a plain row, which makes the combo 22 high,
  // from 56 to 77.
  m_typeCombo->setGeometry(colA(2).adjusted(0, -2, 0, 2));

  place({m_boxes[BoxActiveRegion], m_boxes[BoxAngleMarker], m_boxes[BoxTri2020], m_polar, m_boxes[BoxScopeWhite],
         m_calibCaption},
        colA(3));
  m_scaleGroup->setGeometry(QRect(QPoint(8, 97), QPoint(201, 239)));

  // A combo beside its caption; the H/S buttons 90 x 29, partners in column B.
  auto combo = [&](int row) { return QRect(QPoint(80, colA(row).top()), QPoint(243, colA(row).bottom())); };
  auto hsButton = [&](int row) { return QRect(colA(row).topLeft(), QSize(90, 29)); };
  place({m_boxes[BoxSkinTone], m_boxes[BoxTriP3], m_scaleTypeCaption}, colA(4));
  // The combo starts at x 80, inside its caption's rectangle, so the caption's text has 72 pixels
  // before the combo covers it.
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
  // Slider captions use rows 7, 9 and 11 because each slider fills the row after its caption: row
  // 7 begins at y 183 and its slider at 208, where row 8 would be.
  place({m_intensityCaption}, colA(7));
  m_emuReset->setGeometry(hsButton(7));
  m_emuLoad->setGeometry(hsButton(7).translated(shiftB, 0));
  m_intensitySlider->setGeometry(slider(7));
  m_boxes[BoxShowCurve]->setGeometry(slider(7).translated(0, 10));

  place({m_qualityCaption}, colA(9));
  QFontButton* curve[] = {m_curveSet, m_curveClr, m_curveLoad, m_curveSave};
  // Four buttons side by side with no gap, starting at x 8, 67, 126 and 185.
  for (int i = 0; i < 4; ++i) curve[i]->setGeometry(QRect(QPoint(8 + 59 * i, colA(9).top() + 10), QSize(59, 29)));
  m_qualitySlider->setGeometry(slider(9));

  // Widened by 30, as this is the longest of the three slider captions. This caption, its slider
  // and the zoom group are absent from showRelevent, so nothing else may be placed on their rows.
  m_gratCaption->setGeometry(colA(11).adjusted(0, 0, 30, 0));
  m_gratSlider->setGeometry(slider(11));
  // The zoom group hangs under this slider, so the geometry is read back after it was set. It
  // comes out as x 8 to 203 and y 333 to 430.
  const QRect grat = m_gratSlider->geometry();
  m_zoomGroup->setGeometry(QRect(QPoint(grat.left() - 16, grat.top() + 25), QPoint(grat.right() + 10, grat.top() + 25 + 97)));
}

void QControlGroup::resizeEvent(QResizeEvent*) { reposition(); }

// Lays out again because the answer to whether Safe is visible changes when the panel appears; a
// resize before that has used the other set of rows.
void QControlGroup::showEvent(QShowEvent*) { reposition(); }

// Fills the panel with opaque black and then lets ymDrawDim draw over the same rectangle, so the
// order matters. No pen is set, since an outline would reach one pixel past the rectangle.
void QControlGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all(QPoint(0, 0), QPoint(width() - 1, height() - 1));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
  painter.drawRect(all);
  ymDrawDim(&painter, all);
}
