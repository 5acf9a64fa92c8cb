/*
 * Runs the thread that captures a window and sends it as NDI video, against a test layer that
 * records senders, metadata and frames. Type, name, rate and scale go into the configuration store
 * before the thread is created, because it takes them from there. Captures need the GUI thread to
 * answer, so tests that expect frames wait with qWaitFor(), which keeps the event loop turning.
 * closing() stops a stream that does not end by itself.
 */
#include <QCoreApplication>
#include <QTest>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "guicall.h"
#include "logwatch.h"
#include "ndi_testing.h"
#include "ndiinfo.h"
#include "shelltest.h"
#include "sysutil.h"
#include "uistream.h"

namespace {

// Generous: a loaded machine runs the sanitised threads slowly.
const int kWaitMs = 30000;

// The store is closed before its file is removed, so the next access starts empty instead of from
// values held in memory. ORLIVEX_CONFIG must be set, since std::remove() needs a real path.
void freshStore() {
  ymCFGClose(-1, 0);
  std::remove(std::getenv("ORLIVEX_CONFIG"));
}

// The last argument picks the direction: 1 writes the value, 0 reads it back.
void setNumber(const char* name, uint32_t value) { ymCFGValueDword(-1, "QEL\\Config", name, &value, 1); }

void setName(const char* name) {
  // The length leaves out the terminating zero and is passed by address, as the value is.
  uint32_t length = static_cast<uint32_t>(std::strlen(name));
  ymCFGValueString(-1, "QEL\\Config", "UIStreamName", const_cast<char*>(name), &length, 1);
}

class UiStreamTest : public orlivex::test::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    freshStore();
    ndiTestReset();
    window = std::make_unique<QWidget>();
    // Makes the palette colour fill the whole window, so each captured pixel has one known value
    // to compare with.
    window->setAutoFillBackground(true);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, QColor(255, 0, 0));
    window->setPalette(p);
    window->resize(64, 48);
    window->show();
    orlivex::guicall::setTarget(window.get());
  }
  void TearDown() override {
    window.reset();
    ndiTestWithdrawAll();
    ndiTestReset();
    ShellTest::TearDown();
  }
  static QThreadUIStream::Timing quick() {
    QThreadUIStream::Timing t;
    t.startDelayMs = 0;
    t.closeWaitMs = 30000;  // a loaded machine must not turn a slow stop into a failure
    return t;
  }
  // A null name leaves the store without one, and such a stream ends on its own.
  void stream(uint32_t type, const char* name, uint32_t rate = 30, uint32_t scale = 1) {
    setNumber("UIStreamType", type);
    if (name) setName(name);
    setNumber("UIStreamRate", rate);
    setNumber("UIStreamScale", scale);
  }
  std::unique_ptr<QWidget> window;
};

TEST_F(UiStreamTest, WithoutANameTheThreadEndsWithNoSenderAndTheNumbersAreStored) {
  setNumber("UIStreamType", 1);
  QThreadUIStream thread(window.get(), quick());
  // wait() blocks the GUI thread, which works only because a stream without a name ends before it
  // needs a capture.
  EXPECT_TRUE(thread.wait(30000));
  EXPECT_TRUE(ndiTestSenders().empty());
  EXPECT_EQ(ndiTestCounts().initializeCalls, 0);

  ymCFGClose(-1, 0);  // read back from the file
  // Only the type was set by the test; the thread itself stored the defaults for the other four.
  const struct {
    const char* name;
    uint32_t value;
  } stored[] = {{"UIStreamType", 1}, {"UIStreamRate", 30}, {"UIStreamScale", 1}, {"UIStreamWidth", 0}, {"UIStreamHeight", 0}};
  for (const auto& s : stored) {
    // 99 is none of the expected values, so an output the call left untouched is noticed.
    uint32_t value = 99;
    EXPECT_EQ(ymCFGValueDword(-1, "QEL\\Config", s.name, &value, 0), 0) << s.name;
    EXPECT_EQ(value, s.value) << s.name;
  }
}

TEST_F(UiStreamTest, TypeZeroWithANameOnlyWaits) {
  stream(0, "idle");
  QThreadUIStream thread(window.get(), quick());
  QTest::qWait(400);
  EXPECT_FALSE(thread.isFinished());
  thread.closing();
  // Checked with no further wait, so closing() may return only once the thread has ended.
  EXPECT_TRUE(thread.isFinished());
  EXPECT_TRUE(ndiTestSenders().empty());
  EXPECT_TRUE(ndiTestFrames().empty());
}

TEST_F(UiStreamTest, FramePeriodFromRateAndScale) {
  const struct {
    uint32_t rate, scale;
    // Whole milliseconds, cut down and not rounded: 1000 * 1001 / 60000 is 16.68 and gives 16. A
    // zero rate or scale gives 30/1 here, so 33, with one caution.
    int period;
    uint32_t usedRate, usedScale;
    size_t cautions;
  } cases[] = {
      {30, 1, 33, 30, 1, 0}, {30000, 1001, 33, 30000, 1001, 0}, {25, 1, 40, 25, 1, 0},
      {60000, 1001, 16, 60000, 1001, 0}, {0, 1, 33, 30, 1, 1}, {30, 0, 33, 30, 1, 1},
  };
  for (const auto& c : cases) {
    stream(2, nullptr, c.rate, c.scale);  // no name: ends on its own
    // Starts before the thread, so a caution logged during construction is counted too.
    orlivex::test::LogWatch log;
    QThreadUIStream thread(window.get(), quick());
    EXPECT_EQ(thread.framePeriod(), c.period) << c.rate << "/" << c.scale;
    EXPECT_EQ(thread.rate(), c.usedRate);
    EXPECT_EQ(thread.scale(), c.usedScale);
    EXPECT_EQ(log.count("CAUTION(gen): "), c.cautions) << log.text();
    thread.closing();
  }
}

TEST_F(UiStreamTest, StreamsTheWindowAsBgrxFramesAndFollowsAResize) {
  stream(1, "Scopes", 30000, 1001);
  QThreadUIStream thread(window.get(), quick());
  // Several frames are needed for the check below that they share one buffer.
  ASSERT_TRUE(QTest::qWaitFor([] { return ndiTestFrames().size() >= 3; }, kWaitMs));

  ASSERT_EQ(ndiTestSenders().size(), 1u);
  const NdiTestSender sender = ndiTestSenders()[0];
  EXPECT_EQ(sender.name, "Scopes");
  EXPECT_FALSE(sender.groups);
  EXPECT_TRUE(sender.clockVideo);
  EXPECT_TRUE(sender.clockAudio);
  ASSERT_EQ(ndiTestMetadata().size(), 1u);
  const NdiTestMetadata meta = ndiTestMetadata()[0];
  EXPECT_EQ(meta.text,
            "<ndi_product long_name=\"Quorvel Scopes\" short_name=\"Quorvel Scopes\" manufacturer=\"Quorvel\" "
            "version=\"7.000.000\" session=\"default\"/>");
  EXPECT_EQ(meta.length, 0);
  EXPECT_EQ(meta.timecode, INT64_MAX);

  // Every pixel of the red window: B, G, R, X.
  std::vector<uint8_t> red(64 * 48 * 4);
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i + 0] = 0;
    red[i + 1] = 0;
    red[i + 2] = 255;
    red[i + 3] = 255;
  }
  const auto frames = ndiTestFrames();
  for (const NdiTestFrame& f : frames) {
    EXPECT_EQ(f.xres, 64);
    EXPECT_EQ(f.yres, 48);
    EXPECT_EQ(f.fourcc, 0x58524742u);
    EXPECT_EQ(f.rateN, 30000);
    EXPECT_EQ(f.rateD, 1001);
    EXPECT_EQ(f.aspect, 0.0f);
    EXPECT_EQ(f.format, 1);
    EXPECT_EQ(f.timecode, INT64_MAX);
    EXPECT_EQ(f.stride, 64 * 4);
    EXPECT_FALSE(f.metadata);
    EXPECT_EQ(f.timestamp, 0);
    EXPECT_EQ(f.data, frames[0].data);  // one buffer, reused
  }
  // Compares the recorded hash and not the bytes behind data, because later captures overwrite
  // that shared buffer.
  EXPECT_EQ(frames.back().hash, ndiTestHash(red.data(), red.size()));

  window->resize(80, 40);
  ASSERT_TRUE(QTest::qWaitFor([] { return ndiTestFrames().back().xres == 80; }, kWaitMs));
  const NdiTestFrame resized = ndiTestFrames().back();
  EXPECT_EQ(resized.yres, 40);
  EXPECT_EQ(resized.stride, 80 * 4);
  // The new picture needs 80 * 40 * 4 = 12,800 bytes against 12,288 before, so the old buffer
  // would be too small.
  EXPECT_NE(resized.data, frames[0].data);
  thread.closing();
  // The resize kept the sender; a second one would show here.
  EXPECT_EQ(ndiTestSenders().size(), 1u);
}

TEST_F(UiStreamTest, WithoutASenderOneWarningAndNoFrames) {
  const struct {
    const char* what;
    int failures;
    // The processor failure comes before NDI is initialised, hence 0 calls; the other two fail
    // during or after it.
    int initializeCalls;
  } cases[] = {
      {"sender", NDI_TEST_FAIL_SENDER, 1},
      {"processor", NDI_TEST_FAIL_CPU, 0},
      {"initialise", NDI_TEST_FAIL_INIT, 1},
  };
  for (const auto& c : cases) {
    ndiTestReset();
    ndiTestSetFailures(c.failures);
    stream(1, "nobody");
    orlivex::test::LogWatch log;
    QThreadUIStream thread(window.get(), quick());
    // The stream ends by itself (the GUI thread answers meanwhile).
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, kWaitMs)) << c.what;
    EXPECT_EQ(log.count("WARNING(gen): "), 1u) << c.what << log.text();
    EXPECT_EQ(ndiTestCounts().initializeCalls, c.initializeCalls) << c.what;
    EXPECT_TRUE(ndiTestMetadata().empty()) << c.what;
    EXPECT_TRUE(ndiTestFrames().empty()) << c.what;
  }
}

TEST_F(UiStreamTest, ABusyGuiThreadGetsNoFramesSentAndDoesNotHoldUpTheStop) {
  stream(1, "busy");
  QThreadUIStream thread(window.get(), quick());
  ASSERT_TRUE(QTest::qWaitFor([] { return !ndiTestFrames().empty(); }, kWaitMs));
  // From here the GUI thread (this one) answers no call.
  const size_t sent = ndiTestFrames().size();
  // Unlike qWait(), msleep() runs no event loop, so capture requests stay unanswered.
  QThread::msleep(300);
  EXPECT_LE(ndiTestFrames().size(), sent + 1);  // at most the capture already under way
  orlivex::test::LogWatch log;
  // Called from the very thread a pending capture waits for, so the stop must not depend on that
  // capture being answered.
  thread.closing();
  EXPECT_TRUE(thread.isFinished());
  EXPECT_FALSE(log.has("TIMEDOUT"));
}

// The whole road on this machine: the main window's stream announces itself and the
// main window's discovery lists it.
class UiStreamWindowTest : public orlivex::test::MainWindowTestBase {
 protected:
  void SetUp() override {
    MainWindowTestBase::SetUp();
    freshStore();
    ndiTestReset();
    g_ndiStrings.clear();
    g_ndiInfoList.clear();
  }
  void TearDown() override {
    // The window's tear-down runs first, so the lists are cleared after it and the next test
    // starts with none of its sources.
    MainWindowTestBase::TearDown();
    ndiTestWithdrawAll();
    g_ndiStrings.clear();
    g_ndiInfoList.clear();
    ndiTestReset();
  }
};

TEST_F(UiStreamWindowTest, TheWindowsStreamIsOfferedAsANetworkSource) {
  // The settings must be in place before build(), as the stream starts along with the window.
  setNumber("UIStreamType", 1);
  // The slash and dots must come through unchanged: the name is not escaped or folded like a path.
  setName("Orlivex Test/../x");
  build().show();
  ASSERT_TRUE(QTest::qWaitFor([] { return g_ndiStrings.contains("ndi://Orlivex Test/../x"); }, 120000))
      << g_ndiStrings.join(",").toStdString();
  EXPECT_TRUE(g_ndiInfoList.contains(QNdiInfo{"ndi://Orlivex Test/../x", {}, {}}));
  EXPECT_FALSE(ndiTestFrames().empty());
}

}  // namespace
