/*
 * Checks the steps around a program run: overriding and restoring configuration values, stopping
 * on signals, reading the command line, writing Qt messages to the log and unpacking host
 * plug-ins. The configuration tests call beginRun, applyRunOverrides and restoreEngineConfig in
 * that order on one EngineSnapshot, which carries the user's values from the start of the run to
 * its end. They close the store between steps, so that the values read back come from the saved
 * file and not from memory. The plug-in tests work on temporary folders and pass in a function
 * that records each command in place of running it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "startup.h"
#include "sysutil.h"
#include "testsupport.h"

using namespace orlivex::startup;

namespace {

// The last argument of ymCFGValueDword chooses reading (0) or writing (1). The variable starts
// with a value that no test stores, so a read that does not fill it cannot pass for a stored 0 or
// 1.
uint32_t readDword(const char* key, const char* name, uint32_t preset = 0xDEADBEEF) {
  uint32_t v = preset;
  ymCFGValueDword(-1, key, name, &v, 0);
  return v;
}

void writeDword(const char* key, const char* name, uint32_t v) { ymCFGValueDword(-1, key, name, &v, 1); }

// Tells a missing value from a stored 0 by the call's result, which is 0 on success; the value
// itself is dropped.
bool exists(const char* key, const char* name) {
  uint32_t v = 0;
  return ymCFGValueDword(-1, key, name, &v, 0) == 0;
}

// The store as the next process sees it.
void reload() { ymCFGClose(-1, 1); }

// Without a name this reads the log in current use, whose path is asked for before the log is
// closed. With a name it reads that file in ORLIVEX_LOG_DIR, which must be set then. The log is
// closed first so that its lines are in the file.
std::string logText(const char* name = nullptr) {
  char path[YM_MAX_PATH];
  ErrLogGetPath(path, sizeof path);
  ErrLogClose();
  if (name) return orlivex::test::readFile(std::string(std::getenv("ORLIVEX_LOG_DIR")) + "/" + name);
  return orlivex::test::readFile(path);
}

// Each test starts on an empty configuration store of its own: they run one after
// another in one process, and what one stores must not reach the next.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops what an earlier test has loaded before the variable names a new file; otherwise the
    // old values could still be answered from memory.
    ymCFGClose(-1, 0);
    store_ = std::make_unique<orlivex::test::ScopedEnv>(
        "ORLIVEX_CONFIG", orlivex::test::makeTempDir("startup") + "/qelconfig.txt");
  }
  void TearDown() override {
    // The store is closed while the variable still names this test's file, and only then does the
    // variable get its old value back.
    ymCFGClose(-1, 0);
    store_.reset();
  }

 private:
  std::unique_ptr<orlivex::test::ScopedEnv> store_;
};

}  // namespace

// Follows values through a whole run. TCSource is 3 at the start, is changed to 9 during the run
// and must be 3 again afterwards. TCType is absent at the start, so the 8 written during the run
// stays. ShowVITCLines goes from 0 to 1 by the override and back to 0.
TEST_F(Startup, RunOverridesHoldDuringTheRunAndAreRestoredAfterIt) {
  writeDword("QEL\\Internal0", "TCSource", 3);
  writeDword("QEL\\Internal0", "VideoChannels", 2);
  writeDword("QEL\\Advanced\\QELUNC", "LimitSDI", 0);
  writeDword("QEL\\Advanced\\QELUNC", "UseBothBoardChannels", 1);
  writeDword("QEL\\Advanced\\HwBoard", "ShowVITCLines", 0);
  ymCFGSave(-1, 0, 0);
  reload();

  // The snapshot has to be taken before the overrides are applied, or it would hold them in place
  // of the user's values.
  EngineSnapshot snap;
  beginRun(snap);
  applyRunOverrides(snap);
  reload();  // the overrides were saved

  EXPECT_EQ(readDword("QEL\\Advanced\\MediaFile", "DisableProcBits"), 0u);
  EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "LimitSDI"), 0u);
  EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "Dither8Bit"), 0u);
  EXPECT_EQ(readDword("QEL\\Advanced\\HwBoard", "ShowVITCLines"), 1u);
  EXPECT_EQ(readDword("QEL\\Advanced\\VGA", "DisableFullScreenXO"), 1u);

  // Something else changes the engine values during the run.
  writeDword("QEL\\Internal0", "TCSource", 9);
  writeDword("QEL\\Internal0", "TCType", 8);
  writeDword("QEL\\Internal0", "VideoChannels", 7);
  writeDword("QEL\\Advanced\\QELUNC", "UseBothBoardChannels", 0);

  restoreEngineConfig(snap);
  reload();

  EXPECT_EQ(readDword("QEL\\Internal0", "TCSource"), 3u);
  EXPECT_EQ(readDword("QEL\\Internal0", "VideoChannels"), 2u);
  EXPECT_EQ(readDword("QEL\\Internal0", "TCType"), 8u) << "missing at start: not written back";
  EXPECT_FALSE(exists("QEL\\Internal0", "ForceHalfRate"));
  EXPECT_FALSE(exists("QEL\\Internal0", "VideoOutputCurrent"));
  EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "LimitSDI"), 0u);
  EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "Dither8Bit"), 0u) << "missing Dither8Bit restores as 0";
  EXPECT_EQ(readDword("QEL\\Advanced\\HwBoard", "ShowVITCLines"), 0u);
  EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "UseBothBoardChannels"), 1u);
  // This override is not undone: it reads 1 during the run and still does after the restore.
  EXPECT_EQ(readDword("QEL\\Advanced\\VGA", "DisableFullScreenXO"), 1u);

  // The banner comes before the log is named, so it opens the default log.
  EXPECT_NE(logText("Orlivex.log").find("\nquorvelScope Version: 7.0.0.674\n"), std::string::npos);
}

// On an empty store the two groups of values differ. The Internal0 names are marked kMissing and
// are not created by the restore, while LimitSDI, ShowVITCLines and UseBothBoardChannels read 1, 0
// and 0 afterwards although they were never stored.
TEST_F(Startup, MissingSnapshotsStayMissingAndMissingLimitSdiRestoresAsOne) {
  EngineSnapshot snap;
  beginRun(snap);
  for (uint32_t v : snap.internal0) EXPECT_EQ(v, kMissing);
  applyRunOverrides(snap);
  restoreEngineConfig(snap);
  reload();
  for (const char* name : kInternal0Names) EXPECT_FALSE(exists("QEL\\Internal0", name)) << name;
  EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "LimitSDI"), 1u);
  EXPECT_EQ(readDword("QEL\\Advanced\\HwBoard", "ShowVITCLines"), 0u);
  EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "UseBothBoardChannels"), 0u);
}

// A run that ends without restoring (killed, crashed) leaves its overrides in the store;
// the next run restores the user's own values, not the overrides.
TEST_F(Startup, AfterARunThatNeverRestoredTheUsersValuesComeBack) {
  // Dither8Bit and ShowVITCLines are set to the opposite of what the overrides write (0 and 1), so
  // a leftover override cannot pass for the user's value.
  writeDword("QEL\\Advanced\\QELUNC", "LimitSDI", 1);
  writeDword("QEL\\Advanced\\QELUNC", "Dither8Bit", 1);
  writeDword("QEL\\Advanced\\HwBoard", "ShowVITCLines", 0);
  ymCFGSave(-1, 0, 0);
  {
    EngineSnapshot crashed;
    beginRun(crashed);
    applyRunOverrides(crashed);
    ymCFGClose(-1, 0);  // gone without a word: only what was saved remains
  }
  // The first round starts on the overrides left by the crashed run, the second on a store that
  // was restored properly. Both must find the same user values, so recovering once must not upset
  // the following run.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EngineSnapshot next;
    beginRun(next);
    applyRunOverrides(next);
    EXPECT_EQ(next.limitSDI, 1u);
    EXPECT_EQ(next.dither8Bit, 1u);
    EXPECT_EQ(next.showVITCLines, 0u);
    restoreEngineConfig(next);
    reload();
    EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "LimitSDI"), 1u);
    EXPECT_EQ(readDword("QEL\\Advanced\\QELUNC", "Dither8Bit"), 1u);
    EXPECT_EQ(readDword("QEL\\Advanced\\HwBoard", "ShowVITCLines"), 0u);
  }
  // A clean run after that takes what the user sets meanwhile.
  writeDword("QEL\\Advanced\\QELUNC", "LimitSDI", 0);
  // LimitSDI was 1 in the earlier runs and is 0 now. The snapshot must hold 0, which shows that
  // values kept for recovery are not used again after a clean end.
  EngineSnapshot later;
  beginRun(later);
  applyRunOverrides(later);
  EXPECT_EQ(later.limitSDI, 0u);
  restoreEngineConfig(later);
}

TEST_F(Startup, TerminationSignalsStopTheRunOnTheGuiThread) {
  int argc = 1;
  char name[] = "startup_test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> owned;
  // Qt allows one application object per process, so one is made only if none exists. It keeps
  // references to argc and argv, which therefore are declared before it and outlive it.
  if (!QCoreApplication::instance()) owned = std::make_unique<QCoreApplication>(argc, argv);
  QObject owner;
  int stops = 0;
  ASSERT_TRUE(quitOnTerminationSignals(&owner, [&] { ++stops; }));
  for (int sig : {SIGTERM, SIGINT}) {
    // The count is compared with its value before each signal, so the second signal must add a
    // stop of its own.
    const int before = stops;
    ASSERT_EQ(raise(sig), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The callback is run by the event loop, not inside raise, so events are processed until the
    // count moves or 30 seconds have passed.
    while (stops == before && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(stops, before + 1) << sig;
  }
  // The callback refers to locals of this test, so the default actions are put back before those
  // go out of scope.
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
}

// The rows fix the parser's rules. -f and -m are accepted in either case, but -p only in lower
// case. The last -p wins, so a.ini followed by b.ini gives b.ini, and a -p with nothing after it
// sets no preset. Unknown words are passed over.
TEST_F(Startup, CommandLineTable) {
  struct Case {
    std::vector<const char*> args;
    bool fullscreen, maximized, hasPreset;
    const char* preset;
  } cases[] = {
      {{}, false, false, false, ""},
      {{"-f"}, true, false, false, ""},
      {{"-F"}, true, false, false, ""},
      {{"-m"}, false, true, false, ""},
      {{"-M", "-f"}, true, true, false, ""},
      {{"-p", "a.ini"}, false, false, true, "a.ini"},
      {{"-p", "a.ini", "-p", "b.ini"}, false, false, true, "b.ini"},
      {{"-p"}, false, false, false, ""},
      {{"-P", "a.ini"}, false, false, false, ""},
      {{"-s", "Vx", "Wy", "--f", "f"}, false, false, false, ""},
      {{"-p", "-f"}, false, false, true, "-f"},  // the path is consumed whatever it is
  };
  for (const Case& c : cases) {
    // The program's name takes the first place, as in a real argv. No null pointer follows the
    // last word, so the parser has to stop at the count.
    std::vector<const char*> argv = {"Orlivex"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(line.fullscreen, c.fullscreen) << joined;
    EXPECT_EQ(line.maximized, c.maximized) << joined;
    EXPECT_EQ(line.hasPreset, c.hasPreset) << joined;
    EXPECT_EQ(line.presetPath, c.preset) << joined;
  }
}

TEST_F(Startup, MessageHandlerWritesOneLinePerKnownType) {
  QMessageLogContext ctx("file.cpp", 12, "void f()", "default");
  qUSERMSGOutput(QtDebugMsg, ctx, QStringLiteral("hello"));
  qUSERMSGOutput(QtWarningMsg, ctx, QStringLiteral("careful"));
  qUSERMSGOutput(QtCriticalMsg, ctx, QStringLiteral("bad"));
  qUSERMSGOutput(QtInfoMsg, QMessageLogContext(), QStringLiteral("note"));
  // Qt's message types run from 0 to 4, so 7 is unknown and must leave no line in the log.
  qUSERMSGOutput(static_cast<QtMsgType>(7), ctx, QStringLiteral("never"));
  const std::string log = logText();
  EXPECT_NE(log.find("Debug: hello (file.cpp:12, void f())"), std::string::npos) << log;
  EXPECT_NE(log.find("Warning: careful (file.cpp:12, void f())"), std::string::npos);
  EXPECT_NE(log.find("Critical: bad (file.cpp:12, void f())"), std::string::npos);
  EXPECT_NE(log.find("Info: note (:0, )"), std::string::npos);
  EXPECT_EQ(log.find("never"), std::string::npos);
}

// Sets up the case in which every plug-in is due: each host folder and each archive exists, and
// nothing is installed. Tests then take away or add single items to see what stops an
// installation.
class HostPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    root = orlivex::test::makeTempDir("root");
    // Ends with a slash because archive names are appended to it directly; root has none.
    resources = orlivex::test::makeTempDir("res") + "/";
    for (const HostPlugin& p : kHostPlugins) {
      ymOSMakeDir((root + p.hostFolder).c_str(), 0755);
      orlivex::test::writeFile(resources + p.archive, "zip");
    }
  }
  int install() {
    // The runner notes program, arguments and working folder at the same index of three lists, and
    // reports success, so each call is counted as an installation.
    return installHostPlugins(resources, root, [this](const std::string& program, const std::vector<std::string>& args,
                                                      const std::string& workDir) {
      programs.push_back(program);
      argvs.push_back(args);
      workDirs.push_back(workDir);
      return true;
    });
  }
  void installFile(const std::string& item) {
    const std::string path = root + item;
    // The item may lie several folders deep, and writing the file needs its parent folder to
    // exist.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(orlivex::test::writeFile(path, "plug-in"));
  }
  std::string root, resources;
  std::vector<std::string> programs, workDirs;
  std::vector<std::vector<std::string>> argvs;
};

TEST_F(HostPlugins, EachMissingPluginIsUnzippedWithAnArgumentVector) {
  // Host folders hold blanks: each path stays one argument.
  EXPECT_EQ(install(), 4);
  // Stops the test on a wrong count, since the loop below indexes the lists up to 3.
  ASSERT_EQ(argvs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(programs[i], "/usr/bin/unzip");
    ASSERT_EQ(argvs[i].size(), 3u);
    EXPECT_EQ(argvs[i][0], resources + kHostPlugins[i].archive);
    EXPECT_EQ(argvs[i][1], "-d");
    EXPECT_EQ(argvs[i][2], root + kHostPlugins[i].targetFolder);
    EXPECT_EQ(workDirs[i], resources);
  }
}

// Each of the four plug-ins is held back for a different reason, so the result of 0 needs all four
// conditions to work. Giving the last one its host folder then lets exactly that one through,
// which the archive path confirms.
TEST_F(HostPlugins, InstalledPluginsMissingHostsAndMissingArchivesStartNothing) {
  ymOSMakeDir((root + kHostPlugins[0].installedItem).c_str(), 0755);  // installed bundle
  installFile(kHostPlugins[1].installedItem);                          // installed file
  ymOSDeleteFile((resources + kHostPlugins[2].archive).c_str());           // archive missing
  std::filesystem::remove_all(root + kHostPlugins[3].hostFolder);          // host absent
  EXPECT_EQ(install(), 0);
  EXPECT_TRUE(argvs.empty());

  ymOSMakeDir((root + kHostPlugins[3].hostFolder).c_str(), 0755);
  EXPECT_EQ(install(), 1);
  ASSERT_EQ(argvs.size(), 1u);
  EXPECT_EQ(argvs[0][0], resources + kHostPlugins[3].archive);

  // A later start with every plug-in installed starts nothing.
  argvs.clear();
  ymOSMakeDir((root + kHostPlugins[3].installedItem).c_str(), 0755);
  // The archive is put back, so for this plug-in only the installed item can be the reason that
  // nothing starts.
  orlivex::test::writeFile(resources + kHostPlugins[2].archive, "zip");
  installFile(kHostPlugins[2].installedItem);
  EXPECT_EQ(install(), 0);
  EXPECT_TRUE(argvs.empty());
}

TEST_F(HostPlugins, ARelativeResourcesFolderIsRefused) {
  // The runner would report success, so a result of 0 means that no start was counted.
  EXPECT_EQ(installHostPlugins("../Resources/", root, [](const std::string&, const std::vector<std::string>&,
                                                         const std::string&) { return true; }),
            0);
}

TEST_F(Startup, ResourcesFolderLiesBesideTheExecutablesFolder) {
  // The last folder of the path is replaced, with or without a slash at its end. The result ends
  // in a slash, as installHostPlugins appends archive names to it.
  EXPECT_EQ(resourcesFolder("/opt/orlivex/bin/"), "/opt/orlivex/Resources/");
  EXPECT_EQ(resourcesFolder("/opt/orlivex/bin"), "/opt/orlivex/Resources/");
}

TEST_F(Startup, OnThisMachineNoHostFolderExistsSoNothingIsInstalled) {
  int calls = 0;
  // With an empty root the table's folders are looked up on the machine itself, so this test needs
  // a machine without any of these hosts. The counter shows that the runner was not even called,
  // which the result alone would not tell.
  EXPECT_EQ(installHostPlugins("/nonexistent/Resources/", "",
                               [&](const std::string&, const std::vector<std::string>&, const std::string&) {
                                 ++calls;
                                 return true;
                               }),
            0);
  EXPECT_EQ(calls, 0);
}
