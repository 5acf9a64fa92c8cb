// Scope tiles on the built-in test board, drawn by a real OpenGL context (needs an X
// display: run under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>

#include <cstdlib>
#include <functional>
#include <memory>

#include "errlog.h"
#include "gltestsupport.h"
#include "glvideocontainer.h"
#include "hwboard_testing.h"
#include "hwcmd.h"
#include "settingsstore.h"
#include "signalgeometry.h"

namespace {

using orlivex::scope::ScopeTiles;

// Draw type numbers: drawType() sends them in the position field, and live() compares them with
// the type a tile reports. The audio, status and timing test passes further numbers directly.
enum : uint32_t { kPicture = 254, kVector = 2, kWaveform = 3, kWaveformRgb = 4, kHistogram = 6 };

using gltest::pump;
using gltest::waitFor;

// Pixels brighter than a dim trace.
int litPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The brightest channel decides, so a pure blue or red trace counts as much as a white one.
      // The bound is exclusive: a pixel whose brightest channel is 60 is not lit, one at 61 is.
      if (std::max({c.red(), c.green(), c.blue()}) > 60) ++n;
    }
  return n;
}

// Fixture that gives each test a freshly reset board, one open channel in g_dChanInt and, through
// makeContainer(), a container of six tiles. The tests set the layer up with drawType(), wait with
// live() until frames of the wanted type have been drawn, then grab images or read the board's
// command log.
class TilesGL : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app = gltest::glApplication("scope_gl_tests"); }

  void SetUp() override {
    // A skip ends SetUp here, before a channel is opened, and the test body is not run. TearDown
    // still runs, so it checks g_dChanInt before closing it.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    hwbTestReset();
    {
      // The write lock covers just the opening of the channel and is released at the end of the
      // block, before qtValueSet() is called.
      ChannelWriteLock lock;
      g_dChanInt = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
    }
    ASSERT_NE(g_dChanInt, nullptr);
    ASSERT_EQ(qtValueSet(900, 0x11A04219), 1);  // 625i: a small picture keeps the tests quick
  }

  void TearDown() override {
    // The container goes first, so that no tile is left drawing from the channel when it is closed
    // below.
    container.reset();
    // The region is a global that setActiveRegion() and a dragged inner zoom change; left set, it
    // would carry over into the next test.
    g_activeRegion = QRect();
    {
      ChannelWriteLock lock;
      if (g_dChanInt) avClose(&g_dChanInt);
    }
    hwbTestReset();
  }

  // Sets the draw type of one tile's slot by command 64007. The ASSERT in here leaves just this
  // helper: a refused command fails the test, but the calling test runs on to its next line.
  void drawType(uint32_t slot, uint32_t type, uint32_t options = 0) {
    MEDIACMD d = g_defaultMediaCmd;
    d.command = ctSetValue;
    d.flags = 0x10570;
    d.cmdalt = 64007;
    d.infoMask = slot;
    d.position = type;
    // The option bits share the start field with the fixed bit 0x800000: options 0x80000000 are
    // sent as 0x80800000.
    d.start = options | 0x800000;
    d.end = 50;
    d.videoMask = 0;
    d.audioMask = 0;
    ASSERT_EQ(SetMode(&d), 1);
  }

  // Builds the container at w x h with count tiles visible. Channels and signals are connected
  // before show(), so the first frame drawn is already counted. The fixture keeps ownership; the
  // returned pointer is good until TearDown.
  GLVideoContainer* makeContainer(int count, int w, int h, bool attach) {
    container = std::make_unique<GLVideoContainer>(nullptr);
    container->resize(w, h);
    container->setVisibleQuads(count);
    container->SetVideoRateScale(25, 1);
    if (attach)
      for (int i = 0; i < 6; ++i) container->setChannel(i, g_dChanInt);
    // All six tiles are prepared, including those that count leaves hidden. The lambda writes to
    // the fixture's arrays through this, which holds because TearDown destroys the container while
    // the fixture still exists.
    for (int i = 0; i < 6; ++i) {
      drawn[i] = 0;
      QObject::connect(container->tile(i), &GLVideo::frameDrawn, [this, i](int type) {
        drawnType[i] = type;
        ++drawn[i];
      });
    }
    container->show();
    return container.get();
  }

  // Textures hold the images of the tile's type once it has drawn a frame from them (the
  // layer's scope worker makes them).
  bool live(int tile, int type) {
    // The tile's present type and the type of its last drawn frame must both match. After a switch
    // from 254 to 4 the tile may already report 4 while drawnType still holds 254, and it is not
    // live until a frame of type 4 has been drawn.
    GLVideo* t = container->tile(tile);
    return t->texture(0) != GLVideo::kNoTexture && t->lastFrameMs() != 0 && t->drawType() == type &&
           drawnType[tile] == type;
  }

  // Frames drawn per tile since makeContainer(), which sets the counts back to zero.
  int drawn[6] = {};
  int drawnType[6] = {};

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
  // Split in four, 801 x 601 gives a first tile of 401 x 301, the size on which the pixel
  // positions below are based.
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
  // The height limits the fit: 301 / 576 is about 0.52, so the picture is about 376 wide and
  // leaves some 12 black columns on either side. Thus x = 4 lies in the black band, while x = 40
  // and x = 200 lie on bars.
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
  // The two copies take rows 0 to 149 and 151 to 300 and leave out row 150, the middle of the 301,
  // so a trace lying just on the centre line cannot satisfy either check.
  EXPECT_GT(litPixels(vector.copy(0, 0, 401, 150)), 2);
  EXPECT_GT(litPixels(vector.copy(0, 151, 401, 150)), 2);
  for (int k : {2, 3}) {
    const QImage img = container->grabFrameBuffer(k);
    EXPECT_GT(litPixels(img), 200) << "tile " << k;
    // The corner pixel shows that the ground stays black, so the lit pixels counted above are not
    // a brightened background.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0, 0, 0)) << "tile " << k;
  }
  // Tile numbers run from 0 to 5; one outside that range gives a null image.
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
  // The held frame's images: every tile has drawn from them.
  int before[4];
  // The counts are taken after the hold is set, so a higher count proves a draw made since then.
  // live() would not do here, as it may still be true from an earlier frame.
  for (int k = 0; k < 4; ++k) before[k] = drawn[k];
  ASSERT_TRUE(waitFor([&] {
    for (int k = 0; k < 4; ++k)
      if (drawn[k] == before[k]) return false;
    return true;
  }));
  pump(300);

  QVector<QImage> shots;
  QVector<QSize> sizes;
  for (int k = 0; k < 4; ++k) {
    shots << container->grabFrameBuffer(k);
    sizes << shots.back().size();
    // A grab has the size of the tile's place in the container, and the layout below is computed
    // from these sizes.
    EXPECT_EQ(sizes.back(), container->quadRect(k).size()) << k;
  }
  const QImage composite = container->screenShot(false).toImage();
  const orlivex::tiles::Composite layout = orlivex::tiles::compositeLayout(4, sizes);
  ASSERT_EQ(composite.size(), layout.size);
  // The offset of the fourth tile is pinned as a number, so the pixel comparison does not rest on
  // compositeLayout() alone.
  ASSERT_EQ(layout.at[3], QPoint(401, 300));
  int compared = 0, differing = 0;
  for (int k = 0; k < 4; ++k)
    for (int y = 3; y < 298; y += 17)
      for (int x = 3; x < 397; x += 13) {
        // The grid takes 18 rows (3 to 292) by 31 columns (3 to 393) per tile, 2232 points over
        // the four. It stops short of the edges, where neighbouring tiles meet.
        ++compared;
        if (composite.pixelColor(layout.at[k] + QPoint(x, y)) != shots[k].pixelColor(x, y)) ++differing;
      }
  EXPECT_EQ(differing, 0) << "of " << compared;
  // The image is written just when TILES_SHOT_DIR is set, for looking at by eye; no check depends
  // on it.
  if (const char* dir = std::getenv("TILES_SHOT_DIR")) composite.save(QString(dir) + "/composite.png");
}

TEST_F(TilesGL, DetachedTilesSendNothingAndPollSlowly) {
  makeContainer(4, 402, 302, false);
  pump(100);
  // Whatever was sent while the container was made and shown is dropped from the log here, so the
  // count below covers the next 300 ms alone.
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
  // The graticule kind is part of the wait, since live() looks at textures and draw types but not
  // at the graticule.
  ASSERT_TRUE(waitFor([&] { return live(0, kWaveformRgb) && container->tile(0)->graticuleKind() == 2; }));
  EXPECT_NE(container->tile(0)->texture(2), GLVideo::kNoTexture);
  pump(100);
  EXPECT_GT(litPixels(container->grabFrameBuffer(0)), 200);
  drawType(0, kVector);
  ASSERT_TRUE(waitFor([&] { return live(0, kVector) && container->tile(0)->graticuleKind() == 1; }));
  // A waveform uses textures 0 to 2 and a vectorscope texture 0, so the switch must give up the
  // further ones.
  EXPECT_EQ(container->tile(0)->texture(1), GLVideo::kNoTexture);
  // No picture tile to select a region in.
  EXPECT_FALSE(container->setModeSelection(true));
  EXPECT_FALSE(container->tile(0)->innerZoomMode());
}

// A tile switch logs the textures it deletes by their names, and the texture line ends
// its line in the log file.
QStringList g_messages;
// A Qt message handler is a plain function and cannot capture anything, hence the list at
// namespace scope.
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  g_messages << text;
}

TEST_F(TilesGL, SwitchesLogTheTexturesTheyDeleteInWholeLines) {
  drawType(0, kPicture);
  g_messages.clear();
  // Installed before the container is made, so that messages from its creation and first frames
  // are kept too.
  QtMessageHandler old = qInstallMessageHandler(keepMessage);
  makeContainer(1, 402, 302, true);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture); }));
  drawType(0, kWaveform);
  ASSERT_TRUE(waitFor([&] { return live(0, kWaveform); }));
  container->setVisibleQuads(1);
  pump(100);
  qInstallMessageHandler(old);
  int deletes = 0;
  for (const QString& m : g_messages) {
    if (!m.contains("glDeleteTextures")) continue;
    ++deletes;
    // 4294967295 is -1 read as an unsigned 32-bit number; a delete line showing it would not be
    // naming a real texture.
    EXPECT_FALSE(m.contains("4294967295")) << m.toStdString();
  }
  // Without at least one match the loop above would have passed having checked nothing. The count
  // of texture lines below serves the same end.
  EXPECT_GT(deletes, 0);
  char path[4096] = {};
  ASSERT_EQ(ErrLogGetPath(path, sizeof(path)), 0);
  QFile log(QString::fromUtf8(path));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(log.readAll()).split('\n');
  int textureLines = 0;
  for (const QString& line : lines) {
    // The whole log file is read, so texture lines written before this test are held to the same
    // form.
    if (!line.contains("GenTexture(quad=")) continue;
    ++textureLines;
    EXPECT_TRUE(line.trimmed().startsWith("GenTexture(quad=")) << line.toStdString();
    EXPECT_TRUE(line.trimmed().endsWith(")")) << "nothing glued after it: " << line.toStdString();
  }
  EXPECT_GT(textureLines, 0);
}

TEST_F(TilesGL, ActionSafeOutlineIsDrawnOverThePicture) {
  drawType(0, kPicture);
  makeContainer(1, 720, 576, true);
  container->SetVideoSize(720, 576);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture); }));
  // Taking the darkest channel singles out near-white pixels: a pure green (0, 255, 0) counts as
  // 0. The best of three columns, x - 1 to x + 1, allows the line to lie one pixel to either side.
  auto brightestNear = [](const QImage& img, int x, int y) {
    int best = 0;
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor c = img.pixelColor(x + dx, y);
      best = std::max(best, std::min({c.red(), c.green(), c.blue()}));
    }
    return best;
  };
  const QImage before = container->grabFrameBuffer(0);
  // The baseline: the picture itself is not bright enough here to be taken for the outline.
  EXPECT_LT(brightestNear(before, 36, 288), 230);

  container->setGuide(0, ScopeTiles::Guide::ActionSafe, true);
  const QRect action = container->tile(0)->zones().action;
  // Both corners are inclusive: 36 to 683 is 648 columns, 90 % of 720. The right edge is looked
  // for at 684 below, and the three-column window reaches from 683 to 685.
  EXPECT_EQ(action, QRect(QPoint(36, 28), QPoint(683, 547)));
  pump(100);
  const QImage after = container->grabFrameBuffer(0);
  EXPECT_GE(brightestNear(after, 36, 288), 240);   // left edge, half way down
  EXPECT_GE(brightestNear(after, 684, 288), 240);  // right edge
  EXPECT_LT(brightestNear(after, 360, 288), 230);  // nothing inside
}

// ---- Interaction.

void press(QWidget* w, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // sendEvent() delivers the event at once, so the tile has handled it when this helper returns.
  // The pressed button is also passed as the one held down.
  QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, mods);
  QCoreApplication::sendEvent(w, &e);
}
void release(QWidget* w, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // On a release the set of buttons still held is empty, whereas the button that changed is given
  // separately.
  QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, mods);
  QCoreApplication::sendEvent(w, &e);
}
void move(QWidget* w, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // A move has no button of its own; what makes it a drag is the set of held buttons.
  QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, held, mods);
  QCoreApplication::sendEvent(w, &e);
}
void doubleClick(QWidget* w, QPoint at, Qt::KeyboardModifiers mods) {
  // Just the double-click event is sent, without the press and release that a real mouse would
  // produce before it.
  QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
  QCoreApplication::sendEvent(w, &e);
}
void wheel(QWidget* w, QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // The delta is the vertical angle, 120 for one notch of a common wheel. It stays vertical with
  // Alt held as well.
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

TEST_F(TilesGL, RightClickResetsItsTileAndHeldLongerAllTiles) {
  makeContainer(4, 402, 302, false);
  auto zoomAll = [&]() {
    for (int i = 0; i < 6; ++i) container->setZoomLevel(i, 2.0f);
  };
  zoomAll();
  GLVideo* first = container->tile(0);
  press(first, QPoint(50, 50), Qt::RightButton);
  pump(50);
  release(first, QPoint(50, 50), Qt::RightButton);
  // Checked before the long pump, so this is the reset of a short click and not the work of the
  // 750 ms check.
  EXPECT_EQ(container->getZoomLevel(0), 1.0f);
  pump(1000);  // the 750 ms check finds no tile still held
  for (int i = 1; i < 6; ++i) EXPECT_EQ(container->getZoomLevel(i), 2.0f) << i;

  zoomAll();
  press(first, QPoint(50, 50), Qt::RightButton);
  // The event loop has to run past 750 ms with the button still down, or the check that resets all
  // the tiles would not come due.
  pump(1000);
  release(first, QPoint(50, 50), Qt::RightButton);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(container->getZoomLevel(i), 1.0f) << i;
}

TEST_F(TilesGL, ControlDoubleClickTogglesTheQuadSwitchAndAPlainOneIsPassedOn) {
  makeContainer(4, 402, 302, true);
  int doubleClicks = 0;
  QObject::connect(container.get(), &GLVideoContainer::doubleClick, [&]() { ++doubleClicks; });
  GLVideo* tile = container->tile(2);
  // The switch starts off, so three double clicks must send 1, 0 and 1. The command carries the
  // tile's number, 2, in infoMask.
  for (uint32_t expected : {1u, 0u, 1u}) {
    doubleClick(tile, QPoint(20, 20), Qt::ControlModifier);
    HWB_LOGENTRY e;
    ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64014, &e), 0);
    EXPECT_EQ(e.sent.position, expected);
    EXPECT_EQ(e.sent.infoMask, 2u);
    EXPECT_EQ(e.sent.flags, 0x10060u);
  }
  EXPECT_EQ(doubleClicks, 0);
  // The log still holds the three switch commands, so it is emptied first; otherwise the search
  // for a missing command would find an old one.
  hwbTestLogClear();
  doubleClick(tile, QPoint(20, 20), Qt::NoModifier);
  EXPECT_EQ(doubleClicks, 1);
  HWB_LOGENTRY e;
  EXPECT_EQ(hwbTestLogFindLast(ctSetValue, 64014, &e), -1);
}

TEST_F(TilesGL, DataPickReportsPicturePositionsAndStepsOnTheWheel) {
  drawType(0, kPicture);
  makeContainer(1, 402, 302, true);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture); }));
  GLVideo* tile = container->tile(0);
  ASSERT_EQ(tile->size(), QSize(402, 302));
  container->setDataPick(0, true);
  EXPECT_TRUE(tile->dataPick());

  QList<QPoint> clicks;
  QStringList steps;
  QObject::connect(container.get(), &GLVideoContainer::clicked, [&](QPoint p) { clicks << p; });
  QObject::connect(container.get(), &GLVideoContainer::lineChange,
                   [&](bool up, Qt::KeyboardModifiers) { steps << QString("line %1").arg(up); });
  QObject::connect(container.get(), &GLVideoContainer::pixelChange,
                   [&](bool up, Qt::KeyboardModifiers m) {
                     steps << QString("pixel %1 %2").arg(up).arg(m == Qt::ControlModifier);
                   });
  // The press is at half the tile's width and height, 201 of 402 and 151 of 302, which is the
  // middle of the picture: (360, 288). Bands beside the picture do not shift it.
  press(tile, QPoint(201, 151), Qt::LeftButton);
  release(tile, QPoint(201, 151), Qt::LeftButton);
  // 720 x 576 shown in 402 x 302.
  EXPECT_EQ(clicks, QList<QPoint>{QPoint(360, 288)});
  EXPECT_EQ(tile->lastPickedLine(), 288);

  wheel(tile, QPoint(100, 100), -120);
  wheel(tile, QPoint(100, 100), 120);
  wheel(tile, QPoint(100, 100), -120, Qt::ControlModifier);
  EXPECT_EQ(steps, (QStringList{"line 1", "line 0", "pixel 1 1"}));
  EXPECT_EQ(tile->zoomX(), 1.0f);  // the wheel does not zoom meanwhile

  // The colour under the cursor: a bar of the picture.
  pump(100);
  const QImage shot = container->grabFrameBuffer(0);
  EXPECT_EQ(tile->getPixel(QPoint(200, 100)), shot.pixelColor(200, 100));

  container->setDataPick(0, false);
  wheel(tile, QPoint(100, 100), 120);
  // With picking off, the same wheel turn adds no fourth step and zooms the tile by 0.1 instead.
  EXPECT_EQ(steps.size(), 3);
  EXPECT_NEAR(tile->zoomX(), 1.1f, 1e-5);
}

TEST_F(TilesGL, WheelZoomsDragPansAndResetTransitionUndoes) {
  drawType(0, kPicture);
  makeContainer(1, 402, 302, true);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture); }));
  GLVideo* tile = container->tile(0);
  // Each notch adds 0.1 instead of multiplying: three give 1.3, where a factor of 1.1 would give
  // 1.331, outside the tolerance.
  for (int i = 0; i < 3; ++i) wheel(tile, QPoint(100, 100), 120);
  EXPECT_NEAR(tile->zoomX(), 1.3f, 1e-5);
  EXPECT_NEAR(tile->zoomY(), 1.3f, 1e-5);
  // Alt zooms the height alone: zoomY goes on to 1.4, and zoomX is still 1.3 when it is checked
  // further down.
  wheel(tile, QPoint(100, 100), 120, Qt::AltModifier);
  EXPECT_NEAR(tile->zoomY(), 1.4f, 1e-5);

  press(tile, QPoint(100, 100), Qt::LeftButton);
  move(tile, QPoint(110, 95), Qt::LeftButton);
  move(tile, QPoint(130, 80), Qt::LeftButton);
  release(tile, QPoint(130, 80), Qt::LeftButton);
  // The pan is the distance from the press to the last position, with y counted upwards: from
  // (100, 100) to (130, 80) gives (30, 20). The move in between is not added on top.
  EXPECT_EQ(tile->pan(), QPoint(30, 20));
  // While the button is down the wheel does nothing.
  press(tile, QPoint(100, 100), Qt::LeftButton);
  wheel(tile, QPoint(100, 100), 120);
  release(tile, QPoint(100, 100), Qt::LeftButton);
  EXPECT_NEAR(tile->zoomX(), 1.3f, 1e-5);

  container->resetTransition(0);
  EXPECT_EQ(tile->pan(), QPoint(0, 0));
  EXPECT_EQ(tile->zoomX(), 1.0f);
  EXPECT_EQ(tile->zoomY(), 1.0f);

  // A detached tile neither zooms nor pans.
  container->setChannel(0, nullptr);
  wheel(tile, QPoint(100, 100), 120);
  EXPECT_EQ(tile->zoomX(), 1.0f);
}

TEST_F(TilesGL, MarksFollowTheModifiersAndKeepTheNewest23) {
  makeContainer(1, 402, 302, false);
  GLVideo* tile = container->tile(0);
  const struct {
    Qt::KeyboardModifiers mods;
    int kind;  // -1: no mark
  } presses[] = {
      {Qt::ShiftModifier, 0},
      {Qt::ShiftModifier | Qt::ControlModifier, 1},
      {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 2},
      {Qt::ControlModifier | Qt::AltModifier, 3},
      {Qt::ControlModifier, -1},
      {Qt::AltModifier, -1},
  };
  int expected = 0;
  for (const auto& p : presses) {
    // The same drag is made with each set of modifiers. Kind 0 marks the pressed point alone and
    // leaves its second point at (0, 0); the other kinds keep the end of the drag.
    press(tile, QPoint(40, 50), Qt::LeftButton, p.mods);
    move(tile, QPoint(90, 80), Qt::LeftButton, p.mods);
    release(tile, QPoint(90, 80), Qt::LeftButton, p.mods);
    // The size is not checked for presses that make no mark, but the two stand last in the table,
    // so a mark added by them would upset the count of 3 below.
    if (p.kind < 0) continue;
    ++expected;
    ASSERT_EQ(tile->crosshairs().size(), expected);
    const ymVector2* m = tile->crosshairs().back();
    EXPECT_EQ(m->kind, p.kind);
    EXPECT_EQ(QPoint(m->x1, m->y1), QPoint(40, 50));
    EXPECT_EQ(QPoint(m->x2, m->y2), p.kind == 0 ? QPoint(0, 0) : QPoint(90, 80));
  }
  // Shift + Alt takes the newest back.
  press(tile, QPoint(1, 1), Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier);
  release(tile, QPoint(1, 1), Qt::LeftButton);
  EXPECT_EQ(tile->crosshairs().size(), 3);
  EXPECT_EQ(tile->crosshairs().back()->kind, 2);

  // The 24th mark drops the first.
  tile->removeAllCrosshairs();
  for (int i = 0; i < 24; ++i) {
    // The mark is allocated here and handed to the tile; the test does not delete it.
    ymVector2* m = new ymVector2;
    m->x1 = i;
    tile->addCrosshair(m);
  }
  ASSERT_EQ(tile->crosshairs().size(), GLVideo::kMaxMarks);
  // The marks are numbered 0 to 23 by x1, so with 23 kept the front must be 1 and the back 23.
  EXPECT_EQ(tile->crosshairs().front()->x1, 1);
  EXPECT_EQ(tile->crosshairs().back()->x1, 23);
  pump(50);  // drawn over the tile without harm
  press(tile, QPoint(5, 5), Qt::RightButton, Qt::ShiftModifier);
  EXPECT_TRUE(tile->crosshairs().isEmpty());
}

TEST_F(TilesGL, InnerRegionDraggedOnThePictureReachesTheLayer) {
  drawType(0, kPicture);
  makeContainer(1, 402, 302, true);
  ASSERT_TRUE(waitFor([&] { return live(0, kPicture); }));
  GLVideo* tile = container->tile(0);
  ASSERT_TRUE(container->setModeSelection(true));
  // The drag runs from bottom right to top left, so the region must come out in order whichever
  // corner is pressed first.
  press(tile, QPoint(300, 250), Qt::LeftButton);
  move(tile, QPoint(100, 60), Qt::LeftButton);
  // Emptied just before the release, so a region command found afterwards was not sent during the
  // press or the move.
  hwbTestLogClear();
  release(tile, QPoint(100, 60), Qt::LeftButton);
  orlivex::tiles::InnerRegion expected;
  ASSERT_TRUE(orlivex::tiles::innerRegion(QPoint(300, 250), QPoint(100, 60), 402, 302, 720, 576, expected));
  HWB_LOGENTRY e;
  ASSERT_EQ(hwbTestLogFindLast(ctSetValue, 64008, &e), 0);
  // The command carries left and right in videoMask and audioMask, and top and bottom in start and
  // end.
  EXPECT_EQ(e.sent.videoMask, uint32_t(expected.left));
  EXPECT_EQ(e.sent.audioMask, uint32_t(expected.right));
  EXPECT_EQ(e.sent.start, uint32_t(expected.top));
  EXPECT_EQ(e.sent.end, uint32_t(expected.bottom));
  // The command's right and bottom lie one past the region, while a QRect built from two points
  // includes both, hence the - 1.
  EXPECT_EQ(g_activeRegion, QRect(QPoint(expected.left, expected.top), QPoint(expected.right - 1, expected.bottom - 1)));

  // Outside the dragged rectangle the picture is dimmed.
  pump(150);
  const QImage shot = container->grabFrameBuffer(0);
  // The drag covers x 100 to 300 and y 60 to 250: (200, 120) lies inside it and (200, 20) above
  // it, in the same column of the bars.
  const QColor inside = shot.pixelColor(200, 120), outside = shot.pixelColor(200, 20);
  EXPECT_GT(inside.green() + inside.red() + inside.blue(), 0);
  EXPECT_LT(outside.green(), 191 - 40);

  int offs = 0;
  QObject::connect(container.get(), &GLVideoContainer::innerZoomOff, [&]() { ++offs; });
  tile->killInnerZoom();
  EXPECT_EQ(offs, 1);
  EXPECT_FALSE(tile->innerZoomMode());
}

TEST_F(TilesGL, VectorTileShowsItsGraticuleBesideTheTrace) {
  drawType(0, kVector);
  makeContainer(1, 402, 302, true);
  GLVideo* tile = container->tile(0);
  ASSERT_TRUE(waitFor([&] { return live(0, kVector) && tile->hasGraticulePixmap(); }));
  pump(200);
  const QImage with = container->grabFrameBuffer(0);
  if (const char* dir = std::getenv("TILES_SHOT_DIR")) with.save(QString(dir) + "/vector.png");
  const QPixmap graticule = tile->graticulePixmap();
  ASSERT_EQ(graticule.size(), tile->size());

  // Hidden: the tile keeps an empty, transparent picture.
  drawType(0, kVector, 0x80000000u);
  // A graticule picture existed before the change, so hasGraticulePixmap() alone would be true at
  // once; the wait also asks for the hidden bit in the tile's options.
  ASSERT_TRUE(waitFor([&] { return (tile->optionWord() & 0x80000000u) && tile->hasGraticulePixmap(); }));
  const QImage hidden = tile->graticulePixmap().toImage();
  ASSERT_EQ(hidden.size(), tile->size());
  int opaque = 0;
  for (int y = 0; y < hidden.height(); ++y)
    for (int x = 0; x < hidden.width(); ++x) opaque += qAlpha(hidden.pixel(x, y)) != 0;
  EXPECT_EQ(opaque, 0);
  pump(200);
  const QImage without = container->grabFrameBuffer(0);
  // The picture and its trace type are the same in both grabs, so the graticule has to account for
  // the extra lit pixels.
  EXPECT_GT(litPixels(with), litPixels(without) + 300);
}

TEST_F(TilesGL, WaveformAndHistogramTilesPaintTheirScales) {
  drawType(0, kWaveform);
  drawType(1, kHistogram);
  makeContainer(2, 804, 302, true);
  ASSERT_TRUE(waitFor([&] {
    return live(0, kWaveform) && live(1, kHistogram) && container->tile(0)->hasGraticulePixmap() &&
           container->tile(1)->hasGraticulePixmap();
  }));
  pump(200);
  for (int k = 0; k < 2; ++k) {
    const QImage g = container->tile(k)->graticulePixmap().toImage();
    // Counted on the graticule picture itself, which is transparent where nothing is painted, so
    // the trace cannot contribute.
    int opaque = 0;
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) opaque += qAlpha(g.pixel(x, y)) != 0;
    EXPECT_GT(opaque, 500) << k;
  }
  if (const char* dir = std::getenv("TILES_SHOT_DIR")) container->screenShot(false).save(QString(dir) + "/scales.png");
}

// The audio scopes, the status display and the IP timing chart each light their tile;
// an audio tile with its graticule hidden still shows its trace over the whole tile.
TEST_F(TilesGL, AudioStatusAndIpTimingTilesShowTheirImages) {
  const uint32_t types[] = {130, 131, 132, 0x40000, 12, 16};
  // The slot number is the tile number: tile k takes types[k], and the wait below looks for it
  // there.
  for (int k = 0; k < 6; ++k) drawType(static_cast<uint32_t>(k), types[k]);
  makeContainer(6, 903, 602, true);
  ASSERT_TRUE(waitFor([&] {
    for (int k = 0; k < 6; ++k)
      if (!live(k, static_cast<int>(types[k]))) return false;
    return true;
  }));
  pump(300);
  int lit[6];
  for (int k = 0; k < 6; ++k) {
    lit[k] = litPixels(container->grabFrameBuffer(k));
    EXPECT_GT(lit[k], 10) << "tile " << k << " type " << types[k];
  }
  drawType(0, 130, 0x80000000u);
  GLVideo* tile = container->tile(0);
  ASSERT_TRUE(waitFor([&] { return (tile->optionWord() & 0x80000000u) != 0; }));
  // The option word can change before the screen does, so frames are given time to be drawn
  // without the graticule.
  pump(300);
  const int hidden = litPixels(container->grabFrameBuffer(0));
  EXPECT_GT(hidden, 10) << "the trace stays";
  EXPECT_LT(hidden, lit[0]) << "the graticule goes";
  if (const char* dir = std::getenv("TILES_SHOT_DIR")) container->screenShot(false).save(QString(dir) + "/audio.png");
}

TEST_F(TilesGL, SafeAreasTakeTheirDefaultsFromEmptySettings) {
  {
    // The settings object is gone at the end of this block, before the container is made, so the
    // tiles start with the three groups already removed.
    QSettingsOrlivex settings;
    for (const char* group : {"SafeGraphic", "SafeAction", "TitleAction"}) settings.remove(group);
  }
  makeContainer(1, 720, 576, false);
  container->SetVideoSize(720, 576);
  GLVideo* tile = container->tile(0);
  // sw and sh are the last column and row, one less than the 720 x 576 set above. The zones are
  // compared once they have taken on that size.
  ASSERT_TRUE(waitFor([&] { return tile->zones().sw == 719 && tile->zones().sh == 575; }));
  ASSERT_EQ(tile->zones().dx, 0);
  ASSERT_EQ(tile->zones().dy, 0);
  const struct {
    const char* name;
    // A pointer to member lets one loop compare all three rectangles. The insets are the
    // percentage of 720 and 576 cut to whole pixels: 5 % gives 36 and 28 (from 28.8), so the far
    // corner is 719 - 36 = 683 and 575 - 28 = 547.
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
