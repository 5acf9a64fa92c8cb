// The grid of the frame data viewer: 32 rows of 32 sample words as cells, the column
// header (word names or pixel numbers) and the row header (line numbers or word
// offsets). GUI thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace orlivex::framedata {
struct LineGeometry;
// The line geometry of the current signal.
LineGeometry signalLineGeometry();
}  // namespace orlivex::framedata

// One cell.
class QFrameData : public QObject {
  Q_OBJECT
 public:
  QFrameData(int row, int column, ushort value, QColor colour, QObject* parent);

  // A changed word turns red (or dim when it is 0); an unchanged one the base colour.
  void setData(ushort value);
  // Draws the cell in its place counted from the first cell's rectangle; a transparent
  // text colour draws in the cell's own colour.
  void drawText(QPainter* painter, QRect first, QColor text, QColor background, bool hex);

  QString m_hexText;
  QString m_decText;
  ushort m_value = 0;
  QColor m_textColour;
  int m_row = 0;
  int m_column = 0;

 private:
  void formatTexts();
};

class QFrameDataHeader : public QWidget {
  Q_OBJECT
 public:
  enum Kind { Horizontal = 1, Vertical = 2 };

  QFrameDataHeader(Qt::Orientation orientation, QWidget* parent);

  void setItemRect(QRect r) { m_cellRect = r; }
  void setStart(int start);
  void setCount(int count);
  void setPixelStart(uint pixel);
  void setPixelData(uint wordsPerPixel, uint layout);
  void setFrameSize(long long width, long long height);
  void setAncillary(bool on);

  int m_orientation;
  QRect m_cellRect;
  int m_wordsPerPixel = 0;
  uint m_cornerPixel = 0;
  QStringList m_names;
  long long m_frameWidth = 0;
  long long m_frameHeight = 0;
  bool m_ancillary = false;
  int m_start = 0;
  int m_count = 32;

  // The texts the header shows, in order: the corner (horizontal only; empty when it
  // is not drawn) and one per labelled cell.
  QString cornerText() const;
  QStringList labels() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class QFrameDataView : public QWidget {
  Q_OBJECT
 public:
  explicit QFrameDataView(QWidget* parent);
  ~QFrameDataView() override;

  QRect textRect() const;
  // Takes exactly 1024 words, row by row.
  void setData(const ushort* words, bool hex);
  void setStartPixel(int pixel);
  void setStartLine(int line);
  void setCount(int count);
  void setPixelData(uint wordsPerPixel, uint layout);
  void SetFoundData(int row, int column, int count);
  void closing();

  QFrameDataHeader* rowHeader() const { return m_rowHeader; }
  const QList<QFrameData*>& cells() const { return m_cells; }
  bool isHex() const { return m_hex; }
  const QStringList& names() const { return m_names; }
  int wordsPerPixel() const { return m_wordsPerPixel; }
  // The background of each cell (list order) as the next paint draws it.
  QList<QColor> cellBackgrounds() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont cellFont() const;

  int m_gridLeft = 0, m_gridTop = 0, m_gridRight = 0, m_gridBottom = 0;
  int m_pointSize = 8;
  bool m_hex = true;
  int m_startPixel = 0;
  int m_wordsPerPixel = 0;
  QStringList m_names;
  QList<QFrameData*> m_cells;
  QFrameDataHeader* m_rowHeader = nullptr;
};
