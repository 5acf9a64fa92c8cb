/*
 * Checks the timeline store by what its tracks hold after each edit. The fixture opens a new
 * space, places clips through a short helper and prints a track as one line of text, so a whole
 * layout can be compared at once. The tests then overwrite, blank, query and delete, and look at
 * the source frames of cut clips. The callbacks log what they are told, and the add callback also
 * alters the clip to show that the space keeps such changes.
 */
#include "tcstore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Log {
  std::vector<std::string> events;
};

int onAdd(void* context, void* source, CClip* clip) {
  // The name may be null for a clip without an id, and building a string from null is not allowed.
  static_cast<Log*>(context)->events.push_back("+" + std::string(clip->pClipName ? clip->pClipName : ""));
  (void)source;
  clip->dwAudioMask |= 0x100;  // the channel may change the clip the space keeps
  return 0;
}

int onDel(void* context, void*, CClip* clip) {
  static_cast<Log*>(context)->events.push_back("-" + std::string(clip->pClipName ? clip->pClipName : ""));
  return 0;
}

// Members are public because the edit functions in the case table reach them through a plain
// pointer to the fixture.
class TcStore : public ::testing::Test {
 public:
  void SetUp() override {
    space_ = tcsOpen(0, 5, "/tmp/none.edl");
    ASSERT_NE(space_, nullptr);
    tcsSetAddCallback(space_, &log_, onAdd);
    tcsSetDelCallback(space_, &log_, onDel);
  }
  void TearDown() override { tcsClose(space_); }

  int place(const char* id, uint32_t start, uint32_t length, uint32_t track, uint32_t in = 0) {
    CClip c;
    c.SetClipName(id);
    c.SetName("/m/x.mov");
    c.dwInPoint = in;
    // The out point follows from the in point and the length, so source and timeline lengths agree
    // before any cut.
    c.dwOutPoint = in + length;
    c.dwStart = start;
    c.dwLength = length;
    c.dwVideoMask = 1;
    return tcsAddClip(space_, &c, track);
  }

  // "id@start+length" for each clip of a track, walked as a channel walks it.
  std::string track(uint32_t t) {
    std::string s;
    CClip* clip = nullptr;
    uint32_t n = 0;
    // Each result is the index for the next call. The loop ends at TCS_NOT_FOUND, which an empty
    // or unknown track gives at once.
    while ((n = tcsFindClip(space_, 8, n, &clip, t)) != TCS_NOT_FOUND) {
      if (!s.empty()) s += " ";
      s += std::string(clip->pClipName) + "@" + std::to_string(clip->dwStart) + "+" + std::to_string(clip->dwLength);
    }
    return s;
  }

  static MEDIACMD blank(uint32_t start, uint32_t end, uint32_t video, uint32_t audio) {
    MEDIACMD c;
    // Both range flags are set, so start and end count; a case that wants an open end takes its
    // flag away again.
    mediaCmdInit(&c, ctBlank, cmdflagStartAbs | cmdflagEndAbs | cmdflagMasks, 0);
    c.start = start;
    c.end = end;
    c.videoMask = video;
    c.audioMask = audio;
    c.infoMask = 0;
    return c;
  }

  TCSHANDLE space_ = nullptr;
  Log log_;
};

TEST_F(TcStore, EachTrackWalksInTimelineOrder) {
  // B goes in before A on purpose, so the order of the walk comes from the starts and not from the
  // order of the calls.
  ASSERT_EQ(place("B", 200, 50, 0), 0);
  ASSERT_EQ(place("A", 0, 100, 0), 0);
  ASSERT_EQ(place("S", 0, 100, 33), 0);
  // A clip of length 0 at the far end is stored and listed like the others.
  ASSERT_EQ(place("C", 10692000, 0, 0), 0);
  EXPECT_EQ(track(0), "A@0+100 B@200+50 C@10692000+0");
  EXPECT_EQ(track(33), "S@0+100");
  EXPECT_EQ(track(1), "");

  CClip* clip = nullptr;
  ASSERT_EQ(tcsFindClip(space_, 8, 0, &clip, 33), 1u);
  EXPECT_EQ(clip->dwChannel, 33u);  // the track word
  EXPECT_EQ(clip->dwAudioMask & 0x100, 0x100u);  // the change made by the add callback is kept
  // The pointer leads to the clip inside the space, not to a copy, so the new name shows in the
  // next walk.
  clip->SetClipName("T");  // changed in place by the caller
  EXPECT_EQ(track(33), "T@0+100");
}

TEST_F(TcStore, PlacingAndBlankingCutTheClipsAlreadyThere) {
  struct Case {
    const char* name;
    void (*edit)(TcStore*);
    const char* track0;
  } cases[] = {
      {"overwrite middle", [](TcStore* t) { t->place("N", 40, 20, 0); }, "A@0+40 N@40+20 A@60+40"},
      {"overwrite start", [](TcStore* t) { t->place("N", 0, 30, 0); }, "N@0+30 A@30+70"},
      {"overwrite all", [](TcStore* t) { t->place("N", 0, 150, 0); }, "N@0+150"},
      {"blank end",
       [](TcStore* t) {
         MEDIACMD b = blank(90, 200, 1, 0);
         EXPECT_EQ(tcsSetMode(t->space_, &b), 0);
       },
       "A@0+90"},
      {"blank other track only",
       [](TcStore* t) {
         // Mask 2 is bit 1, which names track 1, so the clip on track 0 is left alone.
         MEDIACMD b = blank(0, 200, 2, 0);
         tcsSetMode(t->space_, &b);
       },
       "A@0+100"},
      {"blank without end runs to the end",
       [](TcStore* t) {
         MEDIACMD b = blank(10, 0, 1, 0);
         // Without the flag the end of 0 is ignored. If it counted, the range from 10 to 0 would
         // be empty and A would stay whole.
         b.flags &= ~cmdflagEndAbs;
         tcsSetMode(t->space_, &b);
       },
       "A@0+10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a space that holds A alone. TearDown closes the last one.
    tcsClose(space_);
    SetUp();
    place("A", 0, 100, 0, 1000);
    c.edit(this);
    EXPECT_EQ(track(0), c.track0);
  }
}

TEST_F(TcStore, ACutClipKeepsItsSourceFrames) {
  place("A", 0, 100, 0, 1000);
  place("N", 40, 20, 0);
  CClip* head = nullptr;
  CClip* tail = nullptr;
  tcsFindClip(space_, 8, 0, &head, 0);
  // Index 2 is the tail, as the track now reads head, N, tail.
  tcsFindClip(space_, 8, 2, &tail, 0);
  EXPECT_EQ(head->dwInPoint, 1000u);
  EXPECT_EQ(head->dwOutPoint, 1040u);
  // The tail starts 60 positions into A, so its source starts at 1000 + 60, while the out point
  // stays at 1100.
  EXPECT_EQ(tail->dwInPoint, 1060u);
  EXPECT_EQ(tail->dwOutPoint, 1100u);
}

TEST_F(TcStore, QueriesAnswerTheClipUnderAPosition) {
  place("A", 100, 50, 0, 1000);
  // S also covers position 120, so the first query shows that video tracks are searched before
  // audio tracks.
  place("S", 0, 500, 32, 0);
  MEDIACMD q;
  mediaCmdInit(&q, ctGetValue, cmdflagCmdAlt | cmdflagPosAbs, 93);
  q.position = 120;
  EXPECT_EQ(tcsSetMode(space_, &q), 0);
  char id[9];
  mediaCmdGetClipId(&q, id);
  EXPECT_STREQ(id, "A");
  // 20 positions into the clip, counted from its in point of 1000.
  EXPECT_EQ(q.position, 1020u);
  EXPECT_EQ(q.start, 100u);
  EXPECT_EQ(q.end, 150u);

  mediaCmdInit(&q, ctGetValue, cmdflagCmdAlt | cmdflagPosAbs, 93);
  q.position = 300;  // only the audio track holds something there
  EXPECT_EQ(tcsSetMode(space_, &q), 0);
  mediaCmdGetClipId(&q, id);
  EXPECT_STREQ(id, "S");

  q.position = 600;
  q.start = 7;
  EXPECT_EQ(tcsSetMode(space_, &q), -1);
  // Position 600 lies past the end of S at 500. A miss must leave the record as it was, which the
  // 7 shows.
  EXPECT_EQ(q.start, 7u);

  MEDIACMD info;
  mediaCmdInit(&info, ctGetValue, cmdflagCmdAlt | cmdflagStrings, 94);
  mediaCmdSetClipId(&info, "A");
  EXPECT_EQ(tcsSetMode(space_, &info), 0);
  EXPECT_EQ(info.position, 100u);
  // Asked by id, start and end are source points, unlike the timeline range in the answer to 93.
  EXPECT_EQ(info.start, 1000u);
  EXPECT_EQ(info.end, 1050u);
}

TEST_F(TcStore, DeleteOfAClipIdRemovesItFromTheNamedTracks) {
  place("A", 0, 10, 0);
  place("B", 10, 10, 0);
  place("A", 0, 10, 32);
  MEDIACMD del;
  mediaCmdInit(&del, ctDelete, cmdflagStrings | cmdflagMasks, 0);
  del.videoMask = 1;
  // A mask of 0 names no track at all, so the A on track 32 must stay.
  del.audioMask = 0;
  mediaCmdSetClipId(&del, "A");
  EXPECT_EQ(tcsSetMode(space_, &del), 0);
  EXPECT_EQ(track(0), "B@10+10");
  EXPECT_EQ(track(32), "A@0+10");
  // The first delete took the only match on track 0, so the same command now fails.
  EXPECT_EQ(tcsSetMode(space_, &del), -1);
  EXPECT_EQ(log_.events.back(), "-A");
}

}  // namespace
