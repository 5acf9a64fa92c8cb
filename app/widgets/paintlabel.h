// Caption of the program's panels: paints its own text, white on black, so that it
// follows the interface's dimness.
#pragma once

#include <QLabel>
#include <QString>

class QPaintLabel : public QLabel {
  Q_OBJECT
 public:
  QPaintLabel(QString text, QWidget* parent);

  // Set directly by the owner, which then repaints.
  QString m_text;
  // The font the caption is painted in, and the width its text needs in it.
  QFont paintFont() const;
  int textWidth() const;
  int m_alignment = Qt::AlignLeft;  // Qt alignment flags; always centred vertically

 protected:
  void paintEvent(QPaintEvent* event) override;
};
