#include "shaderconfig.h"

QShaderConfig::QShaderConfig(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setWindowTitle(tr("Display Mode"));
}
