// The QC threshold catalogue, its store and the threshold dialog.
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "appfonts.h"
#include "eventsensitivity.h"
#include "qtestapp.h"

using orlivex::test::DialogScript;

// Reaches the dialog's member widgets so that the tests can move the same sliders and click the
// same buttons as a user. Results are read back in three places: the slider of a row, the item
// behind it in getList(), and the settings store, which does not follow the sliders until OK. Row
// indexes are not checked here, and the dialog must outlive the probe.
class EventSensitivityProbe {
 public:
  explicit EventSensitivityProbe(QEventSensitivity& d) : m_d(d) {}
  QTreeWidget* tree() const { return m_d.m_tree; }
  QLabel* label(int i) const { return m_d.m_labels[i]; }
  QShaderRange* range(int i) const { return m_d.m_ranges[i]; }
  QPushButton* reset(int i) const { return m_d.m_resetButtons[i]; }
  QPushButton* ok() const { return m_d.m_okButton; }
  QPushButton* cancel() const { return m_d.m_cancelButton; }
  QPushButton* resetAll() const { return m_d.m_resetAllButton; }
  QPushButton* load() const { return m_d.m_loadButton; }
  QPushButton* save() const { return m_d.m_saveButton; }
  int accepted() const { return m_d.m_accepted; }
  // Makes the kind current in the tree, which is what fills the rows. A failed ASSERT leaves this
  // helper but not the calling test, which then goes on with the previous selection.
  void select(const QString& kind) const {
    const auto found = m_d.m_tree->findItems(kind, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    m_d.m_tree->setCurrentItem(found[0]);
  }
  int visibleRows() const {
    int n = 0;
    for (int i = 0; i < QEventSensitivity::kRows; ++i) {
      // isHidden() gives the row's own state. isVisible() would be false for each row as long as
      // the dialog itself is not shown, and the tests that count rows never show it.
      const bool shown = !m_d.m_ranges[i]->isHidden();
      EXPECT_EQ(shown, !m_d.m_labels[i]->isHidden());
      EXPECT_EQ(shown, !m_d.m_resetButtons[i]->isHidden());
      n += shown;
    }
    return n;
  }
  // The value in the threshold's own unit, for a float row too: with OverSaturation it is about
  // 0.99 while the slider's integer maximum is 2000.
  float value(int i) const { return m_d.m_ranges[i]->m_slider->value(); }
  QSliderF* slider(int i) const { return m_d.m_ranges[i]->m_slider; }

 private:
  QEventSensitivity& m_d;
};

namespace {

// Builds a path such as analysis/sensitivity/Silence/Limit. A missing key gives an invalid
// QVariant, which tells "not written" from a stored 0. QSettings objects on the same store share
// their data within the process, so a value just written elsewhere is seen at once.
QVariant stored(const QString& kind, const QString& key) {
  QSettings store(QStringLiteral("Quorvel"), QStringLiteral("pellorin"));
  return store.value(QStringLiteral("analysis/sensitivity/") + kind + QLatin1Char('/') + key);
}

void storeValue(const QString& kind, const QString& key, const QVariant& v) {
  QSettings store(QStringLiteral("Quorvel"), QStringLiteral("pellorin"));
  store.setValue(QStringLiteral("analysis/sensitivity/") + kind + QLatin1Char('/') + key, v);
}

QStringList allStoredKeys() {
  QSettings store(QStringLiteral("Quorvel"), QStringLiteral("pellorin"));
  return store.allKeys();
}

class EventSensitivityTest : public orlivex::test::QtTest {};

TEST_F(EventSensitivityTest, CatalogueHoldsSixteenKindsInOrderAndFiftyThreeThresholds) {
  const QStringList kinds = eventProps();
  ASSERT_EQ(kinds.size(), 16);
  EXPECT_EQ(kinds.first(), "VerticalLineRepetition");
  EXPECT_EQ(kinds.last(), "SingleColor");
  ASSERT_EQ(eventThresholds().size(), 53);
  // The rows of each kind follow one another in kind order.
  int kind = 0;
  // The index never goes back, so a row whose kind came earlier runs it up to 16 and fails the
  // assert. A kind without rows would be passed over here; it would have no group in the store,
  // which the count of 16 in EmptyStoreReceivesTheWholeCatalogue covers.
  for (const QEventThreshold& row : eventThresholds()) {
    while (kind < kinds.size() && kinds[kind] != QLatin1String(row.kind)) ++kind;
    ASSERT_LT(kind, kinds.size()) << row.kind << " " << row.label;
    EXPECT_TRUE(row.type == 0 || row.type == 1);
    EXPECT_LT(row.min, row.max);
  }
}

TEST_F(EventSensitivityTest, ItemDefaultComesFromTheLabel) {
  struct Case {
    const char* label;
    double def;
    const char* key;
  };
  // The number in brackets is the default and the text before it the key: "Limit (900)" gives 900
  // and "Limit". Without brackets, or with "(x)", the default is 0, yet "(x)" is still cut from
  // the key.
  const Case cases[] = {{"Lines (5)", 5, "Lines"},
                        {"PSNRCheckY (38.0)", 38, "PSNRCheckY"},
                        {"ChromaMax (0.01)", 0.01, "ChromaMax"},
                        {"Limit (900)", 900, "Limit"},
                        {"NoBlank", 0, "NoBlank"},
                        {"Odd (x)", 0, "Odd"}};
  for (const Case& c : cases) {
    const QEventItem item(c.label, 7, 0, 0, 10);
    EXPECT_EQ(item.defaultValue.type(), QVariant::Double) << c.label;
    EXPECT_DOUBLE_EQ(item.defaultValue.toDouble(), c.def) << c.label;
    EXPECT_EQ(eventThresholdKey(c.label), c.key);
    EXPECT_EQ(item.value.toInt(), 7);
  }
}

TEST_F(EventSensitivityTest, EmptyStoreReceivesTheWholeCatalogue) {
  QEventSensitivity dialog(nullptr);
  QSettings store(QStringLiteral("Quorvel"), QStringLiteral("pellorin"));
  EXPECT_EQ(store.childGroups(), QStringList{"analysis"});
  store.beginGroup("analysis/sensitivity");
  EXPECT_EQ(store.childGroups().size(), 16);
  store.endGroup();
  EXPECT_EQ(allStoredKeys().size(), 53);
  // Compared as text because the form matters: 0.99 held as a float and widened to a double would
  // read 0.9900000095367432, and the default written as 24.0 in the label must come out as "24".
  EXPECT_EQ(stored("BlackAndWhite", "ChromaMax").toString(), "0.01");
  EXPECT_EQ(stored("OverSaturation", "Max").toString(), "0.99");
  EXPECT_EQ(stored("ContrastBlacks", "Min").toString(), "0.2");
  EXPECT_EQ(stored("GamutOver", "Max").toString(), "1");
  EXPECT_EQ(stored("Loudness", "LKFS").toString(), "24");
  EXPECT_EQ(stored("StillFrames", "PSNRCheckY").toString(), "38");
  EXPECT_EQ(stored("Silence", "Limit").toInt(), 900);
  EXPECT_EQ(dialog.getList("Loudness")->items.size(), 1);
  EXPECT_EQ(dialog.getList("MissingEdges")->items.size(), 12);
  // Lookup is case-sensitive and an unknown kind gives a null pointer, so a caller with a free
  // name must check.
  EXPECT_EQ(dialog.getList("missingedges"), nullptr);
}

TEST_F(EventSensitivityTest, StoredValuesAreReadAndMissingKeysWaitForOk) {
  storeValue("YComponent", "Max", 200);
  storeValue("GamutOver", "Max", "1.5");
  storeValue("Silence", "Limit", 70000);  // outside the range: read unchanged
  storeValue("StillFrames", "DiffMax", "abc");
  {
    QEventSensitivity dialog(nullptr);
    EXPECT_EQ(dialog.getList("YComponent")->items[0].value.toInt(), 200);
    EXPECT_DOUBLE_EQ(dialog.getList("GamutOver")->items[0].value.toDouble(), 1.5);
    EXPECT_EQ(dialog.getList("Silence")->items[0].value.toInt(), 70000);
    // Text that is no number reads as 0 here, and OK then replaces "abc" with that 0.
    EXPECT_DOUBLE_EQ(dialog.getList("StillFrames")->items[1].value.toDouble(), 0.0);
    // A kind that exists keeps its missing keys missing at opening.
    EXPECT_FALSE(stored("YComponent", "Min").isValid());
    EXPECT_EQ(dialog.getList("YComponent")->items[2].value.toInt(), 16);
    EXPECT_FALSE(stored("StillFrames", "Limit").isValid());
    // Called with no kind selected: OK writes the whole catalogue, not the rows on display, which
    // is why the keys missing until now bring the count to 53.
    dialog.onOkay();
    EXPECT_EQ(dialog.result(), 1);
  }
  EXPECT_EQ(stored("YComponent", "Min").toInt(), 16);
  EXPECT_EQ(stored("YComponent", "Max").toInt(), 200);
  EXPECT_EQ(stored("GamutOver", "Max").toString(), "1.5");
  EXPECT_EQ(stored("StillFrames", "Limit").toInt(), 3);
  EXPECT_EQ(stored("StillFrames", "DiffMax").toString(), "0");
  EXPECT_EQ(allStoredKeys().size(), 53);
}

TEST_F(EventSensitivityTest, LoadValueUsesTheGivenDefaultOnlyForAMissingKey) {
  EXPECT_EQ(QEventSensitivity::loadValue("Loudness", "LKFS (24.0)", 24.0).type(), QVariant::Double);
  EXPECT_EQ(QEventSensitivity::loadValue("Silence", "Limit (900)", 5).toInt(), 5);
  // Stored as text on purpose: the caller must get an Int back, not the String that lies in the
  // store.
  storeValue("Silence", "Limit", "12");
  const QVariant read = QEventSensitivity::loadValue("Silence", "Limit (900)", 5);
  EXPECT_EQ(read.type(), QVariant::Int);
  EXPECT_EQ(read.toInt(), 12);
}

TEST_F(EventSensitivityTest, OpensWithKindsInOrderAndNoRow) {
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  ASSERT_EQ(p.tree()->topLevelItemCount(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.tree()->topLevelItem(i)->text(0), eventProps()[i]);
  EXPECT_EQ(p.tree()->currentItem(), nullptr);
  EXPECT_EQ(p.visibleRows(), 0);
  EXPECT_EQ(dialog.size(), QSize(620, 440));
  EXPECT_EQ(p.ok()->text(), "OK");
  EXPECT_EQ(p.save()->text(), "Save...");
  // A push button inside a QDialog is autoDefault unless told otherwise, and Return could then
  // press it. ReturnPressesNoButton checks the effect.
  for (QPushButton* b : {p.ok(), p.cancel(), p.resetAll(), p.load(), p.save()}) {
    EXPECT_FALSE(b->isDefault());
    EXPECT_FALSE(b->autoDefault());
  }
}

TEST_F(EventSensitivityTest, WindowWidthFollowsTheDenseScreenExtra) {
  // Has to be set before the dialog is built, since the size is already expected right after
  // construction: 620 + 40 = 660.
  g_cxWindow = 40;
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  EXPECT_EQ(dialog.size(), QSize(660, 440));
  // A dialog that was never shown has had no resize event from Qt, so one is sent by hand to run
  // the layout.
  QResizeEvent e(dialog.size(), dialog.size());
  QCoreApplication::sendEvent(&dialog, &e);
  // Rows are 26 pixels apart, so row 3 starts at 8 + 78 = 86. The range ends at 277 + 310 = 587,
  // two pixels before the reset button at 660 - 71 = 589.
  EXPECT_EQ(p.range(3)->geometry(), QRect(277, 8 + 26 * 3, 660 - 350, 20));
  EXPECT_EQ(p.reset(11)->geometry(), QRect(660 - 71, 8 + 26 * 11, 60, 20));
  EXPECT_EQ(p.cancel()->geometry(), QRect(660 - 68, 410, 60, 22));
  EXPECT_EQ(p.ok()->geometry(), QRect(660 - 136, 410, 60, 22));
}

TEST_F(EventSensitivityTest, SelectingAKindShowsItsRows) {
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  p.select("MissingEdges");
  EXPECT_EQ(p.visibleRows(), 12);
  EXPECT_EQ(p.label(11)->text(), "RightFrameDur (1)");
  // Going from twelve rows to one checks that rows left over from the previous kind are hidden
  // again.
  p.select("Loudness");
  EXPECT_EQ(p.visibleRows(), 1);
  EXPECT_EQ(p.label(0)->text(), "LKFS (24.0)");

  p.select("YComponent");
  EXPECT_EQ(p.label(0)->text(), "Max (235)");
  EXPECT_EQ(p.slider(0)->type(), QSliderF::Integer);
  EXPECT_EQ(p.slider(0)->minimum(), 16);
  EXPECT_EQ(p.slider(0)->maximum(), 235);
  EXPECT_EQ(p.range(0)->toolTip(), "16 - 235");
  EXPECT_FLOAT_EQ(p.value(0), 235.0f);

  p.select("OverSaturation");
  EXPECT_EQ(p.slider(0)->type(), QSliderF::Float);
  EXPECT_FLOAT_EQ(p.slider(0)->minimumF(), 0.0f);
  EXPECT_FLOAT_EQ(p.slider(0)->maximumF(), 2.0f);
  // A float slider counts in thousandths inside, so the upper limit 2.0 becomes 2000.
  EXPECT_EQ(p.slider(0)->maximum(), 2000);
  EXPECT_NEAR(p.value(0), 0.99f, 1e-6);
  EXPECT_EQ(p.range(0)->floatEdit()->text(), "0.99");
  EXPECT_EQ(p.range(0)->toolTip(), "0 - 2");
}

TEST_F(EventSensitivityTest, TextFieldsAcceptOnlyTheRangeOfTheThresholdShown) {
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  p.select("YComponent");
  QString text = "500";
  int pos = 0;
  // 500 is above 235 but merely Intermediate: it may stand while the user types, yet QLineEdit
  // does not report it as finished input.
  EXPECT_EQ(p.range(0)->intEdit()->validator()->validate(text, pos), QValidator::Intermediate);
  text = "200";
  EXPECT_EQ(p.range(0)->intEdit()->validator()->validate(text, pos), QValidator::Acceptable);
  p.select("OverSaturation");
  text = "1.5";
  EXPECT_EQ(p.range(0)->floatEdit()->validator()->validate(text, pos), QValidator::Acceptable);
  text = "3";
  EXPECT_NE(p.range(0)->floatEdit()->validator()->validate(text, pos), QValidator::Acceptable);
}

TEST_F(EventSensitivityTest, SliderChangesSurviveSwitchingKinds) {
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  p.select("StillFrames");
  p.slider(0)->setValue(7);
  p.slider(2)->setValueF(50.5f);
  EXPECT_FLOAT_EQ(dialog.getList("StillFrames")->items[0].value.toFloat(), 7.0f);
  p.select("Silence");
  p.slider(1)->setValue(9);
  p.select("StillFrames");
  EXPECT_FLOAT_EQ(p.value(0), 7.0f);
  EXPECT_FLOAT_EQ(p.value(2), 50.5f);
  EXPECT_EQ(dialog.getList("Silence")->items[1].value.toInt(), 9);
  // OK comes while StillFrames is showing, yet the 9 set earlier under Silence must be stored too.
  dialog.onOkay();
  EXPECT_EQ(stored("StillFrames", "Limit").toInt(), 7);
  EXPECT_EQ(stored("StillFrames", "PSNRCheckY").toString(), "50.5");
  EXPECT_EQ(stored("Silence", "FrameDur").toInt(), 9);
  EXPECT_EQ(stored("Silence", "Limit").toInt(), 900);
}

TEST_F(EventSensitivityTest, ResetSetsItsRowToTheDefaultOfTheThresholdShown) {
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  // Every visit connects row 0's button anew; only the last one may answer.
  p.select("MissingLines");
  p.select("OverSaturation");
  p.select("YComponent");
  // Row 0 has to leave 235 first, or the reset would move nothing and the spy would count 0. Row 2
  // shows whether the reset stays in its own row.
  p.slider(0)->setValue(100);
  p.slider(2)->setValue(100);
  // Counts the moves made by one click. A connection left from an earlier kind would bring a
  // second default to the same slider, and with it possibly a second move.
  QSignalSpy moves(p.slider(0), SIGNAL(valueChanged(int)));
  p.reset(0)->click();
  EXPECT_EQ(moves.count(), 1);
  EXPECT_FLOAT_EQ(p.value(0), 235.0f);
  EXPECT_FLOAT_EQ(p.value(2), 100.0f);
  EXPECT_EQ(dialog.getList("YComponent")->items[0].value.toInt(), 235);
  EXPECT_DOUBLE_EQ(dialog.getList("OverSaturation")->items[0].value.toFloat(), 0.99f);
  p.select("OverSaturation");
  p.slider(0)->setValueF(1.5f);
  p.reset(0)->click();
  EXPECT_NEAR(p.value(0), 0.99f, 1e-6);
}

TEST_F(EventSensitivityTest, ResetAllResetsOnlyTheSelectedKind) {
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  p.resetAll()->click();  // nothing selected: nothing happens
  p.select("Silence");
  p.slider(0)->setValue(5);
  p.select("MissingEdges");
  // 50 differs from the defaults checked below (2, 20 and 1), so a row that was not reset stands
  // out.
  for (int i = 0; i < 12; ++i) p.slider(i)->setValue(50);
  p.resetAll()->click();
  EXPECT_FLOAT_EQ(p.value(0), 2.0f);
  EXPECT_FLOAT_EQ(p.value(1), 20.0f);
  EXPECT_FLOAT_EQ(p.value(11), 1.0f);
  EXPECT_EQ(dialog.getList("MissingEdges")->items[1].value.toInt(), 20);
  EXPECT_EQ(dialog.getList("Silence")->items[0].value.toInt(), 5);
}

TEST_F(EventSensitivityTest, OnlyOkWritesTheStore) {
  enum Ending { Cancel, Close, Escape, Ok };
  for (Ending ending : {Cancel, Close, Escape, Ok}) {
    // Each ending starts from an empty store, and this must come before the dialog, whose
    // constructor fills it. Otherwise a value from the previous round could be read.
    orlivex::test::useFreshSettingsFolder();
    QEventSensitivity dialog(nullptr);
    EventSensitivityProbe p(dialog);
    p.select("Silence");
    p.slider(0)->setValue(1234);
    switch (ending) {
      case Cancel:
        p.cancel()->click();
        break;
      case Close:
        dialog.close();
        break;
      case Escape: {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &key);
        break;
      }
      case Ok:
        p.ok()->click();
        break;
    }
    EXPECT_EQ(dialog.result(), ending == Ok ? 1 : 0) << ending;
    // The 900 found after the other endings was written when the dialog opened; the 1234 never got
    // further than the item.
    EXPECT_EQ(stored("Silence", "Limit").toInt(), ending == Ok ? 1234 : 900) << ending;
  }
}

TEST_F(EventSensitivityTest, ReturnPressesNoButton) {
  QEventSensitivity dialog(nullptr);
  // On Return, QDialog clicks its default button if that button is visible, so with an unshown
  // dialog the test would pass without proving anything.
  dialog.show();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&dialog, &key);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(EventSensitivityProbe(dialog).accepted(), 0);
  dialog.hide();
}

TEST_F(EventSensitivityTest, SaveThenLoadRestoresEveryValue) {
  const QString file = m_settingsDir + "/preset.ini";
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  p.select("Loudness");
  p.slider(0)->setValueF(12.5f);
  p.select("MissingEdges");
  p.slider(11)->setValue(42);
  // Queues the answer for the next file dialog. Without one the dialog counts as cancelled, which
  // PartialOrCancelledPresetKeepsTheRest makes use of.
  m_dialogs.acceptFile(file);
  p.save()->click();
  const auto requests = m_dialogs.requests(DialogScript::Request::File);
  ASSERT_EQ(requests.size(), 1);
  EXPECT_EQ(requests[0].title, "Select name/directory to save the preset");
  EXPECT_EQ(requests[0].directory, QDir::currentPath() + "/event_sensitivity.ini");
  EXPECT_EQ(requests[0].filter, "Config (*.ini)");
  {
    QSettings preset(file, QSettings::IniFormat);
    // The preset holds the kinds as top-level groups, without the analysis/sensitivity prefix, and
    // includes kinds such as Silence that were never selected.
    EXPECT_EQ(preset.childGroups().size(), 16);
    EXPECT_EQ(preset.value("Loudness/LKFS").toString(), "12.5");
    EXPECT_EQ(preset.value("Silence/Limit").toString(), "900");
  }
  p.resetAll()->click();
  p.select("Loudness");
  p.resetAll()->click();
  EXPECT_FLOAT_EQ(p.value(0), 24.0f);
  m_dialogs.acceptFile(file);
  p.load()->click();
  EXPECT_FLOAT_EQ(p.value(0), 12.5f);  // the selected kind changes at once
  EXPECT_EQ(dialog.getList("MissingEdges")->items[11].value.toInt(), 42);
  // A loaded value keeps the text form of the preset, so code reading an item must convert it and
  // not rely on its type.
  EXPECT_EQ(dialog.getList("MissingEdges")->items[11].value.type(), QVariant::String);
  p.select("MissingEdges");
  EXPECT_FLOAT_EQ(p.value(11), 42.0f);
  dialog.onOkay();
  EXPECT_EQ(stored("Loudness", "LKFS").toString(), "12.5");
  EXPECT_EQ(stored("MissingEdges", "RightFrameDur").toInt(), 42);
}

TEST_F(EventSensitivityTest, PartialOrCancelledPresetKeepsTheRest) {
  const QString file = m_settingsDir + "/partial.ini";
  {
    QSettings preset(file, QSettings::IniFormat);
    // Of these four entries one is usable. Neither "many", nor an empty text, nor a fraction for
    // an integer threshold may replace the value or turn it into 0.
    preset.setValue("Silence/Limit", "77");
    preset.setValue("Silence/FrameDur", "many");
    preset.setValue("Loudness/LKFS", "");
    preset.setValue("YComponent/Max", "200.5");  // no whole number for an integer threshold
  }
  QEventSensitivity dialog(nullptr);
  EventSensitivityProbe p(dialog);
  p.select("Silence");
  p.slider(1)->setValue(8);
  p.load()->click();  // cancelled
  EXPECT_FLOAT_EQ(p.value(1), 8.0f);
  m_dialogs.acceptFile(file);
  p.load()->click();
  EXPECT_EQ(m_dialogs.requests(DialogScript::Request::File).last().title, "Select a preset file to load");
  EXPECT_FLOAT_EQ(p.value(0), 77.0f);
  EXPECT_FLOAT_EQ(p.value(1), 8.0f);
  EXPECT_DOUBLE_EQ(dialog.getList("Loudness")->items[0].value.toDouble(), 24.0);
  EXPECT_EQ(dialog.getList("YComponent")->items[0].value.toInt(), 235);
  EXPECT_EQ(dialog.getList("StillFrames")->items[0].value.toInt(), 3);
  p.save()->click();  // cancelled: nothing written
  EXPECT_EQ(QSettings(file, QSettings::IniFormat).allKeys().size(), 4);
}

// "nan" and "inf" are no numbers, in a preset file and in the store alike: the threshold
// stays as it was and OK stores a number.
TEST_F(EventSensitivityTest, NonFiniteNumbersAreRefused) {
  const QString file = m_settingsDir + "/nonfinite.ini";
  {
    QSettings preset(file, QSettings::IniFormat);
    // QString's number conversion accepts "nan" and "inf", so a check that the conversion
    // succeeded is not enough; the value must also be finite.
    preset.setValue("Loudness/LKFS", "nan");
    preset.setValue("Loudness/TruePeak", "inf");
    preset.setValue("Silence/Limit", "-inf");
  }
  {
    QEventSensitivity dialog(nullptr);
    EventSensitivityProbe p(dialog);
    p.select("Loudness");
    m_dialogs.acceptFile(file);
    p.load()->click();
    EXPECT_FLOAT_EQ(p.value(0), 24.0f);
    p.ok()->click();
  }
  EXPECT_EQ(stored("Loudness", "LKFS").toString(), "24");
  EXPECT_EQ(stored("Silence", "Limit").toInt(), 900);

  // A store edited by hand.
  storeValue("Loudness", "LKFS", "nan");
  QEventSensitivity dialog(nullptr);
  EXPECT_DOUBLE_EQ(dialog.getList("Loudness")->items[0].value.toDouble(), 24.0);
}

TEST_F(EventSensitivityTest, EditSensitivityRunsOneDialogWithItsTitle) {
  // Stands in for exec(): the callback gets the running dialog, and what it returns becomes the
  // result. The static_cast holds because the one dialog run by editSensitivity() is a
  // QEventSensitivity.
  m_dialogs.answerExec([](QDialog* d) {
    EventSensitivityProbe(*static_cast<QEventSensitivity*>(d)).select("Silence");
    static_cast<QEventSensitivity*>(d)->onOkay();
    return d->result();
  });
  QWidget parent;
  EXPECT_TRUE(QEventSensitivity::editSensitivity(&parent, "Event Sensitivity"));
  const auto execs = m_dialogs.requests(DialogScript::Request::Exec);
  ASSERT_EQ(execs.size(), 1);
  EXPECT_EQ(execs[0].title, "Event Sensitivity");
  EXPECT_EQ(execs[0].parent, &parent);
  // The scripted answer was used up by the first call, so this dialog ends unaccepted and the
  // result is false.
  EXPECT_FALSE(QEventSensitivity::editSensitivity(&parent, "Event Sensitivity"));
}

}  // namespace
