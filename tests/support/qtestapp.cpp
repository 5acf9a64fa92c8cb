/*
 * Gives Qt tests one shared application, a new settings folder and start values for the widget
 * globals. QtTest::SetUp makes the application first, then redirects QSettings and resets the
 * globals; TearDown resets them again. Apart from that, a counted message handler turns connection
 * warnings into test failures, and a polling timer hands an open modal widget to the test's
 * callback.
 */
#include "qtestapp.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include <cstdio>

#include "orlivexwidgets.h"
#include "testsupport.h"

namespace orlivex::test {

void ensureQtApp() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and uses argv for its whole life, so both must outlive
  // this call.
  static int argc = 1;
  static char name[] = "orlivex_tests";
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

namespace {

QtMessageHandler g_beforeCheck = nullptr;
int g_checks = 0;

void failOnConnectionWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && (message.startsWith(QLatin1String("QObject::connect")) ||
                               message.startsWith(QLatin1String("QObject::disconnect"))))
    ADD_FAILURE() << "Qt connection warning: " << message.toStdString();
  if (g_beforeCheck)
    g_beforeCheck(type, context, message);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

ConnectionWarningCheck::ConnectionWarningCheck() {
  // Only the first live check installs the handler. A second install would store the handler in
  // g_beforeCheck and make it call itself.
  if (g_checks++ == 0) g_beforeCheck = qInstallMessageHandler(failOnConnectionWarning);
}

ConnectionWarningCheck::~ConnectionWarningCheck() {
  if (--g_checks == 0) qInstallMessageHandler(g_beforeCheck);
}

void whenModalOpens(std::function<void(QWidget*)> act) {
  ensureQtApp();
  auto* timer = new QTimer(QCoreApplication::instance());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Stopped before act runs, since act may start an event loop in which the timer would fire
    // again.
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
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
  // fromRgba keeps the alpha, which QColor's constructor from a QRgb ignores.
  return QColor::fromRgba(image.pixel(x, y));
}

}  // namespace orlivex::test
