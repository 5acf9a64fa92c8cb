// Entry point of Orlivex.
#include <QApplication>
#include <QFile>

#include <memory>

#include "drawhelpers.h"
#include "framedatawidget.h"
#include "glvideocontainer.h"
#include "mainwindow.h"
#include "orlivexstyle.h"
#include "previewshots.h"
#include "seams.h"
#include "startup.h"
#include "sysutil.h"
#include "widgetresources.h"

int main(int argc, char** argv) {
  using namespace orlivex;

  startup::EngineSnapshot snapshot;
  startup::beforeApplication(snapshot);
  QApplication app(argc, argv);

  char appDir[YM_MAX_PATH];
  if (ymOSGetAppDir(appDir, sizeof appDir) == 0)
    startup::installHostPlugins(startup::resourcesFolder(appDir), std::string(), &startup::startDetachedProcess);

  g_appColor = DiscoverColor(255, true);
  applyProgramLook();

  const startup::CommandLine line = startup::parseCommandLine(argc, argv);
  g_openFullscreen = line.fullscreen;
  g_openMaximized = line.maximized;

  startup::applyRunOverrides(snapshot);

  initWidgetResources();

  std::unique_ptr<Splash> splash(openSplash());

  int code = 0;
  {
    MainWindow window(splash.get(), nullptr);
    // Ended by a signal, the run closes its window and restores what it changed.
    startup::quitOnTerminationSignals(&window, [&window] {
      window.close();
      QCoreApplication::quit();
    });
    // The presets take UTF-8 paths; the command line has the file system's bytes.
    if (line.hasPreset) window.LoadScopePreset(QFile::decodeName(line.presetPath.c_str()).toUtf8().constData());
    window.show();
    splash->end(2000);

    code = app.exec();

    splash.reset();
    startup::restoreEngineConfig(snapshot);
  }
  // The window has stopped the HTTP server: no reader is left.
  shots::clear();
  return code;
}
