// Frame saving: buffers from the hardware layer's record queues written into a media
// file, which is read back afterwards.
#include <gtest/gtest.h>

#include <string>

#include "hwboard_testing.h"
#include "internaltest.h"
#include "logwatch.h"
#include "mediaio_testing.h"
#include "qelint.h"
#include "syshelp_testing.h"
#include "timecode.h"

using namespace inttest;

namespace {

constexpr uint32_t kV210 = MF_FOURCC('v', '2', '1', '0');

// A recording SD channel writing into a new movie of its own format.
class SaveChannel : public RigChannel {
 public:
  // Puts the channel by hand into the state a running Record would leave: an open movie with its
  // picture and sound format set, the names filled in and ctRecord as current state. The tests can
  // then call m_qelThreadSaveFrame directly and check each result.
  SaveChannel() {
    m_path = m_dir + "/take.mov";
    m_hCurrentFile = mfOpen(m_path.c_str(), MF_ACCESS_WRITE, 1, nullptr, MF_CREATE_NEW, 0, MF_TYPE_QUICKTIME);
    QELVIDEO v{};
    v.bmi.biWidth = 720;
    v.bmi.biHeight = 486;
    v.bmi.biCompression = kV210;
    v.rate = 30000;
    v.scale = 1001;
    mfSetFileInfo(&m_hCurrentFile, 1, nullptr, &v, nullptr, nullptr);
    QELAUDIO a{};
    a.wfx.nChannels = 2;
    a.wfx.nSamplesPerSec = 48000;
    a.wfx.wBitsPerSample = 32;
    mfSetFileInfo(&m_hCurrentFile, 3, nullptr, nullptr, &a, nullptr);
    // Sound comes in the form the hardware describes, as the channel tells its files.
    QELAUDIO handed{};
    avGetInfo(&m_hHardware, 3, 0, &handed);
    mfSetSysInfo(&m_hCurrentFile, 3, nullptr, nullptr, &handed, nullptr);
    // One v210 picture: 720 pixels take 1920 bytes a row, so 1920 x 486 = 933120 bytes, or 912 KB
    // rounded up, the picture share in the disk-room sum of NearlyFullDriveStopsTheRecord.
    m_recordBufferSize = 1920 * 486;
    m_maxWriteFrames = 5;
    snprintf(m_recordClip, sizeof m_recordClip, "TAKE1");
    snprintf(m_recordFileName, sizeof m_recordFileName, "%s", m_path.c_str());
    // No cmdflagEndAbs here, so a save never finds the record complete. Tests that need an end
    // call setState again with the flag and an end.
    setState(ctRecord, cmdflagSpeed | cmdflagPosAbs, 0, MEDIACMD_SPEED_NORMAL);
    // Scripts plenty of room so that the real drive of the test machine cannot stop a record. The
    // script is not tied to this object, which is why the destructor has to take it back.
    SysTestScriptDiskSpace(1, 1ull << 40, 1ull << 41);
  }
  ~SaveChannel() override {
    SysTestScriptDiskSpace(0, 0, 0);
    if (m_hCurrentFile) mfClose(&m_hCurrentFile);
  }
  // Starts the hardware recording, numbering from first.
  void recordFrom(uint32_t first) {
    MEDIACMD r = record(ctRecord, cmdflagPosAbs, first);
    m_toHw(&r);
  }
  // Lets the clock fill `frames` record buffers (at most the eight the layer keeps).
  void fill(uint32_t frames) {
    // A frame at 30000/1001 lasts about 33.37 ms, so 34 ms completes one each step. The surplus
    // stays harmless for short runs: 8 steps are 272 ms, or 8.15 frames.
    for (uint32_t i = 0; i < frames; ++i) hwbTestAdvanceMs(34);
  }
  // Steps until the video queue is empty; the last result.
  int drain() {
    int r = 0;
    // One call saves a limited number of frames, hence the loop; the cap of 16 keeps a save that
    // leaves its buffers queued from hanging the test. Only the last call's result is returned,
    // and 0 if the queue was empty from the start.
    for (int i = 0; i < 16 && avBufsInRecQ(&m_hHardware, 1, 0x80000001u) > 0; ++i)
      r = m_qelThreadSaveFrame(1, 3);
    return r;
  }
  // Closes the movie and answers the pictures and 1/2 audio frames it holds.
  uint32_t writtenPictures() {
    // The movie must be closed before it is read back, so this comes after the last save of a
    // test.
    mfClose(&m_hCurrentFile);
    MFHANDLE r = mfOpen(m_path.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
    if (!r) return 0;
    uint32_t n = 0;
    while (n < 1000 && mfReadFrameUnc(&r, n, 1, 1, 1, nullptr, nullptr, 0) > 0) ++n;
    // The loop counts from picture 0 up to the first one that gives no size, as a read without a
    // buffer answers the bytes needed. A movie that cannot be opened counts as 0, just like an
    // empty one.
    mfClose(&r);
    return n;
  }
  std::string m_path;
};

// mfSetMode records of that command sent since the log started.
std::vector<MEDIACMD> sentToFiles(uint32_t command) {
  // Reads the media layer's call log, so mfTestLogCalls(1) has to come before the saves of
  // interest. The commands come out in the order they were sent.
  std::vector<MEDIACMD> out;
  for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
    MF_CALL c{};
    if (mfTestCallGet(i, &c) == 0 && c.kind == MF_CALL_SETMODE && c.sent.command == command)
      out.push_back(c.sent);
  }
  return out;
}

}  // namespace

TEST(Saving, FramesFromTheRecordQueueReachTheFile) {
  SaveChannel ch;
  ch.recordFrom(0);
  // Seven frames are more than the m_maxWriteFrames of 5, so the test does not rely on one call
  // emptying the queue. Numbering starts at 0, which makes 6 the last frame saved.
  ch.fill(7);
  EXPECT_EQ(ch.drain(), 0);
  EXPECT_EQ(ch.m_lastFrameSaved[0], 6);
  EXPECT_EQ(ch.writtenPictures(), 7u);
  EXPECT_EQ(avBufsInRecQ(&ch.m_hHardware, 3, 0x80000000u), 0) << "the audio beside them was drained";
  MFHANDLE r = mfOpen(ch.m_path.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_GT(mfReadFrameUnc(&r, 6, 1, 3, 0, nullptr, nullptr, 0), 0) << "audio of the last frame";
  mfClose(&r);
}

TEST(Saving, InsertIntervalAddsAndLengthensTheClip) {
  SaveChannel ch;
  ch.setFileUpdateFrames(150);
  mfTestLogCalls(1);
  // Each run of four frames crosses one multiple of the 150-frame interval: 148 to 151 crosses
  // 150, 298 to 301 crosses 300 and 448 to 451 crosses 450.
  for (uint32_t at : {148u, 298u, 448u}) {
    ch.recordFrom(at);
    ch.fill(4);
    ch.drain();
  }
  const std::vector<MEDIACMD> inserts = sentToFiles(ctInsert);
  const std::vector<MEDIACMD> sets = sentToFiles(ctSetValue);
  mfTestLogCalls(0);
  ASSERT_EQ(inserts.size(), 1u);
  // The first crossing inserts the clip with the maximum timecode as its end, not 150. The later
  // crossings send no second insert but set the end to the frame reached, 300 and then 450.
  EXPECT_EQ(inserts[0].end, tc2Maximum(64));
  char id[MEDIACMD_CLIPID_LEN + 1];
  mediaCmdGetClipId(&inserts[0], id);
  EXPECT_STREQ(id, "TAKE1");
  std::vector<uint32_t> ends;
  for (const MEDIACMD& s : sets) {
    if (s.cmdalt == 95) ends.push_back(s.end);
  }
  EXPECT_EQ(ends, (std::vector<uint32_t>{300, 450}));
  // Three runs of four pictures. They lie one after another in the file although the hardware's
  // numbers jump from 151 to 298 and from 301 to 448.
  EXPECT_EQ(ch.writtenPictures(), 12u);
}

TEST(Saving, DropModes) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t pictures;  // of frames 0..7
  } cases[] = {
      {"no drop mode", 0, 8},
      {"even frames only", 0x10000, 4},
      {"VariCam markers", 0x1, 6},  // frames whose user word has bit 0 or 1 set
      {"VariCam markers inverted", 0x101, 2},
  };
  // Each mode gets a fresh channel and movie, so the picture counts do not add up. The inverted
  // marker mode keeps just what the plain one drops: 8 - 6 = 2.
  for (const auto& c : cases) {
    SaveChannel ch;
    ch.m_frameDropMode = c.mode;
    LogWatch log;
    ch.recordFrom(0);
    ch.fill(8);
    ch.drain();
    EXPECT_EQ(ch.writtenPictures(), c.pictures) << c.name;
    // The marker line is expected for 0x1 and 0x101 only; neither mode 0 nor the even-frame mode
    // looks at the user word.
    EXPECT_EQ(log.has("[VariCamFrame 3-LTC(3, "), (c.mode & 0x10000) == 0 && c.mode != 0) << c.name;
  }
}

TEST(Saving, AbsoluteEndCompletesWithOneStop) {
  SaveChannel ch;
  ch.setState(ctRecord, cmdflagSpeed | cmdflagEndAbs, 0, MEDIACMD_SPEED_NORMAL, 0, 100);
  // The end is exclusive: with an end of 100, frame 99 is the last one wanted. Setting it by hand
  // lets the completion check run without any buffer being recorded.
  ch.m_lastFrameSaved[0] = 99;
  LogWatch log;
  EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 3), 1);
  const std::vector<MEDIACMD> queued = ch.queuedRecords();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].command, static_cast<uint32_t>(ctStop));
  EXPECT_TRUE(log.has("==>Record complete:  All frames recorded (99 last frame)"));

  SaveChannel looping;
  looping.setState(ctRecord, cmdflagSpeed | cmdflagEndAbs | cmdflagLoop, 0, MEDIACMD_SPEED_NORMAL, 0, 100);
  looping.m_lastFrameSaved[0] = 99;
  // With cmdflagLoop the same position is no completion: the call answers 0 and queues no ctStop.
  EXPECT_EQ(looping.m_qelThreadSaveFrame(1, 3), 0);
  EXPECT_TRUE(looping.queuedRecords().empty());
}

TEST(Saving, NearlyFullDriveStopsTheRecord) {
  SaveChannel ch;
  // 475 MB beyond the safety margin: 475 x 1024 / (912 + 62) = 499 frames of room.
  SysTestScriptDiskSpace(1, (475ull + 25) << 20, 1ull << 40);
  LogWatch log;
  // Starting at 148 puts frame 150, where the room is checked, inside the four frames. Frames 148
  // and 149 are written, then the end is set to 150 and the call answers -1.
  ch.recordFrom(148);
  ch.fill(4);
  EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 3), -1);
  EXPECT_TRUE(log.has("Record stopped, 499 frames remain on disk")) << log.text();
  const MEDIACMD s = ch.currentState();
  EXPECT_TRUE(s.flags & cmdflagEndAbs);
  EXPECT_EQ(s.end, 150u);
  EXPECT_EQ(ch.m_lastFrameSaved[0], 149);
  EXPECT_EQ(ch.writtenPictures(), 2u);
}

TEST(Saving, DiskCheckCanBeSwitchedOff) {
  SaveChannel ch;
  ch.m_disableDiskSpaceCheck = 1;
  // Only 1 MB is reported free, about one picture, and the run passes frame 150 as in the test
  // before. All four pictures are still written, and the drive is not even asked.
  SysTestScriptDiskSpace(1, 1ull << 20, 1ull << 40);
  ch.recordFrom(148);
  ch.fill(4);
  EXPECT_EQ(ch.drain(), 0);
  EXPECT_EQ(SysTestDiskQueries(nullptr, 0), 0u);
  EXPECT_EQ(ch.writtenPictures(), 4u);
}

TEST(Saving, WriteFailuresAreReported) {
  {
    SaveChannel ch;
    LogWatch log;
    ch.recordFrom(0);
    ch.fill(1);
    // Zero lets no write succeed, so the picture itself fails and the call reports an error. The
    // setting is not bound to a file, so -1 must switch it off again before other saves.
    mfTestFailWriteAfter(0);
    EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 3), static_cast<int>(0x80000006u));
    mfTestFailWriteAfter(-1);
    EXPECT_TRUE(log.has("Vid VAA SaveFail")) << log.text();
    EXPECT_TRUE(log.has("Error saving record frame to disk."));
  }
  // A failed audio write of the first six pairs is logged by its pair; the last two
  // pairs fail without a line.
  struct Case {
    const char* text;
    bool logged;
  };
  const Case cases[] = {
      {"Audio write failed A12", true},  {"Audio write failed A34", true},  {"Audio write failed A56", true},
      {"Audio write failed A78", true},  {"Audio write failed A9A", true},  {"Audio write failed ABC", true},
      {"Audio write failed ADE", false}, {"Audio write failed AFG", false},
  };
  SaveChannel ch;
  avClose(&ch.m_hHardware);
  // Sixteen audio channels make the eight pairs named in the table. The masks have to be widened
  // with the handle, and the recording is started only afterwards, on the new handle.
  ch.m_hHardware = avOpen(1, 0xFFFF, 41, nullptr, nullptr, nullptr, nullptr);  // eight pairs
  ch.m_audioMask = ch.m_recAudioMask = 0xFFFF;
  LogWatch log;
  ch.recordFrom(0);
  ch.fill(1);
  mfTestFailWriteAfter(1);  // the picture is written, none of its audio
  // A lost audio write does not fail the call, unlike a lost picture: the result stays 0 and the
  // log is the only sign.
  EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 0xFFFF), 0);
  mfTestFailWriteAfter(-1);
  for (const Case& c : cases) EXPECT_EQ(log.has(c.text), c.logged) << c.text << "\n" << log.text();
}

TEST(Saving, OverlappedWritesAndOverlapCompletionGiveEveryBufferBack) {
  SaveChannel ch;
  ch.m_overlapped = true;
  ch.recordFrom(0);
  ch.fill(8);
  EXPECT_EQ(ch.drain(), 0);
  ch.fill(8);
  // The layer keeps eight buffers, so a single one still held after the drain would make this
  // second fill come out below eight.
  EXPECT_EQ(avBufsInRecQ(&ch.m_hHardware, 1, 0x80000001u), 8) << "all eight buffers came back";

  // Buffers held in slots with a pending write, the unexplained state and a failure.
  DFRAME* f = nullptr;
  ASSERT_EQ(avGetRecFrame(&ch.m_hHardware, 1, 1, &f), 0);
  // This picture is appended outside the save method, with its result kept as the slot's state. It
  // is the ninth picture counted at the end, after the eight that were drained.
  const int64_t w = mfWriteFrameUnc(&ch.m_hCurrentFile, 0xFFFFFFFFu, 1, 1, 1, f, &ch.m_recordOverlaps[0], 0);
  ch.m_recordSlot[0] = f;
  ch.m_recordSlotBits[0] = 1;
  ch.m_recordSlotState[0] = static_cast<uint32_t>(w);
  for (uint32_t n : {1u, 2u}) {
    ASSERT_EQ(avGetRecFrame(&ch.m_hHardware, 1, 1, &ch.m_recordSlot[n]), 0);
    ch.m_recordSlotBits[n] = 1;
  }
  ch.m_recordSlotState[1] = 993;
  ch.m_recordSlotState[2] = 5;
  EXPECT_EQ(ch.m_qelThreadSaveFrameOverlapComplete(0), 0);
  for (uint32_t n = 0; n < CMediaChannel::kBufferSlots; ++n) EXPECT_EQ(ch.m_recordSlot[n], nullptr);
  // Empty the queue and let the clock refill it: every buffer is with the layer again.
  for (int i = 0; i < 8; ++i) {
    DFRAME* g = nullptr;
    if (avGetRecFrame(&ch.m_hHardware, 1, 1, &g) == 0) avPutRecFrame(&ch.m_hHardware, 1, 1, &g);
  }
  ch.fill(8);
  EXPECT_EQ(avBufsInRecQ(&ch.m_hHardware, 1, 0x80000001u), 8);
  EXPECT_EQ(ch.writtenPictures(), 9u);
}

TEST(Saving, EditRecordWritesAudioAndSkipKeepsQueuesLevel) {
  {
    SaveChannel ch;
    ch.m_editRecord = true;
    // In an edit record without a video mask the video buffers are still taken and given back, and
    // the last saved frame moves on to 2, while only the sound goes to the file.
    ch.m_recVideoMask = 0;
    ch.recordFrom(0);
    ch.fill(3);
    EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 3), 0);
    EXPECT_EQ(avBufsInRecQ(&ch.m_hHardware, 1, 0x80000001u), 0) << "video emptied unwritten";
    EXPECT_EQ(ch.m_lastFrameSaved[0], 2);
    mfClose(&ch.m_hCurrentFile);
    MFHANDLE r = mfOpen(ch.m_path.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(mfReadFrameUnc(&r, 2, 1, 3, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(mfReadFrameUnc(&r, 0, 1, 1, 1, nullptr, nullptr, 0), 0) << "no picture";
    mfClose(&r);
  }
  {
    SaveChannel ch;
    // With neither mask set and no edit record, one call drops a single frame: 10 is consumed
    // unwritten, 11 and 12 stay queued, and the audio queue is brought to the same two.
    ch.m_recVideoMask = ch.m_recAudioMask = 0;
    ch.recordFrom(10);
    ch.fill(3);
    mfTestLogCalls(1);
    EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 3), 0);
    uint32_t writes = 0;
    for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
      MF_CALL c{};
      if (mfTestCallGet(i, &c) == 0 && c.kind == MF_CALL_WRITE) ++writes;
    }
    mfTestLogCalls(0);
    EXPECT_EQ(writes, 0u);
    EXPECT_EQ(ch.m_lastFrameSaved[0], 10);
    EXPECT_EQ(avBufsInRecQ(&ch.m_hHardware, 1, 0x80000001u), 2);
    EXPECT_EQ(avBufsInRecQ(&ch.m_hHardware, 3, 0x80000000u), 2) << "audio no older than the video kept";
  }
}

TEST(Saving, EachVideoChannelChecksItsEndAgainstItsOwnLastFrame) {
  SaveChannel ch;
  avClose(&ch.m_hHardware);
  ch.m_hHardware = avOpen(3, 0xF, 41, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(ch.m_hHardware, nullptr);
  ch.m_videoMask = ch.m_recVideoMask = 3;
  ch.m_audioMask = ch.m_recAudioMask = 0xF;
  ch.m_maxWriteFrames = 8;
  ch.setState(ctRecord, cmdflagSpeed | cmdflagEndAbs, 0, MEDIACMD_SPEED_NORMAL, 0, 4);
  ch.recordFrom(0);
  ch.fill(4);
  // The first channel reaches the end; the second has saved nothing yet and goes on.
  EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 3), 0);
  EXPECT_EQ(ch.m_lastFrameSaved[0], 3);
  EXPECT_EQ(ch.m_lastFrameSaved[1], -1);
  EXPECT_EQ(ch.m_qelThreadSaveFrame(1, 3), 1);
  // Video mask 2 uses entry 1 of m_lastFrameSaved and the second audio pair, 0xC. Were the entry
  // shared, the first channel's 3 would end this one before it had saved anything.
  EXPECT_EQ(ch.m_qelThreadSaveFrame(2, 0xC), 0);
  EXPECT_EQ(ch.m_lastFrameSaved[1], 3);
  EXPECT_EQ(ch.m_qelThreadSaveFrame(2, 0xC), 1);
}
