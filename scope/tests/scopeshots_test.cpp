/*
 * Exercises the path of a preview picture: tryRaise() counts a request, the view's
 * onTakeScreenShot() fills a slot and lowers the count, and copy() hands the slot's JPEG bytes and
 * figures to a reader. Encoding through store() and reading are also tested without a view, once
 * with a reader thread running against the writer. Further tests drive the screenshot file dialog,
 * with its remembered folder and filter, and the Capture menu. Slots and counters are global state
 * shared by the tests, so they have to be reset between them.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>

#include <atomic>
#include <thread>
#include <vector>

#include "dialogscript.h"
#include "previewshots.h"
#include "scopetestsupport.h"
#include "scopeview.h"
#include "settingsstore.h"
#include "syncwait_testing.h"
#include "sysutil.h"
#include "testsupport.h"
#include "ymos.h"

using namespace scopetest;

namespace {

// Resets the shots on both sides of a test, because pictures and counts outlive the view that
// produced them. The reset in SetUp also covers counts left by a test that does not use this
// fixture.
class ScopeShotsTest : public ScopeTest {
 protected:
  void SetUp() override {
    ScopeTest::SetUp();
    resetShots();
  }
  void TearDown() override {
    resetShots();
    ScopeTest::TearDown();
  }
  // Drops the stored pictures and then zeroes the counters under g_ScreenShotMutex, the lock the
  // fixture's tests also hold when they read the counters directly.
  static void resetShots() {
    orlivex::shots::clear();
    QMutexLocker hold(&g_ScreenShotMutex);
    for (auto& c : glarShotsOutstanding) c = 0;
    glShotsOutstanding = 0;
  }
};

// A null buffer of length 0 asks copy() for the figures alone. The width counts only when the slot
// has bytes, so an empty slot gives 0.
uint32_t slotWidth(int slot) {
  orlivex::shots::SlotFigures f;
  orlivex::shots::copy(slot, nullptr, 0, &f);
  return f.size ? f.width : 0;
}

// Reads in two steps: the first copy() tells the size, the second fetches the bytes into a buffer
// of that size. An empty slot, or a byte count that differs from the first answer, gives a null
// image.
QImage slotPicture(int slot) {
  orlivex::shots::SlotFigures f;
  orlivex::shots::copy(slot, nullptr, 0, &f);
  std::vector<unsigned char> bytes(f.size);
  if (f.size == 0 || orlivex::shots::copy(slot, bytes.data(), f.size, nullptr) != f.size) return QImage();
  return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "JPG");
}

// Fetches the path first, then closes the log before reading it back from disk.
QString logText() {
  char path[YM_MAX_PATH];
  ErrLogGetPath(path, sizeof path);
  ErrLogClose();
  return QString::fromStdString(orlivex::test::readFile(path));
}

// ---- Preview requests.

TEST_F(ScopeShotsTest, RequestFillsItsSlotAndLowersItsCounter) {
  // The width tells which picture was taken: request 3 means tile 2, which is 22 wide, while the
  // whole area is 100 wide. Requests outside the tile range, such as -1 and 12, also end in slot
  // 0.
  const struct {
    int request;
    int slot;        // -1: no slot changes
    uint32_t width;  // of the picture the slot holds
  } cases[] = {
      {3, 3, 22},  // tile 2
      {5, -1, 0},  // four tiles shown: tile 4 is not
      {0, 0, 100}, {7, 0, 100}, {8, 0, 100}, {12, 0, 100}, {-1, 0, 100},
  };
  Parts parts;
  parts.install(true, false);
  QScopeView view(nullptr);
  parts.tiles->m_visible = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    resetShots();
    // Raised twice but served once, so the counter must end at 1. A single raise could not tell
    // lowering by one from resetting to zero.
    ASSERT_TRUE(orlivex::shots::tryRaise(c.request));
    ASSERT_TRUE(orlivex::shots::tryRaise(c.request));
    view.onTakeScreenShot(c.request);
    {
      QMutexLocker hold(&g_ScreenShotMutex);
      EXPECT_EQ(orlivex::shots::counterFor(c.request), 1);
      // The request lowered only its own counter.
      int64_t others = 0;
      for (int i = 0; i <= 8; ++i)
        if (i != c.request) others += glarShotsOutstanding[i];
      // Requests 0 to 8 have their own counters, so the shared one must stay 0 for them. For -1
      // and 12 the shared counter is the request's own and is left out of the sum.
      if (c.request >= 0 && c.request <= 8) others += glShotsOutstanding;
      EXPECT_EQ(others, 0);
    }
    for (int s = 0; s < orlivex::shots::kSlots; ++s) EXPECT_EQ(slotWidth(s), s == c.slot ? c.width : 0u) << s;
  }
  view.close();
}

TEST_F(ScopeShotsTest, SlotHoldsAJpegOfThePictureWithItsFigures) {
  vsyncTestSetClock(1, 5000);
  Parts parts;
  parts.install(true, false);
  QScopeView view(nullptr);
  parts.tiles->m_visible = 2;
  view.onTakeScreenShot(2);
  // The clock is changed before the slot is read, so the 5000 expected below must be the time
  // stored with the picture, not the time of reading.
  vsyncTestSetClock(0, 0);
  orlivex::shots::SlotFigures f;
  orlivex::shots::copy(2, nullptr, 0, &f);
  EXPECT_EQ(f.width, 21u);
  EXPECT_EQ(f.height, 10u);
  EXPECT_EQ(f.lastMs, 5000u);
  const QImage picture = slotPicture(2);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(21, 10));
  view.close();
}

// No parts are installed here, so there is no picture to take. The raised count for request 1 must
// still come down, or it would keep using up that request's limit.
TEST_F(ScopeShotsTest, NoTilesServesNothingButReleasesTheRequest) {
  QScopeView view(nullptr);
  ASSERT_TRUE(orlivex::shots::tryRaise(1));
  view.onTakeScreenShot(1);
  view.onTakeScreenShot(0);
  QMutexLocker hold(&g_ScreenShotMutex);
  EXPECT_EQ(glarShotsOutstanding[1], 0);
  for (int s = 0; s < orlivex::shots::kSlots; ++s) EXPECT_EQ(g_pScreenShot[s], nullptr);
  // Lets go of the mutex so that the view does not close while this thread holds it.
  hold.unlock();
  view.close();
}

// ---- Encoding into a slot.

TEST_F(ScopeShotsTest, TinyAndFullHdPicturesEncodeWithinTheirBuffer) {
  for (QSize size : {QSize(1, 1), QSize(1920, 1080)}) {
    SCOPED_TRACE(size.width());
    QImage image(size, QImage::Format_RGB32);
    // Noise is the hardest case for the encoder's size.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        image.setPixel(x, y, qRgb((x * 37) & 255, (y * 91) & 255, (x ^ y) & 255));
    ASSERT_GT(orlivex::shots::store(1, image), 0u);
    // JPEG is lossy, so only the dimensions are compared, not the pixels.
    EXPECT_EQ(slotPicture(1).size(), size);
  }
}

// A null image makes store() return 0 and must leave the 8 pixel wide picture in slot 0 as it was,
// byte count included.
TEST_F(ScopeShotsTest, FailedPictureKeepsThePreviousOne) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  const uint32_t size = orlivex::shots::store(0, image);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(orlivex::shots::store(0, QImage()), 0u);
  EXPECT_EQ(orlivex::shots::store(7, image), 0u);  // never written
  orlivex::shots::SlotFigures f;
  orlivex::shots::copy(0, nullptr, 0, &f);
  EXPECT_EQ(f.size, size);
  EXPECT_EQ(f.width, 8u);
  EXPECT_EQ(slotWidth(7), 0u);
}

// ---- Reading a slot.

TEST_F(ScopeShotsTest, ReaderRefusesBadSlotsAndShortBuffers) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::blue);
  const uint32_t size = orlivex::shots::store(4, image);
  ASSERT_GT(size, 0u);
  // The 0xAA filling differs from the 0xFF that starts a JPEG, so the first byte shows whether a
  // refused copy() wrote there.
  std::vector<unsigned char> out(size, 0xAA);
  EXPECT_EQ(orlivex::shots::copy(9, out.data(), size, nullptr), -1);
  EXPECT_EQ(orlivex::shots::copy(-1, out.data(), size, nullptr), -1);
  orlivex::shots::SlotFigures f;
  // One byte too few is refused with -1, yet the figures are still filled in, so a caller can
  // enlarge its buffer and try again.
  EXPECT_EQ(orlivex::shots::copy(4, out.data(), size - 1, &f), -1);
  EXPECT_EQ(f.size, size);  // tells the room needed
  EXPECT_EQ(out[0], 0xAA);  // nothing copied
  EXPECT_EQ(orlivex::shots::copy(4, out.data(), size, nullptr), static_cast<int64_t>(size));
  EXPECT_EQ(out[0], 0xFF);  // JPEG start marker
  EXPECT_EQ(out[1], 0xD8);
  EXPECT_EQ(orlivex::shots::copy(5, out.data(), size, nullptr), 0);  // empty
}

// The pictures are 40x8 and 8x40, so bytes of one paired with figures of the other show up as a
// size mismatch.
TEST_F(ScopeShotsTest, ReaderAlwaysSeesOnePictureWithItsOwnFigures) {
  QImage wide(40, 8, QImage::Format_RGB32);
  wide.fill(Qt::white);
  QImage tall(8, 40, QImage::Format_RGB32);
  tall.fill(Qt::black);
  ASSERT_GT(orlivex::shots::store(0, wide), 0u);
  std::atomic<bool> run{true};
  std::atomic<int> mismatches{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    std::vector<unsigned char> buffer(64 * 1024);
    while (run) {
      orlivex::shots::SlotFigures f;
      const int64_t n = orlivex::shots::copy(0, buffer.data(), static_cast<uint32_t>(buffer.size()), &f);
      if (n <= 0) continue;
      const QImage got = QImage::fromData(buffer.data(), static_cast<int>(n), "JPG");
      if (got.size() != QSize(static_cast<int>(f.width), static_cast<int>(f.height))) ++mismatches;
      ++reads;
    }
  });
  // Odd passes store the wide picture and even ones the tall, so each store changes the
  // dimensions. The wait after the loop makes sure of at least 50 successful reads, even if the
  // writer finishes before the reader gets going.
  for (int i = 0; i < 400; ++i) orlivex::shots::store(0, (i % 2) ? wide : tall);
  while (reads < 50) std::this_thread::yield();
  run = false;
  reader.join();
  EXPECT_EQ(mismatches, 0);
}

// ---- Screenshot files.

TEST_F(ScopeShotsTest, ScreenshotSavesInTheChosenFilterFormatAndRemembersIt) {
  // Each name carries the extension of the other format, so the file's first bytes prove that the
  // chosen filter decides: shot.bmp saved with the PNG filter must hold a PNG.
  const struct {
    const char* name;
    const char* filter;
    QByteArray magic;
  } cases[] = {
      {"shot.bmp", "Portable Network Graphics (*.png)", QByteArray("\x89PNG", 4)},
      {"shot.png", "Windows Bitmap (*.bmp)", QByteArray("BM")},
  };
  Parts parts;
  parts.install(true, false);
  QScopeView view(nullptr);
  const QString dir = QString::fromStdString(orlivex::test::makeTempDir("shots"));
  char pictures[YM_MAX_PATH] = {};
  ymOSGetPicturesDir(pictures, sizeof pictures);
  // With no folder remembered yet, the first dialog must open in the pictures directory.
  QString expectedStart = QString::fromUtf8(pictures);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new script for each pass keeps the request count at 1.
    orlivex::test::DialogScript script;
    const QString file = QDir(dir).filePath(c.name);
    script.acceptFile(file, c.filter);
    view.onScreenShot();
    ASSERT_EQ(script.requests().size(), 1);
    const auto& r = script.requests().first();
    EXPECT_EQ(r.title, QString("Screen Shot File"));
    EXPECT_EQ(r.directory, expectedStart);
    EXPECT_EQ(r.filter, QString("Windows Bitmap (*.bmp);;Portable Network Graphics (*.png);;"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Four bytes are read but the BMP mark is only two long, hence startsWith() rather than
    // equality.
    EXPECT_TRUE(saved.read(4).startsWith(c.magic));
    QSettingsOrlivex settings;
    EXPECT_EQ(settings.value("screenshots").toString(), QDir(dir).absolutePath());
    EXPECT_EQ(settings.value("filtertype").toString(), QString(c.filter));
    expectedStart = QDir(dir).absolutePath();  // the next dialog starts there
  }
  view.close();
}

// The folder "missing" is not created, so the save fails. The values stored beforehand must
// survive, which shows that folder and filter are remembered only after a successful save.
TEST_F(ScopeShotsTest, UnwritableFileIsLoggedAndForgotten) {
  Parts parts;
  parts.install(true, false);
  QScopeView view(nullptr);
  {
    QSettingsOrlivex settings;
    settings.setValue("screenshots", "/kept/folder");
    settings.setValue("filtertype", "kept filter");
  }
  const QString file = QString::fromStdString(orlivex::test::makeTempDir("noshots")) + "/missing/shot.png";
  orlivex::test::DialogScript script;
  script.acceptFile(file, "Portable Network Graphics (*.png)");
  view.onScreenShot();
  EXPECT_FALSE(QFile::exists(file));
  QSettingsOrlivex settings;
  EXPECT_EQ(settings.value("screenshots").toString(), QString("/kept/folder"));
  EXPECT_EQ(settings.value("filtertype").toString(), QString("kept filter"));
  const QString log = logText();
  EXPECT_TRUE(log.contains("ERROR")) << log.toStdString();
  EXPECT_TRUE(log.contains(file)) << log.toStdString();
  view.close();
}

// No file is accepted in the script, so the dialog is asked for once and yields none. Neither key
// may exist afterwards, which relies on settings that start without them.
TEST_F(ScopeShotsTest, CancelledDialogSavesAndStoresNothing) {
  Parts parts;
  parts.install(true, false);
  QScopeView view(nullptr);
  orlivex::test::DialogScript script;
  view.onScreenShot();
  EXPECT_EQ(script.requests().size(), 1);
  QSettingsOrlivex settings;
  EXPECT_FALSE(settings.contains("screenshots"));
  EXPECT_FALSE(settings.contains("filtertype"));
  view.close();
}

// ---- Context menu.

TEST_F(ScopeShotsTest, CaptureEntriesWorkAndRelayTheFrameCommands) {
  QScopeView view(nullptr);
  QMenu* capture = nullptr;
  for (QAction* a : view.menu()->actions())
    if (a->text() == "Capture") capture = a->menu();
  ASSERT_NE(capture, nullptr);
  QStringList entries;
  for (QAction* a : capture->actions())
    if (!a->isSeparator()) {
      entries << a->text();
      EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
  EXPECT_EQ(entries, (QStringList{"Display", "Save Frame (JPG)", "Save Frame", "Load Frame"}));
  QSignalSpy shots(&view, SIGNAL(snapShot(int)));
  QSignalSpy loads(&view, SIGNAL(LoadFrame()));
  // Triggers the entries in menu order, so the first snapShot value, 80, belongs to "Save Frame
  // (JPG)" and the second, 101, to "Save Frame". "Load Frame" raises LoadFrame() instead.
  for (QAction* a : capture->actions())
    if (a->text() != "Display" && !a->isSeparator()) a->trigger();
  ASSERT_EQ(shots.count(), 2);
  EXPECT_EQ(shots.at(0).at(0).toInt(), 80);
  EXPECT_EQ(shots.at(1).at(0).toInt(), 101);
  EXPECT_EQ(loads.count(), 1);
  view.close();
}

}  // namespace

// Runs without the fixture and therefore zeroes the counters itself. A counter takes three raises;
// the fourth is refused and leaves it at 3.
TEST(PreviewShots, PerRequestCountersOnlyForZeroToEight) {
  for (int64_t& c : glarShotsOutstanding) c = 0;
  glShotsOutstanding = 0;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(orlivex::shots::tryRaise(2));
  EXPECT_FALSE(orlivex::shots::tryRaise(2));
  EXPECT_EQ(glarShotsOutstanding[2], 3);
  EXPECT_TRUE(orlivex::shots::tryRaise(8));
  EXPECT_EQ(glarShotsOutstanding[8], 1);
  // -1, 9 and 12 share the whole-area counter.
  EXPECT_TRUE(orlivex::shots::tryRaise(-1));
  EXPECT_TRUE(orlivex::shots::tryRaise(9));
  EXPECT_TRUE(orlivex::shots::tryRaise(12));
  EXPECT_FALSE(orlivex::shots::tryRaise(-1));
  EXPECT_EQ(glShotsOutstanding, 3);
  orlivex::shots::lower(-1);
  EXPECT_EQ(glShotsOutstanding, 2);
  // Five calls against a count of 3 go 2, 1, 0 and then stay there: lower() never takes a counter
  // below zero.
  for (int i = 0; i < 5; ++i) orlivex::shots::lower(2);
  EXPECT_EQ(glarShotsOutstanding[2], 0);
}
