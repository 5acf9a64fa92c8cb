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
class QScopeWidget;

class QScopeConfig : public QToolWidget {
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

  // Stores the window's geometry and visibility.
  void closing() override;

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
  QScopeWidget* getScope(int column, int row);
  // The first selected tile in creation order; null when none is.
  QScopeWidget* getSelected();
  // The six tiles in creation order: quad00, quad10, quad20, quad01, quad11, quad21.
  const QList<QScopeWidget*>& tiles() const { return m_tiles; }

  // True when `text` equals one of the items (case-sensitive).
  static bool isContainedIn(QString text, QStringList list);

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
  QScopeParamList tileList(QScopeWidget* tile);

  int m_count = 2;
  QControlGroup* m_controls = nullptr;
  QList<QScopeWidget*> m_tiles;
};
