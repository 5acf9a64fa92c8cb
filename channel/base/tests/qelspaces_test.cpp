// The clip space and the timecode space: loading edit lists, rebuilding the hardware
// list, the clip callbacks and the queries that count clips.
#include <gtest/gtest.h>

#include "spacefixture.h"

using qeltest::EdlRow;
using qeltest::LogWatch;
using qeltest::SpaceChannel;

namespace {

// The tests expect this figure as the start of every end element and as the highest start a clip
// can be given.
constexpr uint32_t kTcMax = 10692000;

// The first pair is the range within the clip's file, the second its place on the timeline. The
// wanted values are read only when the line is kept.
struct RepairCase {
  uint32_t in, out, in2, out2;
  bool kept;
  uint32_t wantOut, wantStart, wantLength;
};

// Lines with an empty own range borrow the timeline pair's length; lines with no usable
// range at all are left out.
TEST(ClipSpace, LoadRepairsOrSkipsLineRanges) {
  const RepairCase cases[] = {
      {100, 100, 500, 600, true, 200, 500, 100},  // out from the timeline pair
      {100, 90, 600, 500, false, 0, 0, 0},        // nothing usable
      {100, 300, 700, 700, true, 300, 700, 200},  // the timeline pair from the clip
      {100, 300, 10, 20, true, 300, 10, 10},      // both usable: kept as they are
  };
  for (const RepairCase& c : cases) {
    // A new channel for each case, so a clip kept from one case cannot be found in the next.
    SpaceChannel ch;
    std::string media = ch.files.media("a.mov");
    std::string list = ch.files.edl("c.edl", {{c.in, c.out, c.in2, c.out2, 1, 3, 0, media, "CLIP0001"}});
    ASSERT_EQ(ch.m_LoadClipSpace(list.data()), 0);
    CMasterClip got;
    // The find call answers 0 when the clip is there, which is why the comparison below turns it
    // into a yes or no.
    uint32_t found = clsFindClip(ch.m_hClipSpace, 0, "CLIP0001", &got);
    ASSERT_EQ(found == 0, c.kept) << c.in << "/" << c.out << " " << c.in2 << "-" << c.out2;
    // A line that was left out has filled nothing in, so there are no points to compare.
    if (!c.kept) continue;
    EXPECT_EQ(got.dwInPoint, c.in);
    EXPECT_EQ(got.dwOutPoint, c.wantOut);
    EXPECT_EQ(got.dwStart, c.wantStart);
    EXPECT_EQ(got.dwLength, c.wantLength);
  }
}

TEST(ClipSpace, LoadSkipsLinesWithoutAnExistingFile) {
  SpaceChannel ch;
  std::string media = ch.files.media("a.mov");
  std::string list = ch.files.edl("c.edl", {{0, 10, 0, 10, 1, 0, 0, media, "KEEP"},
                                            {0, 10, 0, 10, 1, 0, 0, ch.files.path("gone.mov"), "GONE"},
                                            {0, 10, 0, 10, 1, 0, 0, "", "NOFILE"}});
  ASSERT_EQ(ch.m_LoadClipSpace(list.data()), 0);
  ASSERT_EQ(ch.clips().size(), 1u);
  // Ids come back padded with blanks to eight characters.
  EXPECT_EQ(ch.clips()[0].first, "KEEP    ");
}

// Empty masks read as video 1 and audio 3 in the clip space only; the timeline keeps a
// line's masks as they stand.
TEST(Spaces, EmptyMasksBecomeVideoOneAudioThreeInTheClipSpaceOnly) {
  SpaceChannel ch;
  std::string media = ch.files.media("a.mov");
  std::string list = ch.files.edl("c.edl", {{0, 10, 0, 10, 0, 0, 0, media, "EMPTY", 0}});
  ASSERT_EQ(ch.m_LoadClipSpace(list.data()), 0);
  CMasterClip got;
  ASSERT_EQ(clsFindClip(ch.m_hClipSpace, 0, "EMPTY", &got), 0u);
  EXPECT_EQ(got.dwVideoMask, 1u);
  EXPECT_EQ(got.dwAudioMask, 3u);

  // The same list file is loaded a second time, now as a timeline, so any difference in the masks
  // comes from the kind of space.
  ASSERT_EQ(ch.m_LoadTCSpace(list.data()), 0);
  auto clips = ch.track(0);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].video, 0u);
  EXPECT_EQ(clips[0].audio, 0u);
}

TEST(ClipSpace, ListThatCannotBeOpenedLeavesTheSpaceOpenAndEmpty) {
  SpaceChannel ch;
  // An ordinary file that exists but is no edit list, so the failure lies in opening it as a list
  // and not in a missing path.
  std::string notAList = ch.files.media("not-a-list.txt");
  EXPECT_EQ(ch.m_LoadClipSpace(notAList.data()), -1);
  EXPECT_NE(ch.m_hClipSpace, nullptr);
  EXPECT_TRUE(ch.clips().empty());
}

TEST(ClipSpace, RebuildDropsMissingFilesAndKeepsSpecialClips) {
  SpaceChannel ch;
  std::string kept = ch.files.media("kept.mov");
  std::string gone = ch.files.media("gone.mov");
  std::string list =
      ch.files.edl("c.edl", {{0, 10, 0, 10, 1, 3, 0, kept, "KEPT"}, {0, 10, 0, 10, 1, 3, 0, gone, "GONE"}});
  ASSERT_EQ(ch.m_LoadClipSpace(list.data()), 0);
  // The two leading colons mark a clip that has no file. It must survive although a check for its
  // file would fail.
  CMasterClip special;
  special.SetClipName("SPECIAL");
  special.SetName("::Special bars");
  ASSERT_EQ(clsAddClip(ch.m_hClipSpace, &special), 0);
  // Removed only after loading, as the load itself would have left the line out.
  ASSERT_EQ(remove(gone.c_str()), 0);
  // The flag, the mode and the list of hardware calls are set back here, so what is checked
  // afterwards stems from the rebuild and not from the load.
  ch.m_clipSpaceChanged = 0;
  ch.m_spaceMode = 1;
  ch.clearHwLog();
  LogWatch log;

  // The rebuild hands on the answer of its final Complete call, so a number that means nothing
  // else is used.
  ch.completeAnswer = 42;
  EXPECT_EQ(ch.m_LoadHWClipSpace(), 42);

  auto ids = ch.clips();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0].first, "KEPT    ");
  EXPECT_EQ(ids[1].first, "SPECIAL ");
  EXPECT_EQ(ch.m_clipSpaceChanged, 1u);
  EXPECT_EQ(ch.m_spaceMode, 0u);
  EXPECT_EQ(ch.m_lastMode, 0u);
  auto ops = ch.hwOps();
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops.front().op, "Reset");
  // The order is fixed: the old list is reset, the count announced, the elements set, and only
  // then is the list completed.
  EXPECT_EQ(ops[1].op, "Start");
  EXPECT_EQ(ops.back().op, "Complete");
  auto sets = ch.hwOps("Set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].file, kept);
  // The element of a special clip carries the first part of its name, "::Special", as its comment,
  // since there is no file to name.
  EXPECT_EQ(sets[1].comment, "::Special");
  // Dropping the clip also tells the channel, so its own list does not keep an element for the
  // missing file.
  auto dels = ch.hwOps("Del");
  ASSERT_EQ(dels.size(), 1u);
  EXPECT_EQ(dels[0].file, gone);
  EXPECT_TRUE(log.has("MSG(0xA8053001): " + gone)) << log.text();
}

TEST(ClipSpace, RebuildRemovesClipsTheChannelRefuses) {
  SpaceChannel ch;
  std::string a = ch.files.media("a.mov");
  std::string b = ch.files.media("b.mov");
  std::string list =
      ch.files.edl("c.edl", {{0, 10, 0, 10, 1, 3, 0, a, "A"}, {0, 10, 0, 10, 1, 3, 0, b, "B"}});
  // Any answer other than 0 refuses an element. It must be in place before the load, because
  // loading already builds the hardware list. The pointer is tested first, as an element can come
  // without a file name.
  ch.setElemAnswer = [&](CClip* c) { return c->pFileName && b == c->pFileName ? 1 : 0; };
  ASSERT_EQ(ch.m_LoadClipSpace(list.data()), 0);
  ASSERT_EQ(ch.clips().size(), 1u);
  EXPECT_EQ(ch.clips()[0].second, a);
  EXPECT_EQ(ch.m_clipSpaceChanged, 1u);
}

TEST(Spaces, RebuildsWithoutASpaceAnswerMinusOne) {
  SpaceChannel ch;
  // Starts at 0 so that the change to 1 below is visible; the failed clip space rebuild must leave
  // it alone.
  ch.m_spaceMode = 0;
  EXPECT_EQ(ch.m_LoadHWClipSpace(), -1);
  EXPECT_EQ(ch.m_LoadHWTCSpace(), -1);
  EXPECT_EQ(ch.m_spaceMode, 1u);  // the timecode space is chosen even so
  // Without a space not even the Reset is sent, so the channel keeps the list it has.
  EXPECT_TRUE(ch.hwOps().empty());
}

// Video channels 5: tracks 0 and 2 are walked, every one of the four video tracks gets
// an end element, and no audio is walked without audio channels.
TEST(TimecodeSpace, RebuildWalksTheChannelsTracksAndEndsAllFour) {
  SpaceChannel ch;
  // Binary 101, one bit for each track, so tracks 0 and 2 are on and 1 and 3 are off.
  ch.m_videoChannels = 5;
  ch.m_audioChannels = 0;
  std::string a = ch.files.media("a.mov"), b = ch.files.media("b.mov"), c = ch.files.media("c.mov");
  std::string list = ch.files.edl("t.edl", {{0, 50, 0, 50, 1, 0, 0, a, "A", 0},
                                            {0, 50, 100, 150, 1, 0, 0, b, "B", 0},
                                            {0, 50, 0, 50, 2, 0, 0, c, "C", 1},
                                            {0, 50, 10, 60, 4, 1, 0, c, "C2", 2}});
  ASSERT_EQ(ch.m_LoadTCSpace(list.data()), 0);
  EXPECT_EQ(ch.m_spaceMode, 1u);
  EXPECT_EQ(ch.m_lastMode, 1u);

  auto sets = ch.hwOps("Set");
  // Two clips and the end of track 0, the end of track 1, one clip and the end of track 2, and the
  // end of track 3 make seven.
  ASSERT_EQ(sets.size(), 7u);
  EXPECT_EQ(sets[0].file, a);
  EXPECT_EQ(sets[1].file, b);
  EXPECT_EQ(sets[2].start, kTcMax);  // end of track 0
  EXPECT_EQ(sets[3].track, 1u);      // track 1 has no bit: only its end
  EXPECT_EQ(sets[4].file, c);
  EXPECT_EQ(sets[4].track, 2u);
  EXPECT_EQ(sets[4].name, "");  // ids are not handed on
  // These are the places of the four end elements in that order. Each has no file, no length and
  // just the bit of its own track.
  for (int i : {2, 3, 5, 6}) {
    EXPECT_EQ(sets[i].file, "");
    EXPECT_EQ(sets[i].start, kTcMax);
    EXPECT_EQ(sets[i].length, 0u);
    EXPECT_EQ(sets[i].video, 1u << sets[i].track);
    EXPECT_EQ(sets[i].audio, 0u);
  }
  EXPECT_EQ(sets[6].track, 3u);
  // Masks counted at the load: 1 + 1 + 1 + (1 + 1).
  EXPECT_EQ(ch.hwOps("Start").at(0).count, 5u);
}

TEST(TimecodeSpace, AudioTracksTakeTheirOwnMaskAndEnds) {
  SpaceChannel ch;
  ch.m_videoChannels = 0;
  // Only the second bit is set, so of the audio tracks, which begin at 32, just track 33 is
  // walked.
  ch.m_audioChannels = 2;
  std::string w = ch.files.media("a.wav");
  std::string list = ch.files.edl("t.edl", {{0, 50, 0, 50, 0, 3, 0, w, "W"}});
  ASSERT_EQ(ch.m_LoadTCSpace(list.data()), 0);
  auto sets = ch.hwOps("Set");
  // One clip and four audio ends. No video ends are among them, as the channel has no video.
  ASSERT_EQ(sets.size(), 5u);
  EXPECT_EQ(sets[0].track, 32u);  // end of track 32 (no bit)
  EXPECT_EQ(sets[1].file, w);
  EXPECT_EQ(sets[1].track, 33u);
  // The line named both channels with mask 3, but an element carries only the bit of the track it
  // lies on.
  EXPECT_EQ(sets[1].audio, 2u);
  for (int i : {0, 2, 3, 4}) {
    EXPECT_EQ(sets[i].file, "");
    EXPECT_EQ(sets[i].video, 0u);
    EXPECT_EQ(sets[i].audio, 1u << (sets[i].track - 32));
  }
}

// A clip whose file has gone is blanked on its track; the clip after it is still walked.
TEST(TimecodeSpace, RebuildBlanksClipsWhoseFileHasGone) {
  SpaceChannel ch;
  std::string a = ch.files.media("a.mov"), gone = ch.files.media("gone.mov"), b = ch.files.media("b.mov");
  std::string list = ch.files.edl("t.edl", {{0, 50, 0, 50, 1, 0, 0, a, "A", 0},
                                            {0, 50, 50, 100, 1, 0, 0, gone, "G", 0},
                                            {0, 50, 100, 150, 1, 0, 0, b, "B", 0}});
  ASSERT_EQ(ch.m_LoadTCSpace(list.data()), 0);
  ASSERT_EQ(remove(gone.c_str()), 0);
  // Clears what the load left behind, so the calls and the flag below belong to the reload alone.
  ch.clearHwLog();
  ch.m_tcSpaceChanged = 0;
  ASSERT_EQ(ch.ReLoadFile(1), 0);
  auto clips = ch.track(0);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].file, a);
  // The walk must go on past the removed clip; stopping there would lose everything after it on
  // the track.
  EXPECT_EQ(clips[1].file, b);
  auto sets = ch.hwOps("Set");
  ASSERT_GE(sets.size(), 2u);
  EXPECT_EQ(sets[0].file, a);
  EXPECT_EQ(sets[1].file, b);
  // Blanking a clip does not mark the timecode space as changed, whereas the clip space sets its
  // flag when it drops one.
  EXPECT_EQ(ch.m_tcSpaceChanged, 0u);
}

TEST(TimecodeSpace, EveryLoadAddsToTheHardwareListCount) {
  SpaceChannel ch;
  std::string a = ch.files.media("a.mov");
  std::string list = ch.files.edl("t.edl", {{0, 50, 0, 50, 1, 3, 0, a, "A"}});
  ASSERT_EQ(ch.m_LoadTCSpace(list.data()), 0);
  // Each bit of the masks counts once: video 1 gives one and audio 3 gives two. Nothing sets the
  // count back, so the second load makes it 6.
  EXPECT_EQ(ch.m_hwListCount, 3u);
  ASSERT_EQ(ch.m_LoadTCSpace(list.data()), 0);
  EXPECT_EQ(ch.m_hwListCount, 6u);
  EXPECT_EQ(ch.hwOps("Start").back().count, 6u);
}

TEST(TimecodeSpace, ListThatCannotBeOpenedIsReportedWithItsCode) {
  SpaceChannel ch;
  std::string notAList = ch.files.media("not-a-list.txt");
  LogWatch log;
  // The code has its top bit set and is negative as an int, so it is compared as unsigned.
  EXPECT_EQ(static_cast<uint32_t>(ch.m_LoadTCSpace(notAList.data())), 0xE805300Cu);
  // A failed timecode load leaves no space at all, unlike a failed clip space load, which leaves
  // an empty one open.
  EXPECT_EQ(ch.m_hTcSpace, nullptr);
  EXPECT_TRUE(log.has("qelDS(0xE805300C)")) << log.text();
}

TEST(TimecodeSpace, NewClipLiesOnTheChannelsTrack) {
  SpaceChannel ch;
  ch.m_channel = 3;
  EXPECT_EQ(ch.m_AddNewClipToTcs(5, 7, 100, nullptr), -1);
  // Loading without a list opens an empty timecode space, which the add needs: the call just
  // before answers -1 for lack of one.
  ASSERT_EQ(ch.LoadFile(nullptr, 1), 0);
  std::string a = ch.files.media("a.mov");
  ASSERT_EQ(ch.m_AddNewClipToTcs(20000000, 7, 100, a.data()), 0);
  auto clips = ch.track(3);
  ASSERT_EQ(clips.size(), 1u);
  // The requested start of 20000000 lies beyond the end and is drawn back to the limit instead of
  // being refused.
  EXPECT_EQ(clips[0].start, kTcMax);
  EXPECT_EQ(clips[0].out, 100u);
  // The channel number picks the track and not the mask, which stays 1 on track 3.
  EXPECT_EQ(clips[0].video, 1u);
}

TEST(ClipSpace, SubClipsCountsOtherClipsOfAFile) {
  SpaceChannel ch;
  char name[] = "/x.mov";
  EXPECT_EQ(ch.m_HwListSubClips(0, name), -1);  // no space
  std::string a = ch.files.media("a.mov"), b = ch.files.media("b.mov");
  std::string list = ch.files.edl(
      "c.edl",
      {{0, 10, 0, 10, 1, 3, 0, a, "A1"}, {0, 10, 0, 10, 1, 3, 0, b, "B1"}, {0, 10, 0, 10, 1, 3, 0, b, "B2"}});
  ASSERT_EQ(ch.m_LoadClipSpace(list.data()), 0);
  EXPECT_EQ(ch.m_HwListSubClips(0, a.data()), 0);
  // The answer is the number of clips with this file less one: two clips give 1, a single clip 0,
  // and a file that is not in the space -1.
  EXPECT_EQ(ch.m_HwListSubClips(0, b.data()), 1);
  EXPECT_EQ(ch.m_HwListSubClips(0, name), -1);
}

// The timeline hands the channel a clamped copy of each clip it places and keeps what the
// channel changes in it.
TEST(SpaceCallbacks, TimelineAddHandsOnAClampedCopyAndKeepsChanges) {
  struct Case {
    uint32_t start, length, wantLength;
  };
  // A clip that would run past the limit is cut to what is left, counting both ends: 10692000 -
  // 10691990 + 1 = 11. A length equal to the limit itself is let through whole, and one that fits
  // is unchanged.
  for (const Case& c : {Case{10691990, 20, 11}, Case{10691990, kTcMax, kTcMax}, Case{0, 100, 100}}) {
    SpaceChannel ch;
    CClip clip;
    clip.dwStart = c.start;
    clip.dwLength = c.length;
    clip.qwWord1 = 9;
    // The first word must reach the channel as it is, while this one must arrive as 0.
    clip.qwWord3 = 5;
    clip.SetName("/m.mov");
    // Writes to the copy it is given. The checks below expect both this comment and the clamped
    // length in the caller's clip.
    ch.addElemAnswer = [](CMasterClip* m) {
      m->SetComment("seen");
      return 3;
    };
    int source = 0;
    EXPECT_EQ(OnClipAdd(&ch, &source, &clip), 3);
    auto adds = ch.hwOps("Add");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(adds[0].length, c.wantLength) << c.start << "+" << c.length;
    EXPECT_EQ(adds[0].word1, 9u);
    EXPECT_EQ(adds[0].word3, 0u);
    EXPECT_EQ(adds[0].file, "/m.mov");
    EXPECT_STREQ(clip.pComment, "seen");
    EXPECT_EQ(clip.dwLength, c.wantLength);
  }
}

TEST(SpaceCallbacks, CallbacksWithoutContextOrSourceDoNothing) {
  SpaceChannel ch;
  CClip clip;
  CMasterClip master;
  int source = 0;
  // Answers 7 so that a 0 from the calls below means the channel was not asked at all.
  ch.addElemAnswer = [](CMasterClip*) { return 7; };
  EXPECT_EQ(OnClipAdd(nullptr, &source, &clip), 0);
  EXPECT_EQ(OnClipAdd(&ch, nullptr, &clip), 0);
  EXPECT_EQ(OnClipDel(&ch, nullptr, &clip), 0);
  EXPECT_EQ(OnClipAddMaster(&ch, &source, nullptr), 0);
  EXPECT_EQ(OnClipDelMaster(nullptr, &source, &master), 0);
  EXPECT_TRUE(ch.hwOps().empty());
  // With context, source and clip all present the call goes through and returns the channel's own
  // answer.
  EXPECT_EQ(OnClipAddMaster(&ch, &source, &master), 7);
  EXPECT_EQ(OnClipDel(&ch, &source, &clip), 0);
  EXPECT_EQ(ch.hwOps("Del").size(), 1u);
}

TEST(Spaces, ClipSpaceChangesReachTheChannelThroughItsCallbacks) {
  SpaceChannel ch;
  std::string a = ch.files.media("a.mov");
  std::string list = ch.files.edl("c.edl", {{0, 10, 0, 10, 1, 3, 0, a, "A"}});
  ASSERT_EQ(ch.m_LoadClipSpace(list.data()), 0);
  // Loading the list already reports the clip to the channel, with no separate call for it.
  EXPECT_EQ(ch.hwOps("Add").size(), 1u);
  CMasterClip found;
  // The delete below takes a filled clip record, so the clip is looked up by its id first.
  ASSERT_EQ(clsFindClip(ch.m_hClipSpace, 0, "A", &found), 0u);
  ASSERT_EQ(clsDelClip(ch.m_hClipSpace, &found), 0);
  auto dels = ch.hwOps("Del");
  ASSERT_EQ(dels.size(), 1u);
  EXPECT_EQ(dels[0].file, a);
}

}  // namespace
