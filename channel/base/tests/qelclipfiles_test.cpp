// The clip and timecode files of a channel and its preview frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include "framepool.h"
#include "mediaio.h"
#include "spacefixture.h"
#include "timecode.h"

using qeltest::clipCmd;
using qeltest::LogWatch;
using qeltest::SpaceChannel;

namespace {

// Loads, saves, reloads and closes a channel's clip space (kind 0) and timeline (kind 1), then
// checks the disk by looking for files and reading back written headers. A changed mark for each
// space links the steps: it is 7 after a missing file was made or a timeline loaded, a save clears
// it, and a save with the mark at 0 is refused. The PreviewFrames tests then pass pool frames to
// m_AddPreviewFrame or the preview thread and check which frames stay listed and which are given
// back.
bool exists(const std::string& p) {
  return ymOSFileExists(p.c_str()) != 0;
}

// The header an edit list was written with.
EDLLIST headerOf(const std::string& path) {
  // Initialised before the open, so a list that cannot be opened yields these start values and not
  // random memory.
  EDLLIST h;
  edlInitEdlListStruct(&h);
  EDLHANDLE list = edlOpen(path.c_str(), 0xC0000000u, 0, &h);
  if (list) edlClose(list);
  return h;
}

// Creates the media file first, so that the clip names a file that exists. A failed ASSERT here
// leaves only this helper; the calling test goes on.
void addClip(SpaceChannel& ch, const char* id) {
  ASSERT_EQ(ch.insert(id, ch.files.media(std::string(id) + ".mov")), 0);
}

TEST(ClipFiles, LoadWithoutAFileOfAFixedKindIsRefused) {
  SpaceChannel ch;
  EXPECT_EQ(ch.LoadFile(nullptr, 2), -9);
  EXPECT_EQ(ch.m_hClipSpace, nullptr);
  EXPECT_EQ(ch.m_clipSpaceChanged, 0u);
  EXPECT_TRUE(ch.hwOps().empty());
}

// A named file found nowhere is made where it was named (its folders too), loaded empty
// and marked so that the next save writes it.
TEST(ClipFiles, MissingNamedFileIsCreatedWithItsFoldersAndWrittenNextSave) {
  SpaceChannel ch;
  std::string named = ch.files.path("rec/new/x.log");
  EXPECT_EQ(ch.LoadFile(named.data(), 0), 0);
  EXPECT_TRUE(exists(named));  // never moved onto a drive letter
  EXPECT_NE(ch.m_hClipSpace, nullptr);
  EXPECT_TRUE(ch.clips().empty());
  EXPECT_EQ(ch.m_clipSpaceChanged, 7u);

  EXPECT_EQ(ch.SaveFile(named.data(), 0), 0);
  EXPECT_EQ(ch.m_clipSpaceChanged, 0u);
  EXPECT_EQ(headerOf(named).qwKind, EDL_KIND_CLIPS);
  // The save before cleared the mark, so there is nothing to write. The answer is the same -7 as
  // for a channel without a clip space.
  EXPECT_EQ(ch.SaveFile(named.data(), 0), -7);
}

TEST(ClipFiles, ConfiguredFilesDefaultToTheConfigurationFolder) {
  SpaceChannel ch;
  // An empty name makes the load fall back on Clips.log in the configuration folder.
  ch.m_clipFile[0] = '\0';
  char dir[4096];
  ASSERT_EQ(ymOSGetConfigDir(dir, 1, sizeof dir), 0);
  std::string fallback = std::string(dir) + "Clips.log";
  // Removed first, so that finding the file later proves that this load made it, and removed again
  // at the end so that the next run starts the same way.
  remove(fallback.c_str());
  EXPECT_EQ(ch.LoadFile(nullptr, 0), 0);
  EXPECT_TRUE(exists(fallback));
  EXPECT_EQ(ch.m_clipSpaceChanged, 7u);
  remove(fallback.c_str());
}

TEST(ClipFiles, TimelineLoadAddsItselfToAnOpenClipSpace) {
  SpaceChannel ch;
  ch.openClipSpace();
  ch.openTimeline();
  CMasterClip got;
  ASSERT_EQ(clsFindClip(ch.m_hClipSpace, 0, "::VTR_TC", &got), 0u);
  EXPECT_EQ(got.dwInPoint, 0u);
  // The out point is exclusive, hence the + 1: the highest timecode still lies inside the clip.
  EXPECT_EQ(got.dwOutPoint, tc2Maximum(static_cast<uint32_t>(ch.getTcType(nullptr))) + 1);
  EXPECT_STREQ(got.pFileName, ch.m_tcFile);
  EXPECT_EQ(got.dwVideoMask, 1u);
  EXPECT_EQ(got.dwAudioMask, 3u);
  EXPECT_EQ(got.llCreationTime, -1);
  EXPECT_EQ(ch.m_tcSpaceChanged, 7u);

  // Without an open clip space there is nowhere to add the clip, and loading the timeline must not
  // open one for it.
  SpaceChannel alone;
  alone.openTimeline();
  EXPECT_EQ(alone.m_hClipSpace, nullptr);
}

TEST(ClipFiles, SaveRefusals) {
  SpaceChannel ch;
  EXPECT_EQ(ch.SaveFile(nullptr, 0), -7);  // no clip space
  EXPECT_EQ(ch.SaveFile(nullptr, 1), -8);  // no timeline
  EXPECT_EQ(ch.SaveFile(nullptr, 4), -8);
  ch.openTimeline();
  // Loading left the mark at 7, which would let the save through; at 0 the open timeline is
  // refused as unchanged.
  ch.m_tcSpaceChanged = 0;
  EXPECT_EQ(ch.SaveFile(nullptr, 1), -7);
}

// The header's timecode type and frames per 100 seconds follow the channel's rate.
TEST(ClipFiles, HeaderByFrameRate) {
  struct Case {
    uint32_t rate, scale, code, fps100;
  };
  // The frames per 100 seconds are cut, not rounded: 24000/1001 gives 2397.6 and is stored as
  // 2397. A rate of 0/0 must not cause a division by zero and gets code 4 with 2997.
  const Case cases[] = {
      {30, 1, 2, 3000}, {25, 1, 8, 2500},       {24, 1, 1, 2400},       {60000, 1001, 4, 2997},
      {50, 1, 4, 2997}, {24000, 1001, 8, 2397}, {30000, 1001, 4, 2997}, {0, 0, 4, 2997},
  };
  for (const Case& k : cases) {
    SpaceChannel ch;
    ch.m_hwInfo.rate = k.rate;
    ch.m_hwInfo.scale = k.scale;
    const uint32_t format = 0x1234;
    // The format is read from bytes 4 to 7 of m_hwInfo2; memcpy puts it there without an unaligned
    // or wrongly typed store.
    memcpy(reinterpret_cast<uint8_t*>(&ch.m_hwInfo2) + 4, &format, 4);
    ch.openTimeline();
    ASSERT_EQ(ch.SaveFile(nullptr, 1), 0);
    EDLLIST h = headerOf(ch.m_tcFile);
    EXPECT_EQ(h.qwKind, EDL_KIND_TIMELINE);
    EXPECT_EQ(h.dwTcType, k.code) << k.rate << "/" << k.scale;
    EXPECT_EQ(h.dwTcType2, k.code) << k.rate << "/" << k.scale;
    EXPECT_EQ(h.dwFps100, k.fps100) << k.rate << "/" << k.scale;
    EXPECT_EQ(h.dwFormat, format);
  }
}

TEST(ClipFiles, SaveKeepsBackupsAndALostFileLoadsFromTheNewest) {
  SpaceChannel ch;
  ch.openClipSpace();
  addClip(ch, "FIRST");
  ASSERT_EQ(ch.SaveFile(nullptr, 0), 0);
  // The second save moves the first file to the .0.bak name, so the backup holds FIRST without
  // SECOND.
  addClip(ch, "SECOND");
  ASSERT_EQ(ch.SaveFile(nullptr, 0), 0);
  std::string file = ch.m_clipFile;
  EXPECT_TRUE(exists(file + ".0.bak"));
  ASSERT_EQ(remove(file.c_str()), 0);

  SpaceChannel again;
  snprintf(again.m_clipFile, sizeof again.m_clipFile, "%s", file.c_str());
  EXPECT_EQ(again.LoadFile(nullptr, 0), 0);
  auto ids = again.clips();
  ASSERT_EQ(ids.size(), 1u);  // the backup holds the first save
  EXPECT_EQ(ids[0].first, "FIRST   ");
  // Unlike a file that had to be made, one recovered from a backup is not marked for saving.
  EXPECT_EQ(again.m_clipSpaceChanged, 0u);
}

TEST(ClipFiles, SaveCreatesTheFolderOfANewFile) {
  SpaceChannel ch;
  ch.openClipSpace();
  addClip(ch, "A");
  std::string target = ch.files.path("elsewhere/list.log");
  EXPECT_EQ(ch.SaveFile(target.data(), 0), 0);
  EXPECT_TRUE(exists(target));
}

TEST(ClipFiles, ReloadRebuildsByKind) {
  SpaceChannel ch;
  ch.openClipSpace();
  ch.openTimeline();
  // An arbitrary value for the rebuild to answer; getting 5 back shows that the reload passed the
  // rebuild's own result on.
  ch.completeAnswer = 5;
  EXPECT_EQ(ch.ReLoadFile(0), 5);
  EXPECT_EQ(ch.m_spaceMode, 0u);
  EXPECT_EQ(ch.ReLoadFile(1), 5);
  EXPECT_EQ(ch.m_spaceMode, 1u);
  EXPECT_EQ(ch.ReLoadFile(2), 5);
  EXPECT_EQ(ch.ReLoadFile(3), 0);
  EXPECT_EQ(ch.ReLoadFile(4), -1);
}

TEST(ClipFiles, CloseFileClosesOneSpaceAndKeepsItsChangedMark) {
  SpaceChannel ch;
  ch.openClipSpace();
  ch.openTimeline();
  EXPECT_EQ(ch.CloseFile(0), 0);
  EXPECT_EQ(ch.m_hClipSpace, nullptr);
  EXPECT_NE(ch.m_hTcSpace, nullptr);
  // Closing does not save, so the mark still tells that changes were not written. Closing the
  // space again, or an unknown kind such as 9, answers 0 as well.
  EXPECT_EQ(ch.m_clipSpaceChanged, 7u);
  EXPECT_EQ(ch.CloseFile(0), 0);
  EXPECT_EQ(ch.CloseFile(9), 0);
  ch.Close();
  EXPECT_EQ(ch.m_hTcSpace, nullptr);
}

// ---------------------------------------------------------------------------------------
// Preview frames.

class PreviewFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    ch.m_pFrameList = static_cast<DLIST*>(YMAlloc(sizeof(DLIST)));
    d_ListInit(ch.m_pFrameList);
    ch.m_previewActive = 1;
    // Read before any frame is taken, so a return to this value means that every frame has been
    // released.
    poolBefore = DFrameMem(DFRAME_FREE_MEMORY);
  }
  // With bytes at 0 the frame carries no picture, hence the check of pData before the fill. The
  // caller must release the frame or put it on the list.
  DFRAME* frame(uint64_t bytes, uint8_t fill = 0) {
    DFRAME* f = nullptr;
    EXPECT_EQ(DFrameMem(DFRAME_ALLOC, bytes, DFRAME_RECORD_SIZE, &f), 0);
    if (f && f->pData) memset(f->pData, fill, bytes);
    return f;
  }
  uint32_t listed() { return d_ListCount(ch.m_pFrameList); }

  SpaceChannel ch;
  int64_t poolBefore = 0;
};

TEST_F(PreviewFrames, WhilePlayingNothingIsAddedAndTheListIsTrimmed) {
  DFRAME* older = frame(16);
  DFRAME* newer = frame(16);
  // Frames are added at the head, so the newer one ends up there and trimming has to take from the
  // tail.
  d_ListAddHead(ch.m_pFrameList, older);
  d_ListAddHead(ch.m_pFrameList, newer);
  ch.setState(ctPlay, 0, 0);
  DFRAME* offered = frame(16);
  EXPECT_EQ(ch.m_AddPreviewFrame(offered), 0);
  ASSERT_EQ(listed(), 1u);
  EXPECT_EQ(d_ListHead(ch.m_pFrameList), newer);
  DFrameMem(DFRAME_RELEASE, 0, 0, &offered);
}

TEST_F(PreviewFrames, WhilePausedACopyIsKeptAndTheCallerKeepsItsFrame) {
  ch.setState(ctPause, 0, 0);
  DFRAME* offered = frame(16, 7);
  EXPECT_EQ(ch.m_AddPreviewFrame(offered), 0);
  ASSERT_EQ(listed(), 1u);
  auto* kept = static_cast<DFRAME*>(d_ListHead(ch.m_pFrameList));
  EXPECT_NE(kept, offered);
  // Only the frame record is copied; both records point to the same picture bytes.
  EXPECT_EQ(kept->pData, offered->pData);
  EXPECT_EQ(ch.m_AddPreviewFrame(offered), 0);
  EXPECT_EQ(listed(), 1u);
  DFrameMem(DFRAME_RELEASE, 0, 0, &offered);
}

TEST_F(PreviewFrames, InactiveOrWithoutAListNothingHappens) {
  ch.setState(ctPause, 0, 0);
  DFRAME* offered = frame(16);
  // The list exists and the channel is paused, so this flag alone stops the frame from being kept.
  ch.m_previewActive = 0;
  EXPECT_EQ(ch.m_AddPreviewFrame(offered), 0);
  EXPECT_EQ(listed(), 0u);
  DFrameMem(DFRAME_RELEASE, 0, 0, &offered);
}

// Two frames queued: one pass frees the older and pictures the newer (the older has no
// picture, so a picture exists only if the newer was used); Close ends the thread by its
// flag.
TEST_F(PreviewFrames, ThreadPicturesTheNewerFrameAndEndsAtClose) {
  std::string dir = orlivex::test::makeTempDir("preview");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The picture is written under a relative name, so the test works in a temporary folder and goes
  // back at the end.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::string picture = dir + "/" + MF_PREVIEW_FILE;

  ch.m_hwInfo.bmi.biWidth = 64;
  // A negative height means rows stored from the top down. At two bytes a pixel the newer frame
  // needs 64 * 48 * 2 = 6144 bytes.
  ch.m_hwInfo.bmi.biHeight = -48;
  DFRAME* older = frame(0);
  DFRAME* newer = frame(64 * 48 * 2, 0x80);
  d_ListAddHead(ch.m_pFrameList, older);
  d_ListAddHead(ch.m_pFrameList, newer);
  LogWatch log;
  uint32_t id = 0;
  YMHANDLE thread = ymOSCreateThread(nullptr, 0, CQELBase::_qelPreviewThread, &ch, 0, &id, "QELMainPreview");
  ASSERT_NE(thread, nullptr);
  // From here on the channel owns the handle: Close waits for the thread and clears the field, and
  // the test never closes it.
  ch.m_hPreviewThread = thread;

  EXPECT_TRUE(SpaceChannel::waitFor([&] { return listed() == 0 && exists(picture); }));
  // Waited for separately, because a frame can be off the list while the thread still holds it.
  EXPECT_TRUE(SpaceChannel::waitFor([&] { return DFrameMem(DFRAME_FREE_MEMORY) == poolBefore; }));
  ch.Close();
  EXPECT_EQ(ch.m_hPreviewThread.load(), nullptr);
  EXPECT_EQ(ch.m_previewActive.load(), 0u);
  EXPECT_EQ(ch.m_pFrameList, nullptr);
  EXPECT_FALSE(log.has("terminating (QELMainPreview)"));
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
