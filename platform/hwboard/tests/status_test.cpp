/*
 * Checks the status display from its text lines to its pixels, the channel counters and lost-input
 * time behind it, and the IP timing chart. Hand-made frames go through statusLines and
 * renderStatus directly, while the channel tests feed a Channel from a ScriptedSource whose shared
 * step the test moves on. The channel's mutex is held around update, the counters and imageFor,
 * but not around execute.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hwb_internal.h"
#include "hwboard_testing.h"
#include "qelutil_signal.h"
#include "scripted_source.h"

namespace hwb {
namespace {

// Makes a 1080p 29.97 frame with 480 interleaved samples per channel. Each true entry p of pairOn
// puts an alternating 0.1 signal on channel 2p + 1 only, so a pair has to count as on when just
// one side sounds. pairOn may have at most channels / 2 entries, or the index runs into the next
// sample group and finally past the buffer.
Frame frameWithAudio(uint32_t channels, const std::vector<bool>& pairOn) {
  Frame f;
  f.width = 1920;
  f.height = 1080;
  f.rate = 30000;
  f.scale = 1001;
  f.format = vidGetSignalFormat(30000, 1001, 1920, 1080, 1);
  f.channels = channels;
  f.audio.assign(static_cast<size_t>(channels) * 480, 0.0f);
  for (size_t i = 0; i < 480; ++i)
    for (size_t p = 0; p < pairOn.size(); ++p)
      if (pairOn[p]) f.audio[i * channels + 2 * p + 1] = (i % 2) ? 0.1f : -0.1f;  // right side only
  return f;
}

TEST(Status, LinesTellFormatTimecodeAudioAndErrors) {
  Frame f = frameWithAudio(6, {false, true, true});
  // Timecode 0 is a valid time and shows as zeros.
  f.ltc = 0;
  // At 29.97 the timecode counts 30 frames to the second, so frame 30 reads 00:00:01:00.
  f.vitc = 30;
  StatusCounters c;
  c.skipped = 3;
  c.lost = 1;
  const std::vector<std::string> lines = statusLines(f, c);
  ASSERT_EQ(lines.size(), 6u);
  char name[24] = {0};
  vidSignalFormatToStr20(f.format, name, sizeof(name));
  // Makes sure that the frame's format was found; otherwise the next check would pass by matching
  // "Unknown" against itself.
  EXPECT_NE(std::string(name), "Unknown");
  EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("1920x1080p 29.97 FPS"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "LTC    00:00:00:00");
  EXPECT_EQ(lines[3], "VITC   00:00:01:00");
  EXPECT_NE(lines[4].find(" 1:-- 2:ON 3:ON"), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("SKIPPED 3 LOST 1"), std::string::npos) << lines[5];
}

TEST(Status, AudioLineWithoutAudio) {
  // Audio is told in pairs, so a single channel makes none and reads as no audio, while two silent
  // channels are one pair that is off.
  const struct {
    uint32_t channels;
    const char* expect;
  } cases[] = {{0, "AUDIO  NONE"}, {1, "AUDIO  NONE"}, {2, "AUDIO  1:--"}};
  for (const auto& c : cases) {
    Frame f = frameWithAudio(c.channels, {});
    if (c.channels < 2) f.audio.clear();
    EXPECT_EQ(statusLines(f, {})[4], c.expect) << c.channels;
  }
}

TEST(Status, ImageHoldsTheTextOnBlackAtAnySize) {
  const std::vector<std::string> lines = statusLines(frameWithAudio(16, {true}), {});
  for (uint32_t w : {1u, 40u, 640u}) {
    // The added 1 keeps the height above zero: width 1 gives 1 x 1, width 640 gives 640 x 481.
    const uint32_t h = w * 3 / 4 + 1;
    std::vector<uint32_t> px;
    renderStatus(lines, w, h, px);
    ASSERT_EQ(px.size(), static_cast<size_t>(w) * h);
    size_t white = 0;
    for (uint32_t v : px) {
      // Pixels are opaque black or opaque white with no shades between, so counting white pixels
      // counts text.
      EXPECT_TRUE(v == 0xFF000000u || v == 0xFFFFFFFFu);
      white += v == 0xFFFFFFFFu;
    }
    // Only the large image must show text; the small ones need only have the right size and
    // colours.
    if (w == 640) {
      EXPECT_GT(white, 500u);
    }
  }
}

TEST(Status, ChannelCountsSkippedFramesAndLostInput) {
  // Frames 1, 2, then 5 (3 and 4 skipped), the input lost, back at 6, lost again.
  const std::vector<uint64_t> script = {1, 2, 5, 0, 6, 0};
  // Expected totals after each step. Going from 2 to 5 skips 5 - 2 - 1 = 2 frames, and each change
  // from a frame to no input adds one loss. The return at 6 adds nothing, since 6 follows 5.
  const struct {
    uint32_t skipped, lost;
  } after[] = {{0, 0}, {0, 0}, {2, 0}, {2, 1}, {2, 1}, {2, 2}};
  auto step = std::make_shared<std::atomic<size_t>>(0);
  // The channel owns the source, so the test keeps its own share of the step to move the script
  // on.
  Channel ch(std::make_unique<ScriptedSource>(script, step), 1, 0xFFFF, 0, "counters");
  for (size_t i = 0; i < script.size(); ++i) {
    step->store(i);
    // The mutex is taken anew for each step and covers both the updates and the reading of the
    // counters.
    std::lock_guard<std::mutex> g(ch.mutex);
    ch.update();
    ch.update();  // the same state polled again counts nothing more
    EXPECT_EQ(ch.statusCounters().skipped, after[i].skipped) << "step " << i;
    EXPECT_EQ(ch.statusCounters().lost, after[i].lost) << "step " << i;
  }
}

// Without input the status display still shows, and says so; the scopes of a frame do
// not. The tiles learn of the loss through the last-frame time.
TEST(Status, WithoutInputTheDisplayTellsNoSignal) {
  const std::vector<std::string> lines = statusLines(Frame{}, StatusCounters{0, 1});
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "FORMAT NO SIGNAL");
  EXPECT_EQ(lines[5], "ERRORS SKIPPED 0 LOST 1");

  hwbTestUseSteppedClock(1000);
  auto step = std::make_shared<std::atomic<size_t>>(0);
  Channel ch(std::make_unique<ScriptedSource>(std::vector<uint64_t>{1, 0}, step), 1, 0xFFFF, 0, "no input");
  MEDIACMD last;
  mediaCmdInit(&last, ctGetValue, 0x10000, kValLastFrameMs);
  // The first query sees frame 1 at 1000 ms, so its answer cannot be 1040 yet.
  ASSERT_EQ(ch.execute(&last), 1);
  EXPECT_NE(last.position, 1040u);
  hwbTestAdvanceMs(40);
  step->store(1);
  // The test calls no update() after the input goes away, so this command alone has to bring out
  // the loss, stamped with the clock's 1000 + 40.
  ASSERT_EQ(ch.execute(&last), 1);
  EXPECT_EQ(last.position, 1040u);

  // A unique_lock because imageFor takes the lock itself as an argument.
  std::unique_lock<std::mutex> held(ch.mutex);
  ch.update();
  ASSERT_EQ(ch.shown(), nullptr);
  // Both draw types show status text, so they yield an image even though shown() is null.
  for (uint32_t type : {12u, 16u}) {
    ImageKey key;
    key.drawType = type;
    key.w = 320;
    key.h = 200;
    SlotImagePtr img = ch.imageFor(2, key, held);
    ASSERT_NE(img, nullptr) << type;
    // With no frame behind it, the image carries the mark for no frame instead of a number.
    EXPECT_EQ(img->frame, kNoFrameNumber);
    ASSERT_EQ(img->px32.size(), 320u * 200u);
    size_t white = 0;
    for (uint32_t v : img->px32) white += v == 0xFFFFFFFFu;
    EXPECT_GT(white, 100u) << type;
  }
  // Draw type 130 needs a frame's content, so the answer is null and not a blank image.
  ImageKey gonio;
  gonio.drawType = 130;
  gonio.w = gonio.h = 100;
  EXPECT_EQ(ch.imageFor(1, gonio, held), nullptr);
  held.unlock();
  // This test has no fixture, so it puts the real clock back itself for those that follow.
  hwbTestUseRealClock();
}

TEST(IpTiming, ChartHasAxesAndLabelsUnlessTheGraticuleIsHidden) {
  const uint32_t w = 320, h = 200;
  std::vector<uint32_t> px;
  renderIpTiming(0, w, h, px);
  ASSERT_EQ(px.size(), static_cast<size_t>(w) * h);
  // Gives the chart's edges for the same image size, so the axes can be probed at their midpoints
  // without fixed coordinates.
  const IpTimingChart c = ipTimingChart(w, h);
  // The axes run along the chart's left and bottom edges.
  EXPECT_NE(px[static_cast<size_t>((c.top + c.bottom) / 2) * w + c.left], 0xFF000000u);
  EXPECT_NE(px[static_cast<size_t>(c.bottom) * w + (c.left + c.right) / 2], 0xFF000000u);
  size_t white = 0;
  for (uint32_t v : px) white += v == 0xFFFFFFFFu;
  EXPECT_GT(white, 100u);  // label text
  // The top bit hides the graticule. The buffer still holds the chart drawn before, so an
  // all-black result also shows that the renderer clears what it is given.
  renderIpTiming(0x80000000u, w, h, px);
  for (uint32_t v : px) ASSERT_EQ(v, 0xFF000000u);
  renderIpTiming(0, 3, 2, px);  // too small for a chart: no crash, all drawn inside
  EXPECT_EQ(px.size(), 6u);
}

}  // namespace
}  // namespace hwb
