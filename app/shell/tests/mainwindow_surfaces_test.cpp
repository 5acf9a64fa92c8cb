// The surfaces inside the real main window: the binding at construction and
// destruction, the hooks as the server calls them, and keys through the window.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakelibrary.h"
#include "guicall.h"
#include "mainwindow.h"
#include "pixscale.h"
#include "previewshots.h"
#include "scopeconfig.h"
#include "settingsstore.h"
#include "shelltest.h"
#include "surfacestest.h"
#include "sysutil.h"
#include "testpanel.h"

using namespace orlivex;

namespace {

const char kCountRequest[] = "GET /quorvelcmd?getscopenumber HTTP/1.1\r\nHost: localhost\r\n\r\n";
const char kSixTiles[] = "{\n \"response\": 0,\n \"value\": 6\n}";

class MainWindowSurfacesTest : public test::MainWindowTestBase {
 protected:
  void SetUp() override {
    MainWindowTestBase::SetUp();
    test::clearQuadrants();
  }
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(window.get(), &event);
  }

  void stopWhileAHookWaits(bool closeFirst);

};

// Runs fn on a thread of its own while the GUI thread turns its event loop.
template <typename Fn>
void onWorkerWhileGuiRuns(Fn fn) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    fn();
    done = true;
  });
  QElapsedTimer t;
  t.start();
  while (!done && t.elapsed() < 90000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
}

}  // namespace

TEST_F(MainWindowSurfacesTest, TheWindowInstallsBothHooksBeforeTheStartAndQuitsOnDestruction) {
  test::FakeLibrary library("full");
  build();
  EXPECT_EQ(library.calls(), "qelInit,httpdSetMediaCmd,qelHttpdCallback,qelStart,");

  // The request hook, called from a server worker, answers through the GUI thread (on
  // a loaded machine the GUI thread may be too busy painting at first: ask again).
  int result = -1;
  std::string reply;
  onWorkerWhileGuiRuns([&] {
    QElapsedTimer t;
    t.start();
    while (result < 0 && t.elapsed() < 60000) {
      char text[sizeof kCountRequest];
      std::memcpy(text, kCountRequest, sizeof text);
      char* body = nullptr;
      result = library.request(text, &body);
      if (body) {
        reply = body;
        YMFree(body);
      }
    }
  });
  EXPECT_EQ(reply, kSixTiles);
  EXPECT_EQ(result, 31);

  // Every record the server builds reaches the window's channel, never the engine.
  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, cmdflagCmdAlt, 900);
  hwbTestLogClear();
  EXPECT_EQ(library.record(&r), 1);
  EXPECT_EQ(test::loggedRecords(ctGetValue, 900).size(), 1u);

  window.reset();
  EXPECT_EQ(library.calls(), "qelInit,httpdSetMediaCmd,qelHttpdCallback,qelStart,qelQuit,");
}

// The GUI thread turns no events while the window goes: the hook waits for it. The
// server's stop (qelQuit) waits for its worker, so a hook that kept waiting would hold
// the destruction up.
void MainWindowSurfacesTest::stopWhileAHookWaits(bool closeFirst) {
  test::FakeLibrary library("full");
  build();
  library.requestOnWorker(kCountRequest);
  if (closeFirst) window->close();
  window.reset();
  EXPECT_TRUE(guicall::isClosing());
  char* body = nullptr;
  EXPECT_EQ(library.workerResult(&body), -1);
  EXPECT_EQ(body, nullptr);
  EXPECT_NE(library.calls().find("qelQuit,"), std::string::npos);
}

TEST_F(MainWindowSurfacesTest, AHookWaitingForTheGuiThreadNeverHoldsUpTheStopAfterAClose) {
  stopWhileAHookWaits(true);
}

TEST_F(MainWindowSurfacesTest, AHookWaitingForTheGuiThreadNeverHoldsUpTheStopWithoutAClose) {
  stopWhileAHookWaits(false);
}

TEST_F(MainWindowSurfacesTest, APreviewRequestIsServedFromTheSlotsAndAsksForTheNextPicture) {
  build();
  MEDIACMD r;
  mediaCmdInit(&r, ctGetValue, cmdflagCmdAlt, 1000007);
  r.speed = 0;
  EXPECT_EQ(mcmdhttpSetMode(0, &r), -1);
  EXPECT_EQ(r.size, 76u);  // no picture yet: no picture bytes
  // The request for a picture is queued to the GUI thread; it reaches the scope area,
  // which releases it.
  QElapsedTimer t;
  t.start();
  while (glShotsOutstanding != 0 && t.elapsed() < 30000) QCoreApplication::processEvents();
  EXPECT_EQ(glShotsOutstanding, 0);

  // A picture as the scope view keeps it.
  QImage picture(32, 24, QImage::Format_RGB32);
  picture.fill(QColor(20, 180, 40));
  auto* jpeg = new unsigned char[32 * 24 * 3 + 1024];
  const uint32_t length = pixscale_jpeg(picture.constBits(), jpeg, 32, 24, 1, 50, 32 * 24 * 3 + 1024);
  ASSERT_GT(length, 0u);
  {
    QMutexLocker hold(&g_ScreenShotMutex);
    g_pScreenShot[0] = jpeg;
    g_pScreenShotSize[0] = length;
    g_pScreenShotWidth[0] = 32;
    g_pScreenShotHeight[0] = 24;
    g_pScreenShotLastMs[0] = 4242;
  }
  mediaCmdInit(&r, ctGetValue, cmdflagCmdAlt, 1000007);
  r.speed = 0;
  const int result = mcmdhttpSetMode(0, &r);
  {
    QMutexLocker hold(&g_ScreenShotMutex);
    g_pScreenShot[0] = nullptr;
    g_pScreenShotSize[0] = 0;
  }
  delete[] jpeg;
  EXPECT_EQ(result, 4242);
  ASSERT_EQ(r.size, 76 + length);
  QImage served;
  ASSERT_TRUE(served.loadFromData(r.data, static_cast<int>(length), "JPEG"));
  EXPECT_EQ(served.size(), QSize(32, 24));
  t.restart();
  while (glShotsOutstanding != 0 && t.elapsed() < 30000) QCoreApplication::processEvents();
  EXPECT_EQ(glShotsOutstanding, 0);
}

TEST_F(MainWindowSurfacesTest, KeysSwitchTheSelectedQuadrantThroughTheWindow) {
  build();
  ASSERT_EQ(window->drawType(1) & 0xFFFFFFu, 2u);  // the default layout: a vectorscope
  press('2', Qt::NoModifier);
  press('H', Qt::ControlModifier);
  EXPECT_EQ(test::storedType(1, 0), 4);
  EXPECT_EQ(window->drawType(1) & 0xFFFFFFu, 6u);  // the histogram's draw type

  // With two tiles the lower row has none: the type is stored, the error logged and
  // nothing else changes.
  window->scopeConfig()->setTileCount(2);
  window->checkDisplayCount();
  const size_t logStart = test::logLength();
  press('6', Qt::NoModifier);
  press('P', Qt::ControlModifier);
  EXPECT_EQ(test::storedType(2, 1), 0);
  EXPECT_NE(test::logSince(logStart).find("ERROR(gen): Unable to find correct scope to change"), std::string::npos);
  EXPECT_EQ(window->displayCount(), 2);
  EXPECT_TRUE(window->ymKeyCommand('X', Qt::NoModifier, nullptr));
}

TEST_F(MainWindowSurfacesTest, TheTileCountCommandReLaysTheWindow) {
  build();
  char text[] = "GET /quorvelcmd?setscopenumber=&key=2 HTTP/1.1\r\n\r\n";
  char* body = nullptr;
  EXPECT_EQ(httpCallback(text, &body), 17);
  YMFree(body);
  EXPECT_EQ(window->displayCount(), 2);
  EXPECT_EQ(QSettingsOrlivex().value(QStringLiteral("quadrants/count_quad")).toInt(), 2);
}

namespace {

std::vector<std::string> g_connectWarnings;
void keepConnectWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (text.contains(QStringLiteral("QObject::connect"))) g_connectWarnings.push_back(text.toStdString());
}

void writePanelValue(const char* name, uint32_t value) { ymCFGValueDword(-1, "QEL\\Panel", name, &value, 1); }

}  // namespace

TEST_F(MainWindowSurfacesTest, TheFrontPanelDrivesTheWindowAndClosesWithIt) {
  test::TestPanel panel;
  ASSERT_FALSE(panel.device().empty());
  writePanelValue("Enabled", 1);
  std::string device = panel.device();
  uint32_t length = static_cast<uint32_t>(device.size());
  ymCFGValueString(-1, "QEL\\Panel", "ComPortString", device.data(), &length, 1);
  hwbTestUseSteppedClock(1000);
  g_connectWarnings.clear();
  const QtMessageHandler before = qInstallMessageHandler(keepConnectWarnings);
  build();
  const auto until = [](const std::function<bool()>& pred) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
  };
  ASSERT_TRUE(until([&] { return panel.line(0).substr(0, 6) == "<pict>" && panel.line(0)[18] == '6'; }))
      << panel.screen();
  qInstallMessageHandler(before);
  EXPECT_TRUE(g_connectWarnings.empty()) << g_connectWarnings.front();

  // Back to the chooser, down to "wavefrm", select: the tile at (0, 0) becomes a waveform.
  for (int key : {4, 32, 2}) {
    const int requests = panel.keyRequests();
    panel.answerKeyRequest(test::TestPanel::keyPacket(key));
    ASSERT_TRUE(until([&] { return panel.keyRequests() >= requests + 2; }));
  }
  ASSERT_TRUE(until([&] { return (window->drawType(0) & 0xFFFFFFu) == 3u; }));
  EXPECT_EQ(test::storedType(0, 0), 2);
  EXPECT_TRUE(until([&] { return panel.line(0).substr(0, 6) == "<wave>"; })) << panel.screen();

  const size_t logStart = test::logLength();
  window.reset();
  EXPECT_TRUE(panel.waitFor([&] { return panel.closed(); }));
  EXPECT_EQ(panel.line(1), "      (closed)      ");
  EXPECT_EQ(test::logSince(logStart).find("Unable to close thread"), std::string::npos);
  writePanelValue("Enabled", 0);
}
