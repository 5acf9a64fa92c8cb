// Scope tiles on the built-in test board, drawn by a real OpenGL context (needs an X
// display: run under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <memory>

#include "glvideocontainer.h"
#include "hwboard_testing.h"
#include "hwcmd.h"
#include "settingsstore.h"
#include "signalgeometry.h"

namespace {

using orlivex::scope::ScopeTiles;

enum : uint32_t { kPicture = 254, kVector = 2, kWaveform = 3, kWaveformRgb = 4, kHistogram = 6 };

bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// Pixels brighter than a dim trace.
int litPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) > 60) ++n;
    }
  return n;
}

class TilesGL : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // With a display the offscreen platform makes GLX contexts, as the tiles have on
    // X11, without the keyboard set-up of the xcb platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    orlivex::tiles::setDefaultTileFormat();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "scope_gl_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    hwbTestReset();
    {
      ChannelWriteLock lock;
      g_dChanInt = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_NE(g_dChanInt, nullptr);
    ASSERT_EQ(qtValueSet(900, 2), 1);  // 625i 25: a small picture keeps the tests quick
  }

  void TearDown() override {
    container.reset();
    g_activeRegion = QRect();
    {
      ChannelWriteLock lock;
      if (g_dChanInt) avClose(&g_dChanInt);
    }
    hwbTestReset();
  }

  void drawType(uint32_t slot, uint32_t type, uint32_t options = 0) {
    MEDIACMD d = g_defaultMediaCmd;
    d.command = ctSetValue;
    d.flags = 0x10570;
    d.cmdalt = 64007;
    d.infoMask = slot;
    d.position = type;
    d.start = options | 0x800000;
    d.end = 50;
    d.videoMask = 0;
    d.audioMask = 0;
    ASSERT_EQ(SetMode(&d), 1);
  }

  GLVideoContainer* makeContainer(int count, int w, int h, bool attach) {
    container = std::make_unique<GLVideoContainer>(nullptr);
    container->resize(w, h);
    container->setVisibleQuads(count);
    container->SetVideoRateScale(25, 1);
    if (attach)
      for (int i = 0; i < 6; ++i) container->setChannel(i, g_dChanInt);
    container->show();
    return container.get();
  }

  bool live(int tile, int type) {
    GLVideo* t = container->tile(tile);
    return t->texture(0) != GLVideo::kNoTexture && t->lastFrameMs() != 0 && t->drawType() == type;
  }

  static QApplication* app;
  std::unique_ptr<GLVideoContainer> container;
};
QApplication* TilesGL::app = nullptr;

TEST_F(TilesGL, TilesShowThePictureAndTheScopes) {
  drawType(0, kPicture);
  drawType(1, kVector);
  drawType(2, kWaveform);
  drawType(3, kHistogram);
  // The region that ending an inner zoom leaves: the meshes are drawn line by line.
  setActiveRegion(0, 719, 0, 575);
  makeContainer(4, 801, 601, true);
  ASSERT_TRUE(waitFor(
      [&] { return live(0, kPicture) && live(1, kVector) && live(2, kWaveform) && live(3, kHistogram); }));
  pump(200);

  // The fill answered the board's picture size: the tiles took it over.
  uint w = 0, h = 0;
  container->GetVideoSize(0, w, h);
  EXPECT_EQ(w, 720u);
  EXPECT_EQ(h, 576u);
  EXPECT_EQ(container->tile(0)->graticuleKind(), 0);
  EXPECT_EQ(container->tile(1)->graticuleKind(), 1);
  EXPECT_EQ(container->tile(2)->graticuleKind(), 2);
  EXPECT_EQ(container->tile(3)->graticuleKind(), 3);
  EXPECT_NE(container->tile(2)->texture(2), GLVideo::kNoTexture);  // one texture per waveform part
  EXPECT_EQ(container->tile(0)->texture(1), GLVideo::kNoTexture);

  // Picture: 720 x 576 fitted into 401 x 301, bars over the top three quarters.
  const QImage pic = container->grabFrameBuffer(0);
  ASSERT_EQ(pic.size(), QSize(401, 301));
  const QColor green = pic.pixelColor(200, 100), white = pic.pixelColor(40, 100),
               band = pic.pixelColor(4, 100);
  EXPECT_NEAR(green.green(), 191, 4);
  EXPECT_LE(green.red(), 4);
  EXPECT_LE(green.blue(), 4);
  EXPECT_NEAR(white.red(), 191, 4);
  EXPECT_NEAR(white.blue(), 191, 4);
  EXPECT_EQ(band, QColor(0, 0, 0));

  // Scopes: a trace on a black ground. Bars make a dot per colour on the vectorscope,
  // above and below its centre.
  const QImage vector = container->grabFrameBuffer(1);
  EXPECT_GT(litPixels(vector.copy(0, 0, 401, 150)), 2);
  EXPECT_GT(litPixels(vector.copy(0, 151, 401, 150)), 2);
  for (int k : {2, 3}) {
    const QImage img = container->grabFrameBuffer(k);
    EXPECT_GT(litPixels(img), 200) << "tile " << k;
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0, 0, 0)) << "tile " << k;
  }
  EXPECT_TRUE(container->grabFrameBuffer(6).isNull());
  EXPECT_TRUE(container->grabFrameBuffer(-1).isNull());
}

TEST_F(TilesGL, ComposedScreenshotHoldsEachTileWhereItLies) {
  drawType(0, kPicture);
  drawType(1, kVector);
  drawType(2, kWaveform);
  drawType(3, kHistogram);
  // The region that ending an inner zoom leaves: the meshes are drawn line by line.
  setActiveRegion(0, 719, 0, 575);
  makeContainer(4, 801, 601, true);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture) && live(1, kVector) && live(2, kWaveform); }));
  ASSERT_EQ(qtValueSet(300, 1), 1);  // hold the frame: every grab sees the same picture
  pump(300);

  QVector<QImage> shots;
  QVector<QSize> sizes;
  for (int k = 0; k < 4; ++k) {
    shots << container->grabFrameBuffer(k);
    sizes << shots.back().size();
    EXPECT_EQ(sizes.back(), container->quadRect(k).size()) << k;
  }
  const QImage composite = container->screenShot(false).toImage();
  const orlivex::tiles::Composite layout = orlivex::tiles::compositeLayout(4, sizes);
  ASSERT_EQ(composite.size(), layout.size);
  ASSERT_EQ(layout.at[3], QPoint(401, 300));
  int compared = 0, differing = 0;
  for (int k = 0; k < 4; ++k)
    for (int y = 3; y < 298; y += 17)
      for (int x = 3; x < 397; x += 13) {
        ++compared;
        if (composite.pixelColor(layout.at[k] + QPoint(x, y)) != shots[k].pixelColor(x, y)) ++differing;
      }
  EXPECT_EQ(differing, 0) << "of " << compared;
  if (const char* dir = std::getenv("TILES_SHOT_DIR")) composite.save(QString(dir) + "/composite.png");
}

TEST_F(TilesGL, DetachedTilesSendNothingAndPollSlowly) {
  makeContainer(4, 402, 302, false);
  pump(100);
  hwbTestLogClear();
  pump(300);
  EXPECT_EQ(hwbTestLogCount(), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(container->tile(i)->refreshIntervalMs(), 100) << i;
  EXPECT_EQ(container->grabFrameBuffer(0).pixelColor(200, 150), QColor(0, 0, 0));
}

TEST_F(TilesGL, DrawTypeChangesOfTheLayerReachTheTile) {
  drawType(0, kPicture);
  makeContainer(1, 402, 302, true);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture); }));
  drawType(0, kWaveformRgb);
  ASSERT_TRUE(waitFor([&] { return live(0, kWaveformRgb) && container->tile(0)->graticuleKind() == 2; }));
  EXPECT_NE(container->tile(0)->texture(2), GLVideo::kNoTexture);
  pump(100);
  EXPECT_GT(litPixels(container->grabFrameBuffer(0)), 200);
  drawType(0, kVector);
  ASSERT_TRUE(waitFor([&] { return live(0, kVector) && container->tile(0)->graticuleKind() == 1; }));
  EXPECT_EQ(container->tile(0)->texture(1), GLVideo::kNoTexture);
  // No picture tile to select a region in.
  EXPECT_FALSE(container->setModeSelection(true));
  EXPECT_FALSE(container->tile(0)->innerZoomMode());
}

TEST_F(TilesGL, ActionSafeOutlineIsDrawnOverThePicture) {
  drawType(0, kPicture);
  makeContainer(1, 720, 576, true);
  container->SetVideoSize(720, 576);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture); }));
  auto brightestNear = [](const QImage& img, int x, int y) {
    int best = 0;
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor c = img.pixelColor(x + dx, y);
      best = std::max(best, std::min({c.red(), c.green(), c.blue()}));
    }
    return best;
  };
  const QImage before = container->grabFrameBuffer(0);
  EXPECT_LT(brightestNear(before, 36, 288), 230);

  container->setGuide(0, ScopeTiles::Guide::ActionSafe, true);
  const QRect action = container->tile(0)->zones().action;
  EXPECT_EQ(action, QRect(QPoint(36, 28), QPoint(683, 547)));
  pump(100);
  const QImage after = container->grabFrameBuffer(0);
  EXPECT_GE(brightestNear(after, 36, 288), 240);   // left edge, half way down
  EXPECT_GE(brightestNear(after, 684, 288), 240);  // right edge
  EXPECT_LT(brightestNear(after, 360, 288), 230);  // nothing inside
}

TEST_F(TilesGL, SafeAreasTakeTheirDefaultsFromEmptySettings) {
  {
    QSettingsOrlivex settings;
    for (const char* group : {"SafeGraphic", "SafeAction", "TitleAction"}) settings.remove(group);
  }
  makeContainer(1, 720, 576, false);
  container->SetVideoSize(720, 576);
  GLVideo* tile = container->tile(0);
  ASSERT_TRUE(waitFor([&] { return tile->zones().sw == 719 && tile->zones().sh == 575; }));
  ASSERT_EQ(tile->zones().dx, 0);
  ASSERT_EQ(tile->zones().dy, 0);
  const struct {
    const char* name;
    QRect orlivex::tiles::ZoneRects::*rect;
    QRect expected;
  } cases[] = {
      {"graphic safe, 3.5 %", &orlivex::tiles::ZoneRects::graphic, QRect(QPoint(25, 20), QPoint(694, 555))},
      {"action safe, 5 %", &orlivex::tiles::ZoneRects::action, QRect(QPoint(36, 28), QPoint(683, 547))},
      {"title safe, 1 %", &orlivex::tiles::ZoneRects::title, QRect(QPoint(7, 5), QPoint(712, 570))},
  };
  for (const auto& c : cases) {
    const QRect r = tile->zones().*c.rect;
    EXPECT_EQ(r, c.expected) << c.name << ": x " << r.left() << " to " << r.right() << ", y " << r.top()
                             << " to " << r.bottom();
  }
}

}  // namespace
