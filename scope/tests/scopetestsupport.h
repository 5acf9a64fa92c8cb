// Shared pieces of the scope tests: the Qt application, a fresh hardware layer and
// settings per test, the record log as a list, and stand-ins for the tile container and
// the frame data viewer that note every call.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "hwboard_testing.h"
#include "scopeparts.h"

namespace scopetest {

void ensureApp();

// Every record logged from seq on.
std::vector<HWB_LOGENTRY> recordsSince(uint32_t seq);
// Those with the given command and value id.
std::vector<HWB_LOGENTRY> recordsOf(const std::vector<HWB_LOGENTRY>& all, uint32_t command, uint32_t valueId);
std::vector<HWB_CALL> callsSince(uint32_t seq);
std::vector<HWB_CALL> callsOf(const std::vector<HWB_CALL>& all, uint32_t kind);

// A standing GetValue answer in the position field.
void answer(uint32_t valueId, uint32_t position, const char* text = nullptr);

// Opens the built-in test board as the program's channel.
HWBHANDLE openTestChannel();

class ScopeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Notes every call as a line of text ("setChannel 3 null", "setVisibleQuads 4", ...).
class FakeTiles : public QWidget, public orlivex::scope::ScopeTiles {
  Q_OBJECT
 public:
  explicit FakeTiles(QWidget* parent);
  QWidget* widget() override { return this; }
  void setVisibleQuads(int count) override;
  int getVisibleQuads() override { return m_visible; }
  void setInset(bool on) override;
  int rememberedCount() override { return m_remembered; }
  void setRememberedCount(int count) override;
  bool setModeSelection(bool on) override;
  void setVideoSize(uint32_t width, uint32_t height) override;
  void setVideoRateScale(uint32_t rate, uint32_t scale) override;
  void forceUpdateGraticule(int tile) override;
  void forceUpdateGraticules() override;
  void setChannel(int tile, HWBHANDLE channel) override;
  void clearTexture(int tile) override;
  void updateVideo(int tile) override;
  void refreshGraticule(int tile) override;
  void closing(int tile) override;
  void setGuide(int tile, Guide which, bool on) override;
  void setZoomLevel(int tile, float factor) override;
  float getZoomLevel(int tile) override { return m_zoom[tile]; }
  void resetTransition(int tile) override { calls << QString("resetTransition %1").arg(tile); }
  void setDataPick(int tile, bool on) override { calls << QString("setDataPick %1 %2").arg(tile).arg(on); }
  // Tile i's picture is (20 + i) x 10 pixels, the composed area 100 x 60, so a picture's
  // width tells where it came from.
  QPixmap screenShot(int tile, bool unused) override;
  QPixmap screenShot(bool unused) override;

  QStringList calls;
  int m_visible = 1;
  int m_remembered = 1;
  bool m_inset = false;
  float m_zoom[6] = {1, 1, 1, 1, 1, 1};

 signals:
  void doubleClick();
  void clicked(QPoint point);
  void lineChange(bool up, Qt::KeyboardModifiers modifiers);
  void pixelChange(bool up, Qt::KeyboardModifiers modifiers);
  void innerZoomOff();
};

class FakeFrameData : public QWidget, public orlivex::scope::ScopeFrameData {
  Q_OBJECT
 public:
  explicit FakeFrameData(QWidget* parent);
  QWidget* widget() override { return this; }
  QSize fixedSize() override { return m_fixed; }
  void reposition(QRect geometry) override { setGeometry(geometry); }
  void setIsInputValid(bool valid) override { m_valid = valid; }
  bool isInputValid() override { return m_valid; }
  void setIsOrlivex(bool on) override { m_orlivex = on; }
  void setRange(long width, long height) override;
  bool haveInputFocus() override { return m_focus; }
  bool processPixelChange(bool up, Qt::KeyboardModifiers modifiers) override;
  bool processLineChange(bool up, Qt::KeyboardModifiers modifiers) override;
  void updateVidSignalLineStart() override { calls << "updateVidSignalLineStart"; }
  void updateDimness() override { calls << "updateDimness"; }
  void updateData() override { calls << "updateData"; }
  void closing() override { calls << "closing"; }
  void signalSize(long long* width, long long* height) override {
    *width = 1280;
    *height = 720;
  }

  QStringList calls;
  QSize m_fixed{800, 300};
  bool m_valid = true;
  bool m_orlivex = false;
  bool m_focus = false;

 public slots:
  void validateInput() { calls << "validateInput"; }
  void onAudioLineChanged(int line) { calls << QString("onAudioLineChanged %1").arg(line); }
  void onAudioPixelChanged(QPoint p) { calls << QString("onAudioPixelChanged %1,%2").arg(p.x()).arg(p.y()); }

 signals:
  void frameSize(long width, long height);
  void dataLineChanged(int line);
};

// Installs the two stand-ins as the parts of the next view; the pointers are filled
// when the view makes them.
struct Parts {
  FakeTiles* tiles = nullptr;
  FakeFrameData* frameData = nullptr;
  void install(bool withTiles = true, bool withFrameData = true);
};

}  // namespace scopetest
