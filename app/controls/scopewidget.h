// One tile of the layout editor: stands for one quadrant of the scope area, shows the
// name of its scope type and is selected by a click.
#pragma once

#include <QString>
#include <QWidget>

class QScopeWidget : public QWidget {
  Q_OBJECT
 public:
  // index: position in the editor, column + 3 x row.
  QScopeWidget(int index, int column, int row, QWidget* parent);

  // Title from a scope type id; "N/A" for ids without a tile title.
  void setQuadType(int type);
  // With notify, a tile that is now selected emits clicked(column, row).
  void setSelected(bool selected, bool notify);
  bool selected() const { return m_selected; }

  // The tile's settings group inside "quadrants": "quad" + column + row.
  QString quadGroup() const { return quadGroupOf(m_column, m_row); }
  static QString quadGroupOf(int column, int row);

  QString title() const { return m_title; }
  int index() const { return m_index; }
  int column() const { return m_column; }
  int row() const { return m_row; }

 signals:
  void clicked(int column, int row);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString m_title;
  bool m_selected = false;
  int m_index;
  int m_column;
  int m_row;
};
