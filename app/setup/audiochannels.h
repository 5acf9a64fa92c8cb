// The audio routing window: a 32 x 32 matrix of sources (columns) and outputs (rows)
// with a fixed "Default" scene and up to nine stored scenes. Choosing a scene or
// clicking a cell sends the routing of all outputs to the open channel.
#pragma once

#include <QList>
#include <QPushButton>
#include <QString>

#include <cstdint>

#include "toolwidget.h"

class QComboBox;
class QPainter;
class QPixmap;
class QTreeWidget;
class QTreeWidgetItem;

// One cell: source m_x feeds output m_y while it is marked.
class QAudioSelector : public QPushButton {
  Q_OBJECT
 public:
  QAudioSelector(int x, int y, QWidget* parent);
  ~QAudioSelector() override;

  int column() const { return m_x; }
  int row() const { return m_y; }
  bool marked() const { return m_marked; }
  // Sets the mark and repaints; emits nothing.
  void setMarked(bool marked);

 signals:
  void clicked(int x, int y, bool enabled);

 public slots:
  void toggle();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap* m_socket = nullptr;
  int m_x;
  int m_y;
  bool m_marked = false;
};

class QAudioChannelsWidget : public QToolWidget {
  Q_OBJECT
 public:
  static constexpr int kOutputs = 32;
  static constexpr int kScenes = 10;  // "Default" and nine stored

  QAudioChannelsWidget(QString name, QWidget* parent);
  // The main window's form; the flag is not used.
  QAudioChannelsWidget(QString name, bool, QWidget* parent);
  ~QAudioChannelsWidget() override;

  // Enables the cells of the active size and, with a channel open, applies the current
  // scene again ("Default" when none is current).
  void updateChannelCount();
  int channelCount() const { return m_channelCount; }

  void loadScenes();
  void newScene(QTreeWidgetItem* item, QString name, int index);
  void loadDefaults();
  void loadMapped();
  QAudioSelector* channelAt(int x, int y) const;
  void updateAudioRange();
  void reposition();
  // Index of the current scene item; "Default" is made current when none is.
  int currentScene();
  void selectNone();
  void updateDimness();
  void onFileLoaded();

  void closing() override;

  // The routing of output `output` in scene `scene` as the window holds it.
  uint32_t routing(int scene, int output) const { return m_routing[scene][output]; }
  QComboBox* rangeBox() const { return m_rangeBox; }
  QTreeWidget* sceneList() const { return m_sceneList; }

 public slots:
  void channelToggled(int x, int y, bool enabled);
  void onSceneChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious);
  void saveScene();
  void onAudioRangeChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void drawChannelBlock(QPainter* painter, int x, int y);
  void drawRotatedText(QPainter* painter, QRect rect, QString text, int angle);
  // Sends output `output`'s source bitmask (nothing without a channel).
  void sendRouting(int output, uint32_t sources);
  int range() const;
  QPixmap litSceneIcon() const;

  int m_channelCount = kOutputs;
  QPixmap* m_labelBand = nullptr;
  int m_cellSize = 24;
  QList<QAudioSelector*> m_cells;
  uint32_t m_routing[kScenes][kOutputs] = {};
  uint32_t m_sourceBits[kOutputs] = {};
  QComboBox* m_rangeBox = nullptr;
  QTreeWidget* m_sceneList = nullptr;
};
