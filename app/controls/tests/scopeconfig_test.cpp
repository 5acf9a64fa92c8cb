#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>

#include "controlgroup.h"
#include "scopeconfig.h"
#include "settingsstore.h"

namespace {

class ScopeConfigTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "controls_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
};

QPoint quadOf(const QScopeParamList& list) { return list.isEmpty() ? QPoint(-9, -9) : list.first().value.toPoint(); }

}  // namespace

TEST_F(ScopeConfigTest, AFreshStoreGetsTheDefaultSixTiles) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
  EXPECT_EQ(config.tileCount(), 6);
  int slot = -1;
  const QScopeParamList list = config.scopeParams(5, &slot);
  EXPECT_EQ(slot, 5);
  ASSERT_EQ(list.size(), 53);
  EXPECT_EQ(list.first().name, QStringLiteral("quad"));
  EXPECT_EQ(quadOf(list), QPoint(2, 1));
  EXPECT_EQ(list.getValueOf(QStringLiteral("type")).toInt(), 5);
  EXPECT_TRUE(list.getValueOf(QStringLiteral("fullscale")).toBool());
  EXPECT_TRUE(list.getValueOf(QStringLiteral("blackchromacity")).isNull());
  EXPECT_TRUE(list.getValueOf(QStringLiteral("nosuchkey")).isNull());
  EXPECT_EQ(config.controlGroup()->selected(), QControlGroup::Vector);
}

TEST_F(ScopeConfigTest, SlotOfEachQuadrantPerLayout) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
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
    int slot = -1;
    const QScopeParamList list = config.scopeParams(c.column, c.row, &slot);
    EXPECT_EQ(slot, c.slot) << c.count << " " << c.column << "," << c.row;
    EXPECT_EQ(!list.isEmpty(), c.list) << c.count << " " << c.column << "," << c.row;
    if (c.list) {
      EXPECT_EQ(quadOf(list), QPoint(c.column, c.row));
    }
  }
}

TEST_F(ScopeConfigTest, QuadrantOfEachEntryPerLayout) {
  QScopeConfig config(QStringLiteral("Scope Config"), nullptr);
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
  int signals_ = 0;
  QObject::connect(&config, &QScopeConfig::updateCount, [&] { ++signals_; });
  config.onDisplay4();
  EXPECT_EQ(config.tileCount(), 4);
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("quadrants/count_quad")).toInt(), 4);
  config.onDisplay1();
  EXPECT_EQ(config.tileCount(), 1);
  EXPECT_EQ(signals_, 2);
  // A second editor reads the stored count.
  QScopeConfig again(QStringLiteral("Scope Config"), nullptr);
  EXPECT_EQ(again.tileCount(), 1);
}

TEST_F(ScopeConfigTest, ControlGroupSelectionTogglesAndZoom) {
  QControlGroup group(false, nullptr);
  EXPECT_TRUE(group.setSelected(QControlGroup::Waveform, false));
  EXPECT_FALSE(group.setSelected(QControlGroup::Waveform, false));
  EXPECT_TRUE(group.setSelected(static_cast<QControlGroup::Control>(40), false));
  EXPECT_EQ(group.selected(), QControlGroup::Waveform);

  group.setToggleValue(QStringLiteral("marks100|graticule"), true);
  EXPECT_TRUE(group.toggleValue(QStringLiteral("marks100")));
  EXPECT_TRUE(group.toggleValue(QStringLiteral("graticule")));
  EXPECT_FALSE(group.toggleValue(QStringLiteral("marks75")));
  group.setToggleValue(QStringLiteral("Graticule"), false);  // case-sensitive: no match
  EXPECT_TRUE(group.toggleValue(QStringLiteral("graticule")));

  group.setZoomLevel(2.0);
  EXPECT_EQ(group.zoomChoice(), QStringLiteral("2.0"));
  group.setZoomLevel(1.0);
  EXPECT_EQ(group.zoomChoice(), QStringLiteral("1.0"));
  group.setZoomLevel(3.5);
  EXPECT_EQ(group.zoomChoice(), QStringLiteral("Custom"));
  EXPECT_DOUBLE_EQ(group.customZoom(), 3.5);
}
