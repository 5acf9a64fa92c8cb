// The layout editor in a main window: layouts, tile loading and the editor's actions as
// the main window receives them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <vector>

#include "controlgroup.h"
#include "ownerdoubles.h"
#include "panelbuttons.h"
#include "qtestapp.h"
#include "scopeconfig.h"
#include "scopewidget.h"
#include "settingsstore.h"

namespace {

using orlivex::test::MainWindowDouble;

// Opens the settings anew on each call and returns an invalid QVariant for an absent key. That
// lets a test tell a missing key from a stored false or 0.
QVariant stored(const QString& group, const QString& key) {
  return QSettingsOrlivex().value(QStringLiteral("quadrants/%1/%2").arg(group, key));
}

// Writes to the settings only. An existing editor gets no notice of it, so the value counts from
// the next time the editor reads the tile.
void store(const QString& group, const QString& key, const QVariant& value) {
  QSettingsOrlivex().setValue(QStringLiteral("quadrants/%1/%2").arg(group, key), value);
}

// Keeps a MainWindowDouble that serves as the parent of the editors and records the calls they
// cause. The tests make the editor themselves, because many of them must first put values into the
// settings that its constructor reads.
class ScopeEditorTest : public orlivex::test::QtTest {
 protected:
  // The base class goes first here and last in TearDown, so the window and its editors live
  // entirely within the environment that the base sets up.
  void SetUp() override {
    QtTest::SetUp();
    window = std::make_unique<MainWindowDouble>();
  }
  void TearDown() override {
    window.reset();
    QtTest::TearDown();
  }
  // The main window is the parent and destroys the editor with itself, so a test deletes one only
  // to imitate a restart.
  QScopeConfig* makeEditor() { return new QScopeConfig(QStringLiteral("Scope Config"), window.get()); }
  // The main window's calls, without the display updates that bracket a type change.
  QStringList calls() const {
    // Tests that care about the display updates read window->calls directly, since this list drops
    // them.
    QStringList out;
    for (const QString& call : window->calls)
      if (!call.startsWith(QLatin1String("toggleUpdateHwBoard"))) out << call;
    return out;
  }
  QStringList shownTiles(QScopeConfig* editor) const {
    QStringList out;
    // isVisible() is false for a child of a hidden window, so the editor must be shown first or
    // the list comes back empty.
    for (QScopeWidget* tile : editor->tiles())
      if (tile->isVisible()) out << tile->quadGroup();
    return out;
  }
  QStringList selectedTiles(QScopeConfig* editor) const {
    // Collects every selected tile instead of stopping at the first, so a selection that was not
    // released shows up as a second entry.
    QStringList out;
    for (QScopeWidget* tile : editor->tiles())
      if (tile->selected()) out << tile->quadGroup();
    return out;
  }

  std::unique_ptr<MainWindowDouble> window;
};

TEST_F(ScopeEditorTest, FirstStartShowsSixTilesWithQuad00Loaded) {
  QScopeConfig* editor = makeEditor();
  EXPECT_EQ(editor->tileCount(), 6);
  EXPECT_TRUE(editor->layoutButton(6)->selected());
  for (int count : {1, 2, 4}) EXPECT_FALSE(editor->layoutButton(count)->selected()) << count;
  // Three is a valid tile count, but its layout has no button, so the lookup gives null.
  EXPECT_EQ(editor->layoutButton(3), nullptr);
  EXPECT_EQ(editor->size(), QSize(1406, 480));
  EXPECT_EQ(selectedTiles(editor), QStringList({"quad00"}));
  EXPECT_EQ(editor->controlGroup()->selected(), QControlGroup::Picture);
  EXPECT_EQ(editor->layoutButton(6)->geometry(), QRect(329, 0, 100, 48));
  EXPECT_EQ(editor->controlGroup()->geometry(), QRect(976, 50, 414, 424));

  editor->move(30, 40);
  editor->closing();
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("Scope Config/geometry")).toRect(), QRect(30, 40, 1406, 480));
  // The first editor has to go, so that the second can know the position only from the settings
  // written by closing().
  delete editor;
  QScopeConfig* again = makeEditor();
  EXPECT_EQ(again->pos(), QPoint(30, 40));
}

TEST_F(ScopeEditorTest, ChangingTheLayoutMovesTheSelectionToQuad00) {
  QScopeConfig* editor = makeEditor();
  editor->show();
  // Arguments are column, then row, and the group name has the same order: (2, 1) is quad21.
  editor->onScopeClicked(2, 1);
  EXPECT_EQ(selectedTiles(editor), QStringList({"quad21"}));
  // Clearing here leaves only the calls caused by onDisplay2, so exactly one updateCount can be
  // expected.
  window->calls.clear();
  editor->onDisplay2();
  EXPECT_EQ(shownTiles(editor), QStringList({"quad00", "quad10"}));
  // quad21 is not part of the two-tile layout, so the selection cannot stay there.
  EXPECT_EQ(selectedTiles(editor), QStringList({"quad00"}));
  EXPECT_EQ(editor->controlGroup()->selected(), QControlGroup::Picture);
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("quadrants/count_quad")).toInt(), 2);
  // Without the third column of tiles the window is 320 pixels narrower: 1406 - 320 = 1086.
  EXPECT_EQ(editor->size(), QSize(1086, 480));
  EXPECT_EQ(window->callsOf(QStringLiteral("updateCount")).size(), 1);
  EXPECT_TRUE(editor->layoutButton(2)->selected());
  EXPECT_FALSE(editor->layoutButton(6)->selected());

  // Hidden, every tile counts as not shown: the selection falls back to quad00.
  editor->hide();
  editor->getScope(0, 0)->setSelected(false, false);
  // quad10 belongs to the six-tile layout, so it loses the selection because the editor is hidden,
  // not because of the new layout.
  editor->getScope(1, 0)->setSelected(true, false);
  editor->onDisplay6();
  EXPECT_EQ(selectedTiles(editor), QStringList({"quad00"}));

  // A count set from outside lays out the same but stores and signals nothing.
  window->calls.clear();
  editor->setTileCount(4);
  EXPECT_EQ(editor->tileCount(), 4);
  EXPECT_TRUE(editor->layoutButton(4)->selected());
  EXPECT_EQ(editor->size(), QSize(1086, 480));
  // Still the 6 from onDisplay6, although four tiles are laid out now.
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("quadrants/count_quad")).toInt(), 6);
  EXPECT_TRUE(window->callsOf(QStringLiteral("updateCount")).isEmpty());
}

TEST_F(ScopeEditorTest, TilesArePlacedForEachCount) {
  QScopeConfig* editor = makeEditor();
  editor->show();
  // Tiles start at (8, 48). With 320 x 212 tiles the second column is at 8 + 320 = 328 and the
  // second row at 48 + 212 = 260. Two tiles are centred over the height of two rows: 48 + 212 / 2
  // = 154. In the 3+1 layout the small tiles are 142 high and sit at 48, 190 and 332, with the
  // large tile beside them at 8 + 212 = 220.
  const struct {
    int count;
    QStringList shown;
    const char* group;
    QRect rect;
  } cases[] = {
      {1, {"quad00"}, "quad00", QRect(8, 48, 640, 428)},
      {2, {"quad00", "quad10"}, "quad10", QRect(328, 154, 320, 212)},
      {3, {"quad00", "quad10", "quad20", "quad11"}, "quad00", QRect(8, 48, 212, 142)},
      {3, {"quad00", "quad10", "quad20", "quad11"}, "quad10", QRect(8, 190, 212, 142)},
      {3, {"quad00", "quad10", "quad20", "quad11"}, "quad20", QRect(8, 332, 212, 142)},
      {3, {"quad00", "quad10", "quad20", "quad11"}, "quad11", QRect(220, 48, 424, 426)},
      {4, {"quad00", "quad10", "quad01", "quad11"}, "quad11", QRect(328, 260, 320, 212)},
      {6, {"quad00", "quad10", "quad20", "quad01", "quad11", "quad21"}, "quad21", QRect(648, 260, 320, 212)},
  };
  // One editor runs through all the counts, so each layout is reached from the one before it and
  // must move or hide what that one left behind.
  for (const auto& c : cases) {
    editor->setTileCount(c.count);
    EXPECT_EQ(shownTiles(editor), c.shown) << c.count;
    for (QScopeWidget* tile : editor->tiles()) {
      if (tile->quadGroup() == QLatin1String(c.group)) {
        EXPECT_EQ(tile->geometry(), c.rect) << c.count << c.group;
      }
    }
    // The overlay stands right of the tiles, so a third column moves it by one tile width: 656 +
    // 320 = 976.
    EXPECT_EQ(editor->controlGroup()->x(), c.count == 6 ? 976 : 656) << c.count;
    // The 3+1 layout has no button to light.
    for (int button : {1, 2, 4, 6})
      EXPECT_EQ(editor->layoutButton(button)->selected(), button == c.count) << c.count << " " << button;
  }
}

TEST_F(ScopeEditorTest, StoredCountAndLastTileOutsideTheLayouts) {
  { QScopeConfig first(QStringLiteral("Scope Config"), nullptr); }
  // The short-lived editor above has already written the defaults, so these two keys are the only
  // unusual values in the store. No layout has five tiles and no tile is called "7".
  QSettingsOrlivex().setValue(QStringLiteral("quadrants/count_quad"), 5);
  QSettingsOrlivex().setValue(QStringLiteral("quadrants/last_quad"), QStringLiteral("7"));
  QScopeConfig* editor = makeEditor();
  editor->show();
  EXPECT_EQ(shownTiles(editor).size(), 6);
  EXPECT_TRUE(editor->layoutButton(1)->selected());
  EXPECT_EQ(editor->size(), QSize(1086, 480));
  // The left edge is 8 + 213 = 221, one tile width from the margin.
  EXPECT_EQ(editor->getScope(1, 0)->geometry(), QRect(221, 48, 213, 212));
  // A last tile that matches none selects nothing. There is no fallback to quad00 here.
  EXPECT_TRUE(selectedTiles(editor).isEmpty());
}

TEST_F(ScopeEditorTest, AWindowAtTheScreenEdgeIsCentred) {
  QScopeConfig* editor = makeEditor();
  // A window need not have a screen yet; the primary screen is then the one to centre on.
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const QPoint centre = screen->geometry().center();
  // Half of the window size is taken off the centre, 703 across and 240 down, to get the top left
  // corner.
  const QPoint centred(centre.x() - 1406 / 2, centre.y() - 480 / 2);
  const struct {
    QPoint at;
    QPoint expect;
  } cases[] = {{{0, 100}, centred}, {{100, -20}, centred}, {{1, 1}, {1, 1}}};
  for (const auto& c : cases) {
    // The position is corrected when the window is shown, so it has to be hidden before each move
    // to get a new show.
    editor->hide();
    editor->move(c.at);
    editor->show();
    EXPECT_EQ(editor->pos(), c.expect) << c.at.x() << "," << c.at.y();
  }
}

// The scope view draws the safe areas for every tile: selecting a tile, of the type shown
// or of another, brings all five to the tile's values and nothing else.
TEST_F(ScopeEditorTest, SelectingATileBringsItsSafeAreasToTheMainWindow) {
  { QScopeConfig first(QStringLiteral("Scope Config"), nullptr); }
  store("quad10", "type", 0);
  store("quad10", "actionsafe", true);
  store("quad10", "pictureframe", true);
  // Differs from the default true, so the unticked box below proves that the value was loaded,
  // while the list of calls proves that no toggleGraticule went out for it.
  store("quad10", "graticule", false);
  store("quad20", "type", 2);  // a waveform tile: its type's defaults load the boxes first
  store("quad20", "actionsafe", true);
  store("quad20", "titlesafe", true);
  // Gives quad11 the same type as quad00, so the later switching between these two stays within
  // one type.
  store("quad11", "type", 0);
  QScopeConfig* editor = makeEditor();
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  // Clicks a tile and returns the calls this caused, sorted, because the order of the five safe
  // area calls is not part of the check.
  const auto click = [&](int column, int row) {
    window->calls.clear();
    // A real mouse event goes through the tile's own handling, unlike a direct onScopeClicked, and
    // needs the window exposed first.
    QTest::mouseClick(editor->getScope(column, row), Qt::LeftButton);
    QStringList sorted = calls();
    sorted.sort();
    return sorted;
  };

  EXPECT_EQ(click(1, 0), QStringList({"toggleActionSafe(1,0,true)", "toggleActiveRegion(1,0,false)",
                                      "toggleGraphicSafe(1,0,false)", "togglePictureSafe(1,0,true)",
                                      "toggleTitleSafe(1,0,false)"}));
  EXPECT_FALSE(editor->controlGroup()->box(QControlGroup::BoxGraticule)->isChecked());
  EXPECT_EQ(selectedTiles(editor), QStringList({"quad10"}));

  EXPECT_EQ(click(2, 0), QStringList({"toggleActionSafe(2,0,true)", "toggleActiveRegion(2,0,false)",
                                      "toggleGraphicSafe(2,0,false)", "togglePictureSafe(2,0,false)",
                                      "toggleTitleSafe(2,0,true)"}));
  // Loading runs the waveform defaults through the boxes before the stored values. Neither those
  // defaults nor the picture frame still ticked for quad10 may end up in the group of quad20.
  EXPECT_EQ(stored("quad20", "titlesafe").toBool(), true);
  EXPECT_EQ(stored("quad20", "pictureframe").toBool(), false);

  // Clicking the selected tile again reloads nothing.
  EXPECT_EQ(click(2, 0), QStringList());

  // After ten more selections one toggle must still arrive exactly once, so selecting may not pile
  // up connections or other leftovers.
  for (int i = 0; i < 5; ++i) {
    editor->onScopeClicked(0, 0);
    editor->onScopeClicked(1, 1);
  }
  // There is no third row, so the call finds no tile and the selection stays on quad11.
  editor->loadQuadrant(2, 2);
  EXPECT_EQ(selectedTiles(editor), QStringList({"quad11"}));
  window->calls.clear();
  editor->toggleGraticule(true);
  EXPECT_EQ(calls(), QStringList({"toggleGraticule(1,1,true)"}));
}

// The shader window runs through the program's dialog hook like every other dialog.
TEST_F(ScopeEditorTest, TheShaderWindowRunsThroughTheDialogHook) {
  QScopeConfig* editor = makeEditor();
  QString shown;
  // The hook answers in place of a running dialog, so the test does not block. It receives a plain
  // QDialog pointer, and the meta object tells which class is behind it.
  m_dialogs.answerExec([&](QDialog* dialog) {
    shown = QString::fromLatin1(dialog->metaObject()->className());
    return 0;
  });
  editor->onDisplayShader();
  EXPECT_EQ(shown, "QShaderConfig");
}

// A stored 0 is the tile's value, not a missing key: it survives loading after a tile
// that shows another value, whatever the types.
TEST_F(ScopeEditorTest, AStoredZeroSliderValueIsKept) {
  { QScopeConfig first(QStringLiteral("Scope Config"), nullptr); }
  store("quad00", "type", 1);
  // quad00 is loaded first and leaves 70, 80 and 90 in the sliders. If a stored 0 were taken for a
  // missing key, quad10 would show one of these or a default instead.
  store("quad00", "intensity", 70);
  store("quad00", "quality", 80);
  store("quad00", "gratBrightness", 90);
  store("quad10", "type", 2);
  store("quad10", "intensity", 0);
  store("quad10", "quality", 0);
  store("quad10", "gratBrightness", 0);
  QScopeConfig* editor = makeEditor();
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  QTest::mouseClick(editor->getScope(0, 0), Qt::LeftButton);
  QTest::mouseClick(editor->getScope(1, 0), Qt::LeftButton);
  for (const char* key : {"intensity", "quality", "gratBrightness"}) {
    // Both places are checked, because a slider that moves during loading could write its value
    // back to the store.
    EXPECT_EQ(stored("quad10", key).toInt(), 0) << key;
    EXPECT_EQ(editor->getIntialValueInt(QLatin1String(key)), 0) << key;
  }
}

TEST_F(ScopeEditorTest, ATileWithoutTypeLoadsAsVector) {
  { QScopeConfig first(QStringLiteral("Scope Config"), nullptr); }
  QSettingsOrlivex().remove(QStringLiteral("quadrants/quad20/type"));
  store("quad20", "zoomlevel", 2.5);
  QScopeConfig* editor = makeEditor();
  // The title is made from the stored type when the editor is built, so it stays "N/A" until the
  // tile is loaded.
  EXPECT_EQ(editor->getScope(2, 0)->title(), QStringLiteral("N/A"));
  editor->onScopeClicked(2, 0);
  EXPECT_EQ(editor->controlGroup()->selected(), QControlGroup::Vector);
  EXPECT_EQ(editor->getScope(2, 0)->title(), QStringLiteral("Vector"));
  // Vector is used for display only. Loading must not turn this substitute into a stored type.
  EXPECT_FALSE(stored("quad20", "type").isValid());
}

// Each option slot stores its key for the selected tile and tells the main window.
TEST_F(ScopeEditorTest, OptionSlotsStoreAndSignal) {
  QScopeConfig* editor = makeEditor();
  editor->onScopeClicked(0, 1);  // Waveform RGB
  const struct {
    // A std::function lets slots with bool, int, float and flag arguments share one table.
    std::function<void(QScopeConfig*)> act;
    // The key does not always follow the name of the slot: toggleLines stores "connect", and
    // toggleParade stores "showparadergb" for this Waveform RGB tile.
    const char* key;
    QVariant value;
    QStringList expect;
  } cases[] = {
      {[](QScopeConfig* e) { e->toggleGraticule(false); }, "graticule", false, {"toggleGraticule(0,1,false)"}},
      {[](QScopeConfig* e) { e->togglePictureFrame(true); }, "pictureframe", true, {"togglePictureSafe(0,1,true)"}},
      {[](QScopeConfig* e) { e->toggleLowpass(true); }, "lowpass", true, {"toggleLowpass(0,1,true)"}},
      {[](QScopeConfig* e) { e->toggleShowIllegal(true); }, "showillegal", true, {"toggleShowIllegal(0,1,true)"}},
      {[](QScopeConfig* e) { e->toggleLines(true); }, "connect", true, {"toggleLines(0,1,true)"}},
      {[](QScopeConfig* e) { e->toggle8BitProcessing(false); }, "8bitprocessing", false,
       {"toggle8BitProcessing(0,1,false)"}},
      // Nobody receives these two.
      {[](QScopeConfig* e) { e->toggleST2084(true); }, "st2084", true, {}},
      {[](QScopeConfig* e) { e->toggleHistoType(-1); }, "histotype", QVariant(qulonglong(0xffffffffffffffffull)), {}},
      {[](QScopeConfig* e) { e->trackIntensity(30); }, "intensity", 30, {"trackIntensity(0,1,30)"}},
      {[](QScopeConfig* e) { e->toggleZoom(2.5f); }, "zoomlevel", 2.5, {"toggleZoom(0,1,2.5)"}},
      {[](QScopeConfig* e) { e->toggleWaveMvScope(0x10000000); }, "mvscale", QVariant(qulonglong(0x10000000)),
       {"toggleWaveMvScope(0,1,268435456)"}},
      {[](QScopeConfig* e) { e->toggleWaveHiLoX2(0x2000000); }, "hilox2", QVariant(qulonglong(0x2000000)),
       {"toggleWaveHiLoX2(0,1,33554432)"}},
      {[](QScopeConfig* e) { e->toggleLissajous(true); }, "lissajous", true, {"toggleLissajous(0,1,true)"}},
      {[](QScopeConfig* e) { e->toggleParade(true); }, "showparadergb", true, {"toggleParade(0,1,true)"}},
  };
  for (const auto& c : cases) {
    window->calls.clear();
    c.act(editor);
    // Compared as text, so the type in which the settings hand a value back does not matter. The
    // -1 given to toggleHistoType is widened to 64 bits and stored as the largest unsigned value.
    EXPECT_EQ(stored("quad01", c.key).toString(), c.value.toString()) << c.key;
    EXPECT_EQ(calls(), c.expect) << c.key;
  }
  // toggleLissajous(true) ran before this, and the other two audio vector choices must not read as
  // true beside it.
  EXPECT_FALSE(stored("quad01", "polar").toBool());
  EXPECT_FALSE(stored("quad01", "lissajousxy").toBool());
  // The options went to the selected tile only; quad00 keeps its lowpass off.
  EXPECT_FALSE(stored("quad00", "lowpass").toBool());
}

TEST_F(ScopeEditorTest, WithoutASelectedTileNothingIsStoredOrSignalled) {
  QScopeConfig* editor = makeEditor();
  editor->getScope(0, 0)->setSelected(false, false);
  window->calls.clear();
  // One slot of each kind is tried: an option, a slider, the display update and a type. All of
  // them need a selected tile to act on.
  editor->toggleGraticule(false);
  editor->trackQuality(7);
  editor->toggleUpdateHwBoard(true);
  editor->showWave();
  EXPECT_TRUE(window->calls.isEmpty());
  EXPECT_TRUE(stored("quad00", "graticule").toBool());
  EXPECT_EQ(stored("quad00", "type").toInt(), 0);
  // With no tile to read from, the bool lookup answers true and the int lookup 0, not the 50 that
  // the tiles have stored for intensity.
  EXPECT_TRUE(editor->getInitialValueBool(QStringLiteral("graticule")));
  EXPECT_EQ(editor->getIntialValueInt(QStringLiteral("intensity")), 0);
}

TEST_F(ScopeEditorTest, TypeSlotsStoreTheTypeAndRefreshTheParade) {
  QScopeConfig* editor = makeEditor();
  editor->onScopeClicked(1, 1);  // Histogram
  // Stored as a marker: if toggleParade wrote to this key for a histogram, the true would be lost.
  store("quad11", "showparadeycbcr", true);
  window->calls.clear();
  editor->toggleParade(false);  // a histogram keeps no parade choice
  EXPECT_TRUE(stored("quad11", "showparadeycbcr").toBool());
  editor->showWave();
  EXPECT_EQ(stored("quad11", "type").toInt(), 2);
  // Changing to Waveform brings the parade choice of that type along, stored under "showparade".
  EXPECT_TRUE(stored("quad11", "showparade").toBool());
  EXPECT_EQ(editor->getScope(1, 1)->title(), QStringLiteral("Waveform"));
  window->calls.clear();
  editor->showWave();  // already shown: nothing
  // Uses the unfiltered list, so even the display updates around a type change must be missing.
  EXPECT_TRUE(window->calls.isEmpty());
  // The per-type defaults pass through the option slots before the type is announced.
  editor->showStatus();
  // last() may not be called on an empty list, so the test has to stop here if nothing was
  // recorded.
  ASSERT_FALSE(calls().isEmpty());
  EXPECT_EQ(calls().last(), QStringLiteral("showStatus(1,1)"));
  EXPECT_EQ(window->callsOf(QStringLiteral("showStatus")).size(), 1);
  EXPECT_EQ(stored("quad11", "type").toInt(), 10);
}

// The IP Timing button sits in the type column under Chroma and chooses its type for the
// selected tile.
TEST_F(ScopeEditorTest, TheIpTimingButtonChoosesIpTimingForTheTile) {
  QScopeConfig* editor = makeEditor();
  editor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
  editor->onScopeClicked(2, 1);
  QControlGroup* controls = editor->controlGroup();
  QWidget* button = controls->typeButton(QControlGroup::IPTiming);
  ASSERT_TRUE(button->isVisible());
  const QRect chroma = controls->typeButton(QControlGroup::Chromaticity)->geometry();
  // The button has the size and x position of the Chroma button and stands 34 pixels lower.
  EXPECT_EQ(button->geometry(), chroma.translated(0, 34));
  // childAt returns the topmost child at that point, so this shows that no other widget covers the
  // button and takes its clicks.
  EXPECT_EQ(controls->childAt(button->geometry().center()), button);
  window->calls.clear();
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(stored("quad21", "type").toInt(), 15);
  EXPECT_EQ(editor->getScope(2, 1)->title(), QStringLiteral("IP Timing"));
  ASSERT_FALSE(calls().isEmpty());
  // The signal for type 15 is called showS2Timing, although the tile's title reads "IP Timing".
  EXPECT_EQ(calls().last(), QStringLiteral("showS2Timing(2,1)"));
}

TEST_F(ScopeEditorTest, ChoosingPictureMovesTheFormerPictureToVector) {
  { QScopeConfig first(QStringLiteral("Scope Config"), nullptr); }
  store("quad00", "spectra", true);
  store("quad00", "lissajous", true);
  store("quad00", "lissajousxy", false);
  store("quad00", "polar", false);
  // With panx absent here, the 0.25 stored for quad10 must survive the move. Copying a null or a
  // default value over it would lose it.
  QSettingsOrlivex().remove(QStringLiteral("quadrants/quad00/panx"));
  store("quad10", "panx", 0.25);
  QScopeConfig* editor = makeEditor();
  editor->onScopeClicked(1, 0);
  window->calls.clear();
  editor->showPicture();
  const QStringList seen = calls();
  ASSERT_FALSE(seen.isEmpty());
  // The filter is case-sensitive, so calls such as toggleShowIllegal do not match. The former
  // picture tile is announced as Vector before the selected tile is announced as Picture.
  EXPECT_EQ(seen.filter(QStringLiteral("show")), QStringList({"showVector(0,0)", "showPicture(1,0)"}));
  EXPECT_EQ(seen.last(), QStringLiteral("showPicture(1,0)"));
  EXPECT_EQ(stored("quad00", "type").toInt(), 1);
  EXPECT_EQ(editor->getScope(0, 0)->title(), QStringLiteral("Vector"));
  EXPECT_EQ(stored("quad10", "type").toInt(), 0);
  EXPECT_EQ(editor->getScope(1, 0)->title(), QStringLiteral("Picture"));
  // The options move as stored: the audio vector choice intact, absent keys not written.
  EXPECT_TRUE(stored("quad10", "lissajous").toBool());
  EXPECT_FALSE(stored("quad10", "polar").toBool());
  EXPECT_DOUBLE_EQ(stored("quad10", "panx").toDouble(), 0.25);
  EXPECT_TRUE(stored("quad10", "spectra").toBool());
  // The moved value must reach the overlay too, which shows the options of the selected tile.
  EXPECT_TRUE(editor->controlGroup()->box(QControlGroup::BoxLightSpectra)->isChecked());

  // With no other picture tile only the selected tile changes.
  editor->onScopeClicked(2, 0);
  // Changes the stored type of the current picture tile without telling the editor. No tile but
  // the selected one is then announced, so the search for a former picture goes by the store.
  store("quad10", "type", 2);
  window->calls.clear();
  editor->showPicture();
  EXPECT_EQ(calls().filter(QStringLiteral("show")), QStringList({"showPicture(2,0)"}));
  EXPECT_EQ(stored("quad10", "type").toInt(), 2);
}

TEST_F(ScopeEditorTest, InvertAndBlackExcludeEachOther) {
  QScopeConfig* editor = makeEditor();
  editor->onScopeClicked(2, 0);  // Chromaticity
  QControlGroup* overlay = editor->controlGroup();
  // Goes through the overlay's boxes and not the editor's slots, so the path from box to slot to
  // store is covered as well.
  overlay->setToggleValue(QStringLiteral("blackchromacity"), true);
  EXPECT_TRUE(stored("quad20", "blackchromacity").toBool());
  window->calls.clear();
  overlay->setToggleValue(QStringLiteral("invertchromacity"), true);
  // The option that was asked for is reported first, then the release of the other one.
  EXPECT_EQ(calls(), QStringList({"toggleChromaticityInvert(2,0,true)", "toggleChromaticityBlack(2,0,false)"}));
  EXPECT_TRUE(stored("quad20", "invertchromacity").toBool());
  EXPECT_FALSE(stored("quad20", "blackchromacity").toBool());
  window->calls.clear();
  overlay->setToggleValue(QStringLiteral("invertchromacity"), false);
  // Switching an option off does not switch its counterpart on, so there is a single call.
  EXPECT_EQ(calls(), QStringList({"toggleChromaticityInvert(2,0,false)"}));
}

TEST_F(ScopeEditorTest, DisplayUpdatesGoToTheTilesDisplayIndex) {
  QScopeConfig* editor = makeEditor();
  editor->setTileCount(2);
  editor->onScopeClicked(1, 0);
  window->calls.clear();
  editor->toggleUpdateHwBoard(false);
  // The first argument is the tile's place in the current layout, not its column and row: quad10
  // is entry 1 of two tiles.
  EXPECT_EQ(window->calls, QStringList({"toggleUpdateHwBoard(1,false)"}));
  // A tile the layout does not show has no display.
  editor->getScope(1, 0)->setSelected(false, false);
  // Selected by hand, because quad21 is hidden in this layout and could not be clicked.
  editor->getScope(2, 1)->setSelected(true, false);
  window->calls.clear();
  editor->toggleUpdateHwBoard(true);
  EXPECT_TRUE(window->calls.isEmpty());
  // One tile: only quad00 has a display.
  editor->setTileCount(1);
  for (QScopeWidget* tile : editor->tiles()) tile->setSelected(false, false);
  editor->getScope(1, 0)->setSelected(true, false);
  window->calls.clear();
  editor->toggleUpdateHwBoard(true);
  EXPECT_TRUE(window->calls.isEmpty());
}

}  // namespace
