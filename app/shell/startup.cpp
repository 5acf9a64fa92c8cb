#include "startup.h"

#include <QProcess>
#include <QStringList>

#include <cstring>

#include "sysutil.h"

bool g_openFullscreen = false;
bool g_openMaximized = false;

void qUSERMSGOutput(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  static const char* const kFormats[] = {
      "Debug: %s (%s:%u, %s)\n",     // QtDebugMsg
      "Warning: %s (%s:%u, %s)\n",   // QtWarningMsg
      "Critical: %s (%s:%u, %s)\n",  // QtCriticalMsg
      "Fatal: %s (%s:%u, %s)\n",     // QtFatalMsg
      "Info: %s (%s:%u, %s)\n",      // QtInfoMsg
  };
  const int t = static_cast<int>(type);
  if (t < 0 || t > 4) return;
  const QByteArray text = message.toLocal8Bit();
  const char* file = context.file ? context.file : "";
  const char* function = context.function ? context.function : "";
  ErrOut(kFormats[t], text.constData(), file, static_cast<unsigned>(context.line), function);
}

namespace orlivex::startup {

namespace {

const char kInternal0[] = "QEL\\Internal0";
const char kQelUnc[] = "QEL\\Advanced\\QELUNC";
const char kHwBoard[] = "QEL\\Advanced\\HwBoard";

void readDword(const char* key, const char* name, uint32_t* value) { ymCFGValueDword(-1, key, name, value, 0); }
void writeDword(const char* key, const char* name, uint32_t value) { ymCFGValueDword(-1, key, name, &value, 1); }

// Reads the current value into *snapshot (which keeps its default when missing), then
// writes the override.
void overrideDword(const char* key, const char* name, uint32_t* snapshot, uint32_t value) {
  readDword(key, name, snapshot);
  writeDword(key, name, value);
}

}  // namespace

const char* const kInternal0Names[5] = {"TCSource", "TCType", "ForceHalfRate", "VideoChannels",
                                        "VideoOutputCurrent"};

void beginRun(EngineSnapshot& snapshot) {
  ErrOut("\nquorvelScope Version: %d.%d.%d.%d\n", 7, 0, 0, 674);
  qInstallMessageHandler(qUSERMSGOutput);
  ErrLogSetFileName("QuorvelScope");
  writeDword("QEL\\Advanced\\MediaFile", "DisableProcBits", 0);
  for (int i = 0; i < 5; ++i) {
    snapshot.internal0[i] = kMissing;
    readDword(kInternal0, kInternal0Names[i], &snapshot.internal0[i]);
  }
}

void applyRunOverrides(EngineSnapshot& snapshot) {
  overrideDword(kQelUnc, "LimitSDI", &snapshot.limitSDI, 0);
  overrideDword(kQelUnc, "Dither8Bit", &snapshot.dither8Bit, 0);
  overrideDword(kHwBoard, "ShowVITCLines", &snapshot.showVITCLines, 1);
  writeDword("QEL\\Advanced\\VGA", "DisableFullScreenXO", 1);
  readDword(kQelUnc, "UseBothBoardChannels", &snapshot.useBothBoardChannels);
  ymCFGSave(-1, 0, 0);
}

void restoreEngineConfig(const EngineSnapshot& snapshot) {
  for (int i = 0; i < 5; ++i)
    if (snapshot.internal0[i] != kMissing) writeDword(kInternal0, kInternal0Names[i], snapshot.internal0[i]);
  writeDword(kHwBoard, "ShowVITCLines", snapshot.showVITCLines);
  writeDword(kQelUnc, "LimitSDI", snapshot.limitSDI);
  writeDword(kQelUnc, "Dither8Bit", snapshot.dither8Bit);
  writeDword(kQelUnc, "UseBothBoardChannels", snapshot.useBothBoardChannels);
  ymCFGSave(-1, 0, 0);
  ymCFGClose(-1, 1);
  ErrLogClose();
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    if (!std::strcmp(a, "-f") || !std::strcmp(a, "-F")) {
      line.fullscreen = true;
    } else if (!std::strcmp(a, "-m") || !std::strcmp(a, "-M")) {
      line.maximized = true;
    } else if (!std::strcmp(a, "-p") && i + 1 < argc && argv[i + 1]) {
      line.hasPreset = true;
      line.presetPath = argv[++i];
    }
  }
  return line;
}

const HostPlugin kHostPlugins[4] = {
    {"/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore",
     "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/QuorvelScopeTransmitter.bundle",
     "QuorvelScopeTransmitter.zip", "/Library/Application Support/Adobe/Common/Plug-ins/7.0/MediaCore/"},
    {"/Library/Application Support/Avid/AVX2_Plug-ins",
     "/Library/Application Support/Avid/AVX2_Plug-ins/AMA/QuorvelScope_OpenIO.acf", "QuorvelScope_OpenIO.zip",
     "/Library/Application Support/Avid/AVX2_Plug-ins/"},
    {"/Library/Application Support/Assimilator/Plugins",
     "/Library/Application Support/Assimilator/Plugins/QuorvelVantry.spa", "QuorvelVantry.zip",
     "/Library/Application Support/Assimilator/Plugins/"},
    {"/Library/OFX/Plugins", "/Library/OFX/Plugins/QuorvelScope_Monitor.ofx.bundle", "QuorvelScope_Monitor.zip",
     "/Library/OFX/Plugins/"},
};

std::string resourcesFolder(const std::string& appDir) {
  std::string dir = appDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  dir += "../Resources/";
  char full[YM_MAX_PATH];
  if (!ymOSFullPath(full, dir.c_str(), sizeof full)) return std::string();
  return full;
}

int installHostPlugins(const std::string& resourcesDir, const std::string& rootPrefix, const ProcessStarter& start) {
  // Only an absolute resources folder: never anything relative to the working folder.
  if (resourcesDir.empty() || resourcesDir[0] != '/') return 0;
  std::string folder = resourcesDir;
  if (folder.back() != '/') folder += '/';
  int started = 0;
  for (const HostPlugin& p : kHostPlugins) {
    if (!ymOSFileIsDir((rootPrefix + p.hostFolder).c_str())) continue;
    if (ymOSFileExists((rootPrefix + p.installedItem).c_str())) continue;
    const std::string archive = folder + p.archive;
    if (!ymOSFileExists(archive.c_str()) || ymOSFileIsDir(archive.c_str())) continue;
    const std::vector<std::string> args = {archive, "-d", rootPrefix + p.targetFolder};
    if (start && start("/usr/bin/unzip", args, folder)) ++started;
  }
  return started;
}

bool startDetachedProcess(const std::string& program, const std::vector<std::string>& args,
                          const std::string& workDir) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(program), list, QString::fromStdString(workDir));
}

}  // namespace orlivex::startup
