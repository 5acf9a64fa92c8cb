// The program's start-up and exit steps that do not need a window: the Qt message
// handler, the engine configuration that a run overrides and restores, the command
// line and the installation of the host plug-ins.
#pragma once

#include <QtGlobal>
#include <QString>

class QObject;

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Read by the main window's first initialisation.
extern bool g_openFullscreen;
extern bool g_openMaximized;

// Writes every Qt message as one log line; installed before anything else can log.
void qUSERMSGOutput(QtMsgType type, const QMessageLogContext& context, const QString& message);

namespace orlivex::startup {

const uint32_t kMissing = 0xFFFFFFFFu;

// The five "QEL\Internal0" values, in this order.
extern const char* const kInternal0Names[5];

// What a run changes in the engine configuration, as it stood at start.
struct EngineSnapshot {
  uint32_t internal0[5] = {kMissing, kMissing, kMissing, kMissing, kMissing};
  uint32_t limitSDI = 1;          // "QEL\Advanced\QELUNC"
  uint32_t dither8Bit = 0;        // "QEL\Advanced\QELUNC"
  uint32_t showVITCLines = 0;     // "QEL\Advanced\HwBoard"
  uint32_t useBothBoardChannels = 0;  // "QEL\Advanced\QELUNC", written back unchanged
};

// Banner, log file name, "DisableProcBits" := 0 and the "QEL\Internal0" snapshot
// (a missing value stays kMissing). Runs before the application object exists.
void beginRun(EngineSnapshot& snapshot);

// What the process needs before its QApplication exists: beginRun, then the tiles'
// compatibility context (asked for before the application), the picture and frame-data
// tiles, and contexts shared between the tiles.
void beforeApplication(EngineSnapshot& snapshot);

// The run's overrides ("LimitSDI" 0, "Dither8Bit" 0, "ShowVITCLines" 1,
// "DisableFullScreenXO" 1), each after reading the current value into the snapshot;
// then reads "UseBothBoardChannels" and saves the store. The snapshot of the three is
// kept in the store until restoreEngineConfig: after a run that never restored it, the
// kept values are the user's, not the overrides the store holds.
void applyRunOverrides(EngineSnapshot& snapshot);

// Writes back what beginRun and applyRunOverrides read (the "QEL\Internal0" values only
// when they existed), saves and closes the store and closes the log.
void restoreEngineConfig(const EngineSnapshot& snapshot);

// SIGTERM and SIGINT run `stop` on the GUI thread (through a notifier owned by `owner`)
// instead of ending the process at once, so that the run ends as a closed window does.
// False when the signals could not be caught.
bool quitOnTerminationSignals(QObject* owner, const std::function<void()>& stop);

struct CommandLine {
  bool fullscreen = false;  // "-f", "-F"
  bool maximized = false;   // "-m", "-M"
  bool hasPreset = false;   // "-p" followed by a path; the last one wins
  std::string presetPath;
};
CommandLine parseCommandLine(int argc, const char* const* argv);

// One host's plug-in: installed from an archive beside the program when the host's
// folder exists and the plug-in is not installed there yet.
struct HostPlugin {
  const char* hostFolder;
  const char* installedItem;
  const char* archive;      // file name in the program's resources folder
  const char* targetFolder;  // unzip's "-d" argument
};
extern const HostPlugin kHostPlugins[4];

// Starts a program with an argument vector (no shell) in a working folder, without
// waiting; true when it started.
using ProcessStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& args, const std::string& workDir)>;

// The program's resources folder: "../Resources/" beside the folder of the executable.
std::string resourcesFolder(const std::string& appDir);

// Runs the four checks in order and starts "/usr/bin/unzip" for each plug-in whose host
// folder exists, that is not installed yet and whose archive exists in resourcesDir.
// rootPrefix is put in front of every host path (empty for the real folders). Answers
// the number of unzip processes started.
int installHostPlugins(const std::string& resourcesDir, const std::string& rootPrefix, const ProcessStarter& start);

// The starter the program uses: QProcess with an argument vector.
bool startDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir);

}  // namespace orlivex::startup
