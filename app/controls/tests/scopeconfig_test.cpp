/*
 * Checks how a QScopeConfig with no parent window maps the settings to its tiles: the defaults for
 * a fresh store, the tile behind a layout entry or position, and the keys that a write touches.
 * The settings are the state that all editors share, and constructing an editor either fills an
 * empty store or reads what is there. Tests that need prepared values therefore write them before
 * they build the editor to be checked. Results are compared with the store itself through stored()
 * and storedKeys(), so a value that lived only in the editor would be noticed.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPoint>
#include <QSet>

#include <utility>
#include <vector>

#include "controlgroup.h"
#include "radiogroup.h"
#include "ownerdoubles.h"
#include "qtestapp.h"
#include "scopeconfig.h"
#include "scopewidget.h"
#include "settingsstore.h"

namespace {

// Adds nothing to the base fixture. The editors live on the stack of each test, as they have no
// parent to delete them.
class ScopeConfigTest : public orlivex::test::QtTest {};

// The first entry of a tile list holds its column and row. An empty list gives (-9, -9), which
// differs from every position the tests ask for, including (-1, -1).
QPoint quadOf(const QScopeParamList& list) { return list.isEmpty() ? QPoint(-9, -9) : list.first().value.toPoint(); }

// The keys stored in one tile's group, straight from the store.
QSet<QString> storedKeys(const QString& group) {
  // childKeys() lists just the keys that lie directly in the opened group, so an option the editor
  // merely assumes does not appear. A set makes it easy to subtract two snapshots.
  QSettingsOrlivex store;
  store.beginGroup(QStringLiteral("quadrants"));
  store.beginGroup(group);
  const QStringList keys = store.childKeys();
  return QSet<QString>(keys.begin(), keys.end());
}

// An absent key gives an invalid QVariant, which toBool() also turns into false. Where absence
// matters, the tests use isValid() or storedKeys() instead.
QVariant stored(const QString& group, const QString& key) {
  return QSettingsOrlivex().value(QStringLiteral("quadrants/%1/%2").arg(group, key));
}

}  // namespace

TEST_F(ScopeConfigTest, AFreshStoreGetsTheDefaultSixTiles) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  EXPECT_EQ(config.tileCount(), 6);
  // Preset to a value that is no slot, so a call that leaves it alone can be recognised.
  int slot = -1;
  const QScopeParamList list = config.scopeParams(5, &slot);
  EXPECT_EQ(slot, 5);
  // The list has its full length even when keys are absent from the store; those entries are there
  // with a null value.
  ASSERT_EQ(list.size(), 53);
  EXPECT_EQ(list.first().name, QStringLiteral("quad"));
  EXPECT_EQ(quadOf(list), QPoint(2, 1));
  EXPECT_EQ(list.getValueOf(QStringLiteral("type")).toInt(), 5);
  EXPECT_TRUE(list.getValueOf(QStringLiteral("fullscale")).toBool());
  // A known key without a stored value and an unknown key cannot be told apart by getValueOf: both
  // give null.
  EXPECT_TRUE(list.getValueOf(QStringLiteral("blackchromacity")).isNull());
  EXPECT_TRUE(list.getValueOf(QStringLiteral("nosuchkey")).isNull());
  // quad00 is selected and loaded: the overlay shows its Picture.
  EXPECT_EQ(config.getSelected(), config.getScope(0, 0));
  EXPECT_EQ(config.controlGroup()->selected(), QControlGroup::Picture);

  // Every tile holds its type and the 37 option defaults; keys without a default stay
  // absent.
  QSet<QString> defaults;
  for (const char* key :
       {"graticule", "actionsafe", "titlesafe", "graphicsafe", "pictureframe", "activeregion", "8bitprocessing",
        "marks100", "marks75", "connect", "triangle601", "triangle709", "triangle2020", "trianglep3",
        "invertchromacity", "anglemarker", "skintone", "lumastick", "showparade", "mag", "onlyluma", "intensity",
        "quality", "gratBrightness", "panx", "pany", "st2084", "scopewhite", "fullscale", "rgbhistogram", "hsv",
        "spectra", "overlap", "color", "mvscale", "hilox2", "nitsscale"})
    defaults << QString::fromLatin1(key);
  // Guards the list above: a key typed twice would shrink the set and weaken the comparisons that
  // follow.
  ASSERT_EQ(defaults.size(), 37);
  defaults << QStringLiteral("type");
  // The default types count up in the order of this loop, from 0 for quad00 to 5 for quad21.
  int type = 0;
  for (const char* group : {"quad00", "quad10", "quad20", "quad01", "quad11", "quad21"}) {
    // Loading quad00 writes the overlay's values back into it, and may add keys there.
    if (QLatin1String(group) == QLatin1String("quad00"))
      EXPECT_TRUE(storedKeys(group).contains(defaults)) << group;
    else
      EXPECT_EQ(storedKeys(group), defaults) << group;
    EXPECT_EQ(stored(group, "type").toInt(), type++) << group;
  }
  EXPECT_EQ(stored("quad11", "intensity").toInt(), 50);
  EXPECT_EQ(stored("quad11", "quality").toInt(), 100);
  EXPECT_DOUBLE_EQ(stored("quad11", "mag").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(stored("quad11", "pany").toDouble(), 0.5);
  EXPECT_FALSE(stored("quad11", "actionsafe").toBool());
  // The last tile is kept as two digits, column then row, so "00" means quad00.
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("quadrants/last_quad")).toString(), QStringLiteral("00"));
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("quadrants/count_quad")).toInt(), 6);
}

TEST_F(ScopeConfigTest, SlotOfEachQuadrantPerLayout) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  // With six tiles the slot is row * 3 + column, so (2, 1) gives 3 + 2 = 5. Smaller layouts number
  // only the tiles they show: with four, (0, 1) is slot 2. An existing tile outside the layout
  // still returns its list but leaves the slot alone. With one tile the slot becomes 0 for any
  // position tried, even (-1, -1), where the list is empty.
  struct Case {
    int count, column, row, slot;  // slot -1: left unchanged
    bool list;
  } cases[] = {
      {2, 0, 0, 0, true},  {2, 1, 0, 1, true},   {2, 2, 0, -1, true},  {2, 0, 1, -1, true},
      {3, 2, 0, 2, true},  {3, 1, 1, 3, true},   {3, 0, 1, -1, true},  {4, 0, 1, 2, true},
      {4, 1, 1, 3, true},  {4, 2, 0, -1, true},  {6, 2, 1, 5, true},   {6, 1, 1, 4, true},
      {1, 2, 1, 0, true},  {1, -1, -1, 0, false}, {6, 3, 0, -1, false}, {6, -1, 0, -1, false},
  };
  for (const Case& c : cases) {
    config.setTileCount(c.count);
    // Reset for each case, or an unchanged slot would still hold the result of the previous one.
    int slot = -1;
    const QScopeParamList list = config.scopeParams(c.column, c.row, &slot);
    EXPECT_EQ(slot, c.slot) << c.count << " " << c.column << "," << c.row;
    EXPECT_EQ(!list.isEmpty(), c.list) << c.count << " " << c.column << "," << c.row;
    // An empty list has no first entry to compare, so the position is checked only where a list is
    // expected.
    if (c.list) {
      EXPECT_EQ(quadOf(list), QPoint(c.column, c.row));
    }
  }
}

TEST_F(ScopeConfigTest, QuadrantOfEachEntryPerLayout) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  // The opposite direction of the table above: from an entry to its position. In the 3+1 layout
  // entry 2 is (2, 0) and entry 3 the large tile (1, 1). An entry outside the layout gives an
  // empty list and an unchanged slot, but with one tile entry 4 still leads to quad00.
  struct Case {
    int count, entry;
    QPoint quad;  // (-9,-9): no tile
    int slot;
  } cases[] = {
      {2, 0, {0, 0}, 0},   {2, 1, {1, 0}, 1},   {2, 2, {-9, -9}, -1}, {3, 2, {2, 0}, 2}, {3, 3, {1, 1}, 3},
      {4, 2, {0, 1}, 2},   {4, 3, {1, 1}, 3},   {4, 4, {-9, -9}, -1}, {6, 3, {0, 1}, 3}, {6, 5, {2, 1}, 5},
      {6, 6, {-9, -9}, -1}, {6, -1, {-9, -9}, -1}, {1, 4, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    config.setTileCount(c.count);
    int slot = -1;
    EXPECT_EQ(quadOf(config.scopeParams(c.entry, &slot)), c.quad) << c.count << " " << c.entry;
    EXPECT_EQ(slot, c.slot) << c.count << " " << c.entry;
  }
}

TEST_F(ScopeConfigTest, LayoutButtonsStoreTheCountAndSignalIt) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  // The trailing underscore is needed because Qt defines `signals` as a macro.
  int signals_ = 0;
  QObject::connect(&config, &QScopeConfig::updateCount, [&] { ++signals_; });
  config.onDisplay4();
  EXPECT_EQ(config.tileCount(), 4);
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("quadrants/count_quad")).toInt(), 4);
  config.onDisplay1();
  EXPECT_EQ(config.tileCount(), 1);
  // One signal for each button slot, two in total, so setting the count does not report a second
  // time.
  EXPECT_EQ(signals_, 2);
  // A second editor reads the stored count.
  QScopeConfig again(QStringLiteral("Scope Config"), nullptr);
  // The first editor is still alive here, so the two share the count through the store and not
  // through each other.
  EXPECT_EQ(again.tileCount(), 1);
}

TEST_F(ScopeConfigTest, ControlGroupSelectionTogglesAndZoom) {
  QControlGroup group(false, nullptr);
  // The result tells whether the call was more than a repeat: true the first time, false when
  // Waveform is selected already.
  EXPECT_TRUE(group.setSelected(QControlGroup::Waveform, false));
  EXPECT_FALSE(group.setSelected(QControlGroup::Waveform, false));
  EXPECT_TRUE(group.setSelected(static_cast<QControlGroup::Control>(40), false));
  // The value 40 belongs to no control. The call returned true for it, yet the selection did not
  // move, so the result alone does not prove a change.
  EXPECT_EQ(group.selected(), QControlGroup::Waveform);

  // A bar joins several keys in one call, and each box whose key is listed is set. marks75 is not
  // listed and stays off.
  group.setToggleValue(QStringLiteral("marks100|graticule"), true);
  EXPECT_TRUE(group.box(QControlGroup::BoxMarks100)->isChecked());
  EXPECT_TRUE(group.box(QControlGroup::BoxGraticule)->isChecked());
  EXPECT_FALSE(group.box(QControlGroup::BoxMarks75)->isChecked());
  group.setToggleValue(QStringLiteral("Graticule"), false);  // case-sensitive: no match
  EXPECT_TRUE(group.box(QControlGroup::BoxGraticule)->isChecked());

  // Only a custom factor shows: x1 and x2 keep no selection.
  group.setZoomLevel(3.5);
  EXPECT_EQ(group.zoomGroup()->getInput(QStringLiteral("Custom")).toString(), QStringLiteral("3.5"));
  group.setZoomLevel(2.0);
  // The edit keeps the last custom factor; neither 2.0 nor 1.0 is written into it.
  EXPECT_EQ(group.zoomGroup()->getInput(QStringLiteral("Custom")).toString(), QStringLiteral("3.5"));
  group.setZoomLevel(1.0);
  EXPECT_EQ(group.zoomGroup()->getInput(QStringLiteral("Custom")).toString(), QStringLiteral("3.5"));
}

TEST_F(ScopeConfigTest, TilesAreTitledFromTheStoredTypes) {
  {
    QScopeConfig first(QStringLiteral("Scope Config"), nullptr);  // writes the defaults
  }
  QSettingsOrlivex store;
  // 15 is a type with a title, 7 is one without, and the third tile loses its type altogether. The
  // last two both end up as "N/A".
  store.setValue(QStringLiteral("quadrants/quad10/type"), 15);
  store.setValue(QStringLiteral("quadrants/quad20/type"), 7);
  store.remove(QStringLiteral("quadrants/quad11/type"));
  // Brings the changes to the stored settings before the next editor is built from them.
  store.sync();

  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  QStringList titles, groups;
  for (QScopeWidget* tile : config.tiles()) {
    titles << tile->title();
    groups << tile->quadGroup();
  }
  // tiles() goes row by row, and the titles below are in the same order.
  EXPECT_EQ(groups, QStringList({"quad00", "quad10", "quad20", "quad01", "quad11", "quad21"}));
  EXPECT_EQ(titles, QStringList({"Picture", "IP Timing", "N/A", "Waveform RGB", "N/A", "Chromaticity"}));
  // Building the editor completes nothing.
  EXPECT_FALSE(store.contains(QStringLiteral("quadrants/quad11/type")));
}

TEST_F(ScopeConfigTest, TilesAreFoundByPositionAndSelection) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) {
      QScopeWidget* tile = config.getScope(column, row);
      ASSERT_NE(tile, nullptr);
      // The index counts along the rows of the full grid of three columns: column 2 in row 1 is 1
      // * 3 + 2 = 5.
      EXPECT_EQ(tile->index(), row * 3 + column);
    }
  // A position outside the grid gives null, so a caller has to check before using the tile.
  EXPECT_EQ(config.getScope(3, 0), nullptr);
  EXPECT_EQ(config.getScope(0, 2), nullptr);
  EXPECT_EQ(config.getScope(-1, -1), nullptr);

  // The stored "last_quad" selects quad00 at construction.
  EXPECT_EQ(config.getSelected(), config.getScope(0, 0));
  config.getScope(0, 0)->setSelected(false, false);
  EXPECT_EQ(config.getSelected(), nullptr);
  config.getScope(1, 1)->setSelected(true, false);
  config.getScope(2, 0)->setSelected(true, false);
  // Two tiles are selected now, and the first in tile order is returned: quad20 has index 2 and
  // quad11 index 4, although quad11 was selected earlier.
  EXPECT_EQ(config.getSelected(), config.getScope(2, 0));
}

TEST_F(ScopeConfigTest, ReadingAKeyNeverWritesIt) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  QScopeWidget* tile = config.getScope(0, 1);
  EXPECT_EQ(config.scopeValue(QStringLiteral("type"), tile).toInt(), 3);
  // "polar" has no default, so it is still absent here. The last check makes sure that asking for
  // it did not create it.
  EXPECT_FALSE(config.scopeValue(QStringLiteral("polar"), tile).isValid());
  // A null tile is allowed for reading and gives an invalid value.
  EXPECT_FALSE(config.scopeValue(QStringLiteral("type"), nullptr).isValid());
  EXPECT_FALSE(storedKeys(QStringLiteral("quad01")).contains(QStringLiteral("polar")));
}

// Writing a member of an exclusive group first writes false to the other members.
TEST_F(ScopeConfigTest, ExclusiveKeyGroups) {
  struct Write {
    const char* key;
    bool value;
  };
  // The writes are made in order on quad21. In the second case "polar" goes on and off again: the
  // other two keys stay false, and no member of the group is switched on in its place.
  struct Case {
    std::vector<Write> writes;
    std::vector<std::pair<const char*, bool>> expect;  // every key stored afterwards
    std::vector<const char*> absent;
  } cases[] = {
      {{{"polar", true}}, {{"lissajousxy", false}, {"lissajous", false}, {"polar", true}}, {}},
      {{{"polar", true}, {"polar", false}}, {{"lissajousxy", false}, {"lissajous", false}, {"polar", false}}, {}},
      {{{"amplog", true}}, {{"amplinear", false}, {"amplog", true}}, {"polar", "scalelog"}},
      {{{"scalelog", true}},
       {{"scalelinear", false}, {"scalesqrt", false}, {"scalecbrt", false}, {"scalerlog", false}, {"scalelog", true}},
       {"amplinear", "lissajous"}},
      // "scalerlog" is a member of its own, not a partial match of "scalelog".
      {{{"scalelog", true}, {"scalerlog", true}},
       {{"scalelinear", false}, {"scalesqrt", false}, {"scalecbrt", false}, {"scalelog", false}, {"scalerlog", true}},
       {}},
      {{{"graticule", false}}, {{"graticule", false}}, {"polar", "amplinear", "scalelinear"}},
  };
  for (const Case& c : cases) {
    // Every case needs an empty store, since keys from an earlier case would already be in
    // `before` and would no longer count as added.
    orlivex::test::useFreshSettingsFolder();
    QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
    // Taken after construction, so the defaults are in it and only keys created by the writes
    // remain after the subtraction.
    const QSet<QString> before = storedKeys(QStringLiteral("quad21"));
    QScopeWidget* tile = config.getScope(2, 1);
    for (const Write& w : c.writes) config.setScopeValue(QString::fromLatin1(w.key), w.value, tile);
    QSet<QString> added = storedKeys(QStringLiteral("quad21")) - before;
    for (const auto& e : c.expect) {
      EXPECT_EQ(stored("quad21", e.first).toBool(), e.second) << c.writes.back().key << " " << e.first;
      // Each expected key is crossed off, so whatever is left at the end was written without being
      // expected. For "graticule", which has a default, there is nothing to cross off.
      added.remove(QString::fromLatin1(e.first));
    }
    EXPECT_TRUE(added.isEmpty()) << c.writes.back().key;
    for (const char* key : c.absent) EXPECT_FALSE(storedKeys(QStringLiteral("quad21")).contains(key)) << key;
    // Another tile is never touched.
    EXPECT_FALSE(stored("quad20", "polar").isValid());
  }
}

TEST_F(ScopeConfigTest, WritesForAPositionWithoutATileAreDropped) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  // Column 3 does not exist, and the next line passes a null tile. Both writes must disappear
  // without landing in another tile.
  config.setScopeValue(QStringLiteral("graticule"), false, 3, 0);
  config.setScopeValue(QStringLiteral("graticule"), false, nullptr);
  QSettingsOrlivex store;
  store.beginGroup(QStringLiteral("quadrants"));
  // A group named after the missing position would appear here, so this shows that none was
  // created.
  EXPECT_EQ(store.childGroups(), QStringList({"quad00", "quad01", "quad10", "quad11", "quad20", "quad21"}));
  for (const QString& group : store.childGroups())
    EXPECT_TRUE(store.value(group + QStringLiteral("/graticule")).toBool()) << group.toStdString();

  // The same call with a valid position does write, so the dropped writes above were not dropped
  // for some other reason.
  config.setScopeValue(QStringLiteral("intensity"), 70, 1, 0);
  EXPECT_EQ(stored("quad10", "intensity").toInt(), 70);
}

// A partial group is read as it is: missing keys come back null, nothing is filled in.
TEST_F(ScopeConfigTest, APartialGroupIsNotCompleted) {
  {
    QSettingsOrlivex store;
    // Two values are enough to make the store count as existing, so the editor writes no set of
    // defaults as it would for an empty one.
    store.setValue(QStringLiteral("quadrants/count_quad"), 6);
    store.setValue(QStringLiteral("quadrants/quad10/type"), 2);
  }
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  EXPECT_EQ(config.getScope(1, 0)->title(), QStringLiteral("Waveform"));
  // quad00 is loaded at construction (as Vector, without storing a type); quad21 is untouched.
  EXPECT_EQ(config.getScope(0, 0)->title(), QStringLiteral("Vector"));
  EXPECT_EQ(config.getScope(2, 1)->title(), QStringLiteral("N/A"));
  // Only the type is checked for quad00, because loading that tile may add other keys to its
  // group.
  EXPECT_FALSE(storedKeys(QStringLiteral("quad00")).contains(QStringLiteral("type")));
  int slot = -1;
  const QScopeParamList list = config.scopeParams(1, 0, &slot);
  // The list is as long as for a complete group, with null in the places of the missing keys.
  ASSERT_EQ(list.size(), 53);
  EXPECT_EQ(list.getValueOf(QStringLiteral("type")).toInt(), 2);
  EXPECT_TRUE(list.getValueOf(QStringLiteral("graticule")).isNull());
  // The tile is titled Vector by now, but the list passes on what is stored, which is no type at
  // all.
  EXPECT_EQ(config.scopeParams(0, 0, &slot).getValueOf(QStringLiteral("type")), QVariant());
  // Exactly the one key written above: neither building the editor nor asking for the list has
  // added another.
  EXPECT_EQ(storedKeys(QStringLiteral("quad10")), QSet<QString>({"type"}));
  EXPECT_TRUE(storedKeys(QStringLiteral("quad21")).isEmpty());
}

// The tile lists follow the store at the moment of the call.
TEST_F(ScopeConfigTest, ListsReadTheStoreAtEachCall) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  config.setTileCount(4);
  int slot = -1;
  // (1, 1) is entry 3 of the four-tile layout, so this call and the one by entry below read the
  // same tile.
  EXPECT_EQ(config.scopeParams(1, 1, &slot).getValueOf(QStringLiteral("quality")).toInt(), 100);
  config.setScopeValue(QStringLiteral("quality"), 30, 1, 1);
  EXPECT_EQ(config.scopeParams(3, &slot).getValueOf(QStringLiteral("quality")).toInt(), 30);
  EXPECT_EQ(slot, 3);
}

// The editor's signals reach a main window by the signatures that window has.
TEST_F(ScopeConfigTest, SignalsMatchTheMainWindowsSlots) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  orlivex::test::MainWindowDouble window;
  // Every name must exist both as a signal of the editor and as a slot of the window, with two int
  // arguments. connect() by text finds a mismatch only at run time and then returns false.
  for (const char* name : {"showPicture", "showVector", "showWave", "showWaveRGB", "showHistogram", "showGamut",
                           "showS2Timing", "showSafe", "showStatus", "showAudVector", "showAudPhase", "showAudHisto",
                           "showAudWave"}) {
    const QByteArray signature = QByteArray(name) + "(int,int)";
    // SIGNAL and SLOT put "2" and "1" in front of the signature. They work on literal text, so for
    // a name held in a variable the prefix is added by hand.
    ASSERT_TRUE(QObject::connect(&config, QByteArray("2" + signature).constData(), &window,
                                 QByteArray("1" + signature).constData()));
  }
  ASSERT_TRUE(QObject::connect(&config, SIGNAL(updateCount()), &window, SLOT(updateCount())));
  ASSERT_TRUE(QObject::connect(&config, SIGNAL(toggleUpdateHwBoard(int, bool)), &window,
                               SLOT(toggleUpdateHwBoard(int, bool))));
  ASSERT_TRUE(QObject::connect(&config, SIGNAL(scopeTypeChanged()), &window, SLOT(onScopeTypeChanged())));
  emit config.showAudWave(2, 1);
  config.onDisplay4();
  emit config.toggleUpdateHwBoard(3, false);
  // The editor has no parent, so the connections made here are the only path to the window, and
  // each call arrives once and in order.
  EXPECT_EQ(window.calls, QStringList({"showAudWave(2,1)", "updateCount()", "toggleUpdateHwBoard(3,false)"}));
}

// The window is a tool window that stays on top; closing stores where it stood.
TEST_F(ScopeConfigTest, ToolWindowThatStaysOnTop) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  EXPECT_EQ(config.windowTitle(), QStringLiteral("Scope Config"));
  EXPECT_TRUE(config.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(config.windowFlags() & Qt::WindowCloseButtonHint);
  // Constructing the editor does not show it; that is left to the caller.
  EXPECT_FALSE(config.isVisible());
  config.move(40, 50);
  config.closing();
  QSettingsOrlivex store;
  // The window title is also the settings group. The size is that of the six-tile layout, since
  // the store was fresh.
  EXPECT_EQ(store.value(QStringLiteral("Scope Config/geometry")).toRect(), QRect(40, 50, 1406, 480));
  // The window was never shown, so closing must not leave it marked as visible.
  EXPECT_FALSE(store.value(QStringLiteral("Scope Config/visible")).toBool());
}
