// The edit, selection and state commands of the base class.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "spacefixture.h"

using qeltest::clipCmd;
using qeltest::LogWatch;
using qeltest::SpaceChannel;

namespace {

// Hands select, state, insert, blank and delete records to a channel and checks three things: what
// comes back in the record, what the clip space or timeline then holds, and which operations
// reached the hardware list. An edit of the active space is followed by a rebuild that logs
// operations of its own, so tests clear the log just before the command, and some read it only up
// to the first "Reset". Changed marks are set to 0 beforehand, so that a later value comes from
// the command. The last test sends the same commands through AddCmd from several threads.
constexpr uint32_t kTcMax = 10692000;
// Tells a command that the record carries names. Without it an insert only asks for the key frame
// and a delete answers 0 and removes nothing.
constexpr uint32_t kStrings = cmdflagStrings;

bool exists(const std::string& p) {
  return ymOSFileExists(p.c_str()) != 0;
}

TEST(ChanSelect, EditMasksAreTheRecordsMasksWithinTheChannels) {
  SpaceChannel ch;
  ch.m_videoChannels = 1;
  ch.m_audioChannels = 3;
  ch.m_infoChannels = 0;
  MEDIACMD c = clipCmd(ctChanSelect, 0, "");
  // Each mask is cut to the channels that exist: video 3 & 1 = 1, audio 6 & 3 = 2, info 1 & 0 = 0.
  c.videoMask = 3;
  c.audioMask = 6;
  c.infoMask = 1;
  EXPECT_EQ(ch.m_cmdChanSelect(&c), 0);
  EXPECT_EQ(ch.m_videoEdit, 1u);
  EXPECT_EQ(ch.m_audioEdit, 2u);
  EXPECT_EQ(ch.m_infoEdit, 0u);
}

// The state record with flags that say what it carries.
TEST(GetState, AnswersTheCurrentStateWithItsFlags) {
  struct Case {
    uint32_t spaceMode;
    bool deferred;
    uint32_t flags;
  };
  // The answer is 0x50 plus 0x2000 when the space mode is 0 and 0x1 while a deferred command
  // waits, so the first case gives 0x2000 + 0x50 + 0x1 = 0x2051.
  for (const Case& k :
       {Case{0, true, 0x2051}, Case{1, true, 0x51}, Case{0, false, 0x2050}, Case{1, false, 0x50}}) {
    SpaceChannel ch;
    ch.setState(ctPlay, 0x7, 1234, 5, 6, MEDIACMD_SPEED_NORMAL);
    ch.m_spaceMode = k.spaceMode;
    ch.m_deferredWaiting = k.deferred ? 1 : 0;
    MEDIACMD c = clipCmd(ctGetState, 0, "");
    EXPECT_EQ(ch.m_cmdGetState(&c), 0);
    EXPECT_EQ(c.command, static_cast<uint32_t>(ctPlay));
    EXPECT_EQ(c.position, 1234u);
    EXPECT_EQ(c.speed, MEDIACMD_SPEED_NORMAL);
    EXPECT_EQ(c.flags, k.flags) << k.spaceMode << " " << k.deferred;
  }
}

TEST(GetState, NeverWritesPastTheRecordsSizeAndWithoutAStateChangesNothing) {
  SpaceChannel ch;
  ch.setState(ctPlay, 0, 77);
  MEDIACMD state = *ch.state();
  // Filled to the end, so that a copy running past the caller's size would leave an x behind.
  memset(state.data, 'x', sizeof state.data);
  ch.m_pSyncWait->SetCurrentState(state);
  MEDIACMD c = clipCmd(ctGetState, 0, "");
  // 76 bytes come before data, so a size of 100 leaves room for 24 characters: index 23 must be
  // written and index 24 must stay 0. The caller's size itself is kept.
  c.size = 100;
  ASSERT_EQ(ch.m_cmdGetState(&c), 0);
  EXPECT_EQ(c.size, 100u);
  EXPECT_EQ(c.position, 77u);
  EXPECT_EQ(c.data[100 - 76 - 1], 'x');
  EXPECT_EQ(c.data[100 - 76], 0);

  // This channel has no current state to answer with, so the record must come back the same byte
  // for byte.
  SpaceChannel alone(false);
  MEDIACMD d = clipCmd(ctGetState, 0, "");
  MEDIACMD before = d;
  EXPECT_EQ(alone.m_cmdGetState(&d), 0);
  EXPECT_EQ(memcmp(&d, &before, sizeof d), 0);
}

TEST(Insert, WithoutFileNamesOnlyTheKeyFrameHookIsAsked) {
  SpaceChannel ch;
  ch.openClipSpace();
  // The answer the test channel gives when asked for a key frame. The requested start of 45 moves
  // back to 40.
  ch.iframeStart = 40;
  MEDIACMD c = clipCmd(ctInsert, cmdflagStartAbs, "CLIP");
  c.start = 45;
  EXPECT_EQ(ch.m_cmdInsert(&c), 0);
  EXPECT_EQ(ch.iframeAsks, 1);
  EXPECT_EQ(c.start, 40u);
  EXPECT_TRUE(ch.clips().empty());
}

// One insert into the clip space: the flags and fields of the record, then, from in onwards, the
// clip that must be stored.
struct ClipInsertCase {
  const char* what;
  uint32_t flags;
  uint32_t position, start, end;
  uint32_t videoMask, audioMask;
  uint32_t in, out, tcStart, tcLength, video, audio;
};

TEST(Insert, ClipSpaceRecordsRangesAndMasks) {
  // Flag 0x100 makes start count and 0x400 makes end count; otherwise in is 0 and out is kTcMax.
  // With both, 100 to 300 at position 10 gives start 10 and length 200. Twenty frames at 10691990
  // would run past the end and are cut to 11, the frames from 10691990 up to and including kTcMax.
  // Masks that are empty or not given become the channel's own, 1 and 3.
  const ClipInsertCase cases[] = {
      {"both absolute", 0x500, 10, 100, 300, 1, 2, 100, 300, 10, 200, 1, 2},
      {"end only", 0x400, 10, 100, 300, 1, 2, 0, 300, 10, 300, 1, 2},
      {"start only", 0x100, 0, 100, 300, 1, 2, 100, kTcMax, 0, kTcMax - 100, 1, 2},
      {"no range", 0, 0, 100, 300, 1, 2, 0, kTcMax, 0, kTcMax, 1, 2},
      {"range past the end", 0x500, 10691990, 0, 20, 1, 2, 0, 20, 10691990, 11, 1, 2},
      {"masks not given", 0x500, 0, 0, 10, MEDIACMD_NOT_GIVEN, MEDIACMD_NOT_GIVEN, 0, 10, 0, 10, 1, 3},
      {"empty masks", 0x500, 0, 0, 10, 0, 0, 0, 10, 0, 10, 1, 3},
  };
  for (const ClipInsertCase& k : cases) {
    SpaceChannel ch;
    ch.m_channel = 2;
    ch.openClipSpace();
    std::string media = ch.files.media("a.mov");
    // The spaces behind the name must be gone from the stored file name checked below.
    MEDIACMD c = clipCmd(ctInsert, kStrings | k.flags, "CLIP", media + "   ");
    c.position = k.position;
    c.start = k.start;
    c.end = k.end;
    c.videoMask = k.videoMask;
    c.audioMask = k.audioMask;
    ch.m_clipSpaceChanged = 0;
    ch.clearHwLog();
    ASSERT_EQ(ch.m_cmdInsert(&c), 0) << k.what;
    // The insert writes its result into the position, so 0 here means success and no longer the
    // position asked for.
    EXPECT_EQ(c.position, 0u);
    EXPECT_EQ(ch.m_clipSpaceChanged, 1u);
    CMasterClip got;
    ASSERT_EQ(clsFindClip(ch.m_hClipSpace, 0, "CLIP", &got), 0u) << k.what;
    EXPECT_EQ(got.dwInPoint, k.in) << k.what;
    EXPECT_EQ(got.dwOutPoint, k.out) << k.what;
    // This is the length of the media range, not of the place it takes: in the case past the end
    // it stays 20 while dwLength is cut to 11.
    EXPECT_EQ(got.dwWord4, k.out - k.in) << k.what;
    EXPECT_EQ(got.dwStart, k.tcStart) << k.what;
    EXPECT_EQ(got.dwLength, k.tcLength) << k.what;
    EXPECT_EQ(got.dwVideoMask, k.video) << k.what;
    EXPECT_EQ(got.dwAudioMask, k.audio) << k.what;
    EXPECT_EQ(got.dwChannel, 2u);
    EXPECT_STREQ(got.pFileName, media.c_str());
    EXPECT_STREQ(got.pClipName, "CLIP    ");
    EXPECT_NE(got.llCreationTime, 0);
    // The clip space is active: the new clip reached the hardware list.
    EXPECT_FALSE(ch.hwOps("Complete").empty());
  }
}

TEST(Insert, ClipSpaceTakesSpecialClipsAndSkipsMissingFiles) {
  SpaceChannel ch;
  ch.openClipSpace();
  // A name that starts with ::Special needs no file on disk, unlike the missing file below.
  MEDIACMD special = clipCmd(ctInsert, kStrings | 0x500, "BARS", "::Special bars");
  special.start = 0;
  special.end = 10;
  EXPECT_EQ(ch.m_cmdInsert(&special), 0);
  MEDIACMD missing = clipCmd(ctInsert, kStrings | 0x500, "GONE", ch.files.path("gone.mov"));
  // A missing file also answers 0, so the result does not show whether a clip was added; the list
  // has to be checked.
  EXPECT_EQ(ch.m_cmdInsert(&missing), 0);
  auto ids = ch.clips();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0].first, "BARS    ");
}

TEST(Insert, ClipSpaceRefusalComesBackInThePosition) {
  SpaceChannel ch;
  ch.openClipSpace();
  std::string media = ch.files.media("a.mov");
  ASSERT_EQ(ch.insert("CLIP", media), 0);
  ch.m_clipSpaceChanged = 0;
  ch.clearHwLog();
  // The same id a second time. The refusal must leave both the changed mark and the hardware list
  // alone.
  MEDIACMD again = clipCmd(ctInsert, kStrings, "CLIP", media);
  EXPECT_EQ(static_cast<uint32_t>(ch.m_cmdInsert(&again)), CLS_EXISTS);
  EXPECT_EQ(again.position, CLS_EXISTS);
  EXPECT_EQ(ch.m_clipSpaceChanged, 0u);
  EXPECT_TRUE(ch.hwOps().empty());

  MEDIACMD noId = clipCmd(ctInsert, kStrings, "", media);
  EXPECT_EQ(ch.m_cmdInsert(&noId), -1);
}

// Which space a clip command works on.
TEST(Insert, TargetSpaceByFlagsThenSpaceMode) {
  struct Case {
    uint32_t flags, spaceMode;
    bool timeline;
  };
  // Flag 0x4000 picks the timeline and wins over 0x8000, which picks the clip space. With neither
  // flag the space mode decides: 1 is the timeline, 0 the clip space.
  for (const Case& k : {Case{0x4000 | 0x8000, 0, true}, Case{0x8000, 1, false}, Case{0x4000, 0, true},
                        Case{0, 1, true}, Case{0, 0, false}}) {
    SpaceChannel ch;
    ch.openClipSpace();
    ch.openTimeline();
    ch.m_spaceMode = k.spaceMode;
    std::string media = ch.files.media("a.mov");
    MEDIACMD c = clipCmd(ctInsert, kStrings | k.flags, "CLIP", media);
    c.position = 0;
    // No audio, so a timeline insert adds its one clip to track 0.
    c.audioMask = 0;
    ASSERT_EQ(ch.m_cmdInsert(&c), 0);
    EXPECT_EQ(ch.track(0).size(), k.timeline ? 1u : 0u) << std::hex << k.flags;
    EXPECT_EQ(ch.clips().size(), k.timeline ? 1u : 2u) << std::hex << k.flags;  // "::VTR_TC" is there
  }
}

// One insert on the timeline. The expected in, out and tcStart must also come back in the record's
// start, end and position.
struct TimelineInsertCase {
  const char* what;
  uint32_t flags, position, start, end;
  uint32_t in, out, tcStart, tcLength;
};

TEST(Insert, TimelineRanges) {
  // With both flags, end is a length here and not a point as in the clip space: start 100 and end
  // 50 give the range 100 to 150, placed at 1000 for 50 frames. A position of 20000000 is pulled
  // back to kTcMax, where no length is left.
  const TimelineInsertCase cases[] = {
      {"no range at 0", 0, 0, 5, 5, 0, kTcMax, 0, kTcMax},
      {"start and length", 0x500, 1000, 100, 50, 100, 150, 1000, 50},
      {"end only", 0x400, 1000, 100, 50, 0, 50, 1000, kTcMax - 1000},
      {"start only", 0x100, 1000, 100, 50, 100, kTcMax, 1000, kTcMax - 1000},
      {"past the end of the timeline", 0, 20000000, 0, 0, 0, kTcMax, kTcMax, 0},
      {"length past the end", 0x500, 10691990, 0, 20, 0, 20, 10691990, 11},
  };
  for (const TimelineInsertCase& k : cases) {
    SpaceChannel ch;
    ch.openTimeline();
    std::string media = ch.files.media("a.mov");
    MEDIACMD c = clipCmd(ctInsert, kStrings | k.flags, "CLIP", media);
    c.position = k.position;
    c.start = k.start;
    c.end = k.end;
    c.audioMask = 0;
    ch.m_tcSpaceChanged = 0;
    ch.clearHwLog();
    ASSERT_EQ(ch.m_cmdInsert(&c), 0) << k.what;
    EXPECT_EQ(c.start, k.in) << k.what;
    EXPECT_EQ(c.end, k.out) << k.what;
    EXPECT_EQ(c.position, k.tcStart) << k.what;
    EXPECT_EQ(ch.m_tcSpaceChanged, 1u);
    auto sets = ch.hwOps("Set");
    // The first Set is the insert's own; later ones can come from the rebuild. The assertion
    // guards the indexing.
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets[0].in, k.in) << k.what;
    EXPECT_EQ(sets[0].out, k.out) << k.what;
    EXPECT_EQ(sets[0].start, k.tcStart) << k.what;
    EXPECT_EQ(sets[0].length, k.tcLength) << k.what;
    EXPECT_EQ(sets[0].video, 1u);
    EXPECT_EQ(sets[0].word1, 0u);
  }
}

TEST(Insert, TimelineAddsMatteAndSecondVideoBesideTheMedia) {
  SpaceChannel ch;
  ch.openTimeline();
  std::string media = ch.files.media("clip.mov");
  // Both companions are found by adding to the full media name, extension included, and both go in
  // with video mask 2.
  std::string matte = ch.files.media("clip.mov.matte");
  std::string v2 = ch.files.media("clip.mov.V2");
  MEDIACMD c = clipCmd(ctInsert, kStrings | 0x500, "CLIP", media);
  c.position = 0;
  c.start = 0;
  c.end = 100;
  c.audioMask = 0;
  ch.clearHwLog();
  ASSERT_EQ(ch.m_cmdInsert(&c), 0);
  std::vector<std::pair<std::string, uint32_t>> added;  // before the rebuild that follows
  for (const auto& op : ch.hwOps()) {
    if (op.op == "Reset") break;
    if (op.op == "Set") added.emplace_back(op.file, op.video);
  }
  // The order counts too: first the media, then the matte, then the second video.
  std::vector<std::pair<std::string, uint32_t>> want = {{media, 1}, {matte, 2}, {v2, 2}};
  EXPECT_EQ(added, want);
}

// Audio companions by what FindAudioForVideo finds beside the media file.
TEST(Insert, TimelineAddsTheAudioCompanions) {
  struct Case {
    const char* what;
    std::vector<std::string> beside;  // files made next to clip.mov
    uint32_t audioMask;
    std::string track32, track33;  // suffixes after "clip", or "=" for the media itself
  };
  // Track 32 carries audio bit 1 and track 33 bit 2. A single A1 or A2 file serves its own track
  // and leaves the other empty even if both bits are asked, while an AA or plain wav file serves
  // both. The media itself is used when no companion is found. The names mix .wav and .Wav because
  // both spellings must be found.
  const Case cases[] = {
      {"A1 and A2", {".A1.wav", ".A2.wav"}, 3, ".A1.wav", ".A2.wav"},
      {"A1 only", {".A1.Wav"}, 1, ".A1.Wav", ""},
      {"A1 only, both bits asked", {".A1.Wav"}, 3, ".A1.Wav", ""},
      {"A2 only, both bits asked", {".A2.Wav"}, 3, "", ".A2.Wav"},
      {"AA on both", {".AA.Wav"}, 3, ".AA.Wav", ".AA.Wav"},
      {"one wav on both", {".Wav"}, 3, ".Wav", ".Wav"},
      {"none", {}, 2, "", "="},
  };
  for (const Case& k : cases) {
    SpaceChannel ch;
    ch.openTimeline();
    ch.m_audioChannels = 3;
    std::string media = ch.files.media("clip.mov");
    std::string base = ch.files.path("clip");
    for (const std::string& s : k.beside) ch.files.media("clip" + s);
    MEDIACMD c = clipCmd(ctInsert, kStrings | 0x500, "CLIP", media);
    c.position = 0;
    c.start = 0;
    c.end = 100;
    // Keeps the media off the video track, so each Set before the rebuild is an audio addition.
    c.videoMask = 0;
    c.audioMask = k.audioMask;
    ch.clearHwLog();
    ASSERT_EQ(ch.m_cmdInsert(&c), 0) << k.what;
    auto name = [&](const std::string& suffix) {
      return suffix.empty() ? std::string() : suffix == "=" ? media : base + suffix;
    };
    // What the insert added, before the rebuild of the active timeline that follows
    // (the rebuild drops clips whose file is missing, so the tracks alone would hide
    // an addition of a file that does not exist).
    std::string t32, t33;
    size_t additions = 0;
    for (const auto& op : ch.hwOps()) {
      if (op.op == "Reset") break;
      if (op.op != "Set") continue;
      ++additions;
      if (op.track == 32 && op.audio == 1) t32 = op.file;
      if (op.track == 33 && op.audio == 2) t33 = op.file;
    }
    EXPECT_EQ(t32, name(k.track32)) << k.what;
    EXPECT_EQ(t33, name(k.track33)) << k.what;
    // Counts Sets on unexpected tracks or with unexpected masks as well, which the two names above
    // would not show.
    EXPECT_EQ(additions, size_t(!k.track32.empty()) + size_t(!k.track33.empty())) << k.what;
    EXPECT_TRUE(ch.track(0).empty());
  }
}

TEST(Insert, TimelineInsertOfAMissingFileOnlyMarksTheTimeline) {
  SpaceChannel ch;
  ch.openTimeline();
  ch.m_tcSpaceChanged = 0;
  MEDIACMD c = clipCmd(ctInsert, kStrings | 0x500, "CLIP", ch.files.path("gone.mov"));
  // Three different values, so that any write to the record would be noticed; a successful insert
  // would have replaced them with the placed range.
  c.position = 7;
  c.start = 8;
  c.end = 9;
  ch.clearHwLog();
  EXPECT_EQ(ch.m_cmdInsert(&c), 0);
  EXPECT_EQ(c.position, 7u);
  EXPECT_EQ(c.start, 8u);
  EXPECT_EQ(c.end, 9u);
  EXPECT_EQ(ch.m_tcSpaceChanged, 1u);
  EXPECT_TRUE(ch.track(0).empty());
  EXPECT_EQ(ch.hwOps("Complete").size(), 1u);  // the active timeline was rebuilt
}

TEST(Insert, TimelineFailuresAreLoggedAndCombined) {
  SpaceChannel ch;
  // Without an open timeline both the video and the audio part fail. Each logs its own line, so
  // the first failure does not keep the second part from being tried.
  ch.m_spaceMode = 1;  // a timeline that was never opened
  std::string media = ch.files.media("a.mov");
  MEDIACMD c = clipCmd(ctInsert, kStrings, "CLIP", media);
  c.position = 0;
  c.audioMask = 1;
  LogWatch log;
  EXPECT_NE(ch.m_cmdInsert(&c), 0);
  EXPECT_TRUE(log.has("STATUS(vbcMediaCmd): Error Insert Video."));
  EXPECT_TRUE(log.has("STATUS(vbcMediaCmd): Error Insert Audio"));
  EXPECT_EQ(ch.m_tcSpaceChanged, 1u);
}

TEST(Blank, ClipSpaceRemovesOneClipOrHandsAllIdsToTheSpace) {
  SpaceChannel ch;
  ch.openClipSpace();
  std::string media = ch.files.media("a.mov");
  for (const char* id : {"A", "B", "C"}) {
    ASSERT_EQ(ch.insert(id, media), 0);
  }
  ch.m_clipSpaceChanged = 0;
  MEDIACMD one = clipCmd(ctBlank, 0, "B");
  EXPECT_EQ(ch.m_cmdBlank(&one), 0);
  EXPECT_EQ(ch.clips().size(), 2u);
  EXPECT_EQ(ch.m_clipSpaceChanged, 1u);
  EXPECT_TRUE(exists(media));  // Blank never touches media files

  // B was removed by the command before, so the same id is now unknown.
  MEDIACMD unknown = clipCmd(ctBlank, 0, "B");
  EXPECT_EQ(ch.m_cmdBlank(&unknown), -1);
  MEDIACMD noId = clipCmd(ctBlank, 0, "");
  EXPECT_EQ(ch.m_cmdBlank(&noId), -1);

  ch.m_clipSpaceChanged = 0;
  // With the all-ids flag the id is ignored: X names no clip, yet the space is emptied.
  MEDIACMD all = clipCmd(ctBlank, cmdflagAllIDs, "X");
  EXPECT_EQ(ch.m_cmdBlank(&all), 0);
  EXPECT_TRUE(ch.clips().empty());
  EXPECT_EQ(ch.m_clipSpaceChanged, 0u);
}

TEST(Blank, TimelineBlanksTheNamedRangeAndMarksTheTimeline) {
  SpaceChannel ch;
  ch.openTimeline();
  std::string media = ch.files.media("a.mov");
  ASSERT_EQ(ch.insertOnTimeline("CLIP", media, 100), 0);
  ch.m_tcSpaceChanged = 0;
  MEDIACMD blank = clipCmd(ctBlank, 0x520, "");
  // The clip is 100 frames long, so blanking from 20 to its end leaves the first 20. Only video is
  // named in the masks.
  blank.start = 20;
  blank.end = 100;
  blank.videoMask = 1;
  blank.audioMask = 0;
  EXPECT_EQ(ch.m_cmdBlank(&blank), 0);
  auto clips = ch.track(0);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].length, 20u);
  EXPECT_EQ(ch.m_tcSpaceChanged, 1u);
}

TEST(Delete, SharedMediaStaysUntilItsLastClipGoes) {
  SpaceChannel ch;
  ch.openClipSpace();
  std::string media = ch.files.media("take.mov");
  std::string a1 = ch.files.media("take.A1.Wav");
  std::string a2 = ch.files.media("take.A2.wav");
  for (const char* id : {"ONE", "TWO"}) {
    ASSERT_EQ(ch.insert(id, media), 0);
  }
  ch.m_clipSpaceChanged = 0;
  // TWO still uses the media, so this removes just the clip. Deleting TWO then takes the media and
  // both audio companions with it.
  MEDIACMD first = clipCmd(ctDelete, kStrings, "ONE");
  EXPECT_EQ(ch.m_cmdDelete(&first), 0);
  EXPECT_EQ(ch.clips().size(), 1u);
  EXPECT_TRUE(exists(media) && exists(a1) && exists(a2));
  EXPECT_EQ(ch.m_clipSpaceChanged, 0u);

  MEDIACMD last = clipCmd(ctDelete, kStrings, "TWO");
  EXPECT_EQ(ch.m_cmdDelete(&last), 0);
  EXPECT_TRUE(ch.clips().empty());
  EXPECT_FALSE(exists(media));
  EXPECT_FALSE(exists(a1));
  EXPECT_FALSE(exists(a2));
  EXPECT_EQ(ch.m_clipSpaceChanged, 1u);
}

TEST(Delete, RefusalsChangeNothing) {
  SpaceChannel ch;
  ch.openClipSpace();
  std::string media = ch.files.media("a.mov");
  ASSERT_EQ(ch.insert("A", media), 0);
  // The id exists but the record does not carry the strings flag, so the answer is 0 and nothing
  // is removed. An unknown or empty id answers -1.
  MEDIACMD noStrings = clipCmd(ctDelete, 0, "A");
  EXPECT_EQ(ch.m_cmdDelete(&noStrings), 0);
  MEDIACMD unknown = clipCmd(ctDelete, kStrings, "B");
  EXPECT_EQ(ch.m_cmdDelete(&unknown), -1);
  MEDIACMD noId = clipCmd(ctDelete, kStrings, "");
  EXPECT_EQ(ch.m_cmdDelete(&noId), -1);
  EXPECT_EQ(ch.clips().size(), 1u);
  EXPECT_TRUE(exists(media));
}

TEST(Delete, BuiltInTimelineClipLeavesTheTimelinesFileAlone) {
  SpaceChannel ch;
  ch.openClipSpace();
  ch.openTimeline();
  // Opening the timeline made it the active space. Set back to 0, so that a delete without a space
  // flag works on the clip space.
  ch.m_spaceMode = 0;
  ASSERT_EQ(ch.clips().size(), 1u);
  // The file name of this clip is the timeline's own file, so the usual removal of media would
  // destroy the timeline on disk.
  MEDIACMD del = clipCmd(ctDelete, kStrings, "::VTR_TC");
  EXPECT_EQ(ch.m_cmdDelete(&del), 0);
  EXPECT_TRUE(ch.clips().empty());
  EXPECT_TRUE(exists(ch.m_tcFile));
}

TEST(Delete, MediaThatCannotBeRemovedStaysAndIsNamed) {
  SpaceChannel ch;
  ch.openClipSpace();
  // A folder stands for a file the system will not remove.
  std::string stuck = ch.files.path("stuck.mov");
  ASSERT_EQ(ymOSMakeDir(stuck.c_str(), 0777), 0);
  // The file inside matters: an empty folder could be removed, one with content cannot.
  ch.files.media("stuck.mov/inside");
  ASSERT_EQ(ch.insert("A", stuck), 0);
  LogWatch log;
  MEDIACMD del = clipCmd(ctDelete, kStrings, "A");
  // The clip goes and the answer is 0 even though its file stays; the log is what reports the
  // file.
  EXPECT_EQ(ch.m_cmdDelete(&del), 0);
  EXPECT_TRUE(ch.clips().empty());
  EXPECT_TRUE(exists(stuck));
  EXPECT_TRUE(log.has("WARNING(vbcMediaCmd): Unable to delete " + stuck)) << log.text();
}

// The timeline is not the active space here: a rebuild would hand its clips on without
// their ids.
TEST(Delete, TimelineRemovesTheClipsOfAnIdAndKeepsMedia) {
  SpaceChannel ch;
  ch.openTimeline();
  ch.m_spaceMode = 0;
  std::string media = ch.files.media("a.mov");
  ASSERT_EQ(ch.insertOnTimeline("CLIP", media, 100, cmdflagNoClipFiles), 0);
  ch.m_tcSpaceChanged = 0;
  ASSERT_EQ(ch.track(0).size(), 1u);
  MEDIACMD del = clipCmd(ctDelete, kStrings | cmdflagNoClipFiles, "CLIP");
  EXPECT_EQ(ch.m_cmdDelete(&del), 0);
  EXPECT_TRUE(ch.track(0).empty());
  EXPECT_TRUE(exists(media));
  EXPECT_EQ(ch.m_tcSpaceChanged, 0u);
}

// Edit commands from several threads on one channel: each clip is added once and
// removed once, whatever the interleaving.
TEST(EditCommands, ThreadsOnOneChannelShareTheClipRecordsSafely) {
  SpaceChannel ch;
  ch.openClipSpace();
  ch.m_spaceMode = 0;
  std::string media = ch.files.media("a.mov");
  // 4 threads with 40 clips each make 160 inserts. Each thread blanks the clips with an odd i, so
  // half of them, 80, must remain.
  constexpr int kThreads = 4, kClips = 40;
  std::vector<std::thread> threads;
  // Threads count failures here and the main thread checks the sum after all have joined.
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kClips; ++i) {
        char id[9];
        // Thread number and clip number make each id unique, so no insert can be refused as a
        // duplicate. The longest, such as T3C39, fits the 8 characters of an id.
        snprintf(id, sizeof id, "T%dC%02d", t, i);
        MEDIACMD ins = clipCmd(ctInsert, kStrings, id, media);
        if (ch.AddCmd(&ins) != 0) ++failures;
        if (i % 2) {
          MEDIACMD blank = clipCmd(ctBlank, 0, id);
          if (ch.AddCmd(&blank) != 0) ++failures;
        }
        // A state query between the edits mixes reads with the changes made by the other threads.
        MEDIACMD state = clipCmd(ctGetState, 0, "");
        ch.AddCmd(&state);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ch.clips().size(), static_cast<size_t>(kThreads * kClips / 2));
  // Counts the clips on this file beyond the first: 80 share it, so 79.
  EXPECT_EQ(ch.m_HwListSubClips(0, media.data()), kThreads * kClips / 2 - 1);
}

}  // namespace
