/*
 * These tests drive a QControlGroup through its public calls and through simulated clicks and
 * typing, then check its widgets and what reached the outside. The owner double plays both ends:
 * it answers stored values from m_stored when a type is selected, and it notes each report as text
 * in calls, so a test fills the first before selecting and clears the second before the step it
 * measures. The HsTest cases add a test board, whose log gives the records sent for a button
 * press, and scripted dialogs that must be queued before that press.
 */
#include <QtTest/QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "boardtest.h"
#include "controlgroup.h"
#include "hwboard_testing.h"
#include "ownerdoubles.h"
#include "paintlabel.h"
#include "panelbuttons.h"
#include "panelsliders.h"
#include "qtestapp.h"
#include "radiogroup.h"

namespace {

using orlivex::test::DialogScript;
using orlivex::test::EditorDouble;
using G = QControlGroup;

// An editor overlay on a shown owner double that answers stored values.
class OverlayTest : public orlivex::test::QtTest {
 protected:
  // The base is set up before any widget is made. The group is handed the owner as its second
  // argument and the fixture never deletes it itself, so m_group must not be used once m_owner is
  // reset.
  void SetUp() override {
    QtTest::SetUp();
    m_owner = std::make_unique<EditorDouble>();
    m_group = new QControlGroup(true, m_owner.get());
    m_owner->resize(800, 500);
    m_group->resize(414, 440);
    m_owner->show();
  }
  // Takes the widgets down before the base class finishes, the reverse of SetUp.
  void TearDown() override {
    m_owner.reset();
    QtTest::TearDown();
  }
  // Selects `type` coming from another type, with the owner's notes cleared after.
  void select(int type, int from = G::Status) {
    // The detour through `from` forces a real change, because selecting the current type again
    // reloads nothing. Passing the same value for both would therefore leave calls empty. Stored
    // values must be in m_stored before this runs, since they are picked up during the selection.
    m_group->setSelected(static_cast<G::Control>(from), true);
    m_owner->calls.clear();
    m_group->setSelected(static_cast<G::Control>(type), true);
  }
  // Gives null when the row's button is not a QRadioButton, and the callers use the result
  // unchecked.
  QRadioButton* row(QRadioGroup* group, int i) { return qobject_cast<QRadioButton*>(group->rowButton(i)); }

  std::unique_ptr<EditorDouble> m_owner;
  QControlGroup* m_group = nullptr;
};

// Pins the return value as well as the effects: choosing the current type again gives false, while
// 7 and 16, which select no type, give true yet leave the selection, the marked button and the
// owner's notes as they were.
TEST_F(OverlayTest, ReselectingATypeReloadsNothingAndNoTypeChangesNothing) {
  EXPECT_TRUE(m_group->setSelected(G::Waveform, true));
  EXPECT_TRUE(m_group->typeButton(G::Waveform)->selected());
  m_owner->calls.clear();
  EXPECT_FALSE(m_group->setSelected(G::Waveform, false));
  EXPECT_TRUE(m_owner->calls.isEmpty());
  for (int none : {7, 16}) {
    EXPECT_TRUE(m_group->setSelected(static_cast<G::Control>(none), true)) << none;
    EXPECT_EQ(m_group->selected(), G::Waveform);
  }
  EXPECT_TRUE(m_owner->calls.isEmpty());
  EXPECT_TRUE(m_group->typeButton(G::Waveform)->selected());
  // Another type moves the mark.
  m_group->setSelected(G::Vector, true);
  EXPECT_FALSE(m_group->typeButton(G::Waveform)->selected());
  EXPECT_TRUE(m_group->typeButton(G::Vector)->selected());
}

// Compares the visible controls with a table for each type. Controls are named in bundles that
// should appear and vanish together, and the "never" bundle is listed so that it would turn up as
// an unexpected name if a type showed it.
TEST_F(OverlayTest, EachTypeShowsItsControls) {
  G& g = *m_group;
  const struct {
    const char* name;
    QList<QWidget*> widgets;
  } kControls[] = {
      {"graticule", {g.box(G::BoxGraticule)}},
      {"safe areas",
       {g.box(G::BoxActionSafe), g.box(G::BoxTitleSafe), g.box(G::BoxPictureFrame), g.box(G::BoxGraphicSafe),
        g.box(G::BoxActiveRegion)}},
      {"marks", {g.box(G::BoxMarks100), g.box(G::BoxMarks75), g.box(G::BoxAngleMarker), g.box(G::BoxSkinTone)}},
      {"color", {g.box(G::BoxColor)}},
      {"low pass", {g.box(G::BoxLowPass)}},
      {"parade", {g.box(G::BoxShowParade), g.box(G::BoxScopeWhite)}},
      {"only luma", {g.box(G::BoxOnlyLuma)}},
      {"composite", {g.box(G::BoxComposite), g.box(G::BoxFullScale)}},
      {"intensity", {g.intensityCaption(), g.intensitySlider()}},
      {"wave combos",
       {g.scaleTypeCaption(), g.scaleTypeCombo(), g.maxHdrCaption(), g.maxHdrCombo(), g.hiLoCaption(), g.hiLoCombo()}},
      {"type combo", {g.typeCaption(), g.typeCombo()}},
      {"h/s", g.hsControls()},
      {"gamut", {g.box(G::BoxTri601), g.box(G::BoxTri709), g.box(G::BoxTri2020), g.box(G::BoxTriP3),
                 g.box(G::BoxInvert), g.box(G::BoxBlack)}},
      {"lissajous", {g.lissajousxyButton(), g.lissajousButton(), g.polarButton()}},
      {"audio groups", {g.ampGroup(), g.scaleGroup()}},
      {"never",
       {g.box(G::BoxLightSpectra), g.box(G::BoxOverlay), g.box(G::BoxLumaStick), g.box(G::BoxConnect),
        g.qualityCaption(), g.qualitySlider()}},
  };
  // Names come out in the order of kControls, so each list in kTypes must keep that order or the
  // comparison fails even with the right controls showing.
  auto shown = [&] {
    QStringList names;
    for (const auto& c : kControls) {
      int on = 0;
      // isHidden looks at the widget's own hidden flag, so the count does not depend on whether
      // its parents are on screen.
      for (QWidget* w : c.widgets) on += w->isHidden() ? 0 : 1;
      // A bundle only counts as shown when all its widgets are. With three of the five safe area
      // boxes visible the list gets "part of safe areas", which matches no expected entry and
      // names the culprit in the failure.
      if (on == c.widgets.size()) names << c.name;
      else if (on != 0) names << QStringLiteral("part of ") + c.name;
    }
    return names;
  };
  const struct {
    int type;
    QStringList shown;
  } kTypes[] = {
      {G::Picture, {"safe areas"}},
      {G::Vector, {"graticule", "marks", "color", "low pass", "intensity"}},
      {G::Waveform, {"graticule", "low pass", "parade", "only luma", "intensity", "wave combos"}},
      {G::WaveformRGB, {"graticule", "low pass", "parade", "composite", "intensity"}},
      {G::Histogram, {"graticule", "only luma", "type combo"}},
      {G::Chromaticity, {"graticule", "gamut"}},
      {G::Safe, {"safe areas"}},
      {G::Data, {"safe areas"}},
      {G::Status, {}},
      {G::AudioVector, {"graticule", "lissajous"}},
      {G::AudioPhase, {"graticule"}},
      {G::AudioHistogram, {"graticule", "audio groups"}},
      {G::AudioWave, {"graticule"}},
      {G::IPTiming, {"graticule"}},
  };
  // All types run through the same group one after another, so a row also proves that the controls
  // of the row before were hidden again.
  for (const auto& t : kTypes) {
    g.setSelected(static_cast<G::Control>(t.type), true);
    EXPECT_EQ(shown(), t.shown) << t.type;
    // Waveform and Histogram share one check box and only its label differs, so the text has to be
    // set on each change between them.
    if (t.type == G::Waveform) {
      EXPECT_EQ(g.box(G::BoxOnlyLuma)->text(), QStringLiteral("Only Luma"));
    }
    if (t.type == G::Histogram) {
      EXPECT_EQ(g.box(G::BoxOnlyLuma)->text(), QStringLiteral("Luma / Hue Only"));
    }
  }

  // The H/S controls show only with "H/S Scope" chosen, and follow the type.
  g.setSelected(G::Histogram, true);
  // Index 4 is the "H/S Scope" entry. The choice outlives the visit to Vector: the controls hide
  // there and return with Histogram without the combo being touched, until index 2 hides them.
  g.typeCombo()->setCurrentIndex(4);
  EXPECT_TRUE(shown().contains("h/s"));
  g.setSelected(G::Vector, true);
  EXPECT_FALSE(shown().contains("h/s"));
  g.setSelected(G::Histogram, true);
  EXPECT_TRUE(shown().contains("h/s"));
  g.typeCombo()->setCurrentIndex(2);
  EXPECT_FALSE(shown().contains("h/s"));
}

// Only "polar" is stored, so the two Lissajous modes must stay silent instead of reporting false
// for their missing keys.
TEST_F(OverlayTest, AudioVectorReportsOnlyTheStoredMode) {
  m_owner->m_stored = {{"polar", true}};
  select(G::AudioVector);
  EXPECT_TRUE(m_owner->callsOf("toggleLissajousxy").isEmpty());
  EXPECT_TRUE(m_owner->callsOf("toggleLissajous").isEmpty());
  EXPECT_EQ(m_owner->callsOf("togglePolar"), QStringList({"togglePolar(true)"}));
  EXPECT_TRUE(m_group->polarButton()->isChecked());
  // The loading is bracketed for the hardware layer.
  EXPECT_EQ(m_owner->calls.first(), QStringLiteral("toggleUpdateHwBoard(false)"));
  EXPECT_EQ(m_owner->calls.last(), QStringLiteral("toggleUpdateHwBoard(true)"));
}

// The store claims both amplog and amplinear, which an exclusive pair cannot show. Whichever is
// applied last wins, so row 0 being checked and row 1 unchecked fixes the order of loading.
TEST_F(OverlayTest, AudioHistogramSetsAmpLinearLast) {
  m_owner->m_stored = {{"amplog", true}, {"amplinear", true}, {"scalecbrt", true}};
  select(G::AudioHistogram);
  EXPECT_TRUE(row(m_group->ampGroup(), 0)->isChecked());
  EXPECT_FALSE(row(m_group->ampGroup(), 1)->isChecked());
  EXPECT_TRUE(row(m_group->scaleGroup(), 2)->isChecked());
  EXPECT_TRUE(m_owner->callsOf("toggleAmpLinear").isEmpty());  // radio groups set quietly
}

TEST_F(OverlayTest, StoredActionSafeSurvivesATypeChange) {
  // The box has to be on before anything is loaded; otherwise the test would cover turning it on,
  // not keeping it on.
  ASSERT_TRUE(m_group->box(G::BoxActionSafe)->isChecked());
  m_owner->m_stored = {{"actionsafe", true}};
  select(G::Picture);
  EXPECT_TRUE(m_group->box(G::BoxActionSafe)->isChecked());
  EXPECT_EQ(m_owner->callsOf("toggleActionSafe"), QStringList({"toggleActionSafe(true)"}));
}

// With nothing stored the sliders fall back to 50, 100 and 50. The quality slider is loaded like
// the others even though neither type used here shows it.
TEST_F(OverlayTest, SlidersLoadStoredValuesAndDefaultsForMissingKeys) {
  select(G::Vector);
  EXPECT_EQ(m_group->intensitySlider()->value(), 50);
  EXPECT_EQ(m_group->qualitySlider()->value(), 100);
  EXPECT_EQ(m_group->gratBrightnessSlider()->value(), 50);

  m_owner->m_stored = {{"intensity", 30}, {"quality", 70}, {"gratBrightness", 90}};
  select(G::Waveform);
  EXPECT_EQ(m_group->intensitySlider()->value(), 30);
  EXPECT_EQ(m_group->qualitySlider()->value(), 70);
  EXPECT_EQ(m_group->gratBrightnessSlider()->value(), 90);
  EXPECT_EQ(m_group->intensityCaption()->m_text, QStringLiteral("Intensity : 30 %"));
}

// The composite box keeps its state through a change to Status but is cleared on entering
// WaveformRGB. Its report goes out as toggleOverlay, not under the label on the box.
TEST_F(OverlayTest, WaveformRgbClearsCompositeAndTheOtherGroupLeavesIt) {
  select(G::Vector);
  m_group->box(G::BoxComposite)->setChecked(true);
  m_group->setSelected(G::Status, true);
  EXPECT_TRUE(m_group->box(G::BoxComposite)->isChecked());
  m_owner->calls.clear();
  m_group->setSelected(G::WaveformRGB, true);
  EXPECT_FALSE(m_group->box(G::BoxComposite)->isChecked());
  EXPECT_EQ(m_owner->callsOf("toggleOverlay"), QStringList({"toggleOverlay(false)"}));
  EXPECT_EQ(m_owner->callsOf("toggle8BitProcessing"), QStringList({"toggle8BitProcessing(true)"}));
}

// The whole list is compared, so the order of the calls counts too. The two entries send the same
// first two values in a different order, and only the toggleOnlyLuma value tells them apart: true
// for index 4, false for index 2.
TEST_F(OverlayTest, TypeComboSwitchesTheHistogramOptions) {
  m_owner->calls.clear();
  m_group->typeCombo()->setCurrentIndex(4);
  EXPECT_EQ(m_owner->calls, QStringList({"toggleHsv(true)", "toggleRgbHistogram(false)", "toggleOnlyLuma(true)"}));
  m_owner->calls.clear();
  m_group->typeCombo()->setCurrentIndex(2);
  EXPECT_EQ(m_owner->calls, QStringList({"toggleRgbHistogram(false)", "toggleHsv(true)", "toggleOnlyLuma(false)"}));
}

// Passing false to the constructor gives the mode without stored values. The owner is declared
// before the group so that the group, a local object, is destroyed first.
TEST_F(OverlayTest, MainWindowModeOnlyMarksTheType) {
  orlivex::test::MainWindowDouble owner;
  QControlGroup group(false, &owner);
  group.box(G::BoxGraticule)->setChecked(false);
  EXPECT_TRUE(group.setSelected(G::Picture, false));
  EXPECT_TRUE(group.typeButton(G::Picture)->selected());
  EXPECT_EQ(group.selected(), G::Picture);
  EXPECT_FALSE(group.box(G::BoxGraticule)->isChecked());  // nothing loaded
  EXPECT_FALSE(group.box(G::BoxActionSafe)->isHidden());
  EXPECT_TRUE(owner.calls.isEmpty());
}

// The checked state of every option control, and the slider values.
QStringList stateOf(QControlGroup& g) {
  // Each control yields one "label=value" entry at a fixed position, with 0 or 1 for a checked
  // state, so two snapshots can be compared index by index. The custom zoom text is included so
  // that a key which wrongly wrote to it would show up.
  QStringList s;
  for (int b = 0; b < G::BoxCount; ++b)
    s << QStringLiteral("%1=%2").arg(g.box(static_cast<G::Box>(b))->text()).arg(g.box(static_cast<G::Box>(b))->isChecked());
  for (QRadioButton* r : {g.lissajousxyButton(), g.lissajousButton(), g.polarButton()})
    s << QStringLiteral("%1=%2").arg(r->text()).arg(r->isChecked());
  for (QRadioGroup* group : {g.ampGroup(), g.scaleGroup()})
    for (int i = 0; i < group->rowCount(); ++i) {
      auto* r = qobject_cast<QRadioButton*>(group->rowButton(i));
      s << QStringLiteral("%1=%2").arg(r->text()).arg(r->isChecked());
    }
  s << QStringLiteral("intensity=%1").arg(g.intensitySlider()->value())
    << QStringLiteral("quality=%1").arg(g.qualitySlider()->value())
    << QStringLiteral("gratBrightness=%1").arg(g.gratBrightnessSlider()->value())
    << QStringLiteral("zoom=%1").arg(g.zoomGroup()->getInput("Custom").toString());
  return s;
}

// Rows run on one group and build on each other: "lissajous" expects Lissajousxy=0 only because
// the row before checked it. A key may hold several names, as "triangle709|fullscale" sets both
// boxes, yet "lissajousxy" must not also set Lissajous. The words do not follow the labels:
// "overlay" sets the Composite box and "overlap" the Overlay box. For "intensity" the bool becomes
// the slider value 1. The last four keys are accepted and change nothing.
TEST_F(OverlayTest, SettersAddressControlsByContainedKeys) {
  const struct {
    const char* key;
    bool value;
    QStringList changed;
  } kCases[] = {
      {"showparadergb", true, {"Show Parade=1"}},
      {"lissajousxy", true, {"Lissajousxy=1"}},
      {"lissajous", true, {"Lissajousxy=0", "Lissajous=1"}},
      {"lissajous", false, {}},  // one of an exclusive set stays checked
      {"amplog", true, {"Amp Log=1"}},
      {"overlay", true, {"Composite=1"}},
      {"overlap", true, {"Overlay=1"}},
      {"triangle709|fullscale", true, {"Triangle 709=1", "Full Scale=1"}},
      {"intensity", true, {"intensity=1"}},
      {"8bitprocessing", true, {}},
      {"showillegal", true, {}},
      {"zoomlevel", true, {}},
      {"st2084", true, {}},
  };
  for (const auto& c : kCases) {
    const QStringList before = stateOf(*m_group);
    m_group->setToggleValue(c.key, c.value);
    const QStringList after = stateOf(*m_group);
    QStringList changed;
    for (int i = 0; i < after.size(); ++i)
      if (after[i] != before[i]) changed << after[i];
    EXPECT_EQ(changed, c.changed) << c.key;
  }
  // A box set to a new state reports it once.
  m_owner->calls.clear();
  m_group->setToggleValue("marks75", true);
  m_group->setToggleValue("marks75", true);
  EXPECT_EQ(m_owner->calls, QStringList({"toggleMarks75(true)"}));

  // Reading is not the mirror of setting: marks75 was just switched on and still reads false,
  // while blackchromacity reads back what was set.
  EXPECT_FALSE(m_group->toggleValue("marks75"));
  m_group->setToggleValue("blackchromacity", true);
  EXPECT_TRUE(m_group->toggleValue("blackchromacity"));
  EXPECT_FALSE(m_group->toggleValue("invertchromacity"));
}

// Five calls give three reports. The repeated 0x10000000 is reported once, and 1000 leaves the
// combo at index 0 without a report. The owner gets the word itself in decimal, so 0x300 arrives
// as 768.
TEST_F(OverlayTest, DropDownValuesSelectByWord) {
  m_owner->calls.clear();
  m_group->setDropDownValue("mvscale", 0x10000000);
  m_group->setDropDownValue("mvscale", 0x10000000);
  EXPECT_EQ(m_group->scaleTypeCombo()->currentText(), QStringLiteral("MV"));
  m_group->setDropDownValue("nitsscale", 1000);
  EXPECT_EQ(m_group->maxHdrCombo()->currentIndex(), 0);
  m_group->setDropDownValue("nitsscale", 0x300);
  m_group->setDropDownValue("hilox2", 0x4000000);
  EXPECT_EQ(m_owner->calls, QStringList({"toggleWaveMvScope(268435456)", "toggleWaveNITSScope(768)",
                                         "toggleWaveHiLoX2(67108864)"}));
}

// The range is 0.25 to 10. Finite numbers go to the nearer bound, so 0.1 becomes 0.25 and 12
// becomes 10, but text that is no finite number, even "inf" and "1e999", gives 0.25 and not the
// upper bound. The valid 3.5 must stay last, because the clicks at the end rely on it.
TEST_F(OverlayTest, CustomZoomIsBoundedAndWrittenBack) {
  const struct {
    const char* typed;
    float zoom;
    const char* shown;
  } kCases[] = {{"0.1", 0.25f, "0.25"}, {"12", 10.0f, "10"},     {"abc", 0.25f, "0.25"},
                {"nan", 0.25f, "0.25"}, {"inf", 0.25f, "0.25"},  {"-inf", 0.25f, "0.25"},
                {"1e999", 0.25f, "0.25"}, {"3.5", 3.5f, "3.5"}};
  QLineEdit* edit = m_group->zoomGroup()->rowEdit(2);
  for (const auto& c : kCases) {
    m_owner->calls.clear();
    // Typed as a user types it, and finished with Return.
    edit->setFocus();
    // Without this the keys would be added to the text the previous row left in the field.
    edit->selectAll();
    QTest::keyClicks(edit, c.typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // Comparing the full list also proves that one Return gives one report. The expected values
    // are exact as floats, so widening them to double prints no stray digits.
    EXPECT_EQ(m_owner->calls, QStringList({QStringLiteral("toggleZoom(%1)").arg(static_cast<double>(c.zoom))}))
        << c.typed;
    EXPECT_EQ(edit->text(), QString(c.shown)) << c.typed;
  }
  // Row 1 has the fixed zoom 2, while row 2 sends whatever the custom field holds, here the 3.5
  // left by the last case.
  m_owner->calls.clear();
  qobject_cast<QAbstractButton*>(m_group->zoomGroup()->rowButton(1))->click();
  qobject_cast<QAbstractButton*>(m_group->zoomGroup()->rowButton(2))->click();
  EXPECT_EQ(m_owner->calls, QStringList({"toggleZoom(2)", "toggleZoom(3.5)"}));
}

// A value pushed in by the owner must not come back as a report, but the caption still has to
// follow it. Moving the slider itself does report; 31 is used because a slider signals nothing
// when set to the value it already has.
TEST_F(OverlayTest, SlidersSetByTheOwnerDoNotReportBack) {
  m_owner->calls.clear();
  m_group->setIntesity(30);
  m_group->setQuality(40);
  EXPECT_TRUE(m_owner->callsOf("trackIntensity").isEmpty());
  EXPECT_TRUE(m_owner->callsOf("trackQuality").isEmpty());
  EXPECT_EQ(m_group->intensityCaption()->m_text, QStringLiteral("Intensity : 30 %"));
  m_group->intensitySlider()->setValue(31);
  EXPECT_EQ(m_owner->calls, QStringList({"trackIntensity(31)"}));
}

// The second click on polar changes no state, and Qt emits clicked but not toggled for it, so the
// reports have to hang on the click.
TEST_F(OverlayTest, RadioClicksReportTrueEachTime) {
  m_owner->calls.clear();
  m_group->polarButton()->click();
  m_group->polarButton()->click();
  row(m_group->scaleGroup(), 3)->click();
  EXPECT_EQ(m_owner->calls, QStringList({"togglePolar(true)", "togglePolar(true)", "toggleScaleLog(true)"}));
}

// The H/S scope buttons against the test board.
class HsTest : public OverlayTest {
 protected:
  // The log is cleared last, so a test starts with no records from building the group or the
  // board.
  void SetUp() override {
    OverlayTest::SetUp();
    m_board = std::make_unique<orlivex::test::TestBoard>();
    hwbTestLogClear();
  }
  // Scripted answers are dropped first so that none reaches the next test, then the board goes,
  // then the widgets.
  void TearDown() override {
    hwbTestScriptClearAll();
    m_board.reset();
    OverlayTest::TearDown();
  }
  // The index is a position in hsControls, given by the enum below; the cast result is used
  // unchecked, so it must point at a button.
  void press(int hsIndex) { qobject_cast<QAbstractButton*>(m_group->hsControls()[hsIndex])->click(); }
  static std::vector<HWB_LOGENTRY> records() { return orlivex::test::loggedRecords(); }
  std::unique_ptr<orlivex::test::TestBoard> m_board;
};

// Values are positions in hsControls and must follow its order. Counting on from the two fixed
// values, CalibSave is 4, EmuLoad 7 and CurveSave 12; positions 0 and 5 have no name here.
enum { CalibSet = 1, CalibReset, CalibLoad, CalibSave, EmuReset = 6, EmuLoad, ShowCurve, CurveSet, CurveClr, CurveLoad, CurveSave };

// Only position and start differ between the buttons. ShowCurve is listed twice because it
// alternates, sending start 0 on the first press and 1 on the second, so those rows depend on each
// other and on their order.
TEST_F(HsTest, SetAndResetSendOneRecordEach) {
  const struct {
    int control;
    uint32_t word, start;
  } kCases[] = {{CalibSet, 0x00000001, 0xFFFFFFFF}, {CalibReset, 0x0000FFFF, 0xFFFFFFFF},
                {EmuReset, 0x1000FFFF, 0xFFFFFFFF}, {CurveSet, 0x40000001, 0xFFFFFFFF},
                {CurveClr, 0x4000FFFF, 0xFFFFFFFF}, {ShowCurve, 0x00000010, 0},
                {ShowCurve, 0x00000010, 1}};
  for (const auto& c : kCases) {
    hwbTestLogClear();
    press(c.control);
    const auto sent = records();
    // Stops the test here, since sent[0] is read next and would be out of range on an empty log.
    ASSERT_EQ(sent.size(), 1u) << c.control;
    const MEDIACMD& r = sent[0].sent;
    EXPECT_EQ(r.command, 15u);
    EXPECT_EQ(r.cmdalt, 64020u);
    EXPECT_EQ(r.position, c.word) << c.control;
    EXPECT_EQ(r.start, c.start) << c.control;
    EXPECT_EQ(r.end, 0xFFFFFFFFu);
    EXPECT_EQ(r.flags, 0u);
  }
}

// One press runs a fetch with command 14, then the dialog opened at the path the fetch returned,
// then a set with command 15 carrying the chosen path. Load and save of the same table use the
// same fetch word; for calibration the set word is 2 to load and 4 to save.
TEST_F(HsTest, LoadAndSaveStartAtTheCurrentFileAndSendTheChosenOne) {
  const struct {
    int control;
    uint32_t fetch, set;
    const char* caption;
    orlivex::test::DialogScript::Request::Kind kind;
    int mode;
  } kCases[] = {
      {CalibLoad, 0x00000002, 0x00000002, "Load Calibration", DialogScript::Request::File, 0},
      {CalibSave, 0x00000002, 0x00000004, "Save Calibration", DialogScript::Request::File, 2},
      {EmuLoad, 0x10000002, 0x10000002, "Load Emulation", DialogScript::Request::File, 0},
      {CurveLoad, 0x40000002, 0x40000002, "Load Solvane", DialogScript::Request::File, 0},
      {CurveSave, 0x40000002, 0x40000003, "Save Solvane", DialogScript::Request::File, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.caption);
    // The length is spelled out because the path has 16 characters and the string needs the zero
    // after them as its 17th byte, which a plain literal conversion would drop.
    orlivex::test::scriptData(64020, std::string("/tables/now.hssc\0", 17), 77);
    hwbTestLogClear();
    // Requests pile up over the rows, so the count taken before the press is the index of the
    // dialog this row opens.
    const int before = m_dialogs.requests().size();
    m_dialogs.acceptFile(QStringLiteral("/tables/Ä new.hssc"));
    press(c.control);
    const auto sent = records();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].sent.command, 14u);
    EXPECT_EQ(sent[0].sent.position, c.fetch);
    const auto& request = m_dialogs.requests()[before];
    EXPECT_EQ(request.title, QString(c.caption));
    EXPECT_EQ(request.directory, QStringLiteral("/tables/now.hssc"));
    EXPECT_EQ(request.filter, QStringLiteral("*.hssc"));
    EXPECT_EQ(request.mode, c.mode);
    const MEDIACMD& set = sent[1].sent;
    EXPECT_EQ(set.command, 15u);
    EXPECT_EQ(set.cmdalt, 64020u);
    EXPECT_EQ(set.position, c.set);
    // Reading up to the first zero checks both the terminator and the encoding: Ä must arrive as
    // the two UTF-8 bytes C3 84.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(set.data)), std::string("/tables/\xC3\x84 new.hssc"));
    // The rest as the layer answered the fetch.
    EXPECT_EQ(set.start, sent[0].reply.start);
    EXPECT_EQ(set.end, sent[0].reply.end);
    EXPECT_EQ(set.flags, sent[0].reply.flags);
  }
}

// The fetch comes before the dialog, as its answer supplies the starting path, so cancelling can
// only hold back the set.
TEST_F(HsTest, ACancelledDialogLeavesOnlyTheFetch) {
  m_dialogs.cancelFile();
  press(CurveSave);
  const auto sent = records();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sent.command, 14u);
}

TEST_F(HsTest, WithoutAChannelTheDialogStillOpensAndNothingIsSent) {
  // The board goes away while the group lives on, so the buttons must cope at press time with a
  // channel that has vanished. The reset in TearDown then finds an empty pointer, which is
  // harmless.
  m_board.reset();
  hwbTestLogClear();
  m_dialogs.acceptFile("/tables/x.hssc");
  press(CalibLoad);
  press(CurveClr);
  EXPECT_EQ(hwbTestLogCount(), 0u);
  const auto files = m_dialogs.requests(DialogScript::Request::File);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(files[0].directory.isEmpty());
}

// Covers both directions of the path: an answer with no terminator must be read no further than
// its data area, and a chosen name must fit together with its zero. 4111 bytes are sent and 4113
// are refused.
TEST_F(HsTest, AnUnterminatedAnswerAndAnOverlongNameStayBounded) {
  // A whole data area of path without its zero.
  orlivex::test::scriptData(64020, std::string(HWB_SCRIPT_DATA, 'a'));
  const QString tooLong = QStringLiteral("/") + QString(4110, QLatin1Char('n')) + QStringLiteral("é");  // 4113 bytes
  m_dialogs.acceptFile(tooLong);
  press(CalibSave);
  const auto files = m_dialogs.requests(DialogScript::Request::File);
  ASSERT_EQ(files.size(), 1);
  // The expected string has exactly HWB_SCRIPT_DATA characters, so reading one too many or too few
  // fails.
  EXPECT_EQ(files[0].directory, QString(HWB_SCRIPT_DATA, QLatin1Char('a')));
  // Refused with a message, never cut: only the fetch went out.
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::Message).size(), 1);
  EXPECT_EQ(records().size(), 1u);

  const QString fits = QStringLiteral("/") + QString(4110, QLatin1Char('n'));  // 4111 bytes and the zero
  m_dialogs.acceptFile(fits);
  // Drops the fetch of the refused attempt, so the two records counted below are the fetch and the
  // set of the second press.
  hwbTestLogClear();
  press(CalibSave);
  EXPECT_EQ(records().size(), 2u);
}

}  // namespace
