// The scope layout window: the tile count of the scope area, its six tiles and each
// tile's stored scope type and options (group "quadrants" of the application
// settings, read and written afresh on every access), as the main window reads them.
#pragma once

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QVariant>

#include "scopeparams.h"
#include "toolwidget.h"

class QControlGroup;
class QImageButton;
class QScopeWidget;

class QScopeConfig : public QToolWidget {
  Q_OBJECT
 public:
  QScopeConfig(QString title, QWidget* parent);

  // 1, 2, 3 (the 3+1 layout), 4 or 6.
  int tileCount() const { return m_count; }
  // Applies a count chosen elsewhere (preset, keyboard, panel, remote): the layout as the
  // layout buttons apply it, but nothing is stored and nothing is signalled.
  void setTileCount(int count);

  // The tile at (column, row): *slot gets its display slot for the current layout
  // (left unchanged when the layout does not show it); an empty list for a column or
  // row of -1 or a position without a tile.
  QScopeParamList scopeParams(int column, int row, int* slot);
  // The tile at display slot `entry` of the current layout; empty (and *slot unchanged)
  // for an entry the layout lacks.
  QScopeParamList scopeParams(int entry, int* slot);

  QControlGroup* controlGroup() const { return m_controls; }

  // Writes the whole default layout (six tiles, types 0 to 5) and sets the count to 6.
  void createDefaults();

  // Stores the window's geometry and visibility.
  void closing() override;

  // Shows the tiles of the current count, moves a selection that fell on a hidden tile
  // to quad00, then sizes and lays out the window.
  void updateVisible();
  void reposition();
  void updateSize();
  void centerOnScreen();

  // Selects the tile and loads its stored type and options into the overlay; only the
  // safe-area changes reach the main window.
  void loadQuadrant(int column, int row);
  // The 49 option connections to the parent; disconnectSignals removes exactly those.
  void connectSignals();
  void disconnectSignals();

  QVariant scopeValue(QString key, int column, int row);
  // Writes a key of the selected tile ("type" also retitles it); nothing without one.
  void setScope(QString key, QVariant value);
  // Stores the overlay's type as the selected tile's "type".
  void setScope();

  // The layout buttons: one, two, four and six tiles; there is no 3+1 button.
  QImageButton* layoutButton(int count) const;

  // The per-tile keys, in list order.
  static const QStringList& allItems();

  // The stored value of a tile's key; invalid for a null tile or an absent key. Never
  // writes, not even a default.
  QVariant scopeValue(QString key, QScopeWidget* tile);
  // Writes one key of a tile; a member of an exclusive key group first clears the other
  // members. Nothing for a null tile or a position without a tile.
  void setScopeValue(QString key, QVariant value, QScopeWidget* tile);
  void setScopeValue(QString key, QVariant value, int column, int row);

  // The first tile, in creation order, at (column, row); null when none is there.
  QScopeWidget* getScope(int column, int row) const;
  // The first selected tile in creation order; null when none is.
  QScopeWidget* getSelected() const;
  // The six tiles in creation order: quad00, quad10, quad20, quad01, quad11, quad21.
  const QList<QScopeWidget*>& tiles() const { return m_tiles; }

  // True when `text` equals one of the items (case-sensitive).
  static bool isContainedIn(QString text, QStringList list);

 public slots:
  void onDisplay1();
  void onDisplay2();
  void onDisplay31();
  void onDisplay4();
  void onDisplay6();
  void onDisplayShader();
  void onScopeClicked(int xQuad, int yQuad);

  bool getInitialValueBool(QString key);
  int getIntialValueInt(QString key);
  // Whether the selected tile stores the key at all.
  bool hasInitialValue(QString key);

  void showPicture();
  void showVector();
  void showWave();
  void showWaveRGB();
  void showHistogram();
  void showGamut();
  void showSafe() {}
  void showData() {}
  void showSetup() {}
  void showStatus();
  void showAudVector();
  void showAudPhase();
  void showAudHisto();
  void showAudWave();
  void showS2Timing();

  void toggleActionSafe(bool enable);
  void toggleTitleSafe(bool enable);
  void togglePictureFrame(bool enable);
  void toggleGraphicSafe(bool enable);
  void toggleActiveRegion(bool enable);
  void toggle8BitProcessing(bool enable);
  void toggleGraticule(bool enable);
  void toggleMarks100(bool enable);
  void toggleMarks75(bool enable);
  void toggleAngleMarker(bool enable);
  void toggleSkinTone(bool enable);
  void toggleLumaStick(bool enable);
  void toggleLines(bool enable);
  void toggleTri601(bool enable);
  void toggleTri709(bool enable);
  void toggleTri2020(bool enable);
  void toggleTriP3(bool enable);
  void toggleChromaticityInvert(bool enable);
  void toggleChromaticityBlack(bool enable);
  void toggleParade(bool enable);
  void toggleScopeWhite(bool enable);
  void toggleShowIllegal(bool enable);
  void toggleOnlyLuma(bool enable);
  void toggleRgbHistogram(bool enable);
  void toggleHsv(bool enable);
  void toggleSpectra(bool enable);
  void toggleOverlap(bool enable);
  void toggleColor(bool enable);
  void toggleLowpass(bool enabled);
  void toggleOverlay(bool enable);
  void toggleFullScale(bool enable);
  void toggleST2084(bool enable);
  void toggleLissajousxy(bool enable);
  void toggleLissajous(bool enable);
  void togglePolar(bool enable);
  void toggleAmpLinear(bool enable);
  void toggleAmpLog(bool enable);
  void toggleScaleLinear(bool enable);
  void toggleScaleSqrt(bool enable);
  void toggleScaleCbrt(bool enable);
  void toggleScaleLog(bool enable);
  void toggleScaleRLog(bool enable);
  void trackIntensity(int value);
  void trackQuality(int value);
  void trackGratBrightness(int value);
  void toggleZoom(float value);
  void toggleHistoType(int dwValue);
  void toggleHistoTarget(int dwValue);
  void toggleWaveMvScope(int dwValue);
  void toggleWaveNITSScope(int dwValue);
  void toggleWaveHiLoX2(int dwValue);
  void toggleUpdateHwBoard(bool enabled);

 signals:
  void updateCount();
  void showPicture(int, int);
  void showVector(int, int);
  void showWave(int, int);
  void showWaveRGB(int, int);
  void showHistogram(int, int);
  void showGamut(int, int);
  void showS2Timing(int, int);
  void showSafe(int, int);
  void showStatus(int, int);
  void showAudVector(int, int);
  void showAudPhase(int, int);
  void showAudHisto(int, int);
  void showAudWave(int, int);
  void toggleGraticule(int, int, bool);
  void toggleLines(int, int, bool);
  void toggleMarks100(int, int, bool);
  void toggleMarks75(int, int, bool);
  void toggleAngleMarker(int, int, bool);
  void toggleSkinTone(int, int, bool);
  void toggleLumaStick(int, int, bool);
  void toggleParade(int, int, bool);
  void toggleScopeWhite(int, int, bool);
  void toggleShowIllegal(int, int, bool);
  void toggleOnlyLuma(int, int, bool);
  void toggleRgbHistogram(int, int, bool);
  void toggleHsv(int, int, bool);
  void toggleSpectra(int, int, bool);
  void toggleOverlap(int, int, bool);
  void toggleColor(int, int, bool);
  void toggleLowpass(int, int, bool);
  void toggleOverlay(int, int, bool);
  void toggleST2084(int, int, bool);
  void toggleTri601(int, int, bool);
  void toggleTri709(int, int, bool);
  void toggleTri2020(int, int, bool);
  void toggleTriP3(int, int, bool);
  void toggleChromaticityInvert(int, int, bool);
  void toggleChromaticityBlack(int, int, bool);
  void trackIntensity(int, int, int);
  void trackQuality(int, int, int);
  void trackGratBrightness(int, int, int);
  void toggleTitleSafe(int, int, bool);
  void toggleActionSafe(int, int, bool);
  void togglePictureSafe(int, int, bool);
  void toggleGraphicSafe(int, int, bool);
  void toggleActiveRegion(int, int, bool);
  void toggle8BitProcessing(int, int, bool);
  void toggleLissajousxy(int, int, bool);
  void toggleLissajous(int, int, bool);
  void togglePolar(int, int, bool);
  void toggleAmpLinear(int, int, bool);
  void toggleAmpLog(int, int, bool);
  void toggleScaleLinear(int, int, bool);
  void toggleScaleSqrt(int, int, bool);
  void toggleScaleCbrt(int, int, bool);
  void toggleScaleLog(int, int, bool);
  void toggleScaleRLog(int, int, bool);
  void toggleFullScale(int, int, bool);
  void toggleUpdateHwBoard(int, bool);
  void toggleZoom(int, int, float);
  void toggleHistoType(int, int, int);
  void toggleHistoTarget(int, int, int);
  void toggleWaveMvScope(int, int, int);
  void toggleWaveNITSScope(int, int, int);
  void toggleWaveHiLoX2(int, int, int);
  // Declared for the main window to connect; the editor never emits it.
  void scopeTypeChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Tells the main window one safe area of the tile at (column, row).
  void emitSafeArea(const QString& key, int column, int row, bool value);
  void showQuads(int count);
  bool ownerHasSlot(const char* signature) const;
  void highlightButton();
  QScopeParamList tileList(QScopeWidget* tile);
  // Stores one option of the selected tile and returns it; null without one.
  QScopeWidget* storeOption(const char* key, const QVariant& value);
  // Selects a type in the overlay, stores it and announces it; false when nothing changed.
  QScopeWidget* chooseType(int type);

  int m_count = 2;
  // One, two, 3+1 (never built), four and six tiles.
  QImageButton* m_buttons[5] = {};
  QControlGroup* m_controls = nullptr;
  QList<QScopeWidget*> m_tiles;
};
