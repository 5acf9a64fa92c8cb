/*
 * Takes a run from process start to exit around a stored engine configuration. beginRun notes five
 * values, applyRunOverrides notes and replaces others, and restoreEngineConfig puts them back from
 * the same EngineSnapshot, which the caller keeps for the whole run. The overridden values are
 * also kept in the store with a Pending mark, so that the next run can recover them if this one is
 * cut short. Beside this, termination signals become an ordinary stop on the GUI thread, options
 * are parsed, and host plug-ins are unpacked by detached processes.
 */
#include "startup.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <QApplication>

#include "framedatawidget.h"
#include "glvideo.h"
#include "glvideocontainer.h"
#include "sysutil.h"

bool g_openFullscreen = false;
bool g_openMaximized = false;

void qUSERMSGOutput(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Indexed by the number of the QtMsgType, in which QtInfoMsg is 4 and so comes last; another
  // order would mislabel messages.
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
  // Qt leaves file and function null when the message context is not recorded, as in release
  // builds by default, and %s must not be given a null pointer.
  const char* file = context.file ? context.file : "";
  const char* function = context.function ? context.function : "";
  ErrOut(kFormats[t], text.constData(), file, static_cast<unsigned>(context.line), function);
}

namespace orlivex::startup {

namespace {

const char kInternal0[] = "QEL\\Internal0";
// The user's values under the run's overrides, kept in the store while the program runs:
// a run that ends without restoring them (a signal, a crash) leaves them for the next.
const char kRunSnapshot[] = "QEL\\Advanced\\RunSnapshot";
const char kQelUnc[] = "QEL\\Advanced\\QELUNC";
const char kHwBoard[] = "QEL\\Advanced\\HwBoard";

// The last argument picks reading (0) or writing (1). Callers preset *value with what is to stand
// when the store has no such entry.
void readDword(const char* key, const char* name, uint32_t* value) { ymCFGValueDword(-1, key, name, value, 0); }
void writeDword(const char* key, const char* name, uint32_t value) { ymCFGValueDword(-1, key, name, &value, 1); }

// The write end of the pipe the termination signals wake the GUI thread through.
int g_termPipe[2] = {-1, -1};

// Runs in signal context, so it keeps to write(), which is async-signal-safe, and puts errno back
// for the code it interrupted.
void onTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  const ssize_t n = write(g_termPipe[1], &byte, 1);  // a full pipe has one waiting already
  (void)n;
  errno = saved;
}

}  // namespace

const char* const kInternal0Names[5] = {"TCSource", "TCType", "ForceHalfRate", "VideoChannels",
                                        "VideoOutputCurrent"};

void beforeApplication(EngineSnapshot& snapshot) {
  beginRun(snapshot);
  // The scope tiles draw with the fixed-function pipeline: a compatibility context.
  tiles::setDefaultTileFormat();
  tiles::installPictureTiles();
  scope::installFrameData();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void beginRun(EngineSnapshot& snapshot) {
  ErrOut("\nquorvelScope Version: %d.%d.%d.%d\n", 7, 0, 0, 674);
  qInstallMessageHandler(qUSERMSGOutput);
  ErrLogSetFileName("QuorvelScope");
  writeDword("QEL\\Advanced\\MediaFile", "DisableProcBits", 0);
  for (int i = 0; i < 5; ++i) {
    // Preset so that an absent entry can be told from a stored 0; restoreEngineConfig skips such
    // an entry instead of creating it.
    snapshot.internal0[i] = kMissing;
    readDword(kInternal0, kInternal0Names[i], &snapshot.internal0[i]);
  }
}

void applyRunOverrides(EngineSnapshot& snapshot) {
  struct Override {
    const char* key;
    const char* name;
    uint32_t* snapshot;
    uint32_t value;
  };
  const Override overrides[] = {{kQelUnc, "LimitSDI", &snapshot.limitSDI, 0},
                                {kQelUnc, "Dither8Bit", &snapshot.dither8Bit, 0},
                                {kHwBoard, "ShowVITCLines", &snapshot.showVITCLines, 1}};
  uint32_t pending = 0;
  // Suppose the user's LimitSDI is 1 and a run is killed: the store then holds LimitSDI 0, a kept
  // 1 and Pending 1. The next run reads the kept 1 and writes it to the run snapshot again, so the
  // user's value survives repeated crashes.
  readDword(kRunSnapshot, "Pending", &pending);
  for (const Override& o : overrides) {
    // After a run that did not end cleanly the store holds its overrides: the user's
    // values are the ones it kept.
    if (pending == 1) readDword(kRunSnapshot, o.name, o.snapshot);
    else readDword(o.key, o.name, o.snapshot);
    writeDword(kRunSnapshot, o.name, *o.snapshot);
  }
  writeDword(kRunSnapshot, "Pending", 1);
  ymCFGSave(-1, 0, 0);  // kept before anything is overridden
  for (const Override& o : overrides) writeDword(o.key, o.name, o.value);
  writeDword("QEL\\Advanced\\VGA", "DisableFullScreenXO", 1);
  readDword(kQelUnc, "UseBothBoardChannels", &snapshot.useBothBoardChannels);
  ymCFGSave(-1, 0, 0);
}

// Needs a snapshot that beginRun and applyRunOverrides have filled: the values after the loop are
// written unconditionally, so the struct's defaults would otherwise replace the user's.
void restoreEngineConfig(const EngineSnapshot& snapshot) {
  for (int i = 0; i < 5; ++i)
    if (snapshot.internal0[i] != kMissing) writeDword(kInternal0, kInternal0Names[i], snapshot.internal0[i]);
  writeDword(kHwBoard, "ShowVITCLines", snapshot.showVITCLines);
  writeDword(kQelUnc, "LimitSDI", snapshot.limitSDI);
  writeDword(kQelUnc, "Dither8Bit", snapshot.dither8Bit);
  writeDword(kQelUnc, "UseBothBoardChannels", snapshot.useBothBoardChannels);
  // Goes out in the same save as the restored values. If it were saved before them, a crash in
  // between would make the next run take the overrides for the user's values.
  writeDword(kRunSnapshot, "Pending", 0);
  ymCFGSave(-1, 0, 0);
  ymCFGClose(-1, 1);
  ErrLogClose();
}

bool quitOnTerminationSignals(QObject* owner, const std::function<void()>& stop) {
  if (g_termPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_termPipe) != 0)
    return false;
  auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [stop] {
    char bytes[16];
    // Drains the waiting bytes, so several signals that arrived together lead to one stop(). The
    // socket is non-blocking, so read() fails once it is empty instead of hanging the GUI thread.
    while (read(g_termPipe[0], bytes, sizeof bytes) > 0) {
    }
    stop();
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Installed last, because the handler writes to g_termPipe[1], which has to exist by then.
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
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
      // Steps over the path so that it is not parsed as an option: "-p -f" gives the path "-f" and
      // no full screen. A "-p" with nothing after it is ignored.
      line.presetPath = argv[++i];
    }
  }
  return line;
}

// Unpacking an archive in targetFolder has to produce installedItem, or the plug-in would be
// unpacked again at every start. The second item lies in a subfolder of its target, so its archive
// must contain that folder.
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
    // Passed as separate arguments, so the spaces in the host paths need no quoting. The count
    // below is of launches; it says nothing of how an unpacking ended.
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
