/*
 * Builds the fixture the scope tests run on and turns the hardware layer's record and call logs
 * into lists they can search. A test notes the current count of a log, acts, then reads everything
 * from that mark on and filters it by command and id or by kind. The channel handle, the board and
 * channel words, the picture headers and the view's part factories are globals, so SetUp gives
 * them known values and TearDown closes the channel. The fake tile container and frame data viewer
 * write their calls as text lines, and Parts must be installed before the view that should use
 * them is made.
 */
#include "scopetestsupport.h"

#include <QApplication>
#include <QPixmap>
#include <QSettings>

#include <cstring>

#include "hwcmd.h"
#include "scopechannel.h"
#include "signalgeometry.h"
#include "testsupport.h"

namespace scopetest {

// QApplication keeps references to argc and argv, so both are static and outlive this call. The
// application is made once and is not deleted between tests.
void ensureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "scope_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

// The end is read once, so records logged during the copy are left out. An entry that can't be
// fetched is skipped, and a seq at or past the end gives an empty list.
std::vector<HWB_LOGENTRY> recordsSince(uint32_t seq) {
  std::vector<HWB_LOGENTRY> out;
  const uint32_t end = hwbTestLogCount();
  HWB_LOGENTRY e;
  for (uint32_t i = seq; i < end; ++i)
    if (hwbTestLogGet(i, &e) == 0) out.push_back(e);
  return out;
}

std::vector<HWB_LOGENTRY> recordsOf(const std::vector<HWB_LOGENTRY>& all, uint32_t command, uint32_t valueId) {
  std::vector<HWB_LOGENTRY> out;
  for (const auto& e : all)
    if (e.sent.command == command && e.sent.cmdalt == valueId) out.push_back(e);
  return out;
}

std::vector<HWB_CALL> callsSince(uint32_t seq) {
  std::vector<HWB_CALL> out;
  const uint32_t end = hwbTestCallCount();
  HWB_CALL c;
  for (uint32_t i = seq; i < end; ++i)
    if (hwbTestCallGet(i, &c) == 0) out.push_back(c);
  return out;
}

std::vector<HWB_CALL> callsOf(const std::vector<HWB_CALL>& all, uint32_t kind) {
  std::vector<HWB_CALL> out;
  for (const auto& c : all)
    if (c.kind == kind) out.push_back(c);
  return out;
}

void answer(uint32_t valueId, uint32_t position, const char* text) {
  HWB_SCRIPT s;
  // The zeroed script also ends the text: strncpy copies at most size minus one bytes, so the last
  // byte stays 0 even when the text is cut.
  memset(&s, 0, sizeof(s));
  s.fields = HWB_F_POSITION;
  s.result = 1;
  s.position = position;
  // A null text leaves the text bit unset, which differs from passing an empty string.
  if (text) {
    s.fields |= HWB_F_TEXT;
    strncpy(s.text, text, sizeof(s.text) - 1);
  }
  hwbTestScript(valueId, &s);
}

HWBHANDLE openTestChannel() {
  ChannelWriteLock hold;
  g_dChanInt = avOpen(1, 0xFFFF, 0x700, nullptr, nullptr, nullptr, nullptr);
  return g_dChanInt;
}

void ScopeTest::SetUp() {
  ensureApp();
  hwbTestReset();
  g_dChanInt = nullptr;
  const QString dir = QString::fromStdString(orlivex::test::makeTempDir("settings"));
  // setPath affects settings objects made after it, so this must come before the test builds a
  // view or a store.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
  gdwBoard = 0;
  g_dwVidChan = 1;
  g_dwAudChan = 0xFFFF;
  g_dwInfChan = 0;
  gdwFramesToDelayVideo = 4;
  gqstrNetworkAddress.clear();
  memset(&m_vvVid, 0, sizeof(m_vvVid));
  memset(&m_vvAud, 0, sizeof(m_vvAud));
  g_lockCount = 0;
  orlivex::scope::scopeViewParts() = orlivex::scope::ScopeViewParts();
}

void ScopeTest::TearDown() {
  // The factories hold a pointer to a Parts object in the test body, which is gone by now, so they
  // are dropped before anything else.
  orlivex::scope::scopeViewParts() = orlivex::scope::ScopeViewParts();
  {
    ChannelWriteLock hold;
    if (g_dChanInt) avClose(&g_dChanInt);
    g_dChanInt = nullptr;
  }
  hwbTestReset();
}

// ---- Stand-ins.

FakeTiles::FakeTiles(QWidget* parent) : QWidget(parent) {}

void FakeTiles::setVisibleQuads(int count) {
  m_visible = count;
  calls << QString("setVisibleQuads %1").arg(count);
}
void FakeTiles::setInset(bool on) {
  m_inset = on;
  calls << QString("setInset %1").arg(on);
}
void FakeTiles::setRememberedCount(int count) {
  m_remembered = count;
}
bool FakeTiles::setModeSelection(bool on) {
  calls << QString("setModeSelection %1").arg(on);
  return on;
}
void FakeTiles::setVideoSize(uint32_t width, uint32_t height) {
  calls << QString("setVideoSize %1x%2").arg(width).arg(height);
}
void FakeTiles::setVideoRateScale(uint32_t rate, uint32_t scale) {
  calls << QString("setVideoRateScale %1/%2").arg(rate).arg(scale);
}
void FakeTiles::forceUpdateGraticule(int tile) {
  calls << QString("forceUpdateGraticule %1").arg(tile);
}
void FakeTiles::forceUpdateGraticules() {
  calls << "forceUpdateGraticules";
}
void FakeTiles::setChannel(int tile, HWBHANDLE channel) {
  calls << QString("setChannel %1 %2").arg(tile).arg(channel ? "open" : "null");
}
void FakeTiles::clearTexture(int tile) {
  calls << QString("clearTexture %1").arg(tile);
}
void FakeTiles::updateVideo(int tile) {
  calls << QString("updateVideo %1").arg(tile);
}
void FakeTiles::refreshGraticule(int tile) {
  calls << QString("refreshGraticule %1").arg(tile);
}
void FakeTiles::closing(int tile) {
  calls << QString("closing %1").arg(tile);
}
QPixmap FakeTiles::screenShot(int tile, bool) {
  calls << QString("screenShot %1").arg(tile);
  QPixmap p(20 + tile, 10);
  p.fill(Qt::darkCyan);
  return p;
}
QPixmap FakeTiles::screenShot(bool) {
  calls << "screenShot all";
  QPixmap p(100, 60);
  p.fill(Qt::darkGreen);
  return p;
}
void FakeTiles::setGuide(int tile, Guide which, bool on) {
  calls << QString("setGuide %1 %2 %3").arg(tile).arg(static_cast<int>(which)).arg(on);
}
void FakeTiles::setZoomLevel(int tile, float factor) {
  m_zoom[tile] = factor;
  calls << QString("setZoomLevel %1 %2").arg(tile).arg(factor);
}

FakeFrameData::FakeFrameData(QWidget* parent) : QWidget(parent) {}

void FakeFrameData::setRange(long width, long height) {
  calls << QString("setRange %1x%2").arg(width).arg(height);
}
bool FakeFrameData::processPixelChange(bool up, Qt::KeyboardModifiers modifiers) {
  calls << QString("processPixelChange %1 %2").arg(up).arg(static_cast<int>(modifiers));
  return true;
}
bool FakeFrameData::processLineChange(bool up, Qt::KeyboardModifiers modifiers) {
  calls << QString("processLineChange %1 %2").arg(up).arg(static_cast<int>(modifiers));
  // Hands back its argument, so a test can tell that the view passes the result on.
  return up;
}

// The factories capture this, so the Parts object must still exist when the view is built. Each
// fake gets the view as its Qt parent, which then owns it; the pointers kept here don't.
void Parts::install(bool withTiles, bool withFrameData) {
  auto& parts = orlivex::scope::scopeViewParts();
  if (withTiles)
    parts.makeTiles = [this](QWidget* view) { return tiles = new FakeTiles(view); };
  if (withFrameData)
    parts.makeFrameData = [this](QWidget* view) { return frameData = new FakeFrameData(view); };
}

}  // namespace scopetest
