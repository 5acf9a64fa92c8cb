// Space files: clip and timecode spaces behind media-file handles, kept as edit lists,
// and edit lists read as sources of their events' frames.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "mediafixture.h"
#include "mediaio.h"

namespace {

constexpr uint32_t kReadWrite = MF_ACCESS_READ | MF_ACCESS_WRITE;
constexpr uint32_t kClipSpaceMode = 0x860009;
constexpr uint32_t kTcSpaceMode = 0x40850008;

// Each test gets its own temporary folder holding two eight-frame clips, and TearDown removes it.
// Both clips are written from the same spec, so frame 2 reads as stamp 2 in either. A stamp
// therefore tells which frame was read, not which clip it came from.
class SpaceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/orlivex-spaces-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    spec.frames = 8;
    spec.pairs = 0;
    clipA = dir + "/a.oxm";
    clipB = dir + "/b.oxm";
    ASSERT_EQ(testmedia::writeClip(clipA, spec), "");
    ASSERT_EQ(testmedia::writeClip(clipB, spec), "");
  }
  void TearDown() override {
    // Some tests end with a handle still open, and a failed ASSERT leaves its test early, so
    // everything is closed here before the folder goes.
    mfCloseAll();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }

  static MEDIACMD record(uint32_t command, uint32_t flags, const char* id = nullptr, const char* file = nullptr) {
    MEDIACMD r;
    mediaCmdInit(&r, command, flags);
    if (id) mediaCmdSetClipId(&r, id);
    if (file) mediaCmdPutString(&r, MEDIACMD_NAMES_OFFSET, file);
    return r;
  }
  // Answers mfSetMode's own result, 0 when the insert was taken. The end is exclusive: start 2 and
  // end 6 give the four frames 2 to 5.
  static int insert(MFHANDLE& space, const char* id, const std::string& file, uint32_t start, uint32_t end,
                    uint32_t position = MEDIACMD_NOT_GIVEN) {
    // Flag 0x40 goes with a given position: an insert at position 5 carries 0x2540, one without a
    // position 0x2500.
    MEDIACMD r = record(ctInsert, 0x2500 | (position != MEDIACMD_NOT_GIVEN ? 0x40u : 0u), id, file.c_str());
    r.speed = MEDIACMD_SPEED_NOT_GIVEN;
    r.videoMask = 1;
    r.audioMask = 0;
    r.start = start;
    r.end = end;
    r.position = position;
    return mfSetMode(&space, &r);
  }
  // The answer comes back in the same record that carried the question, so the record is returned
  // and the call's result goes out through the pointer, which must not be null.
  static MEDIACMD clipInfo(MFHANDLE& space, const char* id, int* result) {
    MEDIACMD r = record(ctGetValue, 0x12000, id);
    r.cmdalt = 95;
    *result = mfSetMode(&space, &r);
    return r;
  }
  // The stamped frame number of the picture read at frame n through handle.
  int stampAt(MFHANDLE& handle, uint32_t n) {
    // Without a buffer the read answers the bytes it would need; zero or less means there is no
    // picture to read.
    const int64_t bytes = mfReadFrameUnc(&handle, n, 1, 1, 1, nullptr, nullptr, 0);
    if (bytes <= 0) return -2;
    DFRAME* f = nullptr;
    if (DFrameMem(DFRAME_ALLOC, uint64_t(bytes), DFRAME_RECORD_SIZE, &f) != 0) return -3;
    // Each failure has its own negative value, so a failed comparison shows the step: -2 no size,
    // -3 no memory, -4 the read itself.
    int stamp = -4;
    if (mfReadFrameUnc(&handle, n, 1, 1, 1, f, nullptr, 0) == 0)
      stamp = testmedia::stampOf(f->pData, f->qwBytes, spec.fourcc, spec.width, spec.height);
    DFrameMem(DFRAME_RELEASE, 0, 0, &f);
    return stamp;
  }

  std::string dir, clipA, clipB;
  testmedia::ClipSpec spec;
};

// Follows one clip through insert, repeated insert, play and blank, then reopens the space to see
// what lasted.
TEST_F(SpaceFiles, AClipInsertIsAnsweredByValue95AndBlankRemovesIt) {
  const std::string path = dir + "/Clips.log";
  MFHANDLE space = mfOpen(path.c_str(), kReadWrite, 0, nullptr, 4, 0, kClipSpaceMode);
  ASSERT_NE(space, nullptr);
  ASSERT_EQ(insert(space, "CLIPA", clipA, 2, 7), 0);
  ASSERT_EQ(insert(space, "::VTR_TC", dir + "/default.edl", 0, 10692000), 0);

  int result = 0;
  MEDIACMD r = clipInfo(space, "CLIPA", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.start, 2u);
  EXPECT_EQ(r.end, 7u);
  char name[256];
  ASSERT_GT(mediaCmdGetString(&r, MEDIACMD_NAMES_OFFSET, name, sizeof name), 0);
  EXPECT_EQ(std::string(name), clipA);

  // Inserted again, the clip takes its new range.
  ASSERT_EQ(insert(space, "CLIPA", clipA, 3, 5), 0);
  r = clipInfo(space, "CLIPA", &result);
  EXPECT_EQ(r.start, 3u);
  EXPECT_EQ(r.end, 5u);

  // Play of the clip: reads through the space come from its file.
  MEDIACMD play = record(ctPlay, 0x2000, "CLIPA");
  ASSERT_EQ(mfSetMode(&space, &play), 0);
  // Frame numbers here count in the clip's file and not from its range: the range starts at 3, yet
  // frame 4 reads stamp 4, where an offset from the start would give 7.
  EXPECT_EQ(stampAt(space, 4), 4);
  uint32_t video = 0, audio = 0;
  ASSERT_EQ(mfChannels(space, &video, &audio, nullptr), 0);
  EXPECT_EQ(video, 1u);
  MEDIACMD unknown = record(ctPause, 0x2000, "NOPE");
  EXPECT_EQ(mfSetMode(&space, &unknown), -1);

  MEDIACMD blank = record(ctBlank, 0x2000, "CLIPA");
  ASSERT_EQ(mfSetMode(&space, &blank), 0);
  r = clipInfo(space, "CLIPA", &result);
  EXPECT_EQ(result, -1);
  // A missing clip is reported twice over, by the result of -1 and by a position left as not
  // given.
  EXPECT_EQ(r.position, MEDIACMD_NOT_GIVEN);
  EXPECT_EQ(mfReadFrameUnc(&space, 4, 1, 1, 1, nullptr, nullptr, 0), 0);  // nothing in play

  // Kept on disk: the special clip comes back when the space is opened again.
  ASSERT_EQ(mfClose(&space), 0);
  space = mfOpen(path.c_str(), kReadWrite, 0, nullptr, 4, 0, kClipSpaceMode);
  ASSERT_NE(space, nullptr);
  r = clipInfo(space, "::VTR_TC", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.end, 10692000u);
  // The removal lasts as well: the blanked clip does not return with the reopened space.
  r = clipInfo(space, "CLIPA", &result);
  EXPECT_EQ(result, -1);
}

TEST_F(SpaceFiles, AnEditListReadsAsTheFramesOfItsEvents) {
  const std::string path = dir + "/default.edl";
  MFHANDLE space = mfOpen(path.c_str(), kReadWrite, 0, nullptr, 4, 0, kTcSpaceMode);
  ASSERT_NE(space, nullptr);
  // The two events lie end to end: CLIPA frames 0 to 4 fill positions 0 to 4, and CLIPB frames 2
  // to 5 fill positions 5 to 8, nine frames in all.
  ASSERT_EQ(insert(space, "CLIPA", clipA, 0, 5, 0), 0);
  ASSERT_EQ(insert(space, "CLIPB", clipB, 2, 6, 5), 0);

  int result = 0;
  MEDIACMD r = clipInfo(space, nullptr, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.end, 9u);
  std::vector<int> stamps;
  // A position maps to its event's start plus the distance into the event: position 5 gives CLIPB
  // frame 2, position 8 gives 2 + (8 - 5) = 5.
  for (uint32_t n = 0; n < 9; ++n) stamps.push_back(stampAt(space, n));
  EXPECT_EQ(stamps, (std::vector<int>{0, 1, 2, 3, 4, 2, 3, 4, 5}));
  EXPECT_EQ(mfReadFrameUnc(&space, 9, 1, 1, 1, nullptr, nullptr, 0), 0);  // past the last event

  // Saved elsewhere on request; the copy opens as a source of the same frames.
  const std::string copy = dir + "/copy.edl";
  MEDIACMD save = record(ctSetValue, 0x12000);
  save.cmdalt = 100006;
  // The target path sits directly after the record's header here, not at the names offset that
  // inserts use. The save further down carries no path and goes to the space's own file.
  mediaCmdPutString(&save, MEDIACMD_HEADER_SIZE, copy.c_str());
  ASSERT_EQ(mfSetMode(&space, &save), 0);
  // Opened with no space mode, so the list is read like any media file, with a frame count and a
  // picture size.
  MFHANDLE source = mfOpen(copy.c_str(), MF_ACCESS_READ, 0, nullptr, MF_OPEN_EXISTING, 0, 0);
  ASSERT_NE(source, nullptr);
  QELGENERAL general{};
  QELVIDEO v{};
  ASSERT_EQ(mfGetFileInfo(&source, 1, &general, &v, nullptr, nullptr), 0);
  EXPECT_EQ(general.frameCount, 9u);
  EXPECT_EQ(v.bmi.biWidth, spec.width);
  // Position 6 is one frame into the second event: 2 + (6 - 5) = 3.
  EXPECT_EQ(stampAt(source, 6), 3);
  MFTRHANDLE reader = mftrOpen(source);
  ASSERT_NE(reader, nullptr);
  EXPECT_GT(mftrReadFrameUnc(reader, 7, 1, 1, 1, nullptr, nullptr, 0, 0), 0);
  // The reader was opened on source, so it is closed before that handle is used again and closed.
  mftrClose(reader);
  // A source read is not an editor.
  EXPECT_EQ(insert(source, "CLIPC", clipA, 0, 2, 20), -1);
  mfClose(&source);

  // Saved where it lives, the timecode space plays as the clip space's "::VTR_TC".
  MEDIACMD saveOwn = record(ctSetValue, 0x10000);
  saveOwn.cmdalt = 100006;
  ASSERT_EQ(mfSetMode(&space, &saveOwn), 0);
  MFHANDLE clips = mfOpen((dir + "/Clips.log").c_str(), kReadWrite, 0, nullptr, 4, 0, kClipSpaceMode);
  ASSERT_NE(clips, nullptr);
  // The inserted range is far longer than the list; the frame count checked below is still the
  // nine frames of its events.
  ASSERT_EQ(insert(clips, "::VTR_TC", path, 0, 10692000), 0);
  MEDIACMD pause = record(ctPause, 0x2040, "::VTR_TC");
  pause.position = 0;
  // Pausing also puts the clip in play, so the reads below reach through the clip space into the
  // edit list: position 7 gives 2 + (7 - 5) = 4.
  ASSERT_EQ(mfSetMode(&clips, &pause), 0);
  EXPECT_EQ(stampAt(clips, 7), 4);
  QELGENERAL played{};
  ASSERT_EQ(mfGetFileInfo(&clips, 1, &played, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(played.frameCount, 9u);
  uint32_t video = 0;
  ASSERT_EQ(mfChannels(clips, &video, nullptr, nullptr), 0);
  EXPECT_EQ(video, 1u);
  mfClose(&clips);
}

TEST_F(SpaceFiles, ValuesAreKeptAndChangesAreReported) {
  MFHANDLE space =
      mfOpen((dir + "/Clips.log").c_str(), kReadWrite, 0, nullptr, 4, 0, kClipSpaceMode);
  ASSERT_NE(space, nullptr);
  // A value that was never set answers -1, and once set it gives back its position and start.
  for (uint32_t id : {7u, 8u, 156u, 157u, 728u, 0xFFFFFFFDu, 1000000u}) {
    MEDIACMD get = record(ctGetValue, 0x10000);
    get.cmdalt = id;
    EXPECT_EQ(mfSetMode(&space, &get), -1) << id;
    MEDIACMD set = record(ctSetValue, 0x10140);
    set.cmdalt = id;
    // The position differs for each id (7 gives 82, 8 gives 93), so a value kept under the wrong
    // id would show.
    set.position = id ^ 0x55;
    set.start = 3;
    EXPECT_EQ(mfSetMode(&space, &set), 0) << id;
    EXPECT_EQ(mfSetMode(&space, &get), 0) << id;
    EXPECT_EQ(get.position, id ^ 0x55) << id;
    EXPECT_EQ(get.start, 3u) << id;
  }

  // Asking for the count of changes also clears it, so each call answers only what happened since
  // the one before.
  auto changed = [&] {
    MEDIACMD r = record(ctGetValue, 0x10040);
    r.cmdalt = 65540;
    r.position = 0;
    EXPECT_EQ(mfSetMode(&space, &r), 0);
    return r.start;
  };
  // The first answer is dropped to clear whatever the steps above left, which makes the zero that
  // follows certain.
  changed();
  EXPECT_EQ(changed(), 0u);
  ASSERT_EQ(insert(space, "CLIPA", clipA, 0, 4), 0);
  EXPECT_EQ(changed(), 1u);
  EXPECT_EQ(changed(), 0u);

  // The clip's timecode start (item 0x1001 of value 150): none in this clip.
  MEDIACMD tc = record(ctGetValue, 0x12150, "CLIPA");
  tc.cmdalt = 150;
  // Start is filled with the item number beforehand, so the zero checked below must have been
  // written by the call.
  tc.position = tc.start = 0x1001;
  EXPECT_EQ(mfSetMode(&space, &tc), 0);
  EXPECT_EQ(tc.start, 0u);
  MEDIACMD none = record(ctGetValue, 0x12150, "NOPE");
  none.cmdalt = 150;
  none.position = 0x1001;
  EXPECT_EQ(mfSetMode(&space, &none), -1);
  mfClose(&space);
}

TEST_F(SpaceFiles, AFileThatIsNotAnEditListIsNeverTakenForASpace) {
  // A media file opened in space mode is refused and stays as it was.
  FILE* before = fopen(clipA.c_str(), "rb");
  ASSERT_NE(before, nullptr);
  fseek(before, 0, SEEK_END);
  const long size = ftell(before);
  fclose(before);
  // The open arguments are those that make a new space in the other tests; on an existing file of
  // another kind they must answer null.
  EXPECT_EQ(mfOpen(clipA.c_str(), kReadWrite, 0, nullptr, 4, 0, kClipSpaceMode), nullptr);
  EXPECT_EQ(mfOpen(clipA.c_str(), kReadWrite, 0, nullptr, 4, 0, kTcSpaceMode), nullptr);
  FILE* after = fopen(clipA.c_str(), "rb");
  ASSERT_NE(after, nullptr);
  fseek(after, 0, SEEK_END);
  EXPECT_EQ(ftell(after), size);
  fclose(after);
  // A space that does not exist yet is not made by a read.
  EXPECT_EQ(mfOpen((dir + "/none.edl").c_str(), MF_ACCESS_READ, 0, nullptr, 3, 0, kTcSpaceMode), nullptr);
}

}  // namespace

// Stands outside the unnamed namespace but can still name the fixture, as both are in the same
// source file.
TEST_F(SpaceFiles, AClipSpacePlayingNothingHasTheChannelsOfItsClips) {
  MFHANDLE space = mfOpen((dir + "/Clips.log").c_str(), kReadWrite, 0, nullptr, 4, 0, kClipSpaceMode);
  ASSERT_NE(space, nullptr);
  // Starting at 9 shows that the zeros are really written by the call.
  uint32_t video = 9, audio = 9;
  ASSERT_EQ(mfChannels(space, &video, &audio, nullptr), 0);
  EXPECT_EQ(video, 0u);
  EXPECT_EQ(audio, 0u);
  ASSERT_EQ(insert(space, "CLIPA", clipA, 0, 5), 0);
  ASSERT_EQ(mfChannels(space, &video, &audio, nullptr), 0);
  // The clip is only inserted and never played, yet its one video channel counts.
  EXPECT_EQ(video, 1u);
  EXPECT_EQ(audio, 0u);
  mfClose(&space);
}
