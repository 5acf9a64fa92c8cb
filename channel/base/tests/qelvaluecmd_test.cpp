/*
 * Drives ValueCmd with hand-built records and checks the three things it leaves behind: its return
 * value, the fields of the record, and the accessor calls it made. The settings object records
 * those calls instead of running the accessors, so a test scripts an answer, sends a record and
 * compares the joined call text. An id with a row of its own reaches its accessor and has its
 * record finished afterwards, while an id outside the table goes to a default accessor with the
 * whole record. Later tests cover rows with special arguments, texts and bytes limited by the
 * record's size, a walk over the id ranges, and one object shared by several threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "recordingsettings.h"
#include "testchannel.h"

using qeltest::argPtr;
using qeltest::RecordingSettings;

namespace {

// The same bits as an int are -1, so an answer of -1 stored in a record's position reads back as
// this value.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A record allocated to exactly its size, so that AddressSanitizer sees any access
// past its end.
struct Rec {
  std::unique_ptr<uint8_t[]> mem;
  MEDIACMD* c;
  // A size of 0 is written to the record as it is, while the memory behind it is
  // MEDIACMD_CLIPID_SIZE bytes. The memory starts zeroed, so a field a test does not set is 0 and
  // not kNone.
  Rec(uint32_t command, uint32_t id, uint32_t size = MEDIACMD_STD_SIZE) {
    size_t bytes = size == 0 ? MEDIACMD_CLIPID_SIZE : size;
    mem.reset(new uint8_t[bytes]());
    c = reinterpret_cast<MEDIACMD*>(mem.get());
    c->magic = MEDIACMD_MAGIC;
    c->size = size;
    c->command = command;
    c->cmdalt = id;
  }
  MEDIACMD* operator->() { return c; }
  char* text(size_t at = 0) { return reinterpret_cast<char*>(c->data) + at; }
  // Copies the terminator too and checks no bounds: the caller picks a text and an offset that fit
  // the size the record was made with.
  void put(const char* s, size_t at = 0) { memcpy(c->data + at, s, strlen(s) + 1); }
};

std::string p(const void* a) { return argPtr(a); }

TEST(ValueCmd, IdsOutsideTheTableGoToTheFallbackUntouched) {
  struct Case {
    uint32_t id, command, flags;
    const char* accessor;
  } cases[] = {
      {5000, ctGetValue, 0, "getDefault"},      {5000, ctSetValue, 0x20, "setDefault"},
      {5000, ctValueSupported, 0, "getDefault"}, {744, ctGetValue, 0x20, "getDefault"},
      {64007, ctGetValue, 0, "getDefault"},     {35, ctSetValue, 0, "setDefault"},
      {1000003, ctGetValue, 0, "getDefault"},   {0x7FFF0003, ctGetValue, 0, "getDefault"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    RecordingSettings s;
    // The -1 has to come back as the return value alone. Position keeps its 44, unlike a table id,
    // where a failed get turns it into kNone.
    s.answers[k.accessor] = -1;
    Rec r(k.command, k.id, 0);
    r->flags = k.flags;
    r->position = 44;
    r->videoMask = 1, r->audioMask = 2, r->infoMask = 3;
    EXPECT_EQ(s.ValueCmd(r.c), -1);
    EXPECT_EQ(s.joined(), std::string(k.accessor) + "(" + p(r.c) + ")");
    EXPECT_EQ(r->position, 44u);
    EXPECT_EQ(r->flags, k.flags);
    EXPECT_EQ(r->size, 0u);
    // With flag 0x20 the mask that was sent stays, so id 744 keeps 1. Without the flag the mask is
    // widened to all ones.
    uint32_t mask = k.flags & 0x20 ? 1 : kNone;
    EXPECT_EQ(r->videoMask, mask);
  }
}

TEST(ValueCmd, FinishRules) {
  // Each row gives the state after the call for a record sent with flags 0x280, start 5 and a
  // text. A supported query turns the answer into 1 or 0, so 7 becomes 1 and -1 becomes 0, and
  // both count as success. A get passes the answer on, and its flags go from 0x280 to 0x40.
  struct Case {
    uint32_t command;
    int answer;
    uint32_t position, flags, start;
  } cases[] = {
      {ctValueSupported, 7, 1, 0x40, 5},
      {ctValueSupported, -1, 0, 0x40, 5},
      {ctGetValue, 7, 7, 0x40, 5},
      {ctGetValue, -1, kNone, 0, kNone},  // not supported: everything cleared
      {ctSetValue, -1, kNone, 0x280, 5},  // a set never touches the flags
  };
  for (const Case& k : cases) {
    RecordingSettings s;
    // Id 2 reads through getUb and writes through setUb. Both get the same answer, so a row's
    // command alone decides which one is used.
    s.answers["getUb"] = s.answers["setUb"] = k.answer;
    Rec r(k.command, 2, 0);
    r->flags = 0x280;
    r->start = 5;
    r->end = 6;
    r.put("abc");
    EXPECT_EQ(s.ValueCmd(r.c), static_cast<int>(k.position));
    EXPECT_EQ(r->position, k.position);
    EXPECT_EQ(r->flags, k.flags);
    EXPECT_EQ(r->start, k.start);
    EXPECT_EQ(r->size, MEDIACMD_STD_SIZE);  // size 0 on a table id
    // The text is emptied in the same case in which start is cleared to kNone, the failed get. In
    // the other rows "abc" must survive.
    EXPECT_EQ(r.text()[0] == 0, k.start == kNone);
  }
}

TEST(ValueCmd, MpegSettingsNotAllowedCopyTheAnswerIntoStartAndEnd) {
  for (uint32_t allowed : {0u, 1u}) {
    RecordingSettings s;
    s.m_mpegAllowSettings = allowed;
    // With settings not allowed, the 720 replaces the 1 and 2 sent in start and end. When they are
    // allowed, both fields come back as sent and only position carries the answer.
    s.actions["getCompChVerticalRes"] = [] { return 720; };
    Rec r(ctGetValue, 700);
    r->start = 1;
    r->end = 2;
    s.ValueCmd(r.c);
    EXPECT_EQ(r->position, 720u);
    EXPECT_EQ(r->start, allowed ? 1u : 720u);
    EXPECT_EQ(r->end, allowed ? 2u : 720u);
  }
}

TEST(ValueCmd, RecordDrive) {
  // Blanks at the end are dropped and the folder ends in exactly one slash, so "/media/rec" gains
  // one, "/media/rec/  " loses two blanks, and an empty text becomes "/".
  struct Case {
    const char* sent;
    const char* passed;
  } cases[] = {{"/media/rec", "/media/rec/"}, {"/media/rec/  ", "/media/rec/"}, {"", "/"}};
  for (const Case& k : cases) {
    RecordingSettings s;
    Rec r(ctSetValue, 1004);
    r.put(k.sent);
    // The recorded setRecDrive answers 7, yet the call returns 0, so the accessor's answer is not
    // what the caller sees.
    EXPECT_EQ(s.ValueCmd(r.c), 0);
    EXPECT_EQ(s.joined(), std::string("setRecDrive(\"") + k.passed + "\")");
    // The class's own setRecDrive does not run here, so the member must be filled outside that
    // accessor.
    EXPECT_STREQ(s.m_recordDirectory, k.passed);
  }
  RecordingSettings s;
  // Reading trims as well: the blanks planted in the member must not reach the answer.
  strcpy(s.m_recordDirectory, "/rec/  ");
  Rec r(ctGetValue, 1004);
  EXPECT_EQ(s.ValueCmd(r.c), 1);
  EXPECT_STREQ(r.text(), "/rec/");
  EXPECT_EQ(r->flags & 0x2040u, 0x2040u);
}

TEST(ValueCmd, ARecordFolderTooLongForTheMemberIsRefused) {
  RecordingSettings s;
  // A known folder is planted first so that a partial copy of the refused text would show.
  strcpy(s.m_recordDirectory, "/kept/");
  Rec r(ctSetValue, 1004);
  std::string big(4100, 'd');
  r.put(big.c_str());
  EXPECT_EQ(s.ValueCmd(r.c), -1);
  EXPECT_STREQ(s.m_recordDirectory, "/kept/");
}

TEST(ValueCmd, PreviewBytesLargerThanTheRecordAreRefused) {
  RecordingSettings s;
  s.answers["getPreviewJPEG"] = 500;
  Rec small(ctGetValue, 1000001, MEDIACMD_HEADER_SIZE + 100);
  // The record has 100 data bytes and 500 are asked for. The refusal has to come before the
  // accessor runs, because the accessor would write into the buffer.
  small->position = 500;
  EXPECT_EQ(s.ValueCmd(small.c), -1);
  EXPECT_TRUE(s.calls.empty());
  Rec size(ctGetValue, 1000001, MEDIACMD_HEADER_SIZE + 100);
  // With kNone in position the same small record is accepted: the 500 comes back as a number and
  // no bytes need room.
  size->position = kNone;
  EXPECT_EQ(s.ValueCmd(size.c), 500);
}

TEST(ValueCmd, RecordFileNameAnswersAnEmptyText) {
  RecordingSettings s;
  Rec r(ctGetValue, 1005);
  r.put("old");
  r->flags = 0x80;
  EXPECT_EQ(s.ValueCmd(r.c), 1);
  EXPECT_EQ(r.text()[0], 0);
  // The flags are replaced, not added to: the 0x80 that was sent is gone.
  EXPECT_EQ(r->flags, 0x2040u);
  EXPECT_TRUE(s.calls.empty());
  Rec w(ctSetValue, 1005);
  EXPECT_EQ(s.ValueCmd(w.c), 0);
}

TEST(ValueCmd, SpaceFileNamePositions) {
  // The path lies at byte 9 of the data, and the zeroed bytes before it read as an empty text.
  // Whether it is found there depends on the id and on the separator: 100001 finds it with a
  // backslash but passes an empty name with a slash, while 100004 finds it with either.
  struct Case {
    uint32_t id;
    char sep;
    bool fromClipPlace;
  } cases[] = {{100001, '/', false}, {100003, '/', false}, {100004, '/', true},
               {100001, '\\', true}, {100002, '\\', true}, {100004, '\\', true}};
  // Indexed by id minus 100000, so 100003 gives setLoadFilmSpace. Entry 0 only fills the place of
  // an id the cases do not use.
  const char* names[] = {"", "setLoadClipSpace", "setLoadTCSpace", "setLoadFilmSpace", "setLoadEditSpace"};
  for (const Case& k : cases) {
    RecordingSettings s;
    Rec r(ctSetValue, k.id);
    std::string path = std::string("C:") + k.sep + "edl.txt";
    r.put(path.c_str(), 9);
    // Start and end are passed on as they are, and flag 0x200000 arrives as the final argument 1.
    r->start = 3, r->end = 4, r->flags = 0x200000;
    s.ValueCmd(r.c);
    std::string name = k.fromClipPlace ? path : "";
    EXPECT_EQ(s.joined(), std::string(names[k.id - 100000]) + "(\"" + name + "\", 3, 4, 1)") << k.id;
  }
}

TEST(ValueCmd, UserTexts) {
  RecordingSettings s;
  Rec r(ctSetValue, 900000);
  // The texts lie back to back, each starting after the terminator of the one before: "ann" takes
  // bytes 0 to 3, "pw" starts at 4 and takes three bytes, so "x" starts at 7.
  r.put("ann");
  r.put("pw", 4);
  r.put("x", 7);
  r->position = 9;
  s.ValueCmd(r.c);
  EXPECT_EQ(s.joined(), "setUserLogIn(\"ann\", \"pw\", \"x\", 9)");

  s.calls.clear();
  Rec one(ctSetValue, 900003);
  // A text that is absent but still inside the record arrives as an empty string, not as null.
  one.put("solo");
  s.ValueCmd(one.c);
  EXPECT_EQ(s.joined(), "setUserAdd(\"solo\", \"\", 0)");

  s.calls.clear();
  Rec longName(ctSetValue, 900000);
  // With a first text of 2055 characters the two texts after it are passed as null, which differs
  // from the empty strings a short first text gives.
  std::string big(2055, 'u');
  longName.put(big.c_str());
  s.ValueCmd(longName.c);
  EXPECT_EQ(s.joined(), "setUserLogIn(\"" + big + "\", null, null, 0)");

  s.calls.clear();
  Rec list(ctGetValue, 900002);
  list.put("a");
  list.put("b", 2);
  list->position = 1;
  s.ValueCmd(list.c);
  // The accessor gets the address of start inside the record, so anything it writes there goes
  // straight into the answer.
  EXPECT_EQ(s.joined(), "getUserList(1, \"a\", \"b\", " + p(&list->start) + ")");
}

TEST(ValueCmd, UserTextsAreReadOnlyWithinTheRecord) {
  RecordingSettings s;
  // Four data bytes hold "abcd" and nothing more. The accessor must still get a terminated text,
  // and the two texts that would follow lie past the end and count as empty.
  Rec r(ctSetValue, 900000, MEDIACMD_HEADER_SIZE + 4);
  memcpy(r.text(), "abcd", 4);  // no terminator inside the record
  s.ValueCmd(r.c);
  EXPECT_EQ(s.joined(), "setUserLogIn(\"abcd\", \"\", \"\", 0)");
}

TEST(ValueCmd, GpiInLogsOnlyForStartOne) {
  for (uint32_t start : {1u, 0u}) {
    RecordingSettings s;
    s.answers["getGPIIn"] = 5;
    qeltest::LogWatch log;
    Rec r(ctGetValue, 65541);
    r->start = start;
    s.ValueCmd(r.c);
    // One message comes before the accessor call and one after it with the answer. With start 0
    // neither may appear.
    EXPECT_EQ(log.has("getGPIIn called ValueCmd() qelsettings(2564)"), start == 1);
    EXPECT_EQ(log.has("post getGPIIn, returning 5"), start == 1);
  }
}

TEST(ValueCmd, RowsWithArgumentsAndAnswersOfTheirOwn) {
  RecordingSettings s;
  {
    Rec r(ctGetValue, 9);
    r->flags = 0xA80 | 0x1;
    s.ValueCmd(r.c);
    EXPECT_EQ(s.joined(), "getStart(" + p(&r->start) + ")");
    // Of the 0xA81 sent, the 0xA80 bits are dropped, bit 0x1 is kept, and 0x140 is added by the
    // answer.
    EXPECT_EQ(r->flags, 0x141u);
  }
  {
    s.calls.clear();
    // One get asks three accessors, and their answers 1, 3 and 0 land in the video, audio and info
    // masks.
    s.answers["getVidChan"] = 1, s.answers["getAudChan"] = 3, s.answers["getInfChan"] = 0;
    Rec r(ctGetValue, 100);
    s.ValueCmd(r.c);
    EXPECT_EQ(s.joined(), "getVidChan(); getAudChan(); getInfChan()");
    EXPECT_EQ(r->videoMask, 1u);
    EXPECT_EQ(r->audioMask, 3u);
    EXPECT_EQ(r->infoMask, 0u);
    EXPECT_EQ(r->position, 3u);
    EXPECT_EQ(r->flags & 0x60u, 0x60u);
  }
  {
    // Edit answers are cut to the bits their kind allows: 0x1FFFFFF loses its top bit and becomes
    // 0xFFFFFF, and a video answer of 6 becomes 0.
    s.answers["getAudEdit"] = 0x1FFFFFF, s.answers["getVidEdit"] = 6;
    Rec a(ctGetValue, 106), v(ctGetValue, 107);
    s.ValueCmd(a.c);
    s.ValueCmd(v.c);
    EXPECT_EQ(a->position, 0xFFFFFFu);
    EXPECT_EQ(v->position, 0u);
  }
  {
    s.calls.clear();
    s.answers["getAudInputLevel"] = 0;
    Rec r(ctGetValue, 202);
    s.ValueCmd(r.c);
    EXPECT_EQ(r->start, 0u);
    // The recorder writes nothing through the pointers it is given, so the upper bound 65536 is
    // put in by ValueCmd itself.
    EXPECT_EQ(r->end, 65536u);
    EXPECT_EQ(r->flags, 0x540u);
  }
  {
    s.calls.clear();
    Rec r(ctGetValue, 416);
    // Flag 0x20 makes the mask that was sent count, so the 2 reaches the accessor.
    r->flags = 0x20;
    r->videoMask = 2;
    s.ValueCmd(r.c);
    EXPECT_EQ(s.joined(), "getVidInGamma(2, " + p(&r->start) + ")");
  }
  {
    s.calls.clear();
    Rec set(ctSetValue, 400), get(ctGetValue, 400), total(ctSetValue, 912);
    set->flags = get->flags = 0x20;
    set->videoMask = get->videoMask = 4;
    set->position = 8;
    total->position = 12;
    s.ValueCmd(set.c);
    s.ValueCmd(get.c);
    s.ValueCmd(total.c);
    // The same mask 4 reaches the get but not the set, which passes 0 and takes its value from
    // position.
    EXPECT_EQ(s.joined(), "setVidInSelect(0, 8); getVidInSelect(4, " + p(&get->start) + "); setTotalTimeAvail(12)");
  }
  {
    s.calls.clear();
    Rec sup(ctValueSupported, 65537);
    sup->position = 3;
    // The supported query hands position to the accessor as the value to test, and the answer 7 is
    // reduced to 1.
    EXPECT_EQ(s.ValueCmd(sup.c), 1);
    EXPECT_EQ(s.joined(), "getClipModeSupported(3)");
  }
  {
    s.calls.clear();
    Rec r(ctGetValue, 3005);
    s.ValueCmd(r.c);
    EXPECT_EQ(s.joined(), "getUserData(" + p(r.c) + ")");
  }
  {
    s.calls.clear();
    Rec sent(ctGetValue, 157), none(ctSetValue, 1028), heads(ctGetValue, 29);
    sent->position = 77;
    heads->flags = 0x80;
    // Runs the class's own body for this one accessor. The other two records reach no accessor:
    // the get of 157 returns the position it was sent, and the set of 1028 returns -1.
    s.real.insert("getHeadsAndTails");
    EXPECT_EQ(s.ValueCmd(sent.c), 77);
    EXPECT_EQ(s.ValueCmd(none.c), -1);
    EXPECT_EQ(s.ValueCmd(heads.c), 0);
    EXPECT_EQ(heads->flags, 0x80u);
    EXPECT_EQ(s.joined(), "getHeadsAndTails()");
  }
}

TEST(ValueCmd, InlayAreaTravelsInDifferentFields) {
  RecordingSettings s;
  // Both run their own bodies, because the get has to read back what the set stored in the object.
  s.real = {"setInlaySourceArea", "getInlaySourceArea"};
  Rec set(ctSetValue, 1100009);
  // The second value goes in through end and comes back in start, and the third goes in through
  // start and comes back in end. The 101 returns as 100, so a set followed by a get does not
  // reproduce the record.
  set->position = 10, set->end = 20, set->start = 101, set->speed = 50;
  s.ValueCmd(set.c);
  EXPECT_EQ(s.calls[0], "setInlaySourceArea(10, 20, 101, 50)");
  Rec get(ctGetValue, 1100009);
  // Filled with other values first, so that a field the get fails to write is noticed.
  get->start = get->end = 1, get->speed = 1;
  s.ValueCmd(get.c);
  EXPECT_EQ(get->position, 10u);
  EXPECT_EQ(get->start, 20u);
  EXPECT_EQ(get->end, 100u);
  EXPECT_EQ(get->speed, 50);
}

TEST(ValueCmd, PiconAnswers) {
  std::string path20 = "/media/clip01.picon.";  // 20 characters
  // Position selects the request: 0 asks for the path, kNone for a size, and another number for
  // that many bytes. When bytes are delivered, position becomes 1 and size covers them, so 3000
  // bytes give 3076. A wanted position of kNone means a refusal, with the size cut back to the
  // bare header.
  struct Case {
    uint32_t size, position;
    int answer;
    uint32_t wantSize, wantPosition;
  } cases[] = {
      {MEDIACMD_STD_SIZE, 0, 1, MEDIACMD_STD_SIZE, 1},
      {MEDIACMD_STD_SIZE, kNone, 900, MEDIACMD_STD_SIZE, 900},
      {80, 0, 1, MEDIACMD_HEADER_SIZE, kNone},  // path does not fit: never grow the size
      {MEDIACMD_STD_SIZE, 3000, 3000, 3076, 1},
      {MEDIACMD_STD_SIZE, 3000, 0, MEDIACMD_HEADER_SIZE, kNone},
      {MEDIACMD_STD_SIZE, 3000, -1, MEDIACMD_HEADER_SIZE, kNone},
      {MEDIACMD_STD_SIZE, 5000, 5000, MEDIACMD_HEADER_SIZE, kNone},  // larger than the data area
      {200, 150, 900, MEDIACMD_HEADER_SIZE, kNone},  // a file size, not bytes, past the record
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.size) + "/" + std::to_string(k.position));
    Rec r(ctGetValue, 1000000, k.size);
    r->position = k.position;
    r->start = 12;
    // The accessor writes the path (or the bytes) into the buffer it receives.
    struct Writer : RecordingSettings {
      std::string path;
      int answer = 0;
      int getPiconFrame(char* b, uint32_t size, uint32_t, bool) override {
        calls.push_back("getPiconFrame");
        // Writes 21 bytes with the terminator, whatever the record holds. For the 80-byte record
        // that is more than its data area, so the accessor must not be handed that area directly.
        if (size == 0 || size == kNone) strcpy(b, path.c_str());
        else if (answer > 0 && static_cast<uint32_t>(answer) == size) memset(b, 'j', size);
        else strcpy(b, path.c_str());
        return answer;
      }
    } w;
    w.path = path20;
    w.answer = k.answer;
    EXPECT_EQ(w.ValueCmd(r.c), k.wantPosition == kNone ? -1 : static_cast<int>(k.wantPosition));
    EXPECT_EQ(r->size, k.wantSize);
    if (k.wantPosition != kNone && k.position == 0) {
      EXPECT_EQ(std::string(r.text()), path20);
      // The 12 sent in start is replaced by 250 when a path is answered.
      EXPECT_EQ(r->start, 250u);
    }
    if (k.wantPosition == 1 && k.position > 0) {
      // Checks the last byte asked for, index 2999 of 3000, which shows that the copy was not cut
      // short.
      EXPECT_EQ(r.text()[k.position - 1], 'j');
    }
  }
}

TEST(ValueCmd, TextAnswersAreCutToTheRecord) {
  struct Long : RecordingSettings {
    // Ignores the size it is given and writes 4001 bytes, so the buffer it receives has to be far
    // larger than the 16 data bytes of this record. The answer keeps 15 characters and the
    // terminator.
    int getQELChannelName(char* b, uint32_t) override {
      memset(b, 'n', 4000);
      b[4000] = 0;
      return 1;
    }
  } s;
  Rec r(ctGetValue, 60004, MEDIACMD_HEADER_SIZE + 16);
  EXPECT_EQ(s.ValueCmd(r.c), 1);
  EXPECT_EQ(std::string(r.text()), std::string(15, 'n'));
}

// Every id of the runs: listed ids reach their accessors, holes reach the fallback,
// and a -1 answer is cleaned up.
TEST(ValueCmd, WalkOverEveryRun) {
  // Both ends of each pair belong to the range, here and in the holes below.
  const std::pair<uint32_t, uint32_t> runs[] = {
      {1, 1030},       {3000, 3009},     {10000, 10005},   {20000, 20002},   {50000, 50011},
      {60000, 60004},  {64000, 64005},   {64250, 64265},   {65536, 65546},   {100000, 100006},
      {900000, 900006}, {1000000, 1000008}, {1100000, 1100021}, {0x7FFF0002, 0x7FFF0002}};
  const std::pair<uint32_t, uint32_t> holes[] = {
      {35, 89},   {98, 99},   {110, 149}, {158, 199},   {231, 299},   {313, 399},   {418, 499},
      {509, 599}, {613, 699}, {740, 899}, {917, 999},   {1024, 1027}, {64254, 64255}, {64262, 64264},
      {1000003, 1000003},     {1100005, 1100005},       {1100019, 1100020}};
  // Rows that call no accessor, or more than one.
  const std::map<std::pair<uint32_t, uint32_t>, size_t> special = {
      {{157, ctGetValue}, 0},      {{157, ctSetValue}, 0},      {{1005, ctGetValue}, 0},
      {{1005, ctSetValue}, 0},     {{1028, ctSetValue}, 0},     {{1029, ctSetValue}, 0},
      {{20000, ctSetValue}, 0},    {{20001, ctSetValue}, 0},    {{20002, ctSetValue}, 0},
      {{50009, ctSetValue}, 0},    {{50010, ctSetValue}, 0},    {{50011, ctSetValue}, 0},
      {{100005, ctGetValue}, 0},   {{100006, ctGetValue}, 0},   {{1000001, ctSetValue}, 0},
      {{1000006, ctGetValue}, 0},  {{1100015, ctGetValue}, 0},  {{0x7FFF0002, ctGetValue}, 0},
      {{95, ctSetValue}, 2},       {{96, ctSetValue}, 2},       {{100, ctGetValue}, 3},
      {{101, ctGetValue}, 3},      {{102, ctGetValue}, 3},
  };
  auto isHole = [&](uint32_t id) {
    return std::any_of(std::begin(holes), std::end(holes),
                       [id](const auto& h) { return id >= h.first && id <= h.second; });
  };
  // Counts ids, not calls: each id is sent twice, once as a get and once as a set.
  size_t listed = 0;
  for (const auto& run : runs) {
    for (uint32_t id = run.first; id <= run.second && id >= run.first; ++id) {
      if (!isHole(id)) ++listed;
      for (uint32_t command : {ctGetValue, ctSetValue}) {
        SCOPED_TRACE(std::to_string(id) + " command " + std::to_string(command));
        RecordingSettings s;
        // Accessors without a scripted answer now fail with -1, which takes the gets through the
        // clean-up checked below.
        s.fallbackAnswer = -1;
        Rec r(command, id);
        r->flags = 0x4;
        r->position = 5;
        r->start = 6;
        r.put("txt");
        s.ValueCmd(r.c);
        if (isHole(id)) {
          EXPECT_EQ(s.joined(), std::string(command == ctSetValue ? "setDefault(" : "getDefault(") + p(r.c) + ")");
          continue;
        }
        auto sp = special.find({id, command});
        size_t want = sp == special.end() ? 1 : sp->second;
        EXPECT_EQ(s.calls.size(), want) << s.joined();
        // A listed id must not slip through to the default accessors, which the number of calls
        // alone would not show.
        for (const auto& n : s.names()) EXPECT_TRUE(n != "getDefault" && n != "setDefault") << n;
        // Rows that produce an answer of their own leave another position and are exempt. The
        // others must have lost the flags, start and text they were sent with.
        if (command == ctGetValue && r->position == kNone) {
          EXPECT_EQ(r->flags, 0u);
          EXPECT_EQ(r->start, kNone);
          EXPECT_EQ(r->end, kNone);
          EXPECT_EQ(r.text()[0], 0);
        }
      }
      if (run.first == 0x7FFF0002) break;
    }
  }
  // The runs span 1145 ids and the holes take 811 of them, which leaves 334. Changing either list
  // changes this total.
  EXPECT_EQ(listed, 334u);
}

TEST(ValueCmd, EachCallReadsItsOwnValueMembers) {
  struct Echo : RecordingSettings {
    // Reads the member twice with a yield between, so a value put there by another thread shows up
    // as -2. Because this replaces the recording override, the threads do not touch the shared
    // call list.
    int getTc() override {
      uint32_t v = m_value;
      std::this_thread::yield();
      return m_value == v ? static_cast<int>(v) : -2;
    }
  } s;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < 300; ++i) {
        MEDIACMD cmd;
        mediaCmdInit(&cmd, ctGetValue, 0, 1);
        // Positions differ between threads because i stays below 1000: thread 2 at step 5 sends
        // 2005. An answer taken from another thread's call therefore cannot match.
        cmd.position = t * 1000 + i;
        if (s.ValueCmd(&cmd) != static_cast<int>(t * 1000 + i)) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
