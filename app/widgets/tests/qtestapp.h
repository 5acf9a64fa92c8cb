// Qt fixtures of the widget tests: one application per process, and a settings
// folder of each test's own.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace orlivex::test {

// The process's QApplication (offscreen unless a platform is set), made on first use.
void ensureQtApp();

// Points every native-format QSettings of the process at a fresh folder.
QString useFreshSettingsFolder();

// Global widget state back to its start values.
void resetWidgetGlobals();

// Every test that builds widgets derives from this.
class QtTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString m_settingsDir;
};

QColor pixelAt(const QImage& image, int x, int y);

}  // namespace orlivex::test
