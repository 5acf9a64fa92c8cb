/*
 * Works out font sizes for the screen's density and keeps the application font and version text.
 * systemFontSize has to run first: it stores the window's point size and the density factor that
 * validateFontSize(int) and appFont then read. The screen is looked up in thin outer functions,
 * while the arithmetic in orlivex::fonts takes density and widths as arguments.
 */
#include "appfonts.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>

#include <cstdlib>

#ifndef ORLIVEX_VERSION_MAJOR
#define ORLIVEX_VERSION_MAJOR 7
#define ORLIVEX_VERSION_MINOR 0
#define ORLIVEX_VERSION_BUILD 674
#endif

int g_widgetFontSize = 8;
double g_fontFactor = 1.0;
int g_cxWindow = 0;
QFontProp g_appFont;

namespace orlivex::fonts {

int screenDpiY() {
  // The desktop can be asked only through a QApplication. Without one, 96 stands for normal
  // density and leaves sizes unscaled.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 96;
  return QApplication::desktop()->logicalDpiY();
}

bool isDense(int dpi) {
  return dpi >= kDenseDpi;
}

int sizeForDensity(int size, int dpi, double factor, int baseSize) {
  if (!isDense(dpi)) return size;
  // At 144 dpi the factor is 1.5, so size 20 becomes 13 and size 10 becomes 6, which the base size
  // 8 then lifts to 8. A factor of zero or less skips the division.
  int scaled = factor > 0.0 ? static_cast<int>(size / factor) : size;
  return qMax(scaled, baseSize);
}

void applySystemFontSize(QWidget* w, int dpi) {
  // Read before the font is enlarged, so the global keeps the unscaled size.
  g_widgetFontSize = w->font().pointSize();
  g_fontFactor = dpi / 96.0;
  if (isDense(dpi)) {
    QFont f = w->font();
    f.setPointSize(static_cast<int>(g_fontFactor * g_widgetFontSize));
    w->setFont(f);
    // Adds to the global, so a second call would widen the windows again; 144 dpi adds 72.
    g_cxWindow += dpi / 2;
  }
}

int fitSize(int size, int maxWidth, const std::function<int(int)>& widthAt) {
  const int limit = std::abs(maxWidth);
  while (size > 1 && std::abs(widthAt(size)) > limit) --size;
  return size;
}

}  // namespace orlivex::fonts

void systemFontSize(QWidget* w) {
  orlivex::fonts::applySystemFontSize(w, orlivex::fonts::screenDpiY());
}

int validateFontSize(int size) {
  return orlivex::fonts::sizeForDensity(size, orlivex::fonts::screenDpiY(), g_fontFactor, g_widgetFontSize);
}

int validateFontSize(QRect r, QFont& f, QString text, int size) {
  f.setPointSize(size);
  int fitted = orlivex::fonts::fitSize(size, r.width(), [&](int points) {
    // Measures on a copy, so f changes only before and after the search.
    QFont probe = f;
    probe.setPointSize(points);
    return QFontMetrics(probe).boundingRect(text).width();
  });
  f.setPointSize(fitted);
  return fitted;
}

QFont appFont(QWidget*) {
  const int size = validateFontSize(10);
  g_appFont.use(QStringLiteral("San Serif"), QStringLiteral("normal"), false, size, 0);
  return QFont(QStringLiteral("San Serif"), size);
}

void loadAppFont() {}

QString versionString() {
  return QStringLiteral("v%1.%2.%3")
      .arg(ORLIVEX_VERSION_MAJOR)
      .arg(ORLIVEX_VERSION_MINOR)
      .arg(ORLIVEX_VERSION_BUILD);
}

QFontProp::QFontProp(QObject* parent) : QObject(parent) {}

QFontProp::~QFontProp() {
  delete m_db;
}

bool QFontProp::checkDB() {
  // Created on first use and owned by this object. Until then get() returns a default font.
  if (!m_db) m_db = new QFontDatabase;
  return true;
}

int QFontProp::add(QString file) {
  checkDB();
  return QFontDatabase::addApplicationFont(file);
}

QStringList QFontProp::families(int id) {
  checkDB();
  return QFontDatabase::applicationFontFamilies(id);
}

QFont QFontProp::get() {
  if (!m_db) return QFont();
  return m_db->font(m_family, m_style, m_pointSize);
}

void QFontProp::use(QString family, QString style, bool flag, int pointSize, int extra) {
  m_family = family;
  m_style = style;
  m_flag = flag;
  m_pointSize = pointSize;
  m_extra = extra;
}
