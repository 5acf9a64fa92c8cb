/*
 * Drives a clip store through its public calls and watches it from two sides: the replies it gives
 * and the events its callbacks log. A fixture opens a new space for each test, with both callbacks
 * pointing at one log. Helpers add clips, walk the whole space and build value commands. The tests
 * then cover lookups, refused adds, removal during a walk, commands that query or change clips,
 * and replies into a record of limited size.
 */
#include "clipstore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Collects "+id" for an add and "-id" for a delete in the order they happen, so one list checks
// both the calls and their sequence. The source is the space that made the latest call.
struct Log {
  std::vector<std::string> events;
  void* source = nullptr;
};

int onAdd(void* context, void* source, CMasterClip* clip) {
  auto* log = static_cast<Log*>(context);
  log->source = source;
  log->events.push_back(std::string("+") + clip->pClipName);
  return 0;
}

int onDel(void* context, void* source, CMasterClip* clip) {
  auto* log = static_cast<Log*>(context);
  log->source = source;
  log->events.push_back(std::string("-") + clip->pClipName);
  return 0;
}

// The log is a member, so it outlives the space, which holds its address until TearDown closes it.
class ClipStore : public ::testing::Test {
 protected:
  void SetUp() override {
    space_ = clsOpen(0, 5, "/tmp/none.edl");
    ASSERT_NE(space_, nullptr);
    clsSetAddCallback(space_, &log_, onAdd);
    clsSetDelCallback(space_, &log_, onDel);
  }
  void TearDown() override { clsClose(space_); }

  // Builds the clip on the stack, so the store must have its own copy once this returns. The
  // length follows from in and out: 10 and 60 give 50.
  int add(const char* id, const char* file, uint32_t in = 0, uint32_t out = 100, uint32_t tc = 0) {
    CMasterClip m;
    m.SetClipName(id);
    m.SetName(file);
    m.dwInPoint = in;
    m.dwOutPoint = out;
    m.dwStart = tc;
    m.dwLength = out - in;
    m.dwVideoMask = 1;
    m.dwAudioMask = 3;
    return clsAddClip(space_, &m);
  }

  std::vector<std::string> walk() {
    std::vector<std::string> ids;
    CMasterClip m;
    // A third argument of 1 starts the walk and 0 asks for the next clip; a result other than 0
    // ends it.
    for (int r = clsGetClip(space_, &m, 1, 0); r == 0; r = clsGetClip(space_, &m, 0, 0)) ids.push_back(m.pClipName);
    return ids;
  }

  static MEDIACMD value(uint32_t command, uint32_t id, const char* clip) {
    MEDIACMD c;
    mediaCmdInit(&c, command, cmdflagCmdAlt | cmdflagStrings, id);
    mediaCmdSetClipId(&c, clip);
    return c;
  }

  CLSHANDLE space_ = nullptr;
  Log log_;
};

TEST_F(ClipStore, ClipsAreAddedFoundWalkedAndDeletedWithTheCallbacks) {
  ASSERT_EQ(add("A", "/m/a.mov"), 0);
  ASSERT_EQ(add("B", "/m/b.mov"), 0);
  ASSERT_EQ(add("C", "/m/c.mov"), 0);
  // The store hands ids back padded to eight characters, though they were added short.
  EXPECT_EQ(walk(), (std::vector<std::string>{"A       ", "B       ", "C       "}));

  CMasterClip found;
  ASSERT_EQ(clsFindClip(space_, 0, "B", &found), 0u);
  EXPECT_STREQ(found.pFileName, "/m/b.mov");
  // The clip passed in is the test's own object, not the stored one, so the store cannot go by its
  // address.
  EXPECT_EQ(clsDelClip(space_, &found), 0);
  EXPECT_EQ(clsFindClip(space_, 0, "B", &found), CLS_NOT_FOUND);
  EXPECT_EQ(clsDelClip(space_, &found), static_cast<int>(CLS_NOT_FOUND));
  EXPECT_EQ(walk(), (std::vector<std::string>{"A       ", "C       "}));

  EXPECT_EQ(log_.events, (std::vector<std::string>{"+A       ", "+B       ", "+C       ", "-B       "}));
  EXPECT_EQ(log_.source, static_cast<void*>(space_));
}

TEST_F(ClipStore, AddsThatWouldBreakTheBinAreRefused) {
  ASSERT_EQ(add("A", "/m/a.mov"), 0);
  // Trailing blanks do not make a new id, so this clashes with the "A" already there.
  EXPECT_EQ(add("A       ", "/m/other.mov"), static_cast<int>(CLS_EXISTS));
  EXPECT_EQ(add("", "/m/other.mov"), static_cast<int>(CLS_NO_ID));
  EXPECT_EQ(walk().size(), 1u);
  // A refused add must not reach the add callback either.
  EXPECT_EQ(log_.events.size(), 1u);
}

TEST_F(ClipStore, AWalkSurvivesTheRemovalOfTheClipItGaveLast) {
  for (const char* id : {"A", "B", "C", "D"}) add(id, "/m/x.mov");
  std::vector<std::string> seen;
  CMasterClip m;
  // A and C are deleted right after the walk returns them. The next call must still reach B and D,
  // without skipping or repeating a clip.
  for (int r = clsGetClip(space_, &m, 1, 0); r == 0; r = clsGetClip(space_, &m, 0, 0)) {
    seen.push_back(m.pClipName);
    if (seen.size() % 2 == 1) clsDelClip(space_, &m);  // drop A and C while walking
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A       ", "B       ", "C       ", "D       "}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"B       ", "D       "}));
}

TEST_F(ClipStore, ValueQueriesWalkAndDescribeClips) {
  add("A", "/m/a.mov", 10, 60, 1000);
  add("B", "/m/b.mov", 0, 25, 2000);

  struct Case {
    uint32_t id;
    const char* clip;
    int result;
    const char* replyId;
    const char* replyFile;
    uint32_t position, start, end;
  } cases[] = {
      {90, "", 0, "A", "/m/a.mov", 1000, 10, 60},
      {90, "        ", 0, "A", "/m/a.mov", 1000, 10, 60},  // blanks read as no id
      {92, "A", 0, "B", "/m/b.mov", 2000, 0, 25},
      {92, "B", -1, "", "", ~0u, ~0u, ~0u},
      {91, "B", 0, "A", "/m/a.mov", 1000, 10, 60},
      {95, "B", 0, "B", "/m/b.mov", 2000, 0, 25},
      {95, "Z", -1, "", "", ~0u, ~0u, ~0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.clip);
    MEDIACMD cmd = value(ctGetValue, c.id, c.clip);
    EXPECT_EQ(clsSetMode(space_, &cmd), c.result);
    // The reply lands in the same record that carried the question, and its id reads back without
    // the padding.
    char id[9], file[64];
    mediaCmdGetClipId(&cmd, id);
    mediaCmdGetString(&cmd, MEDIACMD_NAMES_OFFSET, file, sizeof file);
    EXPECT_STREQ(id, c.replyId);
    EXPECT_STREQ(file, c.replyFile);
    EXPECT_EQ(cmd.position, c.position);
    EXPECT_EQ(cmd.start, c.start);
    EXPECT_EQ(cmd.end, c.end);
  }
}

TEST_F(ClipStore, SetInfoChangesTheClipAndBlankAllRemovesEveryClip) {
  add("A", "/m/a.mov");
  add("B", "/m/b.mov");
  MEDIACMD set = value(ctSetValue, 95, "A");
  // The two flags mark start and end as given; they become the clip's in and out points.
  set.flags |= cmdflagStartAbs | cmdflagEndAbs;
  set.start = 5;
  set.end = 9;
  mediaCmdPutString(&set, MEDIACMD_NAMES_OFFSET, "/m/new.mov");
  EXPECT_EQ(clsSetMode(space_, &set), 0);
  CMasterClip m;
  clsFindClip(space_, 0, "A", &m);
  EXPECT_EQ(m.dwInPoint, 5u);
  EXPECT_EQ(m.dwOutPoint, 9u);
  EXPECT_STREQ(m.pFileName, "/m/new.mov");

  MEDIACMD changed = value(ctGetValue, 65540, "");
  int when = clsSetMode(space_, &changed);
  // The time of the last change comes back twice, as the result and in the position.
  EXPECT_EQ(when, static_cast<int>(changed.position));
  EXPECT_NE(changed.position, MEDIACMD_NOT_GIVEN);

  MEDIACMD blank;
  mediaCmdInit(&blank, ctBlank, cmdflagAllIDs, 0);
  EXPECT_EQ(clsSetMode(space_, &blank), 0);
  EXPECT_TRUE(walk().empty());
  EXPECT_EQ(log_.events.back(), "-A       ");
  // Two adds and two deletes: blanking the whole space reports each clip it removes, here with A
  // last.
  EXPECT_EQ(log_.events.size(), 4u);

  MEDIACMD unknown = value(ctPlay, 0, "A");
  EXPECT_EQ(clsSetMode(space_, &unknown), -1);
}

TEST_F(ClipStore, RepliesStayInsideASmallRecord) {
  add("A", "/m/a-very-long-file-name.mov");
  std::vector<uint8_t> buffer(sizeof(MEDIACMD), 0xEE);
  auto* cmd = reinterpret_cast<MEDIACMD*>(buffer.data());
  mediaCmdInit(cmd, ctGetValue, cmdflagStrings, 91);
  cmd->size = 90;  // room for the id and four bytes of a name
  // Bytes from 90 on are marked again after the init, so a write past the declared size would
  // show.
  std::fill(buffer.begin() + 90, buffer.end(), 0xEE);
  EXPECT_EQ(clsSetMode(space_, cmd), 0);
  char id[9];
  mediaCmdGetClipId(cmd, id);
  EXPECT_STREQ(id, "A");
  for (size_t i = 90; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << i;  // untouched past the size
  // The name field starts at byte 85, so a size of 90 leaves five bytes. The name is dropped whole
  // rather than cut to fit.
  EXPECT_EQ(buffer[85], 0);  // the name did not fit: empty
}

}  // namespace
