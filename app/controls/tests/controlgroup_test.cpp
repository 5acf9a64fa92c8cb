/*
 * Checks the option overlay QControlGroup: which settings it writes and reads at construction,
 * which owner slots its controls reach, and where the controls lie. The owner doubles keep the
 * calls they get as text, such as "toggleGraticule(true)", so a test can compare the whole list,
 * order included. In editor mode construction itself already reports to the owner, which is why
 * tests of later actions clear that list first. The layout tests use a fixture of their own that
 * also shows the owner, as visibility and placement depend on it.
 */
#include "controlgroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "appfonts.h"
#include "ownerdoubles.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "panelsliders.h"
#include "qtestapp.h"
#include "radiogroup.h"
#include "settingsstore.h"
#include "signalgeometry.h"

namespace {

using orlivex::test::EditorDouble;
using orlivex::test::MainWindowDouble;
using Box = QControlGroup::Box;

// The option boxes in the order they are built, with their settings key and the
// editor slot each reaches.
const struct {
  // BoxShowCurve is absent from the table: it has a settings key but no owner slot, so the tests
  // check it apart.
  Box box;
  // Stored below "Settings/". The keys do not follow the enumerator names: BoxSkinTone is
  // "SkinToneLine" and BoxTri601 is "Triangle601".
  const char* settingsKey;
  // The name without its argument; the tests append (true) or (false). Easily mixed up: BoxOverlay
  // reaches toggleOverlap, while toggleOverlay belongs to BoxComposite, and BoxConnect reaches
  // toggleLines.
  const char* slot;
} kBuilt[] = {
    {QControlGroup::BoxGraticule, "Graticule", "toggleGraticule"},
    {QControlGroup::BoxActionSafe, "ActionSafe", "toggleActionSafe"},
    {QControlGroup::BoxTitleSafe, "TitleSafe", "toggleTitleSafe"},
    {QControlGroup::BoxPictureFrame, "PictureFrame", "togglePictureFrame"},
    {QControlGroup::BoxGraphicSafe, "GraphicSafe", "toggleGraphicSafe"},
    {QControlGroup::BoxActiveRegion, "ActiveRegion", "toggleActiveRegion"},
    {QControlGroup::BoxMarks100, "100%Marks", "toggleMarks100"},
    {QControlGroup::BoxMarks75, "75%Marks", "toggleMarks75"},
    {QControlGroup::BoxAngleMarker, "AngleMarker", "toggleAngleMarker"},
    {QControlGroup::BoxSkinTone, "SkinToneLine", "toggleSkinTone"},
    {QControlGroup::BoxLumaStick, "LumaStick", "toggleLumaStick"},
    {QControlGroup::BoxConnect, "Connect", "toggleLines"},
    {QControlGroup::BoxTri601, "Triangle601", "toggleTri601"},
    {QControlGroup::BoxTri709, "Triangle709", "toggleTri709"},
    {QControlGroup::BoxTri2020, "Triangle2020", "toggleTri2020"},
    {QControlGroup::BoxTriP3, "TriangleP3", "toggleTriP3"},
    {QControlGroup::BoxInvert, "Invert", "toggleChromaticityInvert"},
    {QControlGroup::BoxBlack, "Black", "toggleChromaticityBlack"},
    {QControlGroup::BoxShowParade, "ShowParade", "toggleParade"},
    {QControlGroup::BoxOnlyLuma, "OnlyLuma", "toggleOnlyLuma"},
    {QControlGroup::BoxFullScale, "FullScale", "toggleFullScale"},
    {QControlGroup::BoxLightSpectra, "LightSpectra", "toggleSpectra"},
    {QControlGroup::BoxOverlay, "Overlay", "toggleOverlap"},
    {QControlGroup::BoxColor, "Color", "toggleColor"},
    {QControlGroup::BoxLowPass, "LowPass", "toggleLowpass"},
    {QControlGroup::BoxComposite, "Composite", "toggleOverlay"},
    {QControlGroup::BoxScopeWhite, "ScopeWhite", "toggleScopeWhite"},
};

// True for the boxes whose stored state survives construction; the others are cleared after it is
// read. The range test relies on the safe area boxes standing together in the enum, so a box
// inserted between ActionSafe and ActiveRegion would count as one of them.
bool keepsStoredState(Box b) {
  return b == QControlGroup::BoxGraticule || (b >= QControlGroup::BoxActionSafe && b <= QControlGroup::BoxActiveRegion);
}

// Opens the store anew for each question, so it answers what was written there and not what a
// group holds in memory. A missing key gives an invalid variant, which differs from the numbers
// expected below.
QVariant stored(const QString& key) { return QSettingsOrlivex().value(QStringLiteral("Settings/") + key); }

class ControlGroupTest : public orlivex::test::QtTest {};

// Needs a store without these keys at the start: the values checked first are the defaults that
// construction has to write.
TEST_F(ControlGroupTest, FirstStartWritesTheKeysAndStartsWithOnlyGraticuleAndShowCurve) {
  EditorDouble owner;
  QControlGroup group(true, &owner);

  for (const auto& b : kBuilt) EXPECT_EQ(stored(b.settingsKey), QVariant(1)) << b.settingsKey;
  EXPECT_EQ(stored("ShowCurve"), QVariant(1));
  EXPECT_EQ(stored("intensity"), QVariant(50));
  EXPECT_EQ(stored("quality"), QVariant(60));
  EXPECT_EQ(stored("gratBrightness"), QVariant(50));

  for (const auto& b : kBuilt) {
    // Every key was stored as 1, yet most boxes end up unchecked. The safe area boxes do keep
    // their check but are hidden, so what shows as checked is Graticule and Show Curve.
    EXPECT_EQ(group.box(b.box)->isChecked(), keepsStoredState(b.box)) << b.settingsKey;
    const bool safeArea = b.box >= QControlGroup::BoxActionSafe && b.box <= QControlGroup::BoxActiveRegion;
    EXPECT_EQ(group.box(b.box)->isHidden(), safeArea) << b.settingsKey;
  }
  EXPECT_TRUE(group.box(QControlGroup::BoxShowCurve)->isChecked());
  EXPECT_TRUE(group.typeButton(QControlGroup::Scale)->isHidden());
  EXPECT_EQ(group.intensityCaption()->m_text, QStringLiteral("Intensity : 50 %"));
  EXPECT_EQ(group.qualityCaption()->m_text, QStringLiteral("Quality : 60 %"));
  EXPECT_EQ(group.gratBrightnessCaption()->m_text, QStringLiteral("Graticule Brightness : 50 %"));
  EXPECT_EQ(group.selected(), QControlGroup::NoType);
  EXPECT_TRUE(group.isReady());

  // The editor sees every stored state as it is read, then the clearing, both in the
  // order the boxes are built; no slider reports.
  QStringList expected;
  // toggleMarks100 thus appears twice, with true in the first run and with false in the second,
  // while toggleGraticule appears once. The two loops must stay apart: the clearing starts only
  // after the last box has been read.
  for (const auto& b : kBuilt) expected << QStringLiteral("%1(true)").arg(b.slot);
  for (const auto& b : kBuilt)
    if (!keepsStoredState(b.box)) expected << QStringLiteral("%1(false)").arg(b.slot);
  EXPECT_EQ(owner.calls, expected);
}

TEST_F(ControlGroupTest, StoredStatesMatterOnlyForGraticuleTheSafeAreasAndShowCurve) {
  {
    // The block ends the store's life before the group is built, so the group reads finished
    // settings.
    QSettingsOrlivex store;
    store.setValue("Settings/Graticule", 0);
    // Stored as on, but expected unchecked below: this is the case that shows the clearing.
    store.setValue("Settings/100%Marks", 1);
    store.setValue("Settings/TitleSafe", 0);
    store.setValue("Settings/ShowCurve", 0);
    store.setValue("Settings/quality", 80);
  }
  EditorDouble owner;
  QControlGroup group(true, &owner);
  EXPECT_FALSE(group.box(QControlGroup::BoxGraticule)->isChecked());
  EXPECT_FALSE(group.box(QControlGroup::BoxMarks100)->isChecked());
  EXPECT_FALSE(group.box(QControlGroup::BoxTitleSafe)->isChecked());
  // No value was stored for this one, so it starts from the default of 1.
  EXPECT_TRUE(group.box(QControlGroup::BoxActionSafe)->isChecked());
  EXPECT_FALSE(group.box(QControlGroup::BoxShowCurve)->isChecked());
  EXPECT_EQ(group.qualitySlider()->value(), 80);
  EXPECT_EQ(group.qualityCaption()->m_text, QStringLiteral("Quality : 80 %"));
  // A box stored as off is never switched, so there is no change to report.
  EXPECT_TRUE(owner.callsOf("toggleGraticule").isEmpty());
}

TEST_F(ControlGroupTest, MainWindowModeConnectsOnlyTheSlotsTheOwnerHas) {
  MainWindowDouble owner;
  QControlGroup group(false, &owner);
  EXPECT_TRUE(owner.calls.isEmpty());

  // No check box reaches the owner in this mode.
  group.box(QControlGroup::BoxMarks100)->click();
  group.box(QControlGroup::BoxGraticule)->click();
  EXPECT_TRUE(owner.calls.isEmpty());

  // Runs through the type ids; those without a button answer null and are skipped. The clicks come
  // in id order, which is why the expected list ends its type calls with showS2Timing. The setup
  // button has no part in the loop and is clicked by itself.
  for (int type = 0; type < 16; ++type)
    if (QFontButton* b = group.typeButton(type)) b->click();
  group.setupButton()->click();
  // Three different values, so that two swapped connections would show. None equals a start value
  // (50, 60 and 50), since setting a slider to where it stands reports nothing.
  group.intensitySlider()->setValue(31);
  group.qualitySlider()->setValue(32);
  group.gratBrightnessSlider()->setValue(33);
  // The status and audio slots that the editor test expects are not in this list.
  EXPECT_EQ(owner.calls,
            QStringList({"showPicture()", "showVector()", "showWave()", "showWaveRGB()", "showHistogram()",
                         "showGamut()", "showSafe()", "showData()", "showS2Timing()", "showSetup()",
                         "trackIntensity(31)", "trackQuality(32)", "trackGratBrightness(33)"}));
}

TEST_F(ControlGroupTest, EditorModeReachesEveryOwnerSlot) {
  EditorDouble owner;
  QControlGroup group(true, &owner);
  owner.calls.clear();

  for (int type = 0; type < 16; ++type)
    if (QFontButton* b = group.typeButton(type)) b->click();
  // Emitted directly, without a control, so these lines test only the connection to the owner. 2.5
  // has an exact binary form, which keeps the recorded text at "2.5".
  emit group.toggleZoom(2.5f);
  emit group.toggleWaveHiLoX2(7);
  emit group.toggleHsv(true);
  emit group.toggleUpdateHwBoard(false);
  // Construction has cleared this box, so the click turns it on and the owner hears true.
  group.box(QControlGroup::BoxComposite)->click();
  // Show Curve is the overlay's own, never the owner's.
  group.box(QControlGroup::BoxShowCurve)->click();
  EXPECT_EQ(owner.calls,
            QStringList({"showPicture()", "showVector()", "showWave()", "showWaveRGB()", "showHistogram()",
                         "showGamut()", "showSafe()", "showData()", "showStatus()", "showAudVector()",
                         "showAudPhase()", "showAudHisto()", "showAudWave()", "showS2Timing()", "toggleZoom(2.5)",
                         "toggleWaveHiLoX2(7)", "toggleHsv(true)", "toggleUpdateHwBoard(false)",
                         "toggleOverlay(true)"}));
}

TEST_F(ControlGroupTest, CombosCarryTheirWords) {
  QControlGroup group(false, nullptr);
  // Writes each item as text=data, with the data in base 16 and no prefix: "10K NITS Max=a00"
  // stands for 0xA00. Comparing the lists checks texts, data and order at once.
  auto items = [](QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
      list << QStringLiteral("%1=%2").arg(combo->itemText(i)).arg(combo->itemData(i).toULongLong(), 0, 16);
    return list;
  };
  EXPECT_EQ(items(group.typeCombo()), QStringList({"YCbCr=0", "RGB=1", "HSV=2", "Luma=3", "H/S Scope=4"}));
  EXPECT_EQ(items(group.scaleTypeCombo()), QStringList({"DIGITAL=0", "MV=10000000", "IRE=8000000"}));
  EXPECT_EQ(items(group.maxHdrCombo()),
            QStringList({"10K NITS Max=a00", "5K NITS Max=700", "4K NITS Max=600", "3K NITS Max=500",
                         "2K NITS Max=400", "1K NITS Max=300", "200 NITS Max=100"}));
  EXPECT_EQ(items(group.hiLoCombo()), QStringList({"Normal=0", "2 times zoom=2000000", "3 times zoom=4000000"}));
  EXPECT_EQ(group.maxHdrCaption()->m_text, QStringLiteral("Max HDR"));
  for (QComboBox* c : {group.typeCombo(), group.scaleTypeCombo(), group.maxHdrCombo(), group.hiLoCombo()})
    EXPECT_EQ(c->currentIndex(), 0);
  // Radio buttons and groups start with nothing chosen; the zoom edit shows 1.0.
  for (QRadioButton* r : {group.lissajousxyButton(), group.lissajousButton(), group.polarButton()})
    EXPECT_FALSE(r->isChecked());
  // The edit holds text, so the expected value is the string "1.0" and not a number.
  EXPECT_EQ(group.zoomGroup()->getInput("Custom").toString(), QStringLiteral("1.0"));
}

TEST_F(ControlGroupTest, ComboStyleFollowsTheDimness) {
  QControlGroup group(false, nullptr);
  // The expected size goes through the same helper as the fonts, as validateFontSize may answer
  // something other than 10.
  const int pt = validateFontSize(10);
  EXPECT_EQ(group.comboStyle(),
            QStringLiteral("color: rgb(0, 0, 0);\nbackground-color: rgb(170, 170, 170);\nalternate-background-color: "
                           "rgb(100, 100, 100);\nselection-color: rgb(200, 200, 200);\nselection-background-color: "
                           "rgb(55, 55, 55);\nborder-color: rgb(10, 10, 10);\nfont: %1pt \"Tahoma\";")
                .arg(pt));
  // The dimness is set outside the group, so the undimmed style has to be compared before this
  // call. The expected numbers afterwards are each channel times (255 - 230) / 255 with the
  // fraction dropped: 170 gives 16, 55 gives 5 and 10 gives 0.
  setDim(230);
  EXPECT_EQ(group.comboStyle(),
            QStringLiteral("color: rgb(0, 0, 0);\nbackground-color: rgb(16, 16, 16);\nalternate-background-color: "
                           "rgb(9, 9, 9);\nselection-color: rgb(19, 19, 19);\nselection-background-color: "
                           "rgb(5, 5, 5);\nborder-color: rgb(0, 0, 0);\nfont: %1pt \"Tahoma\";")
                .arg(pt));

  // The dim styles reach the boxes (not Show Curve) and all combos but Max HDR.
  const QString maxHdrBefore = group.maxHdrCombo()->styleSheet();
  group.updateDimness();
  // The alpha of 25 is again 255 - 230. Only the start of the style is compared, so the rest of it
  // may change without failing here.
  EXPECT_TRUE(group.box(QControlGroup::BoxGraticule)->styleSheet().startsWith("color:rgba(255,255,255,25);"));
  EXPECT_TRUE(group.box(QControlGroup::BoxShowCurve)->styleSheet().isEmpty());
  EXPECT_EQ(group.typeCombo()->styleSheet(), group.comboStyle());
  EXPECT_EQ(group.maxHdrCombo()->styleSheet(), maxHdrBefore);
}

// The owner hears of a new value through the slider's own change, and a slider set to its present
// value does not change. The start value of 50 comes from the defaults, so the first call must
// stay silent, while 70 and 20 each report once.
TEST_F(ControlGroupTest, SliderSettersShowTheValueAndReportOnlyAChange) {
  EditorDouble owner;
  QControlGroup group(true, &owner);
  owner.calls.clear();
  group.SetIntesitySlider(50);  // already there
  EXPECT_TRUE(owner.calls.isEmpty());
  group.SetIntesitySlider(70);
  group.SetGratBrightnessSlider(20);
  EXPECT_EQ(owner.calls, QStringList({"trackIntensity(70)", "trackGratBrightness(20)"}));
  EXPECT_EQ(group.intensityCaption()->m_text, QStringLiteral("Intensity : 70 %"));
  EXPECT_EQ(group.gratBrightnessCaption()->m_text, QStringLiteral("Graticule Brightness : 20 %"));
}

// Layout of an overlay as the layout editor shows it: Safe, Data and Setup hidden.
class ControlGroupLayoutTest : public ControlGroupTest {
 protected:
  // The look is chosen and the size set before the owner is shown. Showing the owner is needed
  // twice over: isVisible() is false for a child of a hidden window, and a widget resized while
  // hidden gets its resize event only when it is shown.
  void build(bool editorLook, int width) {
    m_owner = std::make_unique<EditorDouble>();
    m_group = std::make_unique<QControlGroup>(true, m_owner.get());
    if (editorLook) m_group->hideDataAndSetup();
    m_group->resize(width, 440);
    m_owner->resize(800, 500);
    m_owner->show();
  }
  QRect at(QWidget* w) const { return w->geometry(); }
  // The group goes first. It is a child of the owner, whose destructor would delete it too and
  // leave m_group with a dangling pointer to delete again. Both are gone before the base class
  // tears down.
  void TearDown() override {
    m_group.reset();
    m_owner.reset();
    ControlGroupTest::TearDown();
  }
  std::unique_ptr<EditorDouble> m_owner;
  std::unique_ptr<QControlGroup> m_group;
};

// Takes the corner pixels themselves, both included: span(8, 8, 151, 25) is 144 wide and 18 high.
// This matches right() and bottom() of a QRect, which the failure text below prints.
QRect span(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); }

}  // namespace

// Readable rectangles in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.left() << "," << r.top() << ")-(" << r.right() << "," << r.bottom() << ")";
}
QT_END_NAMESPACE

namespace {

// The column keeps its distance from the right edge: left is width - 152 and right is width - 9,
// so 262 to 405 at a width of 414. Rows are 34 apart from a top of 8, which puts the twelfth at 8
// + 11 * 34 = 382.
TEST_F(ControlGroupLayoutTest, TypeButtonsRunDownTheRightEdge) {
  build(true, 414);
  QControlGroup& g = *m_group;
  const struct {
    int type;
    int top;
  } kRows[] = {{QControlGroup::Picture, 8},       {QControlGroup::Vector, 42},       {QControlGroup::Waveform, 76},
               {QControlGroup::WaveformRGB, 110}, {QControlGroup::Histogram, 144},   {QControlGroup::Chromaticity, 178},
               {QControlGroup::IPTiming, 212},    {QControlGroup::Status, 246},      {QControlGroup::AudioVector, 280}, {QControlGroup::AudioPhase, 314},
               {QControlGroup::AudioHistogram, 348}, {QControlGroup::AudioWave, 382}};
  for (const auto& r : kRows) {
    EXPECT_EQ(at(g.typeButton(r.type)), span(262, r.top, 405, r.top + 29)) << r.type;
    EXPECT_TRUE(g.typeButton(r.type)->isVisible()) << r.type;
  }
  // Both answer a place in the column, whether or not a button shows there. Setup is hidden in
  // this look, and its rectangle is the row where Status stands, at 246.
  EXPECT_EQ(g.rcS2Timing(), span(262, 212, 405, 241));
  EXPECT_EQ(g.rcSetup(), span(262, 246, 405, 275));
  for (int hidden : {QControlGroup::Safe, QControlGroup::Data, QControlGroup::Scale})
    EXPECT_FALSE(g.typeButton(hidden)->isVisible()) << hidden;
  EXPECT_FALSE(g.setupButton()->isVisible());
  EXPECT_EQ(g.typeButton(QControlGroup::Waveform)->text(), QStringLiteral("Waveform"));
  EXPECT_EQ(g.typeButton(QControlGroup::Chromaticity)->text(), QStringLiteral("Chromaticity"));

  // A resize moves only the type column.
  const QRect graticule = at(g.box(QControlGroup::BoxGraticule));
  const QRect zoom = at(g.zoomGroup());
  // 186 wider, so the type column moves right by 186, from 262 to 448, and keeps its rows.
  g.resize(600, 440);
  EXPECT_EQ(at(g.typeButton(QControlGroup::Picture)), span(448, 8, 591, 37));
  EXPECT_EQ(at(g.box(QControlGroup::BoxGraticule)), graticule);
  EXPECT_EQ(at(g.zoomGroup()), zoom);
}

TEST_F(ControlGroupLayoutTest, AVisibleSafeButtonSharesRowsAndLiftsTheRest) {
  build(false, 414);
  QControlGroup& g = *m_group;
  // The two share a row as halves of 72 pixels with 2 between them. That saves one row of 34:
  // Histogram rises from 144 to 110 and Audio Wave from 382 to 348, compared with the editor look.
  EXPECT_EQ(at(g.typeButton(QControlGroup::Waveform)), span(262, 76, 333, 105));
  EXPECT_EQ(at(g.typeButton(QControlGroup::WaveformRGB)), span(336, 76, 407, 105));
  EXPECT_EQ(at(g.typeButton(QControlGroup::Histogram)), span(262, 110, 405, 139));
  EXPECT_EQ(at(g.typeButton(QControlGroup::Safe)), span(262, 178, 333, 207));
  EXPECT_EQ(at(g.typeButton(QControlGroup::Data)), span(336, 178, 407, 207));
  EXPECT_EQ(at(g.setupButton()), span(262, 212, 405, 241));
  EXPECT_EQ(at(g.typeButton(QControlGroup::AudioWave)), span(262, 348, 405, 377));
  // The row under Chroma is Safe and Data's here: IP Timing stays out of it.
  EXPECT_FALSE(g.typeButton(QControlGroup::IPTiming)->isVisible());
}

TEST_F(ControlGroupLayoutTest, OptionRowsAreLeftAnchored) {
  build(true, 414);
  QControlGroup& g = *m_group;
  // Entries are picked by position, so a control inserted into this list shifts the ones after it
  // in the table. Entries 0 and 5 are not checked.
  const QList<QWidget*> hs = g.hsControls();
  // The sliders' style sheet keeps them at least 20 high.
  auto slider = [](QRect r) { return r.adjusted(0, 0, 0, 2); };
  // Places are compared whether or not a control is visible, so controls that share one are both
  // listed, such as Title Safe and Low Pass at (157, 8). The slider spans are written 18 high and
  // grow downward to 20: 208 to 225 becomes 208 to 227.
  const struct {
    QWidget* control;
    QRect rect;
  } kPlaces[] = {
      {g.box(QControlGroup::BoxGraticule), span(8, 8, 151, 25)},
      {g.box(QControlGroup::BoxTitleSafe), span(157, 8, 300, 25)},
      {g.box(QControlGroup::BoxLowPass), span(157, 8, 300, 25)},
      {g.lissajousxyButton(), span(8, 33, 151, 50)},
      {g.typeCaption(), span(8, 33, 151, 50)},
      {g.ampGroup(), span(8, 33, 191, 75)},
      {g.box(QControlGroup::BoxComposite), span(157, 33, 300, 50)},
      {g.box(QControlGroup::BoxOnlyLuma), span(8, 58, 151, 75)},
      {g.typeCombo(), span(8, 56, 151, 77)},
      {g.polarButton(), span(8, 83, 151, 100)},
      {g.scaleGroup(), span(8, 97, 201, 239)},
      {g.scaleTypeCombo(), span(80, 108, 243, 125)},
      {g.maxHdrCombo(), span(80, 133, 243, 150)},
      {g.hiLoCombo(), span(80, 158, 243, 175)},
      {g.box(QControlGroup::BoxBlack), span(8, 158, 151, 175)},
      {g.intensityCaption(), span(8, 183, 151, 200)},
      {g.intensitySlider(), slider(span(24, 208, 193, 225))},
      {g.qualityCaption(), span(8, 233, 151, 250)},
      {g.qualitySlider(), slider(span(24, 258, 193, 275))},
      {g.gratBrightnessCaption(), span(8, 283, 181, 300)},
      {g.gratBrightnessSlider(), slider(span(24, 308, 193, 325))},
      {g.zoomGroup(), span(8, 333, 203, 430)},
      // H/S: Calibration Set, Reset, Load, Save; Emulation Reset, Load; Show Curve; curve row.
      {hs[1], span(8, 108, 97, 136)},
      {hs[2], span(157, 108, 246, 136)},
      {hs[3], span(8, 133, 97, 161)},
      {hs[4], span(157, 133, 246, 161)},
      {hs[6], span(8, 183, 97, 211)},
      {hs[7], span(157, 183, 246, 211)},
      {hs[8], span(24, 218, 193, 235)},
      {hs[9], span(8, 243, 66, 271)},
      {hs[10], span(67, 243, 125, 271)},
      {hs[11], span(126, 243, 184, 271)},
      {hs[12], span(185, 243, 243, 271)},
  };
  // A failure names the entry by its position in the table, counted from 0, since a widget pointer
  // would not tell which control is misplaced.
  for (size_t i = 0; i < sizeof kPlaces / sizeof kPlaces[0]; ++i)
    EXPECT_EQ(at(kPlaces[i].control), kPlaces[i].rect) << "entry " << i;
}

}  // namespace
