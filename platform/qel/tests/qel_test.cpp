/*
 * Drives the engine's C interface through GoogleTest, checking return codes, the text written into
 * callers' buffers and the answers placed in MEDIACMD records. Many behaviours are reached both by
 * direct calls such as qelSeek and by qelMediaCmd, which takes a record and writes its answer back
 * into the same record. Clips, edits, presets and log entries are seeded with qelTest functions
 * and read back through the public calls. All of this lives in engine-wide state, so the fixture
 * resets it around each test and no test may rely on what another left behind.
 */
#include "qel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_testing.h"
#include "sysutil.h"
#include "testsupport.h"

namespace {

class Qel : public ::testing::Test {
 protected:
  void SetUp() override { qelTestReset(); }
  void TearDown() override { qelTestReset(); }

  // Returning a std::string copies the text out of the stack buffer and makes EXPECT_EQ against a
  // literal compare characters, not pointers.
  static std::string state(uint32_t ch) {
    char text[QEL_TC_TEXT_SIZE];
    qelGetCurState(ch, text, sizeof text);
    return text;
  }
  static std::string tc(uint32_t ch) {
    char text[QEL_TC_TEXT_SIZE];
    qelGetCurTC(ch, text, sizeof text);
    return text;
  }
};

TEST_F(Qel, LifeCycleOpensOnlyAStartedEngine) {
  // After a reset the engine is not initialised, so start and open are both refused; the accepted
  // order is init, start, open.
  EXPECT_EQ(qelStart(), -1);
  EXPECT_EQ(qelOpen(0), -1);
  EXPECT_EQ(qelInit(), 0);
  EXPECT_EQ(qelStart(), 0);
  EXPECT_EQ(qelChannelToHandle(0), 0);
  // Channels count from 0, so QEL_MAX_CHANNELS is the first invalid number; later tests use it the
  // same way.
  EXPECT_EQ(qelChannelToHandle(QEL_MAX_CHANNELS), -1);
  EXPECT_EQ(qelOpen(0), 0);
  EXPECT_EQ(qelOpen(QEL_MAX_CHANNELS), -1);
  EXPECT_EQ(qelTestIsOpen(0), 1);
  // Quitting also closes channel 0, which was never closed explicitly.
  EXPECT_EQ(qelQuit(), 0);
  EXPECT_EQ(qelTestIsStarted(), 0);
  EXPECT_EQ(qelTestIsOpen(0), 0);
}

TEST_F(Qel, TransportCallsSetStateAndSpeed) {
  struct Case {
    int (*call)(uint32_t);
    const char* state;
    int32_t speed;
  } cases[] = {
      {qelPlay, "Play", QEL_SPEED_NORMAL},
      {qelPause, "Pause", 0},
      {qelRecord, "Record", QEL_SPEED_NORMAL},
      {qelStop, "Stop", 0},
      {qelEject, "Eject", 0},
  };
  for (const Case& c : cases) {
    // Transport calls succeed here although the test neither initialised nor started the engine
    // nor opened the channel.
    EXPECT_EQ(c.call(1), 0);
    EXPECT_EQ(state(1), c.state);
    EXPECT_EQ(qelGetSpeed(1), c.speed);
    EXPECT_EQ(c.call(QEL_MAX_CHANNELS), -1);
  }
  // Reverse play at double speed still reports "Play"; only the sign and size of the speed tell it
  // apart.
  EXPECT_EQ(qelPlayAtSpeed(1, -2 * QEL_SPEED_NORMAL, -1), 0);
  EXPECT_EQ(state(1), "Play");
  EXPECT_EQ(qelGetSpeed(1), -2 * QEL_SPEED_NORMAL);
  EXPECT_EQ(qelRecordStop(1, "take1", -1), 0);
  EXPECT_EQ(state(1), "Stop");
  EXPECT_EQ(state(0), "Stop") << "channels are independent";
}

TEST_F(Qel, PositionsAndTimecodeFollowTheType) {
  EXPECT_EQ(qelSeek(0, 1800), 0);
  EXPECT_EQ(qelGetPosition(0), 1800);
  // 1800 - 5000 would be -3200, so the position is held at 0 and the call still succeeds.
  EXPECT_EQ(qelSeekRelative(0, -5000), 0);
  EXPECT_EQ(qelGetPosition(0), 0) << "stops at frame 0";

  // Expected texts follow from the counting rate. Type 2 counts 30 frames a second (1800 / 30 = 60
  // s), type 8 counts 25, type 1 counts 24 (25 frames = 1 s and 1 frame), and 0x10000008 counts
  // 50. Type 4 is drop-frame, marked by the semicolon: two numbers are skipped each minute except
  // every tenth, so frame 1800 reads ;02, and ten minutes take 18000 - 9 * 2 = 17982 frames.
  struct Case {
    int32_t type;
    uint32_t frames;
    const char* text;
  } cases[] = {
      {2, 1800, "00:01:00:00"},        {2, 108000, "01:00:00:00"}, {8, 90000, "01:00:00:00"},
      {1, 25, "00:00:01:01"},          {4, 1800, "00:01:00;02"},   {4, 17982, "00:10:00;00"},
      {0x10000008, 50, "00:00:01:00"},
  };
  MEDIACMD cmd;
  for (const Case& c : cases) {
    mediaCmdInit(&cmd, ctSetValue, 0, QEL_VALUE_TCTYPE);
    // The record's position field carries the new value and is unsigned, while the getter answers
    // a signed number, hence the cast.
    cmd.position = static_cast<uint32_t>(c.type);
    ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
    EXPECT_EQ(qelGetTCType(0), c.type);
    qelSeek(0, c.frames);
    EXPECT_EQ(tc(0), c.text) << c.type << " " << c.frames;
  }
}

TEST_F(Qel, TextsAreCutToTheCallersRoom) {
  char small[5];
  // Five bytes hold four characters and the terminator. The return value is the length actually
  // written, not the length of the full name.
  EXPECT_EQ(qelGetChannelName(2, small, sizeof small), 4);
  EXPECT_STREQ(small, "Inte");
  // The buffer starts non-empty to show that a failed call clears it.
  char name[64] = "x";
  EXPECT_EQ(qelGetChannelName(QEL_MAX_CHANNELS, name, sizeof name), -1);
  EXPECT_STREQ(name, "");
}

TEST_F(Qel, MediaCmdExecutesTransportAndAnswersState) {
  ASSERT_EQ(qelTestAddClip(0, "CLIP0001", 100, 400, "/media/a.mov"), 0);
  ASSERT_EQ(qelLoadClip(0, "CLIP0001", 0), 0);
  MEDIACMD cmd;
  // The flags tell the engine which fields of the record are filled in, here speed and an absolute
  // position.
  mediaCmdInit(&cmd, ctPlay, cmdflagSpeed | cmdflagPosAbs);
  cmd.speed = 2 * QEL_SPEED_NORMAL;
  cmd.position = 150;
  ASSERT_EQ(qelMediaCmd(0, &cmd), 0);

  mediaCmdInit(&cmd, ctGetState);
  ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
  // The query's own command is overwritten by the current transport command, so the record must be
  // initialised again before reuse.
  EXPECT_EQ(cmd.command, static_cast<uint32_t>(ctPlay));
  EXPECT_EQ(cmd.speed, 2 * QEL_SPEED_NORMAL);
  EXPECT_EQ(cmd.position, 150u);
  // Start and end come from the loaded clip, not from the play command, which gave neither.
  EXPECT_EQ(cmd.start, 100u);
  EXPECT_EQ(cmd.end, 400u);
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(&cmd, id);
  EXPECT_STREQ(id, "CLIP0001");

  mediaCmdInit(&cmd, ctTransfer);
  EXPECT_EQ(qelMediaCmd(0, &cmd), -1) << "not executed by this engine";
  mediaCmdInit(&cmd, ctStop);
  EXPECT_EQ(qelMediaCmd(QEL_MAX_CHANNELS, &cmd), -1);
  // The channel is valid again here, so the cleared magic is what gets the record refused.
  cmd.magic = 0;
  EXPECT_EQ(qelMediaCmd(0, &cmd), -1);
  EXPECT_EQ(qelMediaCmd(0, nullptr), -1);
}

TEST_F(Qel, ValuesAnswerMinusOneUntilSet) {
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctGetValue, 0, 900);
  ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
  EXPECT_EQ(cmd.position, MEDIACMD_NOT_GIVEN);
  EXPECT_EQ(qelValueGet(0, 900, 0, 0), -1);
  // Support follows what has been stored: the same query answers 0 before the value is set and 1
  // afterwards.
  mediaCmdInit(&cmd, ctValueSupported, 0, 900);
  qelMediaCmd(0, &cmd);
  EXPECT_EQ(cmd.position, 0u);

  mediaCmdInit(&cmd, ctSetValue, 0, 900);
  cmd.position = 12;
  ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
  EXPECT_EQ(qelValueGet(0, 900, 0, 0), 12);
  // Values are kept per channel, so setting one on channel 0 leaves channel 1 unset.
  EXPECT_EQ(qelValueGet(1, 900, 0, 0), -1);
  mediaCmdInit(&cmd, ctValueSupported, 0, 900);
  qelMediaCmd(0, &cmd);
  EXPECT_EQ(cmd.position, 1u);
  EXPECT_EQ(qelValueGet(QEL_MAX_CHANNELS, 900, 0, 0), -1);

  // Unset settings do not share one default: audio input answers -1, genlock 0.
  EXPECT_EQ(qelGetAudioInput(0), -1);
  EXPECT_EQ(qelGetVideoGenlock(0), 0);
  ASSERT_EQ(qelTestSetSetting(0, "VideoTBCHue", 32768), 0);
  EXPECT_EQ(qelGetVideoTBCHue(0), 32768);
  EXPECT_EQ(qelTestSetSetting(0, "NoSuchSetting", 1), -1);
}

TEST_F(Qel, ClipBinIsWalkedInOrder) {
  // An empty id asks for the first clip, and an empty id coming back means the end of the bin.
  char id[QEL_CLIPID_SIZE] = "";
  ASSERT_EQ(qelGetNextClip(0, id), 0);
  EXPECT_STREQ(id, "") << "empty bin";
  qelTestAddClip(0, "A", 0, 10, "a.mov");
  qelTestAddClip(0, "CLIP0002", 5, 50, "b.mov");
  std::vector<std::string> seen;
  // The id is both input and output: each call replaces it with the clip after it, so it must not
  // be altered between calls.
  for (;;) {
    ASSERT_EQ(qelGetNextClip(0, id), 0);
    if (!id[0]) break;
    seen.push_back(id);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "CLIP0002"}));

  uint32_t start = 0, end = 0;
  // Room for three characters and the terminator, so "b.mov" comes back as "b.m" and the call
  // still succeeds.
  char file[4] = "";
  EXPECT_EQ(qelGetClipInfo(0, "CLIP0002", &start, &end, nullptr, nullptr, nullptr, file, sizeof file), 0);
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(end, 50u);
  EXPECT_STREQ(file, "b.m");
  EXPECT_EQ(qelGetClipInfo(0, "NONE", &start, &end, nullptr, nullptr, nullptr, nullptr, 0), -1);
  EXPECT_EQ(qelLoadClip(0, "NONE", 0), -1);
  // An unknown id ends the walk instead of restarting it at the first clip.
  strcpy(id, "NONE");
  qelGetNextClip(0, id);
  EXPECT_STREQ(id, "") << "unknown id";
}

TEST_F(Qel, EditListEndsWithMinusOne) {
  // Arguments after the channel are timeline position, in, out, video, audio and file. The first
  // edit lasts 60 - 10 = 50 frames, so the second begins at 50.
  qelTestAddEdit(1, 0, 10, 60, 1, 3, "/m/one.mov");
  qelTestAddEdit(1, 50, 0, 25, 0, 4, "/m/two.wav");
  // The second pass shows that a reset rewinds the list even after it has been read to its end.
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_EQ(qelEDLResetToStart(1), 0);
    int32_t timeline, in, out;
    uint32_t video, audio;
    char file[64];
    ASSERT_EQ(qelEDLGetEdit(1, &timeline, &in, &out, &video, &audio, nullptr, nullptr, file, sizeof file, 0),
              0);
    EXPECT_EQ(out - in, 50);
    EXPECT_STREQ(file, "/m/one.mov");
    ASSERT_EQ(qelEDLGetEdit(1, &timeline, &in, &out, &video, &audio, nullptr, nullptr, file, sizeof file, 0),
              0);
    EXPECT_EQ(timeline, 50);
    EXPECT_EQ(audio, 4u);
    EXPECT_EQ(qelEDLGetEdit(1, &timeline, &in, &out, &video, &audio, nullptr, nullptr, file, sizeof file, 0),
              -1);
  }
}

TEST_F(Qel, ValuesAnswerTheEditLineClipsAndPicons) {
  const std::string dir = orlivex::test::makeTempDir("picon");
  // The picon sits beside the media file, with .picon.jpg in place of the extension. Its eight
  // bytes are the 8 expected in the position field below.
  orlivex::test::writeFile(dir + "/one.picon.jpg", "JPEGDATA");
  qelTestAddEdit(0, 100, 10, 60, 1, 3, (dir + "/one.mov").c_str());
  qelTestAddClip(0, "C1", 5, 50, (dir + "/one.mov").c_str());
  qelTestAddClip(0, "C2", 0, 9, "relative.mov");
  char text[4096];

  // The edit under the position, and nothing beside it.
  MEDIACMD cmd;
  // The edit starts at 100 and lasts 50 frames, so it covers 100 to 149. 150 is the first frame
  // after it and 99 the last before it.
  for (uint32_t pos : {120u, 150u, 99u}) {
    qelSeek(0, pos);
    mediaCmdInit(&cmd, ctGetValue, 0, QEL_VALUE_EDITLINE);
    ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
    mediaCmdGetString(&cmd, MEDIACMD_NAMES_OFFSET, text, sizeof text);
    if (pos == 120) {
      EXPECT_EQ(cmd.position, 120u);
      EXPECT_EQ(cmd.start, 100u);
      EXPECT_EQ(cmd.end, 150u);
      EXPECT_EQ(std::string(text), dir + "/one.mov");
    } else {
      EXPECT_EQ(cmd.position, MEDIACMD_NOT_GIVEN) << pos;
      EXPECT_EQ(cmd.start & cmd.end, MEDIACMD_NOT_GIVEN) << pos;
      EXPECT_STREQ(text, "") << pos;
    }
  }

  mediaCmdInit(&cmd, ctGetValue, 0, QEL_VALUE_CLIPINFO);
  mediaCmdSetClipId(&cmd, "C1");
  ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
  EXPECT_EQ(cmd.position, 5u);
  EXPECT_EQ(cmd.end, 50u);
  mediaCmdGetString(&cmd, MEDIACMD_NAMES_OFFSET, text, sizeof text);
  EXPECT_EQ(std::string(text), dir + "/one.mov");
  // The record still holds the answer for C1, so the engine must overwrite the position to report
  // the unknown clip.
  mediaCmdSetClipId(&cmd, "NONE");
  qelMediaCmd(0, &cmd);
  EXPECT_EQ(cmd.position, MEDIACMD_NOT_GIVEN);

  // Picons by clip id, by file path and by frame; nothing for a relative file.
  const struct {
    const char* name;
    uint32_t frame;
    bool found;
  } cases[] = {{"C1", MEDIACMD_NOT_GIVEN, true},  {"", 110, true},
               {"C2", MEDIACMD_NOT_GIVEN, false}, {"", 20, false},
               {"NONE", MEDIACMD_NOT_GIVEN, false}};
  for (const auto& c : cases) {
    mediaCmdInit(&cmd, ctGetValue, c.frame == MEDIACMD_NOT_GIVEN ? 0x12000u : 0x10040u, QEL_VALUE_PICON);
    cmd.position = c.frame;
    // The name goes in at the same offset where the path comes back, so on failure the engine has
    // to blank it; otherwise "C2" would be read as a path.
    mediaCmdPutString(&cmd, MEDIACMD_HEADER_SIZE, c.name);
    ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
    mediaCmdGetString(&cmd, MEDIACMD_HEADER_SIZE, text, sizeof text);
    if (c.found) {
      EXPECT_EQ(cmd.position, 8u) << c.name << c.frame;
      EXPECT_EQ(std::string(text), dir + "/one.picon.jpg");
    } else {
      EXPECT_EQ(cmd.position, MEDIACMD_NOT_GIVEN) << c.name << c.frame;
      EXPECT_STREQ(text, "");
    }
  }
  mediaCmdInit(&cmd, ctGetValue, 0x12000, QEL_VALUE_PICON);
  mediaCmdPutString(&cmd, MEDIACMD_HEADER_SIZE, (dir + "/one.mov").c_str());
  qelMediaCmd(0, &cmd);
  EXPECT_EQ(cmd.position, 8u) << "an absolute media path";
}

TEST_F(Qel, PresetsAreLeftAloneOnFailure) {
  // The values are preset to 7 so that a write by the failing call would show in the sum of 21.
  uint32_t v = 7, a = 7, i = 7;
  EXPECT_EQ(qelGetAvailablePresets(QEL_MAX_CHANNELS, &v, &a, &i), -1);
  EXPECT_EQ(v + a + i, 21u);
  qelTestSetPresets(0, 0x1, 0x30, 0);
  EXPECT_EQ(qelGetAvailablePresets(0, &v, &a, nullptr), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(a, 0x30u);
}

TEST_F(Qel, ErrorLogEntriesAreReadAndCleared) {
  // Starts at -1 so that the 0 must have been written by the call.
  int32_t count = -1;
  qelGetNumberOfErrors(&count);
  EXPECT_EQ(count, 0);
  qelTestAddError(0x80000001, "first");
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctBlank);
  qelMediaCmd(2, &cmd);  // not executed: logged
  qelGetNumberOfErrors(&count);
  EXPECT_EQ(count, 2);
  EXPECT_NE(qelGetErrorLogMs(), 0u);

  int32_t index = 0, length = 0, value = 0;
  // Asking for the length leaves the index alone, while qelGetError moves it on by one. The
  // length, 5 for "first", excludes the terminator.
  qelGetErrorLength(&index, &length);
  EXPECT_EQ(length, 5);
  char message[64];
  uint16_t time[7] = {};
  ASSERT_EQ(qelGetError(&index, &value, message, sizeof message, time), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(value, static_cast<int32_t>(0x80000001));
  EXPECT_STREQ(message, "first");
  EXPECT_GE(time[0], 2020);
  ASSERT_EQ(qelGetError(&index, &value, message, sizeof message, nullptr), 0);
  EXPECT_NE(std::string(message).find("not executed"), std::string::npos);
  // The index is now 2, past both entries.
  EXPECT_EQ(qelGetError(&index, &value, message, sizeof message, nullptr), -1);
  index = 9;
  qelGetErrorLength(&index, &length);
  EXPECT_EQ(length, 0);

  EXPECT_EQ(qelSetErrorLog(QEL_ERRORLOG_STOP), 0);
  // While the log is stopped new entries are discarded, not queued, so the count stays at 2 after
  // it is started again.
  qelTestAddError(1, "dropped");
  qelGetNumberOfErrors(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(qelSetErrorLog(QEL_ERRORLOG_START), 0);
  EXPECT_EQ(qelSetErrorLog(2), -1);
  EXPECT_EQ(qelSetErrorLog(QEL_ERRORLOG_CLEAR), 0);
  qelGetNumberOfErrors(&count);
  EXPECT_EQ(count, 0);
}

TEST_F(Qel, SavingTheErrorLogAnswersTheFileInTheRecord) {
  qelTestAddError(3, "disk slow");
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctSetValue, 0, QEL_VALUE_ERRORLOG);
  // For this value the position selects the log action, and the path of the saved file replaces it
  // as text after the header.
  cmd.position = QEL_ERRORLOG_SAVE;
  ASSERT_EQ(qelMediaCmd(0, &cmd), 0);
  char path[YM_MAX_PATH];
  ASSERT_GT(mediaCmdGetString(&cmd, MEDIACMD_HEADER_SIZE, path, sizeof path), 0);
  std::string text = orlivex::test::readFile(path);
  EXPECT_NE(text.find("0x00000003 disk slow"), std::string::npos) << path;
}

TEST_F(Qel, ValuesAnswerMasksAndTheEventLog) {
  ASSERT_EQ(qelTestSetPresets(1, 0x3, 0xF, 0x1), 0);
  MEDIACMD cmd;
  const uint32_t masks[][2] = {{QEL_VALUE_VIDEOMASK, 0x3}, {QEL_VALUE_AUDIOMASK, 0xF}, {QEL_VALUE_INFOMASK, 0x1}};
  for (const auto& m : masks) {
    mediaCmdInit(&cmd, ctGetValue, 0, m[0]);
    ASSERT_EQ(qelMediaCmd(1, &cmd), 0);
    EXPECT_EQ(cmd.position, m[1]) << m[0];
  }

  qelTestAddError(7, "tape out");
  // The file name carries the channel number, yet the entry was added without a channel and still
  // appears in channel 2's file.
  mediaCmdInit(&cmd, ctGetValue, 0, QEL_VALUE_EVENTLOG);
  ASSERT_EQ(qelMediaCmd(2, &cmd), 0);
  char path[YM_MAX_PATH];
  ASSERT_GT(mediaCmdGetString(&cmd, MEDIACMD_HEADER_SIZE, path, sizeof path), 0);
  EXPECT_NE(std::string(path).find("qelevents2.csv"), std::string::npos) << path;
  EXPECT_NE(orlivex::test::readFile(path).find(",0x00000007,tape out"), std::string::npos);

  mediaCmdInit(&cmd, ctGetValue, 0, QEL_VALUE_EVENTLOG);
  cmd.size = MEDIACMD_HEADER_SIZE;  // no room for the path
  EXPECT_EQ(qelMediaCmd(2, &cmd), -1);
}

TEST_F(Qel, AllocatedTextsAreFreedByTheEngine) {
  // The engine allocates the text and the caller owns it until it is handed back to qelFreeString,
  // which also accepts null. A bad channel gives null, not an empty text.
  char* type = qelGetQELType(0);
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type, "Internal");
  qelFreeString(type);
  EXPECT_EQ(qelGetQELType(QEL_MAX_CHANNELS), nullptr);
  char* version = qelGetQELVersion();
  ASSERT_NE(version, nullptr);
  qelFreeString(version);
  EXPECT_EQ(qelGetCNVersion(), nullptr);
  qelFreeString(nullptr);
}

TEST_F(Qel, FreeStorageReadsTheRecordFolder) {
  EXPECT_GE(qelGetFreeStorage(0), 0);
  EXPECT_EQ(qelGetFreeStorage(QEL_MAX_CHANNELS), -1);
  const char missing[] = "/no/such/folder";
  // The length leaves out the terminator: 15 for this path.
  uint32_t len = sizeof missing - 1;
  ASSERT_EQ(ymCFGValueString(-1, "QEL\\Internal1", "Dir", const_cast<char*>(missing), &len, 1), 0);
  // The "QEL\Internal1" section supplies channel 1's folder, and a folder that does not exist
  // answers -1, not 0 free.
  EXPECT_EQ(qelGetFreeStorage(1), -1);
}

}  // namespace
