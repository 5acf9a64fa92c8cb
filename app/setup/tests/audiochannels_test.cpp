// The audio routing window: scenes, cells and the routing records they send.
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <vector>

#include "appfonts.h"
#include "audiochannels.h"
#include "hwcmd.h"
#include "setuptest.h"

namespace {

using namespace setuptest;

class AudioRoutingTest : public SetupWindowTest {
 protected:
  void TearDown() override {
    window.reset();
    SetupWindowTest::TearDown();
  }
  QAudioChannelsWidget& build() {
    window = std::make_unique<QAudioChannelsWidget>(QStringLiteral("Audio Routing"), false, nullptr);
    return *window;
  }
  std::unique_ptr<QAudioChannelsWidget> window;
};

// A stored scene as the window reads it: output -> source bitmask, with the size.
struct StoredScene {
  int size = -1;  // -1: no such array
  std::map<int, qulonglong> values;
};

StoredScene storedScene(const QString& group) {
  QSettingsOrlivex store;
  store.beginGroup("scenes");
  StoredScene out;
  if (!store.childGroups().contains(group)) return out;
  out.size = store.beginReadArray(group);
  for (int k = 0; k < out.size; ++k) {
    store.setArrayIndex(k);
    if (store.contains(group)) out.values[k] = store.value(group).toULongLong();
  }
  store.endArray();
  return out;
}

void storeScene(const QString& group, int size, const std::map<int, qulonglong>& values) {
  QSettingsOrlivex store;
  store.beginGroup("scenes");
  store.beginWriteArray(group, size);
  for (const auto& [k, v] : values) {
    store.setArrayIndex(k);
    store.setValue(group, v);
  }
  store.endArray();
}

QStringList sceneNames(const QAudioChannelsWidget& w) {
  QStringList out;
  for (int i = 0; i < w.sceneList()->topLevelItemCount(); ++i) out << w.sceneList()->topLevelItem(i)->text(0);
  return out;
}

// The marked cells as (source, output) pairs.
std::vector<std::pair<int, int>> marks(const QAudioChannelsWidget& w) {
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (w.channelAt(x, y)->marked()) out.emplace_back(x, y);
  return out;
}

std::vector<std::pair<int, int>> diagonal(int n) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < n; ++i) out.emplace_back(i, i);
  return out;
}

// The routing records sent since the last clear, as output -> bitmask, in order.
std::vector<std::pair<uint32_t, uint32_t>> routingSent() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const HWB_LOGENTRY& e : loggedRecords(ctSetValue, 226)) {
    EXPECT_EQ(e.sent.flags, 0x12140u);
    EXPECT_EQ(e.sent.start, 0xFFFFFFFFu);
    EXPECT_EQ(e.sent.videoMask, 0xFFFFFFFFu);
    out.emplace_back(e.sent.audioMask, e.sent.position);
  }
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> identityRecords() {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t i = 0; i < 32; ++i) out.emplace_back(i, 1u << i);
  return out;
}

void choose(QAudioChannelsWidget& w, int scene) { w.sceneList()->setCurrentItem(w.sceneList()->topLevelItem(scene)); }

TEST_F(AudioRoutingTest, FirstStartStoresNineIdentityScenes) {
  QAudioChannelsWidget& w = build();
  EXPECT_EQ(w.windowTitle(), "Audio Routing");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(sceneNames(w), (QStringList{"Default", "Scene 1", "Scene 2", "Scene 3", "Scene 4", "Scene 5",
                                         "Scene 6", "Scene 7", "Scene 8", "Scene 9"}));
  for (int s = 1; s <= 9; ++s) {
    const StoredScene stored = storedScene(QString("scene%1").arg(s));
    ASSERT_EQ(stored.size, 32) << s;
    for (int k = 0; k < 32; ++k) EXPECT_EQ(stored.values.at(k), 1ull << k) << s << " " << k;
  }
  // Nothing is current and nothing marked until a scene is chosen; no channel: nothing sent.
  EXPECT_EQ(w.sceneList()->currentItem(), nullptr);
  EXPECT_TRUE(marks(w).empty());
  EXPECT_EQ(w.channelCount(), 32);
  EXPECT_TRUE(routingSent().empty());
  // The scene markers come from the compiled-in artwork.
  EXPECT_FALSE(QPixmap(":/image/scene_on.png").isNull());
  EXPECT_FALSE(QPixmap(":/image/scene_off.png").isNull());
}

TEST_F(AudioRoutingTest, ScenesWithAChannel) {
  TestBoard board;  // opened once: opening is slow under the sanitizers
  ASSERT_NE(board.handle(), nullptr);
  QAudioChannelsWidget& w = build();

  // "Default": exactly the diagonal, and the identity for all 32 outputs.
  choose(w, 3);
  hwbTestLogClear();
  choose(w, 0);
  EXPECT_EQ(marks(w), diagonal(32));
  EXPECT_EQ(routingSent(), identityRecords());

  // A click on the second stored scene sets that source's bit, sends every output and
  // rewrites that scene only.
  choose(w, 2);
  hwbTestLogClear();
  w.channelAt(3, 5)->click();
  EXPECT_EQ(w.routing(2, 5), (1u << 5) | (1u << 3));
  std::vector<std::pair<uint32_t, uint32_t>> expected = identityRecords();
  expected[5].second |= 1u << 3;
  EXPECT_EQ(routingSent(), expected);
  EXPECT_EQ(storedScene("scene2").values.at(5), (1ull << 5) | (1ull << 3));
  EXPECT_EQ(storedScene("scene1").values.at(5), 1ull << 5);
  EXPECT_TRUE(w.channelAt(3, 5)->marked());
  // A second click takes the bit away again.
  w.channelAt(3, 5)->click();
  EXPECT_EQ(storedScene("scene2").values.at(5), 1ull << 5);

  // A click while "Default" is current shows and sends the identity again and changes
  // nothing else.
  choose(w, 0);
  hwbTestLogClear();
  w.channelAt(3, 5)->click();
  EXPECT_EQ(w.routing(0, 5), 1u << 5);
  EXPECT_EQ(marks(w), diagonal(32));
  EXPECT_EQ(routingSent(), identityRecords());
  for (int s = 1; s <= 9; ++s) EXPECT_EQ(storedScene(QString("scene%1").arg(s)).values.at(5), 1ull << 5) << s;

  // Closing: the identity goes out, and the current scene is remembered for the next start.
  choose(w, 3);
  hwbTestLogClear();
  w.closing();
  EXPECT_EQ(routingSent(), identityRecords());
  EXPECT_EQ(QSettingsOrlivex().value("scenes/last_scene").toInt(), 3);
  EXPECT_TRUE(QSettingsOrlivex().contains("Audio Routing/geometry"));

  // The next window starts on that scene and applies it.
  window.reset();
  hwbTestLogClear();
  QAudioChannelsWidget& again = build();
  EXPECT_EQ(again.sceneList()->indexOfTopLevelItem(again.sceneList()->currentItem()), 3);
  EXPECT_EQ(marks(again), diagonal(32));
  EXPECT_GE(routingSent().size(), 32u);

  // Opening from the main window applies the current scene again.
  hwbTestLogClear();
  again.updateChannelCount();
  EXPECT_EQ(routingSent(), identityRecords());
}

TEST_F(AudioRoutingTest, WithoutAChannelOnlyMarksAndMemoryChange) {
  QAudioChannelsWidget& w = build();
  choose(w, 2);
  EXPECT_EQ(marks(w), diagonal(32));
  w.channelAt(3, 5)->click();
  EXPECT_TRUE(w.channelAt(3, 5)->marked());
  EXPECT_EQ(w.routing(2, 5), (1u << 5) | (1u << 3));
  EXPECT_EQ(storedScene("scene2").values.at(5), 1ull << 5);
  w.updateChannelCount();
  EXPECT_TRUE(loggedRecords(ctSetValue, 226).empty());
  // Closing without a channel still remembers the scene.
  w.closing();
  EXPECT_TRUE(loggedRecords(ctSetValue, 226).empty());
  EXPECT_EQ(QSettingsOrlivex().value("scenes/last_scene").toInt(), 2);
}

TEST_F(AudioRoutingTest, RangeChangesTheCellsOnScreenOnly) {
  QSettingsOrlivex().setValue("audio_range", 3);
  TestBoard board;
  QAudioChannelsWidget& w = build();
  EXPECT_EQ(w.size(), QSize(960 + g_cxWindow, 860));
  choose(w, 1);
  w.rangeBox()->setCurrentIndex(0);
  EXPECT_EQ(QSettingsOrlivex().value("audio_range").toInt(), 0);
  EXPECT_EQ(w.size(), QSize(380 + g_cxWindow, 320));
  EXPECT_FALSE(w.channelAt(7, 7)->isHidden());
  EXPECT_EQ(w.channelAt(7, 7)->geometry(), QRect(56 + 24 * 7, 56 + 24 * 7, 24, 24));
  EXPECT_TRUE(w.channelAt(8, 0)->isHidden());
  EXPECT_TRUE(w.channelAt(0, 31)->isHidden());
  EXPECT_TRUE(w.channelAt(20, 20)->marked());  // hidden cells keep their marks
  EXPECT_EQ(w.routing(1, 20), 1u << 20);
  // The records still cover all 32 outputs.
  hwbTestLogClear();
  w.channelAt(1, 0)->click();
  EXPECT_EQ(routingSent().size(), 32u);
  EXPECT_EQ(w.rangeBox()->geometry(), QRect(380 + g_cxWindow - 58, 2, 56, 24));
}

TEST_F(AudioRoutingTest, StoredRangeOpensAtItsSizeWithoutBeingWritten) {
  QSettingsOrlivex().setValue("audio_range", 2);
  QAudioChannelsWidget& w = build();
  EXPECT_EQ(w.rangeBox()->currentText(), "24");
  EXPECT_EQ(w.size(), QSize(770 + g_cxWindow, 660));
  EXPECT_FALSE(w.channelAt(23, 23)->isHidden());
  EXPECT_TRUE(w.channelAt(24, 23)->isHidden());
  EXPECT_EQ(QSettingsOrlivex().value("audio_range").toInt(), 2);
  // Missing: the first entry, and nothing written.
  window.reset();
  QSettingsOrlivex().remove("audio_range");
  EXPECT_EQ(build().rangeBox()->currentText(), "8");
  EXPECT_FALSE(QSettingsOrlivex().contains("audio_range"));
}

TEST_F(AudioRoutingTest, ScenesAreNumberedByPositionAndSavedToTheirOwnGroup) {
  storeScene("scene2", 32, {{0, 0x6}, {31, 0x80000000ull}});
  // A short array with a gap: the gap reads as the identity, beyond the size as zero.
  storeScene("scene5", 3, {{0, 0x10}, {2, 0x1}});
  TestBoard board;
  QAudioChannelsWidget& w = build();
  EXPECT_EQ(sceneNames(w), (QStringList{"Default", "Scene 1", "Scene 2"}));
  EXPECT_EQ(w.routing(1, 0), 0x6u);
  EXPECT_EQ(w.routing(1, 31), 0x80000000u);
  EXPECT_EQ(w.routing(1, 1), 1u << 1);  // inside the size, no value
  EXPECT_EQ(w.routing(2, 0), 0x10u);
  EXPECT_EQ(w.routing(2, 1), 1u << 1);
  EXPECT_EQ(w.routing(2, 2), 0x1u);
  EXPECT_EQ(w.routing(2, 3), 0u);

  // The first item marks its routing and is saved back to "scene2".
  choose(w, 1);
  EXPECT_TRUE(w.channelAt(1, 0)->marked());
  EXPECT_TRUE(w.channelAt(2, 0)->marked());
  EXPECT_FALSE(w.channelAt(0, 0)->marked());
  w.channelAt(0, 0)->click();
  EXPECT_EQ(storedScene("scene2").values.at(0), 0x7ull);
  EXPECT_EQ(storedScene("scene1").size, -1);
  // The second saves back to "scene5" in the full size.
  choose(w, 2);
  w.channelAt(4, 1)->click();
  const StoredScene five = storedScene("scene5");
  EXPECT_EQ(five.size, 32);
  EXPECT_EQ(five.values.at(1), (1ull << 1) | (1ull << 4));
  EXPECT_EQ(five.values.at(3), 0ull);
}

TEST_F(AudioRoutingTest, PaintsSocketsAndMarks) {
  QAudioChannelsWidget& w = build();
  choose(w, 0);
  w.show();
  const QImage shot = w.grab().toImage();
  const QColor marked = orlivex::test::pixelAt(shot, 56 + 12, 56 + 12);   // cell (0, 0)
  const QColor empty = orlivex::test::pixelAt(shot, 56 + 24 + 12, 56 + 12);  // cell (1, 0)
  EXPECT_GT(marked.lightness(), 200);
  EXPECT_LT(empty.lightness(), 60);
}

}  // namespace
