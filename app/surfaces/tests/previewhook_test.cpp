/*
 * Drives surfaces::serveRecord with GetValue records for the preview picture and checks whether
 * each one is answered from the g_pScreenShot slots or sent on to the channel. FakeSlots fills a
 * slot under g_ScreenShotMutex, RecordingWindow notes the signalShot calls that ask for the next
 * picture, and the board's test log shows which records reached the channel. A served record
 * returns the picture's time stamp and carries its bytes behind a 76-byte header. One test swaps a
 * slot on a second thread while the first copies from it. The PictureConversions tests call
 * qPixmapToMediaCmd directly, with neither window nor channel.
 */
#include "previewhook.h"

#include <QImage>
#include <QMutex>
#include <QPixmap>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "hwcmd.h"
#include "previewshots.h"
#include "surfacestest.h"

using namespace orlivex;
using surfaces::kPreviewValueId;
using test::RecordingWindow;

namespace {

// The program's slots, emptied after each test.
struct FakeSlots {
  ~FakeSlots() { shots::clear(); }
  // Puts n bytes of the given value into a slot, as the scope view swaps a picture in.
  void put(int slot, uint32_t n, unsigned char fillByte, uint32_t w, uint32_t h, uint32_t ms) {
    // Allocated and filled before the lock is taken, so the mutex is held just for the swap. It
    // must come from new[], because the slot takes ownership and the next put releases it with
    // delete[].
    auto* bytes = new unsigned char[n];
    std::memset(bytes, fillByte, n);
    // The old array is freed and the pointer, size, width, height and time change under one lock,
    // so a reader that holds the same mutex can't meet a freed array or figures of another
    // picture.
    QMutexLocker hold(&g_ScreenShotMutex);
    delete[] g_pScreenShot[slot];
    g_pScreenShot[slot] = bytes;
    g_pScreenShotSize[slot] = n;
    g_pScreenShotWidth[slot] = w;
    g_pScreenShotHeight[slot] = h;
    g_pScreenShotLastMs[slot] = ms;
  }
};

// A GetValue of the preview picture in a record of `bytes` bytes.
struct Record {
  std::vector<uint32_t> words;  // 32-bit aligned storage
  // The size is rounded up to whole words and 1024 zeroed words follow, so 575 bytes give 144 +
  // 1024 words. A test may therefore look past the end of a picture and expect zeros there.
  explicit Record(uint32_t bytes = MEDIACMD_STD_SIZE, int slot = 0) : words((bytes + 3) / 4 + 1024, 0) {
    MEDIACMD* r = get();
    mediaCmdInit(r, ctGetValue, cmdflagCmdAlt, kPreviewValueId);
    // Size and speed are set after mediaCmdInit so that the hook sees the values under test. Speed
    // carries the slot number on the way in and the picture's byte count in a served answer.
    r->size = bytes;
    r->speed = slot;
  }
  MEDIACMD* get() { return reinterpret_cast<MEDIACMD*>(words.data()); }
  const unsigned char* data() { return reinterpret_cast<unsigned char*>(words.data()) + MEDIACMD_HEADER_SIZE; }
};

size_t forwarded(uint32_t command, uint32_t valueId) { return test::loggedRecords(command, valueId).size(); }

class PreviewHookTest : public test::SurfacesTest {
 protected:
  unsigned serve(MEDIACMD* record) { return surfaces::serveRecord(window, record); }
  RecordingWindow window;
  // A fixture member, so its destructor empties the slots after TearDown, even when an ASSERT
  // leaves the test early.
  FakeSlots table;
};

}  // namespace

TEST_F(PreviewHookTest, AnEmptyTileSlotAsksForAPictureAndTheNextRequestGetsIt) {
  // No picture yet is a failure with no picture bytes, which the server answers with an
  // error instead of an image of zeros.
  Record first(MEDIACMD_STD_SIZE, 2);
  // A position unlike 0xFFFFFFFF shows that the failure value comes from the hook and isn't the
  // incoming position handed back.
  first.get()->position = 4321;
  EXPECT_EQ(serve(first.get()), 0xFFFFFFFFu);
  EXPECT_EQ(first.get()->size, 76u);
  EXPECT_EQ(window.calls(), std::vector<std::string>{"signalShot(2)"});

  table.put(2, 1000, 0xAB, 640, 360, 123456);
  window.clear();
  Record second(MEDIACMD_STD_SIZE, 2);
  EXPECT_EQ(serve(second.get()), 123456u);
  MEDIACMD* r = second.get();
  // 76 header bytes plus the 1000 bytes of the picture.
  EXPECT_EQ(r->size, 76u + 1000u);
  EXPECT_EQ(r->flags & 0x2550u, 0x2550u);
  EXPECT_EQ(r->speed, 1000);
  EXPECT_EQ(r->position, 123456u);
  EXPECT_EQ(r->start, 640u);
  EXPECT_EQ(r->end, 360u);
  EXPECT_EQ(second.data()[0], 0xAB);
  EXPECT_EQ(second.data()[999], 0xAB);
  // The byte right behind the picture is still zero, so the copy stopped after 1000 bytes.
  EXPECT_EQ(second.data()[1000], 0);
  // Serving a picture also asks for the next one, which is why the call appears here as it did for
  // the empty slot.
  EXPECT_EQ(window.calls(), std::vector<std::string>{"signalShot(2)"});
  EXPECT_EQ(forwarded(ctGetValue, kPreviewValueId), 0u);
}

TEST_F(PreviewHookTest, FiguresOnlyAreWrittenAndTheRecordGoesOnToTheChannel) {
  table.put(2, 1000, 0xAB, 640, 360, 123456);
  Record rec(MEDIACMD_STD_SIZE, 2);
  // With this bit set the hook fills in byte count, time, width and height but copies no picture
  // and requests no new one; the channel then gives the answer.
  rec.get()->flags |= 0x40000;
  const unsigned result = serve(rec.get());
  const auto sent = test::loggedRecords(ctGetValue, kPreviewValueId);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(result, static_cast<unsigned>(sent[0].result));
  EXPECT_EQ(sent[0].sent.speed, 1000);
  EXPECT_EQ(sent[0].sent.position, 123456u);
  EXPECT_EQ(sent[0].sent.start, 640u);
  EXPECT_EQ(sent[0].sent.end, 360u);
  EXPECT_EQ(sent[0].sent.flags & 0x550u, 0x550u);
  // The served answer in the test above has 0x2550 set, which is 0x2000 and 0x550 together. Here
  // the 0x2000 part must be missing.
  EXPECT_EQ(sent[0].sent.flags & 0x2000u, 0u);
  EXPECT_TRUE(window.calls().empty());
}

TEST_F(PreviewHookTest, TheWholeAreaSlot) {
  // Slot 0 serves every number outside 1 to 6.
  for (int asked : {0, 7, 8, -3}) {
    SCOPED_TRACE(asked);
    // One window serves all rounds of the loop, so the calls of the round before have to go first.
    window.clear();
    Record rec(MEDIACMD_STD_SIZE, asked);
    EXPECT_EQ(serve(rec.get()), 0xFFFFFFFFu);
    EXPECT_EQ(rec.get()->size, 76u);
    EXPECT_EQ(rec.get()->position, 0xFFFFFFFFu);
    // The request for the whole area goes out as -1, whatever number was asked for.
    EXPECT_EQ(window.calls(), std::vector<std::string>{"signalShot(-1)"});
  }
  table.put(0, 300, 0x11, 1920, 1080, 77);
  table.put(7, 300, 0x22, 1, 1, 88);  // never served
  Record rec(MEDIACMD_STD_SIZE, 7);
  EXPECT_EQ(serve(rec.get()), 77u);
  // 76 + 300 bytes; the fill byte 0x11 below tells slot 0 from slot 7, which holds 0x22.
  EXPECT_EQ(rec.get()->size, 376u);
  EXPECT_EQ(rec.data()[0], 0x11);
  EXPECT_EQ(rec.get()->start, 1920u);
}

TEST_F(PreviewHookTest, ARecordTooSmallForThePictureSaysSoAndStillAsksForTheNext) {
  table.put(3, 500, 0x33, 64, 64, 99);
  // 575 bytes, one short of the 576 that header and picture need. No part of the picture is
  // copied, the size drops to the bare header and speed keeps the slot number.
  Record rec(76 + 499, 3);
  EXPECT_EQ(serve(rec.get()), 0xFFFFFFFFu);  // the position as it came
  EXPECT_EQ(rec.get()->size, 76u);
  EXPECT_EQ(rec.get()->speed, 3);
  EXPECT_EQ(rec.data()[0], 0);
  EXPECT_EQ(window.calls(), std::vector<std::string>{"signalShot(3)"});

  // A record that fits to the byte is served, so the limit is inclusive.
  Record exact(76 + 500, 3);
  EXPECT_EQ(serve(exact.get()), 99u);
  EXPECT_EQ(exact.get()->size, 576u);
}

TEST_F(PreviewHookTest, EveryOtherRecordGoesToTheChannelUnchanged) {
  table.put(0, 10, 0x44, 8, 8, 5);
  MEDIACMD other;
  mediaCmdInit(&other, ctGetValue, cmdflagCmdAlt, 900);
  EXPECT_EQ(serve(&other), 1u);
  MEDIACMD play;
  // The preview's own value id but a SetValue: the command has to match as well as the id before
  // the hook answers.
  mediaCmdInit(&play, ctSetValue, cmdflagCmdAlt, kPreviewValueId);
  serve(&play);
  EXPECT_EQ(forwarded(ctGetValue, 900), 1u);
  EXPECT_EQ(forwarded(ctSetValue, kPreviewValueId), 1u);
  EXPECT_TRUE(window.calls().empty());

  // Without a scope view the preview request itself goes there too.
  window.scopeView = false;
  // Slot 0 still holds a picture, so it is the missing scope view alone that sends this request to
  // the channel.
  Record rec;
  serve(rec.get());
  EXPECT_EQ(forwarded(ctGetValue, kPreviewValueId), 1u);
  EXPECT_TRUE(window.calls().empty());
}

TEST_F(PreviewHookTest, WithoutAChannelNothingHappens) {
  {
    ChannelWriteLock hold;
    // Closed and set to null under one write lock, so that no holder of the channel lock finds a
    // closed handle in g_dChanInt.
    avClose(&g_dChanInt);
    g_dChanInt = nullptr;
  }
  table.put(0, 10, 0x44, 8, 8, 5);
  // Cleared after the close, so the zero count at the end speaks for serve alone.
  hwbTestLogClear();
  Record rec(1234, 0);
  // The result is the record's own size, 1234, and not the stored picture's time stamp 5.
  EXPECT_EQ(serve(rec.get()), 1234u);
  EXPECT_EQ(rec.get()->size, 1234u);
  EXPECT_EQ(rec.data()[0], 0);
  EXPECT_TRUE(window.calls().empty());
  EXPECT_EQ(hwbTestLogCount(), 0u);
}

TEST_F(PreviewHookTest, WhenTheRequestForTheNextPictureCannotBeHandedOverTheHookAnswersMinusOne) {
  table.put(1, 10, 0x44, 8, 8, 5);
  window.refuseShots = true;
  Record rec(MEDIACMD_STD_SIZE, 1);
  // The slot holds a picture with time stamp 5, yet the refused signalShot decides the result.
  EXPECT_EQ(serve(rec.get()), 0xFFFFFFFFu);
}

TEST_F(PreviewHookTest, CopiesAreWholeWhileTheSlotIsSwappedOnAnotherThread) {
  // Every picture is filled with one byte value and its size, width and height derive
  // from that value: a copy that mixed two pictures, or read a freed one, shows.
  std::atomic<bool> stop{false};
  std::atomic<unsigned> puts{0};
  std::thread swapper([&] {
    for (unsigned i = 0; !stop; ++i) {
      // Runs from 1 to 200 and is never 0, so a picture byte can't be mistaken for the record's
      // zeroed storage.
      const unsigned char v = static_cast<unsigned char>(1 + i % 200);
      // For v = 10 this is 1070 bytes, 10 wide and 20 high. The checks below work the same figures
      // out again from the first byte copied.
      table.put(4, 1000u + v * 7u, v, v, 2u * v, i);
      puts = i + 1;
    }
  });
  // The copies below race the swaps only once the swapper runs: a loaded machine may start
  // it late.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (puts < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  if (puts < 2) {
    // The thread has to be stopped and joined before FAIL returns, since destroying a joinable
    // std::thread ends the program.
    stop = true;
    swapper.join();
    FAIL() << "the swapper thread never ran";
  }
  int served = 0;
  for (int i = 0; i < 3000; ++i) {
    Record rec(MEDIACMD_STD_SIZE, 4);
    serve(rec.get());
    MEDIACMD* r = rec.get();
    if (r->size == 85u) continue;  // before the first picture
    ++served;
    const unsigned char v = rec.data()[0];
    ASSERT_EQ(r->size, 76u + 1000u + v * 7u);
    ASSERT_EQ(r->start, v);
    ASSERT_EQ(r->end, 2u * v);
    const unsigned char* bytes = rec.data();
    ASSERT_TRUE(std::all_of(bytes, bytes + (r->size - 76u), [v](unsigned char b) { return b == v; }));
  }
  stop = true;
  swapper.join();
  // A loop that skipped all its rounds would pass without checking anything.
  EXPECT_GT(served, 0);
}

TEST(PictureConversions, APictureOfTheAskedSizeBecomesAJpegInTheRecord) {
  test::ensureQtApp();
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 10));
  QPixmap picture = QPixmap::fromImage(image);

  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, 0, kPreviewValueId);
  r.position = 1;
  r.start = 48;  // height
  r.end = 64;    // width
  const int length = qPixmapToMediaCmd(0, &picture, &r);
  ASSERT_GT(length, 0);
  EXPECT_EQ(r.size, 76u + static_cast<uint32_t>(length));
  EXPECT_EQ(r.flags & 0x2540u, 0x2540u);
  QImage back;
  ASSERT_TRUE(back.loadFromData(r.data, static_cast<int>(length), "JPEG"));
  EXPECT_EQ(back.size(), QSize(64, 48));
  // JPEG is lossy, so the red value may be up to 12 away from the 200 painted.
  EXPECT_NEAR(QColor(back.pixel(32, 24)).red(), 200, 12);

  // Any other size is answered with the picture's own, so nothing is read past it.
  const struct {
    uint32_t position, start, end;
  } others[] = {{1, 480, 640}, {0, 48, 64}, {1, 0, 64}, {1, 48, 5000}};
  // The second entry has the right size but position 0 and is refused too; the others differ in
  // height, in width or in both.
  for (const auto& o : others) {
    // Set up anew on each round, because the call before wrote the picture's own size into start
    // and end.
    mediaCmdInit(&r, ctGetValue, 0, kPreviewValueId);
    r.position = o.position;
    r.start = o.start;
    r.end = o.end;
    EXPECT_EQ(qPixmapToMediaCmd(0, &picture, &r), 0);
    EXPECT_EQ(r.start, 48u);
    EXPECT_EQ(r.end, 64u);
    EXPECT_EQ(r.size, MEDIACMD_STD_SIZE);
  }

  mediaCmdInit(&r, ctGetValue, 0, kPreviewValueId);
  // A position other than 0xFFFFFFFF makes it visible that the call without a picture overwrites
  // it.
  r.position = 5;
  EXPECT_EQ(qPixmapToMediaCmd(0, nullptr, &r), -1);
  EXPECT_EQ(r.size, 85u);
  EXPECT_EQ(r.position, 0xFFFFFFFFu);
}

TEST(PictureConversions, AnImageIsCopiedOnlyWhenItFits) {
  test::ensureQtApp();
  QImage small(8, 8, QImage::Format_RGB32);
  small.fill(Qt::white);
  MEDIACMD r;
  mediaCmdInit(&r);
  // 8 x 8 pixels of 4 bytes each; the result is the number of bytes copied.
  EXPECT_EQ(qPixmapToMediaCmd(&small, &r), 256u);
  EXPECT_EQ(r.data[0], 0xFF);

  QImage large(64, 64, QImage::Format_RGB32);  // 16 KB: more than the record holds
  large.fill(Qt::black);
  mediaCmdInit(&r);
  EXPECT_EQ(qPixmapToMediaCmd(&large, &r), 0u);
  EXPECT_EQ(r.data[0], 0);
  // The cast picks the QImage overload. A null image yields 0, the same answer as one that doesn't
  // fit.
  EXPECT_EQ(qPixmapToMediaCmd(static_cast<QImage*>(nullptr), &r), 0u);
}
