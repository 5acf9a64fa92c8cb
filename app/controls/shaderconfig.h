// The monitor shader (display mode) window; the main window keeps one, hidden until
// the user opens it.
#pragma once

#include <QWidget>

class QShaderConfig : public QWidget {
  Q_OBJECT
 public:
  explicit QShaderConfig(QWidget* parent);
};
