// The scope area of the main window: lays out the picture tile container and the frame
// data viewer, opens or re-opens the hardware-layer channel, owns the scope canvas and
// the draw table, paints a message while no tile covers it and polls the layer's frame
// information and state. GUI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "drawrecords.h"
#include "hwboard.h"
#include "mediacmd.h"
#include "scopechannel.h"
#include "scopeparts.h"

class QAction;
class QImageButton;
class QMenu;
class QTimer;
class RenderThread;

Q_DECLARE_METATYPE(FRAME_INFO)

class QScopeView : public QWidget {
  Q_OBJECT
 public:
  explicit QScopeView(QWidget* parent);
  ~QScopeView() override;

  // Switches of all six tiles.
  void setActionSafe(bool on);
  void setTitleSafe(bool on);
  void setPictureFrame(bool on);
  void setGraphicSafe(bool on);
  void setActiveRegion(bool on);
  void setZoomLevel(int tile, float factor);
  float getZoomLevel(int tile);
  bool setModeSelection(bool on);
  void setAudioMon(int pair);
  void setFullScreen(bool on);
  bool isFullScreen() const { return m_fullScreen; }
  void forceUpdateGraticule(int tile);
  void forceUpdateGraticules();
  bool frameDataHasFocus();
  bool processPixelChange(bool up, Qt::KeyboardModifiers modifiers);
  bool processLineChange(bool up, Qt::KeyboardModifiers modifiers);
  void updateVidSignalLineStart();
  void updateDimness();
  bool isSignalFormatSwitching() const { return m_switching; }

  // Draw records per tile and for the whole view.
  void setDisplayCount(long count);
  long displayCount() const { return m_displayCount; }
  void setDrawInfo(int slot, int column, int row, unsigned drawType, unsigned drawFlags, unsigned intensity,
                   unsigned quality, unsigned gratBrightness, bool relayout);
  void setDrawType(int slot, int column, int row, unsigned drawType, bool relayout);
  void setDrawType(unsigned drawType);
  void setDrawFlags(int slot, unsigned drawFlags, bool send);
  unsigned getDrawFlags(int slot);
  unsigned setQuality(int slot, unsigned value);
  unsigned setIntensity(int slot, unsigned value);
  unsigned setGratBrightness(int slot, unsigned value);
  void reactToResize(bool send);
  // The main window's layout call: reposition() and reactToResize(true).
  void delayedReposition();

  void updateFrameSize();
  // Sends the initial scope settings to the open channel.
  static void sigInit();

  void close();
  void freeze();
  void thaw();

  // What the polls and the layout work with (read by tests and the main window).
  RenderThread* renderThread() const { return m_render; }
  orlivex::scope::ScopeTiles* tiles() const { return m_tiles; }
  orlivex::scope::ScopeFrameData* frameData() const { return m_frameData; }
  QWidget* menuButton() const;
  QMenu* menu() const { return m_menu; }
  QTimer* frameTimer() const { return m_frameTimer; }
  QTimer* stateTimer() const { return m_stateTimer; }
  const FRAME_INFO& lastFrameInfo() const { return m_frameInfo; }
  bool isCentered() const { return m_centered; }
  bool isFrozen() const { return m_frozen; }
  bool isClosing() const { return m_closing; }
  QString timecodeOverlay() const { return m_overlay; }
  // The message painted while no tile covers the view.
  QString message();
  // A new picture: the composed area for a negative tile, the tile's own otherwise;
  // null when the tile is not visible or there are no tiles.
  QPixmap fillScreenShot(int tile);

 signals:
  void doubleClick();
  void clicked(QPoint point);
  void pixelChange(bool up, Qt::KeyboardModifiers modifiers);
  void lineChange(bool up, Qt::KeyboardModifiers modifiers);
  void innerZoomOff();
  void returnPressed();
  void audioLineChanged(int line);
  void audioPixelChanged(QPoint point);
  void showData();
  void showScope();
  void changeFrameInfo(FRAME_INFO info);
  void snapShot(int slot);
  void LoadFrame();

 public slots:
  void popMenu();
  void toggleData();
  void toggleFreeze();
  void onSignalFormatSwitching();
  void onSignalFormatSwitched();
  void ensureVideo(bool update);
  void reposition();
  void onUpdateGraticules();
  void setGLVideo();
  void reinitializeChannel();
  void reinitializeChannelAndReopenSetup(DWORD w1, DWORD w2, DWORD w3, DWORD w4, DWORD w5, DWORD w6, DWORD w7,
                                         DWORD w8, DWORD w9, DWORD w10, DWORD w11, DWORD w12, DWORD w13, DWORD w14,
                                         DWORD w15, DWORD w16);
  void onFrameTimeout();
  void onStateTimeout();
  void onLtcFrame(QString text);
  void onVitcFrame(QString text);
  void setRP188LtcFrame(QString text);
  void setRP188VitcFrame(QString text);
  // Preview slots and screenshot files.
  void onTakeScreenShot(int request);
  void onScreenShot();
  void onFrameJpg();
  void onFrameShot();
  void onLoadFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Sets one figure of a slot and sends the slot's draw record again.
  unsigned setSlotValue(int slot, uint32_t orlivex::scope::DrawSlot::*field, unsigned value);
  void buildMenu();
  void openChannel();
  void reinitialize(const DWORD* words);
  void repositionInlay();
  bool frameDataVisible();
  void showFrameData(bool on);
  void enterDataView();
  void leaveDataView();
  void relayout();
  void showLive();
  void sendProductTag(uint32_t position);
  void composeOverlay();
  void forEachTile(const std::function<void(int)>& call);

  bool m_closing = false;
  bool m_sizing = false;
  bool m_centered = false;
  bool m_fullScreen = false;
  bool m_switching = false;
  bool m_frozen = false;
  QFont m_font;
  QColor m_color{175, 175, 175};
  QString m_overlay, m_ltc, m_vitc, m_rp188Ltc, m_rp188Vitc;
  long m_displayCount = 1;
  FRAME_INFO m_frameInfo;
  MEDIACMD m_cmd;
  QImageButton* m_menuButton = nullptr;
  QMenu* m_menu = nullptr;
  QAction* m_dataAction = nullptr;
  QAction* m_freezeAction = nullptr;
  QTimer* m_frameTimer = nullptr;
  QTimer* m_stateTimer = nullptr;
  RenderThread* m_render = nullptr;
  orlivex::scope::ScopeTiles* m_tiles = nullptr;
  orlivex::scope::ScopeFrameData* m_frameData = nullptr;
};
