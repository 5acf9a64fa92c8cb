/*
 * These tests drive the pixel drawing calls through their C interface, with plain vectors as the
 * pixel memory. One group makes a handle over a buffer and checks its canvas, lock, release and
 * change event, using extra threads where one caller must wait for another. The last test lays a
 * handle over a bitmap header and reads the vector back to see where points land. Each handle is
 * released before its vector goes out of scope, since the canvas test shows that a handle works in
 * the caller's own memory.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "pixdraw.h"

namespace {

TEST(Pixdraw, CanvasKeepsItsBufferAndSizeUntilReleased) {
  std::vector<uint32_t> a(64 * 32), b(128 * 16);
  YMDRAWHANDLE h = qtGetDraw(1, 64, 32, 64 * 4, a.data());
  ASSERT_NE(h, nullptr);
  void* buf = nullptr;
  uint32_t w = 0, ht = 0, stride = 0;
  ASSERT_EQ(qtYMPixelGetCanvas(h, &buf, &w, &ht, &stride), 0);
  EXPECT_EQ(buf, a.data());
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(ht, 32u);
  EXPECT_EQ(stride, 256u);
  // The height comes before the width here, while qtGetDraw takes the width first. So 16, 128, 512
  // is a canvas of 128 x 16 pixels whose rows are 128 * 4 = 512 bytes apart.
  ASSERT_EQ(qtYMPixelSetCanvas(h, b.data(), 16, 128, 512), 0);
  ASSERT_EQ(qtYMPixelGetCanvas(h, &buf, &w, &ht, &stride), 0);
  EXPECT_EQ(buf, b.data());
  EXPECT_EQ(w, 128u);
  EXPECT_EQ(ht, 16u);
  EXPECT_EQ(qtReleaseDraw(h), 0);
  // A released or forged handle is refused by every call.
  for (YMDRAWHANDLE bad : {h, static_cast<YMDRAWHANDLE>(a.data()), static_cast<YMDRAWHANDLE>(nullptr)}) {
    EXPECT_EQ(qtReleaseDraw(bad), -1);
    EXPECT_EQ(qtYMPixelLock(bad, 0), -1);
    EXPECT_EQ(qtYMPixelUnlock(bad), -1);
    EXPECT_EQ(qtYMPixelGetCanvas(bad, &buf, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(qtYMPixelSetCanvas(bad, b.data(), 16, 128, 512), -1);
    EXPECT_EQ(qtYMPixelWaitForChangeEvent(bad, 0), -1);
  }
}

TEST(Pixdraw, RefusesBadArguments) {
  std::vector<uint32_t> a(16 * 16);
  EXPECT_EQ(qtGetDraw(24, 16, 16, 64, a.data()), nullptr);
  EXPECT_EQ(qtGetDraw(32, 16, 16, 32, a.data()), nullptr);  // stride shorter than a row
  EXPECT_EQ(qtGetDraw(32, 0, 16, 64, a.data()), nullptr);
  EXPECT_EQ(qtGetDraw(32, 16, 16, 64, nullptr), nullptr);
  YMDRAWHANDLE h = qtGetDraw(32, 16, 16, 64, a.data());
  ASSERT_NE(h, nullptr);
  // A row of 16 pixels needs 64 bytes, so a stride of 8 is refused for an existing handle too.
  EXPECT_EQ(qtYMPixelSetCanvas(h, a.data(), 16, 16, 8), -1);
  EXPECT_EQ(qtReleaseDraw(h), 0);
}

TEST(Pixdraw, LockExcludesAndTimesOut) {
  std::vector<uint32_t> a(16 * 16);
  YMDRAWHANDLE h = qtGetDraw(1, 16, 16, 64, a.data());
  ASSERT_EQ(qtYMPixelLock(h, -1), 0);
  // The lock is tried from a second thread because this one holds it. The try must give up after
  // its 20 ms with -1 instead of blocking the join.
  std::thread other([&] { EXPECT_EQ(qtYMPixelLock(h, 20), -1); });
  other.join();
  EXPECT_EQ(qtYMPixelUnlock(h), 0);
  std::thread again([&] {
    // The lock is free by now, so the long limit only leaves room for a slow machine.
    EXPECT_EQ(qtYMPixelLock(h, 1000), 0);
    qtYMPixelUnlock(h);
  });
  again.join();
  EXPECT_EQ(qtReleaseDraw(h), 0);
}

TEST(Pixdraw, ReleaseWaitsForTheDrawerAndWakesWaiters) {
  std::vector<uint32_t> a(16 * 16);
  YMDRAWHANDLE h = qtGetDraw(1, 16, 16, 64, a.data());
  std::atomic<bool> drawerDone{false};
  // The lock is taken on this thread and given back on the drawer's, so the test needs a lock that
  // is not bound to the thread that took it.
  ASSERT_EQ(qtYMPixelLock(h, -1), 0);
  std::thread waiter([&] { EXPECT_EQ(qtYMPixelWaitForChangeEvent(h, -1), -1); });
  std::thread drawer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The flag is set before the unlock. Were it set after, the release could return in between
    // and the check of drawerDone would fail by chance.
    drawerDone = true;
    qtYMPixelUnlock(h);
  });
  EXPECT_EQ(qtReleaseDraw(h), 0);
  EXPECT_TRUE(drawerDone.load());
  drawer.join();
  waiter.join();
}

TEST(Pixdraw, ChangeEventWakesTheWaiter) {
  std::vector<uint32_t> a(16 * 16);
  YMDRAWHANDLE h = qtGetDraw(1, 16, 16, 64, a.data());
  // Nothing has signalled yet, so the wait runs out: 1 means timed out, 0 a change and -1 a
  // refused handle.
  EXPECT_EQ(qtYMPixelWaitForChangeEvent(h, 10), 1);
  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    EXPECT_EQ(qtYMPixelWaitForChangeEvent(h, 60000), 0);
    woke = true;
  });
  // A change made before the waiter started waiting is not its change: signal until it
  // wakes (on a loaded machine the thread may start late).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!woke && std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(qtYMPixelSignalChange(h), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  EXPECT_EQ(qtReleaseDraw(h), 0);
}

TEST(Pixdraw, DrawOverABitmapHeaderKeepsItsRowOrder) {
  // The 7s make sure that DrawClear is seen to write every pixel. On the second pass it must also
  // remove the point left by the first.
  std::vector<uint32_t> px(4 * 3, 7);
  BITMAPINFOHEADER h = {};
  h.biSize = sizeof(h);
  h.biWidth = 4;
  h.biBitCount = 32;
  for (int32_t height : {3, -3}) {  // bottom-up, then top-down
    h.biHeight = height;
    YMDRAWHANDLE d = nullptr;
    ASSERT_EQ(GetDraw(&h, px.data(), &d), 0);
    EXPECT_EQ(DrawClear(d, 0), 0);
    EXPECT_EQ(DrawPoint(d, 1, 0, 0xFF), 0);
    EXPECT_EQ(DrawPoint(d, 4, 0, 0xFF), 1);
    EXPECT_EQ(DrawPoint(d, 0, -1, 0xFF), 1);
    // With a height of 3 the point (1, 0) lands at index 2 * 4 + 1 = 9, with -3 at index 1.
    const size_t at = height > 0 ? 2 * 4 + 1 : 1;  // row 0 is the last stored row when bottom-up
    for (size_t i = 0; i < px.size(); ++i) EXPECT_EQ(px[i], i == at ? 0xFFu : 0u) << height << " " << i;
    EXPECT_EQ(ReleaseDraw(&d), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(DrawPoint(d, 0, 0, 1), -1);
  }
  YMDRAWHANDLE d = nullptr;
  const struct {
    int32_t width, height;
    uint16_t bits;
    // Each row spoils one field of an otherwise good header: the width, the height, the bit count,
    // then the compression.
    uint32_t compression;
  } bad[] = {{0, 3, 32, 0}, {4, 0, 32, 0}, {4, 3, 24, 0}, {4, 3, 32, 0x32767579u}};
  for (const auto& b : bad) {
    h.biWidth = b.width;
    h.biHeight = b.height;
    h.biBitCount = b.bits;
    h.biCompression = b.compression;
    EXPECT_EQ(GetDraw(&h, px.data(), &d), -1);
    EXPECT_EQ(d, nullptr);
  }
  EXPECT_EQ(GetDraw(nullptr, px.data(), &d), -1);
}

}  // namespace
