#include "controlgroup.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QPainter>
#include <QRadioButton>

#include "signalgeometry.h"

namespace {

// The overlay's option toggles, by the names the layout store uses.
const char* const kToggleNames[] = {
    "actionsafe",  "titlesafe",   "pictureframe", "graphicsafe", "activeregion", "8bitprocessing",
    "graticule",   "marks100",    "marks75",      "connect",     "anglemarker",  "skintone",
    "lumastick",   "showparade",  "onlyluma",     "scopewhite",  "fullscale",    "lowpass",
    "overlay",     "rgbhistogram", "hsv",         "spectra",     "overlap",      "color",
    "triangle601", "triangle709", "triangle2020", "trianglep3",  "invertchromacity", "blackchromacity",
    "st2084",      "showillegal",
};

bool isScopeType(int type) { return type >= 0 && type <= 15 && type != 7; }

}  // namespace

QControlGroup::QControlGroup(bool editorMode, QWidget* parent) : QWidget(parent), m_editorMode(editorMode) {
  auto* grid = new QGridLayout(this);
  int i = 0;
  for (const char* name : kToggleNames) {
    auto* box = new QCheckBox(QString::fromLatin1(name), this);
    box->setObjectName(QString::fromLatin1(name));
    m_toggles.insert(QString::fromLatin1(name), box);
    grid->addWidget(box, i / 3, i % 3);
    ++i;
  }
  m_zoomGroup = new QButtonGroup(this);
  m_zoom1 = new QRadioButton(QStringLiteral("1.0"), this);
  m_zoom2 = new QRadioButton(QStringLiteral("2.0"), this);
  m_zoomCustom = new QRadioButton(QStringLiteral("Custom"), this);
  m_zoomValue = new QDoubleSpinBox(this);
  m_zoomValue->setRange(0.0, 64.0);
  m_zoomValue->setDecimals(2);
  m_zoomGroup->addButton(m_zoom1);
  m_zoomGroup->addButton(m_zoom2);
  m_zoomGroup->addButton(m_zoomCustom);
  m_zoom1->setChecked(true);
  const int row = i / 3 + 1;
  grid->addWidget(m_zoom1, row, 0);
  grid->addWidget(m_zoom2, row, 1);
  grid->addWidget(m_zoomCustom, row, 2);
  grid->addWidget(m_zoomValue, row + 1, 2);
}

void QControlGroup::updateDimness() { update(); }

bool QControlGroup::setSelected(Control type, bool) {
  const int t = static_cast<int>(type);
  if (!isScopeType(t)) return true;
  if (t == m_selected) return false;
  m_selected = t;
  return true;
}

void QControlGroup::setToggleValue(QString name, bool value) {
  for (auto it = m_toggles.begin(); it != m_toggles.end(); ++it) {
    if (!name.contains(it.key(), Qt::CaseSensitive)) continue;
    QSignalBlocker quiet(it.value());
    it.value()->setChecked(value);
  }
}

bool QControlGroup::toggleValue(const QString& name) const {
  auto it = m_toggles.find(name);
  return it != m_toggles.end() && it.value()->isChecked();
}

void QControlGroup::setZoomLevel(double zoom) {
  if (zoom == 1.0) {
    m_zoom1->setChecked(true);
  } else if (zoom == 2.0) {
    m_zoom2->setChecked(true);
  } else {
    m_zoomCustom->setChecked(true);
    m_zoomValue->setValue(zoom);
  }
}

QString QControlGroup::zoomChoice() const {
  QAbstractButton* b = m_zoomGroup->checkedButton();
  return b ? b->text() : QString();
}

double QControlGroup::customZoom() const { return m_zoomValue->value(); }

void QControlGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(55, 55, 55));
  ymDrawDim(&painter, rect());
}
