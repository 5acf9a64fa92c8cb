// The images a channel's scope worker makes for the tiles' textures: asked for without
// waiting, made by the worker, and made again at once for a new kind of image.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "hwb_internal.h"
#include "hwboard_testing.h"

namespace hwb {
namespace {

bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

ImageKey scopeKey(uint32_t type) {
  ImageKey key;
  key.drawType = type;
  key.w = 480;
  key.h = 270;
  key.intensity = 50;
  return key;
}

// The first ask answers nothing and counts nothing on the asking thread; the worker's
// image then comes for the frame shown, and a new kind for the same frame follows
// without the asker waiting for it.
TEST(ImageFeed, AskingNeverWaitsAndTheWorkerServesEachKind) {
  hwbTestReset();
  hwbTestUseSteppedClock(1000);
  {
    Channel ch(makeTestBoard(0x2380B21D), 1, 0xFFFF, 0, "feed test");  // 1080p 29.97
    uint64_t shown = 0;
    {
      std::lock_guard<std::mutex> g(ch.mutex);
      ch.update();
      ASSERT_TRUE(ch.shown());
      shown = ch.shown()->number;
      const uint32_t passes = hwbTestScopePasses();
      EXPECT_EQ(ch.latestImage(0, scopeKey(3)), nullptr);
      EXPECT_EQ(hwbTestScopePasses(), passes) << "counted on the asking thread";
    }
    SlotImagePtr wave;
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard<std::mutex> g(ch.mutex);
      wave = ch.latestImage(0, scopeKey(3));
      return wave != nullptr;
    }));
    EXPECT_EQ(wave->frame, shown);
    EXPECT_EQ(wave->key.drawType, 3u);

    SlotImagePtr vector;
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard<std::mutex> g(ch.mutex);
      vector = ch.latestImage(0, scopeKey(2));
      return vector != nullptr;
    }));
    EXPECT_EQ(vector->key.drawType, 2u);
    EXPECT_EQ(vector->frame, shown);
  }
  hwbTestReset();
}

}  // namespace
}  // namespace hwb
