// Qt fixtures of the widget, shell, controls and setup tests: one application per
// process, a settings folder of each test's own, dialogs answered by the test and
// connection warnings counted as failures.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

#include "dialogscript.h"

class QWidget;

namespace orlivex::test {

// The process's QApplication (offscreen unless a platform is set), made on first use.
void ensureQtApp();

// Points every native and INI QSettings of the process, of every organisation and
// application, at a fresh folder.
QString useFreshSettingsFolder();

// Global widget state back to its start values.
void resetWidgetGlobals();

// While it lives, every warning Qt gives about making or breaking a connection
// ("QObject::connect: No such slot ...") fails the running test.
class ConnectionWarningCheck {
 public:
  ConnectionWarningCheck();
  ~ConnectionWarningCheck();
  ConnectionWarningCheck(const ConnectionWarningCheck&) = delete;
  ConnectionWarningCheck& operator=(const ConnectionWarningCheck&) = delete;
};

// Runs `act` on the next modal widget once it is open, for tests that answer a live
// dialog (with LiveDialogs in force).
void whenModalOpens(std::function<void(QWidget*)> act);

// Every test that builds widgets derives from this. m_dialogs answers the program's
// dialogs (none queued: each is cancelled).
class QtTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString m_settingsDir;
  DialogScript m_dialogs;
  ConnectionWarningCheck m_connectionWarnings;
};

QColor pixelAt(const QImage& image, int x, int y);

}  // namespace orlivex::test
