/*
 * Sets up the process-wide state that the widget tests share: the fixture makes the application if
 * none exists, redirects the settings and puts the widget globals back. Teardown resets the
 * globals again, so a test without the fixture does not inherit changed values.
 */
#include "qtestapp.h"

#include <QApplication>
#include <QSettings>

#include "orlivexwidgets.h"
#include "testsupport.h"

namespace orlivex::test {

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to argc and argv, so they are static and outlive this call.
  static int argc = 1;
  static char name[] = "widgets_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

QString useFreshSettingsFolder() {
  const QString dir = QString::fromStdString(makeTempDir("settings"));
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
  return dir;
}

void resetWidgetGlobals() {
  g_dim = 0;
  g_cxWindow = 0;
  g_widgetFontSize = 8;
  g_fontFactor = 1.0;
  g_vidSignalLineOffset = 0;
  g_vidSignalIOffset = 0;
  g_vidSignalInterlaced = false;
  m_vidSignalPixelOffset = 0;
  g_activeRegion = QRect();
  g_lockCount = 0;
  g_appColor = QColor(255, 255, 255);
}

void QtTest::SetUp() {
  ensureQtApp();
  m_settingsDir = useFreshSettingsFolder();
  resetWidgetGlobals();
}

void QtTest::TearDown() {
  resetWidgetGlobals();
}

QColor pixelAt(const QImage& image, int x, int y) {
  return QColor::fromRgba(image.pixel(x, y));
}

}  // namespace orlivex::test
