#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include <memory>
#include <vector>

#include "audiometerctrl.h"
#include "framedatawidget.h"
#include "hwcmd.h"
#include "mainwindow.h"
#include "numberedits.h"
#include "scopearea.h"
#include "settingsstore.h"
#include "shelltest.h"

using namespace orlivex;

namespace {

class MeterWiringTest : public test::MainWindowTestBase {
 protected:
  void setSetting(const char* key, int value) {
    QSettingsOrlivex store;
    store.setValue(QStringLiteral("Settings/") + key, value);
  }
  MainWindow& build() {
    // The board makes no further frames: nothing here looks at the picture.
    hwbTestUseSteppedClock(1000);
    MainWindowTestBase::build();
    panel = qobject_cast<QAudioMeterCtrl*>(window->audioMeters()->widget());
    view = qobject_cast<QScopeView*>(window->scopeView()->widget());
    EXPECT_NE(panel, nullptr);
    EXPECT_NE(view, nullptr);
    if (panel) panel->pollTimer()->stop();
    return *window;
  }

  QAudioMeterCtrl* panel = nullptr;
  QScopeView* view = nullptr;
};

TEST_F(MeterWiringTest, ThePanelTakesItsChannelCountFromTheSettings) {
  setSetting("AudioChannels", 16);
  build();
  EXPECT_EQ(panel->channelCount(), 16);
  EXPECT_EQ(panel->parentWidget(), window.get());
}

TEST_F(MeterWiringTest, APairButtonSendsThePairOnce) {
  build();
  hwbTestLogClear();
  panel->pairButton(2)->click();
  const auto sent = test::loggedRecords(ctSetValue, 228);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sent.position, 2u);
}

TEST_F(MeterWiringTest, LinesAndPixelsReachThePanelAndTheScopeView) {
  build();
  std::vector<int> viewLines;
  std::vector<QPoint> viewPixels;
  QObject::connect(view, &QScopeView::audioLineChanged, [&](int line) { viewLines.push_back(line); });
  QObject::connect(view, &QScopeView::audioPixelChanged, [&](QPoint p) { viewPixels.push_back(p); });

  emit window->dataLineChanged(321);
  EXPECT_EQ(panel->lineEdit()->value(), 321);
  emit window->dataPixelChanged(QPoint(4, 123));
  EXPECT_EQ(panel->lineEdit()->value(), 123);

  emit panel->audioLineChanged(17);
  emit window->audioLineChanged(5);
  EXPECT_EQ(viewLines, std::vector<int>({17, 5}));

  emit window->audioPixelChanged(QPoint(8, 9));
  EXPECT_EQ(viewPixels, std::vector<QPoint>({QPoint(8, 9)}));
}

// A viewer that reports a frame size of its own.
class SizedViewer : public QFrameDataWidget {
 public:
  using QFrameDataWidget::QFrameDataWidget;
  void signalSize(long long* width, long long* height) override {
    *width = 1280;
    *height = 720;
  }
};

TEST_F(MeterWiringTest, ThePanelTakesTheViewersFrameSize) {
  orlivex::scope::ScopeViewParts& parts = orlivex::scope::scopeViewParts();
  const orlivex::scope::ScopeViewParts saved = parts;
  parts.makeFrameData = [](QWidget* v) -> orlivex::scope::ScopeFrameData* { return new SizedViewer(v); };
  build();
  parts = saved;
  EXPECT_EQ(panel->signalWidth(), 1280);
  EXPECT_EQ(panel->signalLines(), 720);
}

TEST_F(MeterWiringTest, TheSpaceBarFreezesAndReleases) {
  setSetting("freeze_type", 0);
  build();
  hwbTestLogClear();
  for (int i = 0; i < 2; ++i) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &press);
  }
  const auto sent = test::loggedRecords(ctSetValue, 300);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sent.position, 3u);
  EXPECT_EQ(sent[1].sent.position, 0u);
}

}  // namespace
