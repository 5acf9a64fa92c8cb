// The scope layout window: the tile count of the scope area and each tile's stored
// scope type and options (group "quadrants" of the application settings), as the main
// window reads them.
#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include "scopeparams.h"

class QControlGroup;

class QScopeConfig : public QWidget {
  Q_OBJECT
 public:
  QScopeConfig(QString title, QWidget* parent);

  // 1, 2, 3 (laid out as four), 4 or 6.
  int tileCount() const { return m_count; }
  void setTileCount(int count) { m_count = count; }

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

  // Stores the window's geometry.
  virtual void closing();

  // The per-tile keys, in list order.
  static const QStringList& allItems();

 public slots:
  void onDisplay1();
  void onDisplay2();
  void onDisplay4();
  void onDisplay6();

 signals:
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
  void updateCount();
  void scopeTypeChanged();
  void toggleUpdateHwBoard(int, bool);

 private:
  void showQuads(int count);
  QScopeParamList tileList(int column, int row) const;

  int m_count = 2;
  QControlGroup* m_controls = nullptr;
};
