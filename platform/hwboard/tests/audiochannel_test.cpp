// The audio scopes as a channel serves them: the monitored pair and the phase history.
#include <gtest/gtest.h>

#include <math.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "hwb_internal.h"
#include "hwboard_testing.h"
#include "image_extent.h"
#include "scripted_source.h"

namespace hwb {
namespace {

// Four channels: pair 0 carries a tone on both sides (mono), pair 1 the tone against
// itself inverted; on even frames pair 0 is inverted too.
void twoPairs(Frame& f) {
  f.channels = 4;
  f.audio.assign(1600 * 4, 0.0f);
  const float sign0 = (f.number % 2) ? 1.0f : -1.0f;
  for (size_t i = 0; i < 1600; ++i) {
    const float v = static_cast<float>(0.8 * sin(2 * M_PI * 997.0 * i / 48000.0));
    f.audio[i * 4 + 0] = v;
    f.audio[i * 4 + 1] = sign0 * v;
    f.audio[i * 4 + 2] = v;
    f.audio[i * 4 + 3] = -v;
  }
}

Extent litOf(const SlotImage& img) {
  return extentOf(img.px16, img.w, img.h);
}

class AudioChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    hwbTestUseSteppedClock(1000);
    std::vector<uint64_t> script;
    for (uint64_t n = 1; n <= 8; ++n) script.push_back(n);
    ch = std::make_unique<Channel>(std::make_unique<ScriptedSource>(script, step, twoPairs), 1, 0xFFFF, 0,
                                   "audio");
  }
  void TearDown() override {
    ch.reset();
    hwbTestUseRealClock();
  }
  void setPair(uint32_t pair) {
    MEDIACMD r;
    mediaCmdInit(&r, ctSetValue, 0x10040, kValAudioPair);
    r.position = pair;
    ASSERT_EQ(ch->execute(&r), 1);
  }
  // The image tile 1 shows on frame `n` (1-based) with draw type `type`.
  SlotImagePtr image(size_t n, uint32_t type, uint32_t w = 101, uint32_t h = 101) {
    step->store(n - 1);
    std::unique_lock<std::mutex> held(ch->mutex);
    ch->update();
    ImageKey key;
    key.drawType = type;
    key.w = w;
    key.h = h;
    key.intensity = 50;
    key.pair = ch->audioPair();
    return ch->imageFor(1, key, held);
  }

  std::shared_ptr<std::atomic<size_t>> step = std::make_shared<std::atomic<size_t>>(0);
  std::unique_ptr<Channel> ch;
};

TEST_F(AudioChannel, ValueAudioPairChoosesThePairTheGoniometerShows) {
  const struct {
    uint32_t pair;
    bool vertical, horizontal, dark;
  } cases[] = {{1, false, true, false}, {0, true, false, false}, {5, false, false, true}};
  for (const auto& c : cases) {
    setPair(c.pair);
    EXPECT_EQ(ch->audioPair(), c.pair);
    SlotImagePtr img = image(1, 130);  // frame 1: pair 0 mono
    ASSERT_NE(img, nullptr) << c.pair;
    const Extent l = litOf(*img);
    if (c.dark) {
      EXPECT_EQ(l.lit, 0u) << "no such pair: nothing to show";
      continue;
    }
    ASSERT_GT(l.lit, 0u) << c.pair;
    if (c.vertical) {
      EXPECT_LE(l.maxX - l.minX, 1u) << c.pair;
      EXPECT_GT(l.maxY - l.minY, 40u) << c.pair;
    }
    if (c.horizontal) {
      EXPECT_LE(l.maxY - l.minY, 1u) << c.pair;
      EXPECT_GT(l.maxX - l.minX, 40u) << c.pair;
    }
  }
}

TEST_F(AudioChannel, PhaseHistoryIsKeptOnlyWhileATileShowsIt) {
  setPair(0);
  const uint32_t w = 101, h = 80, band = h / 8;
  SlotImagePtr img;
  for (size_t n = 1; n <= 3; ++n) img = image(n, 131, w, h);
  ASSERT_NE(img, nullptr);
  // Newest first: frame 3 (mono, +1), frame 2 (inverted, -1), frame 1 (+1).
  const uint32_t plus = phaseColumn(1.0, w), minus = phaseColumn(-1.0, w);
  EXPECT_NE(img->px16[static_cast<size_t>(band) * w + plus], 0);
  EXPECT_NE(img->px16[static_cast<size_t>(band + 1) * w + minus], 0);
  EXPECT_NE(img->px16[static_cast<size_t>(band + 2) * w + plus], 0);
  EXPECT_EQ(litOf(*img).maxY, band + 2);

  // The tile turns to the goniometer: the history goes; back on the phase it starts anew.
  image(4, 130, w, h);
  image(5, 130, w, h);
  img = image(6, 131, w, h);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(litOf(*img).maxY, band) << "only frame 6 in the history";
  EXPECT_NE(img->px16[static_cast<size_t>(band) * w + phaseColumn(-1.0, w)], 0) << "frame 6: -1";
}

}  // namespace
}  // namespace hwb
