/*
 * Runs the canvas owner against the test board and reads the result from two sides: the commands
 * in the board's record log and the canvas seen through its handle. A test notes the log count as
 * a mark, makes a call and looks only at the records after it. The last test leaves the log aside
 * and lets a second thread draw while the canvas changes size, with the canvas lock as the only
 * thing between them.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "hwcmd.h"
#include "pixdraw.h"
#include "renderthread.h"
#include "scopetestsupport.h"
#include "signalgeometry.h"

using namespace scopetest;

namespace {

class RenderThreadTest : public ScopeTest {};

// A record has no 64-bit field for the handle, so it travels in two halves: speed 0x7F12 and
// position 0x34560000 make 0x7F1234560000.
uint64_t handleOf(const MEDIACMD& r) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(r.speed)) << 32) | r.position;
}

// "attach", "detach", "draw <slot>", "quality <slot>" for the canvas and draw records.
std::vector<std::string> canvasAndDraws(const std::vector<HWB_LOGENTRY>& all) {
  std::vector<std::string> out;
  for (const auto& e : all) {
    if (e.sent.command != ctSetValue) continue;
    if (e.sent.cmdalt == 64006) out.push_back(e.sent.start == 1 ? "attach" : "detach");
    // A draw record whose infoMask is all ones is left out, so the lists compared below hold only
    // draws for a numbered slot.
    if (e.sent.cmdalt == 64007 && e.sent.infoMask != 0xFFFFFFFFu) out.push_back("draw " + std::to_string(e.sent.infoMask));
    if (e.sent.cmdalt == 64011) out.push_back("quality " + std::to_string(e.sent.infoMask));
  }
  return out;
}

TEST_F(RenderThreadTest, FirstCanvasIsAttachedWithItsHandle) {
  openTestChannel();
  RenderThread r(nullptr);
  const uint32_t mark = hwbTestLogCount();
  r.startYMDraw(QSize(1280, 720));

  ASSERT_NE(r.canvasHandle(), nullptr);
  // The stored height is negative, while the canvas itself reports a positive 720 below.
  EXPECT_EQ(r.storedHeight(), -720);
  const auto attach = recordsOf(recordsSince(mark), ctSetValue, 64006);
  ASSERT_EQ(attach.size(), 1u);
  EXPECT_EQ(handleOf(attach[0].sent), reinterpret_cast<uintptr_t>(r.canvasHandle()));
  EXPECT_EQ(attach[0].sent.start, 1u);
  EXPECT_EQ(attach[0].sent.flags, 0x10550u);

  uint32_t w = 0, h = 0, stride = 0;
  void* buffer = nullptr;
  ASSERT_EQ(qtYMPixelGetCanvas(r.canvasHandle(), &buffer, &w, &h, &stride), 0);
  EXPECT_EQ(w, 1280u);
  EXPECT_EQ(h, 720u);
  EXPECT_EQ(stride, 1280u * 4u);
}

// No channel is opened here, so the test shows that creating a canvas and storing a slot's draw
// type do not depend on one.
TEST_F(RenderThreadTest, WithoutChannelTheCanvasExistsButNothingIsSent) {
  RenderThread r(nullptr);
  r.startYMDraw(QSize(640, 360));
  r.setYMDraw(0, 2);
  EXPECT_NE(r.canvasHandle(), nullptr);
  EXPECT_EQ(hwbTestLogCount(), 0u);
  EXPECT_EQ(r.slot(0).drawType, 2u);  // stored all the same
}

TEST_F(RenderThreadTest, SameSizeAttachesTheSameCanvasAgain) {
  openTestChannel();
  RenderThread r(nullptr);
  r.setDisplayCount(2);
  r.startYMDraw(QSize(800, 600));
  void* before = r.canvasHandle();
  const uint32_t mark = hwbTestLogCount();
  r.sizeYMDraw(QSize(800, 600));

  EXPECT_EQ(r.canvasHandle(), before);
  const auto all = recordsSince(mark);
  // Two slots are visible, yet no draw record follows: those are sent only when the size has
  // changed.
  EXPECT_EQ(canvasAndDraws(all), (std::vector<std::string>{"detach", "attach"}));
  EXPECT_EQ(handleOf(recordsOf(all, ctSetValue, 64006).back().sent), reinterpret_cast<uintptr_t>(before));
  EXPECT_EQ(r.storedHeight(), -600);
}

TEST_F(RenderThreadTest, NewSizeSwapsTheBufferAndSendsTheVisibleSlots) {
  openTestChannel();
  RenderThread r(nullptr);
  r.setDisplayCount(2);
  r.startYMDraw(QSize(800, 600));
  void* handle = r.canvasHandle();
  void* oldBuffer = nullptr;
  qtYMPixelGetCanvas(handle, &oldBuffer, nullptr, nullptr, nullptr);
  const uint32_t mark = hwbTestLogCount();
  r.sizeYMDraw(QSize(1024, 512));

  EXPECT_EQ(r.canvasHandle(), handle);
  EXPECT_EQ(r.storedHeight(), -512);
  EXPECT_EQ(r.lastSize(), QSize(1024, 512));
  void* buffer = nullptr;
  uint32_t w = 0, h = 0;
  qtYMPixelGetCanvas(handle, &buffer, &w, &h, nullptr);
  // oldBuffer is compared as an address and must not be read, since the resize may have freed it.
  // The handle outlives the swap, so other holders can keep it but have to ask for the buffer
  // again.
  EXPECT_NE(buffer, oldBuffer);
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 512u);
  // The order matters: the canvas is detached before the swap, and the slots are sent only after
  // it is attached again.
  EXPECT_EQ(canvasAndDraws(recordsSince(mark)),
            (std::vector<std::string>{"detach", "attach", "draw 0", "quality 0", "draw 1", "quality 1"}));
}

TEST_F(RenderThreadTest, EmptySizeLeavesTheCanvasAlone) {
  openTestChannel();
  RenderThread r(nullptr);
  r.startYMDraw(QSize(320, 240));
  void* buffer = nullptr;
  qtYMPixelGetCanvas(r.canvasHandle(), &buffer, nullptr, nullptr, nullptr);
  const uint32_t mark = hwbTestLogCount();
  r.sizeYMDraw(QSize(0, 0));
  r.sizeYMDraw(QSize(-5, 100));

  void* after = nullptr;
  qtYMPixelGetCanvas(r.canvasHandle(), &after, nullptr, nullptr, nullptr);
  EXPECT_EQ(after, buffer);
  EXPECT_EQ(r.canvasSize(), QSize(320, 240));
  // Even a refused size is remembered as the last one, so lastSize() can differ from canvasSize()
  // and may be negative.
  EXPECT_EQ(r.lastSize(), QSize(-5, 100));
  EXPECT_TRUE(recordsSince(mark).empty());
}

TEST_F(RenderThreadTest, WithoutCanvasResizesOnlyRememberTheSize) {
  openTestChannel();
  RenderThread r(nullptr);
  r.startYMDraw(QSize(0, 720));  // refused by the canvas layer
  EXPECT_EQ(r.canvasHandle(), nullptr);
  // A valid size does not make up for the failed start: resizing changes a canvas but does not
  // create one.
  r.sizeYMDraw(QSize(640, 480));
  EXPECT_EQ(r.canvasHandle(), nullptr);
  EXPECT_EQ(r.lastSize(), QSize(640, 480));
  EXPECT_TRUE(recordsOf(recordsSince(0), ctSetValue, 64006).empty());
}

TEST_F(RenderThreadTest, ClosingReleasesOnceAndBalancesTheLockCount) {
  openTestChannel();
  RenderThread r(nullptr);
  r.startYMDraw(QSize(640, 480));
  void* handle = r.canvasHandle();
  uint32_t mark = hwbTestLogCount();
  r.closing();
  EXPECT_EQ(r.canvasHandle(), nullptr);
  EXPECT_EQ(g_lockCount, 0);
  EXPECT_EQ(canvasAndDraws(recordsSince(mark)), (std::vector<std::string>{"detach"}));
  // The handle was copied before closing(), which sets the object's own to null. The failing lock
  // shows that the canvas layer no longer accepts it.
  EXPECT_EQ(qtYMPixelLock(handle, 0), -1);  // released

  mark = hwbTestLogCount();
  r.closing();
  EXPECT_TRUE(recordsSince(mark).empty());
}

// A drawer on another thread fills whatever buffer the canvas holds while the GUI
// thread resizes it again and again; a write into a freed buffer fails under ASan.
TEST_F(RenderThreadTest, DrawerNeverWritesAnOldBufferAfterTheSwap) {
  RenderThread r(nullptr);
  r.startYMDraw(QSize(64, 64));
  void* handle = r.canvasHandle();
  std::atomic<bool> run{true};
  std::atomic<int> pictures{0};
  std::thread drawer([&] {
    while (run) {
      // A failed lock goes back to the loop test, so the thread still sees run turn false and can
      // end.
      if (qtYMPixelLock(handle, 50) != 0) continue;
      // Buffer, size and stride are asked for again under every lock, because a resize between two
      // pictures may replace them all.
      void* buffer = nullptr;
      uint32_t w = 0, h = 0, stride = 0;
      if (qtYMPixelGetCanvas(handle, &buffer, &w, &h, &stride) == 0 && buffer)
        memset(buffer, 0x5A, static_cast<size_t>(stride) * h);
      qtYMPixelUnlock(handle);
      ++pictures;
      std::this_thread::yield();
    }
  });
  // The first size equals the starting 64 x 64 and keeps the buffer. After that both width and
  // height differ from the step before, so each call swaps it.
  for (int i = 0; i < 60; ++i) r.sizeYMDraw(QSize(64 + (i % 7) * 16, 64 + (i % 5) * 16));
  while (pictures < 20) std::this_thread::yield();
  // The drawer has to be joined before closing() releases the handle it locks. Waiting for 20
  // pictures first makes sure that it really drew.
  run = false;
  drawer.join();
  r.closing();
}

}  // namespace
