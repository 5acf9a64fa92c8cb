/*
 * Checks how a channel loads its settings from the configuration store, repairs them and saves
 * them again, by comparing its members, the stored values and the log. A test plants values with
 * put, calls m_loadReg to fill the members, and reads the store back with dw or str, often after
 * m_saveReg. Nothing is loaded until "Enabled" exists under the channel's key, so most tests store
 * it first. Store and log outlive a single channel object, which is why the fixture removes the
 * store file and marks the end of the log, and why tests with a table call SetUp again for most
 * rows.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qelbase.h"
#include "testsupport.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

namespace {

// A derived channel that counts the virtual calls of the configuration reader.
struct TestChannel : CQELBase {
  int ResetHWList() override { return 0; }
  int SetHWListElem(CClip*) override { return 0; }
  int GetHWListElem(CClip*) override { return 0; }
  int CompleteHWList() override { return 0; }
  int accessCalls = 0;
  // Counts the call and then names the base class explicitly; an unqualified call would come back
  // here without end.
  int m_accessReg(int write, int defaults) override {
    ++accessCalls;
    return CQELBase::m_accessReg(write, defaults);
  }
};

// A path that cannot be examined, such as a missing one, also gives false.
bool isDir(const std::string& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string logText() {
  char path[4096];
  ErrLogGetPath(path, sizeof path);
  return readFile(path);
}

class ConfigKeys : public ::testing::Test {
 protected:
  // Also called by the tests themselves to start a table row afresh, so it must work when a
  // channel and a filled store are already there.
  void SetUp() override {
    ymCFGClose(-1, 0);
    // The store is closed first, so the next access starts from a missing file. ORLIVEX_CONFIG has
    // to be set in the environment, because getenv gives null otherwise and std::remove needs a
    // real path.
    std::remove(std::getenv("ORLIVEX_CONFIG"));
    ch_ = std::make_unique<TestChannel>();
    // Channel 0 uses the key "QEL\Internal0", the default key of the helpers below. A test with
    // another channel has to pass its key.
    ch_->m_channel = 0;
    // Taken after the channel is built, so lines logged by its constructor are not counted as the
    // test's own.
    logStart_ = logText().size();
  }
  // The channel goes before the store is closed, so whatever its destructor does comes first.
  void TearDown() override {
    ch_.reset();
    ymCFGClose(-1, 0);
  }

  // Relies on the log only growing: substr throws if the text has become shorter than the mark.
  std::string newLog() { return logText().substr(logStart_); }
  bool logged(const std::string& line) { return newLog().find(line) != std::string::npos; }

  // The last argument of the store calls picks the direction, 1 to write and 0 to read.
  static void put(const char* name, uint32_t v, const char* key = "QEL\\Internal0") {
    ymCFGValueDword(-1, key, name, &v, 1);
  }
  // The length passed leaves out the terminating null. On a read the same argument takes the
  // buffer size in and brings the length out.
  static void put(const char* name, const std::string& text, const char* key = "QEL\\Internal0") {
    uint32_t n = static_cast<uint32_t>(text.size());
    ymCFGValueString(-1, key, name, const_cast<char*>(text.data()), &n, 1);
  }
  static bool get(const char* name, uint32_t* v, const char* key = "QEL\\Internal0") {
    return ymCFGValueDword(-1, key, name, v, 0) == 0;
  }
  static uint32_t dw(const char* name, const char* key = "QEL\\Internal0") {
    // Stays in place when the value is absent, so a missing value can be told from a stored 0.
    // Tests compare with it on purpose.
    uint32_t v = 0xDEADBEEF;
    get(name, &v, key);
    return v;
  }
  static std::string str(const char* name, const char* key = "QEL\\Internal0") {
    char buf[8192];
    uint32_t n = sizeof buf;
    if (ymCFGValueString(-1, key, name, buf, &n, 0) != 0) return "<absent>";
    return std::string(buf, n);
  }
  // Every value whose absence makes a read incomplete.
  static void completeStore() {
    put("Enabled", 1);
    // The first letter picks out AudioChannels, which gets 3 (two bits set), while video and info
    // get 1.
    for (const char* n : {"VideoChannels", "AudioChannels", "InfoChannels"}) put(n, n[0] == 'A' ? 3u : 1u);
    put("DefMediaDir", std::string("/media/"));
    put("LastClip", std::string("CLIP0001"));
    for (const char* n : {"ShareFiles", "MonitorFiles", "EditOff", "EditOn", "SlowMotionType", "ReplayMode",
                          "ReplayFrames", "SerialEditMode"}) {
      put(n, 1);
    }
    put("PlayDelay", 6);
    put("MaxSpeed", 90);
    put("DefStillLength", 150);
  }

  std::unique_ptr<TestChannel> ch_;
  size_t logStart_ = 0;
};

// The first load finds no "Enabled" and stops before m_accessReg, leaving the members as
// constructed. Once the value exists, even as 0, a load succeeds, fills in defaults and marks the
// configuration as changed. The save then shows which of those defaults reach the store.
TEST_F(ConfigKeys, AnEmptyStoreReadsNothingUntilTheChannelIsEnabled) {
  EXPECT_FALSE(ch_->m_loadReg());
  EXPECT_EQ(ch_->accessCalls, 0);
  EXPECT_EQ(ch_->m_configLoaded, 0u);
  EXPECT_NE(std::string(ch_->m_tcFile).find("default.edl"), std::string::npos);  // constructor's value
  EXPECT_EQ(ch_->m_videoChannels, 0u);

  put("Enabled", 0);  // whatever its value
  ASSERT_TRUE(ch_->m_loadReg());
  EXPECT_EQ(ch_->accessCalls, 1);  // through the virtual table
  EXPECT_EQ(ch_->m_configLoaded, 1u);
  // Speed is held as a multiple of 0xFFF0, so the default of 90 becomes 90 * 0xFFF0 in memory and
  // goes back to the store as plain 90.
  struct Case {
    const char* name;
    uint32_t value, expected;
  } cases[] = {
      {"video channels", ch_->m_videoChannels, 1},    {"video mask", ch_->m_videoMask, 1},
      {"audio channels", ch_->m_audioChannels, 3},    {"audio mask", ch_->m_audioMask, 3},
      {"info channels", ch_->m_infoChannels, ~0u},    {"info mask", ch_->m_infoMask, ~0u},
      {"max speed", ch_->m_maxSpeed, 90 * 0xFFF0},    {"still length", ch_->m_stillLength, 150},
      {"play delay", static_cast<uint32_t>(ch_->m_playDelay), 6}, {"space mode", ch_->m_spaceMode, 0},
      {"changed", ch_->m_configChanged, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  EXPECT_STREQ(ch_->m_configKey, "QEL\\Internal0");
  EXPECT_STREQ(ch_->m_tcFile, "");  // no file names in the configuration
  char configDir[4096];
  ymOSGetConfigDir(configDir, 0, sizeof configDir);
  EXPECT_STREQ(ch_->m_mediaFolder, configDir);  // the default, as no folder is stored
  ASSERT_NE(ch_->m_pHttpFolder, nullptr);
  EXPECT_STREQ(ch_->m_pHttpFolder, "~/Inetpub");
  EXPECT_TRUE(logged("CAUTION(vbcReg): Settings incomplete.  Adding defaults\n\r"));
  EXPECT_TRUE(logged("Read Reg Edl() ClipLog()"));
  EXPECT_EQ(dw("AllowBigTimeCode", "QEL\\Config"), 0u);  // written back when absent

  ASSERT_TRUE(ch_->m_saveReg());
  EXPECT_TRUE(logged("Write Reg Edl() ClipLog()"));
  struct Stored {
    const char* name;
    uint32_t value;
  } stored[] = {{"MaxSpeed", 90},          {"PlayDelay", 6},       {"DefStillLength", 150},
                {"ShareFiles", 1},         {"EditOn", 4},          {"ReplayFrames", 250},
                {"DefTCSource", 4},        {"DefTCType", 4},       {"DefaultPiconFrame", 250},
                {"MpegGopSize", 14},       {"VideoInlayTcType", ~0u}};
  for (const Stored& s : stored) EXPECT_EQ(dw(s.name), s.value) << s.name;
  // A save does not create these values; they are only read. VideoChannels is written back in a
  // load when a stored value needs repair, as a later test shows.
  for (const char* readOnly : {"Compression", "Bits", "SignalFormat", "UseFieldDup", "VideoChannels"}) {
    uint32_t v;
    EXPECT_FALSE(get(readOnly, &v)) << readOnly;
  }
  EXPECT_EQ(str("DefMediaDir"), configDir);
  EXPECT_EQ(str("Dir"), "/");
  // Reads the file itself, without closing the store first, so the save must have written it out.
  EXPECT_NE(readFile(std::getenv("ORLIVEX_CONFIG")).find("MaxSpeed"), std::string::npos);  // flushed
}

// The counterpart of the empty store: with every required value present there is no caution and
// nothing is marked as changed.
TEST_F(ConfigKeys, ACompleteStoreReadsWithoutTheCaution) {
  completeStore();
  ASSERT_TRUE(ch_->m_loadReg());
  EXPECT_FALSE(logged("Settings incomplete"));
  EXPECT_EQ(ch_->m_configChanged, 0u);
  EXPECT_STREQ(ch_->m_lastClip, "CLIP0001");
  EXPECT_STREQ(ch_->m_mediaFolder, "/media/");
}

TEST_F(ConfigKeys, EachChannelHasItsOwnKey) {
  struct Case {
    int channel;
    const char* key;
  } cases[] = {{0, "QEL\\Internal0"}, {12, "QEL\\Internal12"}, {-1, "QEL\\InternalPreview"}};
  // SetUp is not repeated here. The first load of each channel must fail although the rows before
  // it have enabled other keys, which shows that the keys are kept apart.
  for (const Case& c : cases) {
    auto ch = std::make_unique<TestChannel>();
    ch->m_channel = c.channel;
    EXPECT_FALSE(ch->m_loadReg()) << c.key;
    put("Enabled", 1, c.key);
    put("SlowMotionType", 42, c.key);
    EXPECT_TRUE(ch->m_loadReg()) << c.key;
    EXPECT_STREQ(ch->m_configKey, c.key);
    EXPECT_EQ(ch->m_slowMotionType, 42u) << c.key;
  }
}

// The values work as bit masks, and those kept are unbroken runs of ones from bit 0, such as 3, 7
// or 255. Video 2 becomes 1 and audio 5 becomes 255, in the store as well. Zero is different:
// audio 0 keeps a count of 0 and logs a caution while its mask becomes 3, and info 0 gets a mask
// of all ones.
TEST_F(ConfigKeys, ChannelCountsAreRepairedAndWrittenBack) {
  struct Case {
    uint32_t video, audio, info;
    uint32_t videoMask, audioMask, infoMask;  // after the checks
    uint32_t videoN, audioN, infoN;           // the counts read again
    uint32_t videoStored, audioStored;        // the store afterwards
    bool noAudio;
  } cases[] = {
      {2, 3, 1, 1, 3, 1, 1, 3, 1, 1, 3, false},
      {1, 0, 0, 1, 3, ~0u, 1, 0, 0, 1, 0, true},
      {3, 5, 0, 3, 255, ~0u, 3, 255, 0, 3, 255, false},
      {255, 65535, 7, 255, 65535, 7, 255, 65535, 7, 255, 65535, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.video) + "/" + std::to_string(c.audio) + "/" + std::to_string(c.info));
    SetUp();
    put("Enabled", 1);
    put("VideoChannels", c.video);
    put("AudioChannels", c.audio);
    put("InfoChannels", c.info);
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_EQ(ch_->m_videoMask, c.videoMask);
    EXPECT_EQ(ch_->m_audioMask, c.audioMask);
    EXPECT_EQ(ch_->m_infoMask, c.infoMask);
    EXPECT_EQ(ch_->m_videoChannels, c.videoN);
    EXPECT_EQ(ch_->m_audioChannels, c.audioN);
    EXPECT_EQ(ch_->m_infoChannels, c.infoN);
    EXPECT_EQ(dw("VideoChannels"), c.videoStored);
    EXPECT_EQ(dw("AudioChannels"), c.audioStored);
    EXPECT_EQ(logged("CAUTION(vbcReg): No audio channels\n\r"), c.noAudio);
  }
}

// Plain values are held between 5 and 90: 200 becomes 90 and 3 becomes 5, both written back by the
// load. 1310400 is 20 * 0xFFF0, so it is taken as already scaled and stays as stored. An absent
// value gives 90 in memory but is not added to the store.
TEST_F(ConfigKeys, TheMaximumSpeedIsAMultipleOfNormalSpeed) {
  struct Case {
    bool present;
    uint32_t stored, multiple, storedAfter;
  } cases[] = {
      {true, 200, 90, 90},          {true, 1310400, 20, 1310400}, {true, 3, 5, 5},
      {true, 50, 50, 50},           {true, 90, 90, 90},           {true, 5, 5, 5},
      {false, 0, 90, 0xDEADBEEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetUp();
    put("Enabled", 1);
    if (c.present) put("MaxSpeed", c.stored);
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_EQ(ch_->m_maxSpeed, c.multiple * 0xFFF0u);
    EXPECT_EQ(dw("MaxSpeed"), c.storedAfter);
  }
}

// Here the load leaves the store alone. A still length is corrected in memory at once, 10 to 30
// and 200000 to 150, and saved later. A play delay of 500 stays 500 in memory and is replaced by 6
// only in the save, so member and store differ afterwards.
TEST_F(ConfigKeys, CorrectionsInMemoryReachTheStoreAtTheNextSave) {
  struct Case {
    const char* name;
    uint32_t stored;
    // A function instead of a member pointer, because the members differ in type and the play
    // delay needs a cast.
    std::function<uint32_t(const TestChannel&)> member;
    uint32_t inMemory, savedAfter;
  } cases[] = {
      {"PlayDelay", 500, [](const TestChannel& c) { return static_cast<uint32_t>(c.m_playDelay); }, 500, 6},
      {"PlayDelay", 300, [](const TestChannel& c) { return static_cast<uint32_t>(c.m_playDelay); }, 300, 300},
      {"DefStillLength", 10, [](const TestChannel& c) { return c.m_stillLength; }, 30, 30},
      {"DefStillLength", 200000, [](const TestChannel& c) { return c.m_stillLength; }, 150, 150},
      {"DefStillLength", 0, [](const TestChannel& c) { return c.m_stillLength; }, 30, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
    SetUp();
    put("Enabled", 1);
    put(c.name, c.stored);
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_EQ(c.member(*ch_), c.inMemory);
    EXPECT_EQ(dw(c.name), c.stored);  // not written back by the read
    ASSERT_TRUE(ch_->m_saveReg());
    EXPECT_EQ(dw(c.name), c.savedAfter);
  }
}

// A usable override wins and "Dir" is not even read. Only when the override can't be made does the
// channel's own folder count. Either way the result ends in a slash and exists after the load.
TEST_F(ConfigKeys, TheRecordDirectoryComesFromTheOverrideOrTheChannel) {
  std::string root = makeTempDir("rec");
  // An ordinary file, so "/plain/sub" cannot be made as a folder and the last row has to fall back
  // to "Dir".
  writeFile(root + "/plain", "x");
  struct Case {
    const char* name;
    const char* overrideDir;  // relative to root, null for none
    const char* dir;          // relative to root, null for none
    const char* expected;     // relative to root
    const char* logLine;
  } cases[] = {
      {"own folder gets its slash", nullptr, "/rec", "/rec/", nullptr},
      {"override made", "/over", "/other", "/over/", "Override Directory Created "},
      {"override existing", "/plainDir", "/other", "/plainDir/", nullptr},
      {"override not makeable", "/plain/sub", "/mine", "/mine/", "Override Directory Invalid "},
  };
  // Made beforehand, so that the row with an existing override finds its folder and logs no
  // creation.
  mkdir((root + "/plainDir").c_str(), 0777);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the store but not the folders under root, so a folder made by one row is still there
    // for the next.
    SetUp();
    put("Enabled", 1);
    if (c.overrideDir) put("OverrideDir", root + c.overrideDir, "QEL\\Config");
    if (c.dir) put("Dir", root + c.dir);
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_EQ(std::string(ch_->m_recordDirectory), root + c.expected);
    EXPECT_TRUE(isDir(root + c.expected));  // made by the load
    EXPECT_EQ(ch_->m_recordDriveLetter[0], '/');
    if (c.logLine) {
      EXPECT_TRUE(logged(std::string(c.logLine) + root + c.overrideDir));
    } else {
      EXPECT_FALSE(logged("Override Directory"));
    }
    if (std::string(c.name) == "override made") {
      EXPECT_FALSE(isDir(root + "/other"));  // "Dir" not read
    }
    // The save stores the folder in use, so an override replaces the channel's own "Dir": "/other"
    // becomes "/over/" in the second row.
    ASSERT_TRUE(ch_->m_saveReg());
    EXPECT_EQ(str("Dir"), root + c.expected);
  }
}

// A folder given with a drive letter is checked, not made. When it is missing, the folder under
// "QEL\RecordDir" is tried, and when that is missing too, "/" is used and also stored as the
// global folder.
TEST_F(ConfigKeys, ADriveLetterDirectoryThatDoesNotExistIsRepaired) {
  std::string global = makeTempDir("global");
  struct Case {
    const char* name;
    std::string globalDir;  // "QEL\RecordDir" "Dir", empty for none
    std::string expected;
    bool globalInvalid;
  } cases[] = {
      {"global folder", global, global + "/", false},
      {"nothing usable", "", "/", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    put("Enabled", 1);
    put("Dir", std::string("Q:/rec"));
    if (!c.globalDir.empty()) put("Dir", c.globalDir, "QEL\\RecordDir");
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_TRUE(logged("RecFileDoesNOTExist=Q:/rec/ 0xffffffff attrib \n"));
    EXPECT_TRUE(logged("WARNING(vbcReg): Internal Record Drive setting invalid\n\r"));
    EXPECT_EQ(logged("WARNING(vbcReg): Global Record Drive setting invalid\n\r"), c.globalInvalid);
    EXPECT_EQ(std::string(ch_->m_recordDirectory), c.expected);
    // Compared over the length of the global folder only, so a slash added at the end does not
    // matter.
    EXPECT_EQ(str("Dir").substr(0, c.globalDir.size()), c.globalDir);
    if (c.globalInvalid) {
      EXPECT_EQ(str("Dir", "QEL\\RecordDir"), "/");
      EXPECT_EQ(ch_->m_configChanged, 1u);
    }
  }
}

TEST_F(ConfigKeys, ChannelNamesOfTwoCharactersReadAsEmpty) {
  struct Case {
    const char* stored;
    const char* name;
  } cases[] = {{"ab", ""}, {"Studio", "Studio"}, {"abc", "abc"}, {nullptr, ""}};
  for (const Case& c : cases) {
    SetUp();
    put("Enabled", 1);
    if (c.stored) put("ChannelName", std::string(c.stored));
    // Planted so that an absent or too short name must actively clear the member, not merely leave
    // it empty.
    strcpy(ch_->m_channelName, "old name");
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_STREQ(ch_->m_channelName, c.name) << (c.stored ? c.stored : "absent");
  }
  // Written with its length (an empty name with length 1); the longest name reads back.
  ch_->m_channelName[0] = '\0';
  ch_->m_saveReg();
  EXPECT_EQ(str("ChannelName"), "");
  // kChannelNameMax counts characters without the terminating null, as strcpy adds one more below.
  std::string longest(CQELBase::kChannelNameMax, 'n');
  strcpy(ch_->m_channelName, longest.c_str());
  ch_->m_saveReg();
  EXPECT_EQ(str("ChannelName"), longest);
  // Emptied so that the name can only come from the store.
  ch_->m_channelName[0] = '\0';
  ch_->m_loadReg();
  EXPECT_EQ(std::string(ch_->m_channelName), longest);
}

// Modes 0 and 1 set both members. A stored 2 selects space 2 but leaves the last mode at 0, and 7
// falls back to 0 for both.
TEST_F(ConfigKeys, TheLastModeChoosesTheActiveSpace) {
  struct Case {
    uint32_t stored, lastMode, spaceMode;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SetUp();
    put("Enabled", 1);
    put("LastMode", c.stored);
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_EQ(ch_->m_lastMode, c.lastMode);
    EXPECT_EQ(ch_->m_spaceMode, c.spaceMode);
    ch_->m_currentPosition = 1234;
    ASSERT_TRUE(ch_->m_saveStateReg());
    // The corrected mode is written, so a stored 2 turns into 0 here and the next load starts in
    // space 0.
    EXPECT_EQ(dw("LastMode"), c.lastMode);
    EXPECT_EQ(dw("LastPosition"), 1234u);
  }
}

// With no audio channels and bit 0x40000000 set, the save returns false before it reaches
// m_accessReg, so not even "TCFile" is stored. The next test shows ForceVGAVideo setting that bit.
TEST_F(ConfigKeys, SaveDeclinesForAChannelWithoutAudioThatIsForcedToVga) {
  ch_->m_audioChannels = 0;
  ch_->m_disableFlags = 0x40000000u;
  EXPECT_FALSE(ch_->m_saveReg());
  EXPECT_EQ(str("TCFile"), "<absent>");
  EXPECT_EQ(ch_->accessCalls, 0);
  EXPECT_FALSE(ch_->m_deleteReg());
  EXPECT_TRUE(ch_->SaveQELRegToFile(nullptr));
  EXPECT_TRUE(ch_->SetQELRegFromFile(nullptr));
  EXPECT_FALSE(ch_->SearchAndAddMedia(nullptr, false, nullptr));
}

TEST_F(ConfigKeys, DisableFlagsComeFromTheForcingValues) {
  put("Enabled", 1);
  put("ForceVGAVideo", 0x300);
  put("NoVideo", 1);
  put("NoAudio", 1);
  put("HardwareFlags", 1);
  ASSERT_TRUE(ch_->m_loadReg());
  // ForceVGAVideo adds its own value 0x300 together with 0x40000000; the other three settings add
  // one bit each. The sum is 0x40160300.
  EXPECT_EQ(ch_->m_disableFlags, 0x40000300u | 0x20000u | 0x40000u | 0x100000u);
  for (const char* line : {"STATUS(vbcReg): Video is disabled for this channel\n\r",
                           "STATUS(vbcReg): Audio is disabled for this channel\n\r",
                           "CAUTION(vbcReg): Video disabled\n\r", "CAUTION(vbcReg): Audio disabled\n\r"}) {
    EXPECT_TRUE(logged(line)) << line;
  }
}

// A picon frame later than the update delay is pulled back to 1, not to the delay: 10 with a delay
// of 4 gives 1. An equal value is kept, and so is 0.
TEST_F(ConfigKeys, RecordInsertPiconFollowsTheFileUpdateFrames) {
  struct Case {
    uint32_t picon, delay, piconAfter;
  } cases[] = {{10, 4, 1}, {10, 20, 10}, {0, 4, 0}, {10, 10, 10}};
  for (const Case& c : cases) {
    SetUp();
    put("Enabled", 1);
    put("RecordInsertPicon", c.picon);
    put("RecordInsertDelay", c.delay);
    ASSERT_TRUE(ch_->m_loadReg());
    EXPECT_EQ(ch_->m_recordInsertPicon, c.piconAfter) << c.picon << "/" << c.delay;
    EXPECT_EQ(ch_->m_fileUpdateFrames, c.delay);
  }
}

// m_saveReg first copies the position from the attached state into the member, so 5 becomes 4321
// in both places. Calling m_accessReg directly with write mode 2 stores the member as it is.
TEST_F(ConfigKeys, ASaveTakesThePositionOfTheCurrentState) {
  MEDIACMD state;
  mediaCmdInit(&state, ctPlay);
  state.position = 4321;
  CSyncWaitChannel* sync = syncwaitGet(4321);
  ASSERT_NE(sync, nullptr);
  sync->SetCurrentState(state);
  ch_->m_pSyncWait = sync;
  ch_->m_currentPosition = 5;
  // Set by hand because no load runs in this test, and the values have to go under the key that dw
  // reads.
  strcpy(ch_->m_configKey, "QEL\\Internal0");
  ch_->m_accessReg(2, 0);  // another write mode keeps the member
  EXPECT_EQ(dw("LastPosition"), 5u);
  ch_->m_saveReg();
  EXPECT_EQ(ch_->m_currentPosition, 4321u);
  EXPECT_EQ(dw("LastPosition"), 4321u);  // the channel releases the state it holds
}

// Three stored names feed one member and the last one present wins, in the order DefTC, DefLtcTC,
// DefVitcTC: 1, 2 and 3 give 3, while 1 and 2 give 2. With none stored the member is 0.
TEST_F(ConfigKeys, SettingsValuesShareTheirTimecodeMembers) {
  struct Case {
    std::vector<std::pair<const char*, uint32_t>> stored;
    uint32_t tc;
  } cases[] = {
      {{{"DefTC", 1}, {"DefLtcTC", 2}, {"DefVitcTC", 3}}, 3},
      {{{"DefTC", 1}, {"DefLtcTC", 2}}, 2},
      {{{"DefTC", 1}, {"DefVitcTC", 3}}, 3},
      {{{"DefTC", 1}}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    ch_->m_configKey[0] = '\0';
    strcpy(ch_->m_configKey, "QEL\\Internal0");
    for (const auto& kv : c.stored) put(kv.first, kv.second);
    // Called directly, so "Enabled" is not needed. The second argument is 0 to read and 1 to
    // write.
    ch_->m_accessRegSettings(nullptr, 0);
    EXPECT_EQ(ch_->m_defaultTc, c.tc) << c.stored.size();
  }
  // Writing sends the one member to all three names, so differing stored values are evened out by
  // a save.
  ch_->m_defaultTc = 9;
  ch_->m_userBits = 8;
  ch_->m_accessRegSettings(nullptr, 1);
  for (const char* n : {"DefTC", "DefLtcTC", "DefVitcTC"}) EXPECT_EQ(dw(n), 9u) << n;
  for (const char* n : {"DefUB", "DefLtcUB", "DefVitcUB"}) EXPECT_EQ(dw(n), 8u) << n;

  // A position beyond a day of the timecode type starts again at 0; the count of
  // internal channels is read from the global root.
  put("LastPosition", 5000000);
  put("DefTCType", 4);
  put("MaxIntChannels", 6, "QEL\\Config");
  put("Compression", 3);
  ch_->m_accessRegSettings(nullptr, 0);
  EXPECT_EQ(ch_->m_currentPosition, 0u);
  EXPECT_EQ(ch_->m_intChannelCount, 6u);
  EXPECT_EQ(ch_->m_compression, 3u);
  // A position within the day is kept, so the 0 above came from the range check and not from a
  // failed read.
  put("LastPosition", 1000);
  ch_->m_accessRegSettings(nullptr, 0);
  EXPECT_EQ(ch_->m_currentPosition, 1000u);
}

}  // namespace
