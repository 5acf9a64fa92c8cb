/*
 * Drives the board's settings through avSetMode: ctGetValue reads a setting, ctSetValue writes one
 * and ctValueSupported asks whether the id is known. The BoardSettings fixture opens a board and
 * wraps the first two in get() and set(), which leave the call's return value in `result`; the
 * tests then check that value and the fields of the record. Values belong to a board and outlive
 * its handle, so many tests write, re-open and read again, and hwbTestReset() before and after
 * each test stops them leaking into the next. HsTables and EventLog add temporary folders for the
 * settings that deal with files.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hwboard.h"
#include "hwboard_testing.h"
#include "testsupport.h"

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::ScopedEnv;
using orlivex::test::writeFile;

// All ones stands for "nothing given" in position, start and audioMask. It is also the position an
// unknown id answers with.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// strnlen stops at the end of the data area, so a text that fills it without a terminator is not
// read past.
std::string textOf(const MEDIACMD& r) {
  return std::string(reinterpret_cast<const char*>(r.data),
                     strnlen(reinterpret_cast<const char*>(r.data), sizeof(r.data)));
}

class BoardSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    hwbTestReset();
    open();
  }
  void TearDown() override {
    if (h) avClose(&h);
    hwbTestReset();
  }
  // avOpen takes no board number, so the active board has to be set first. The old handle is
  // closed before the switch. A failed ASSERT here leaves only this helper; the calling test runs
  // on with a null handle.
  void open(uint32_t board = 0, uint32_t flags = AVOPEN_LOCAL, const char* name = nullptr) {
    if (h) avClose(&h);
    avSetActiveBoard(board);
    h = avOpen(1, 0xFFFF, flags, name, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
  }
  // For ids with several parts, position or audioMask says which part is asked for. The answer
  // overwrites the record, which comes back by value; the return code goes to `result`.
  MEDIACMD get(uint32_t id, uint32_t position = kNone, uint32_t audioMask = kNone) {
    MEDIACMD r;
    mediaCmdInit(&r, ctGetValue, 0x10040, id);
    r.position = position;
    r.audioMask = audioMask;
    result = avSetMode(&h, &r);
    return r;
  }
  // At most sizeof(data) - 1 characters are copied, so a long text never touches the last byte. A
  // null text leaves the data area as mediaCmdInit made it, which is how a test writes a number
  // alone.
  long set(uint32_t id, uint32_t position, uint32_t flags = 0x10040, const char* text = nullptr,
           uint32_t start = kNone, uint32_t audioMask = kNone) {
    MEDIACMD r;
    mediaCmdInit(&r, ctSetValue, flags, id);
    r.position = position;
    r.start = start;
    r.audioMask = audioMask;
    if (text) strncpy(reinterpret_cast<char*>(r.data), text, sizeof(r.data) - 1);
    return result = avSetMode(&h, &r);
  }

  HWBHANDLE h = nullptr;
  long result = 0;
};

// For an id the board does not know, position is the one field that may change: it becomes kNone.
// The other fields carry marks (8, 9, 3, "keep") that must come back as sent.
TEST_F(BoardSettings, UnknownIdsAnswerMinusOneAndTouchNothingElse) {
  for (uint32_t id : {0u, 123456u, 64021u, 10101u}) {
    MEDIACMD r;
    mediaCmdInit(&r, ctGetValue, 0x10040, id);
    r.position = 7;
    r.start = 8;
    r.end = 9;
    r.audioMask = 3;
    memcpy(r.data, "keep", 5);
    MEDIACMD sent = r;
    EXPECT_EQ(avSetMode(&h, &r), -1) << id;
    EXPECT_EQ(r.position, kNone) << id;
    // Position is known to differ, so it is put back before the whole records are compared byte by
    // byte.
    r.position = sent.position;
    EXPECT_EQ(memcmp(&r, &sent, sizeof(r)), 0) << id;
    EXPECT_EQ(hwbTestValue(h, id), -1) << id;
    MEDIACMD q;
    mediaCmdInit(&q, ctValueSupported, 0x10000, id);
    avSetMode(&h, &q);
    EXPECT_EQ(q.position, 0u) << id;
  }
  for (uint32_t id : {200u, 225u, 226u, 307u, 309u, 310u, 311u, 744u, 1048u, 10100u, 60002u, 64020u}) {
    MEDIACMD q;
    mediaCmdInit(&q, ctValueSupported, 0x10000, id);
    avSetMode(&h, &q);
    EXPECT_EQ(q.position, 1u) << id;
  }
}

// What the setup window reads when it opens on the built-in board.
TEST_F(BoardSettings, ListSettingsAnswerTheirValueAndWhatTheBoardOffers) {
  // The answer has the current value in position and the choices as a bit mask in start. For id
  // 200, 0x440 is 0x400 | 0x40: 0x400 is in effect and 0x40 could be chosen.
  struct Case {
    uint32_t id, position, offer;
  } cases[] = {
      {200, 0x400, 0x440},
      {307, 256, 0x100},
      {309, 1, 0x0F},
      {310, 1, 0x1F},
      {311, 1, 0x0F},
      {400, 0x100, 0x100},
      {730, 1, 0x1},
      {731, 0x2000, 0x1002000},
      {744, 0, 0},
      {1048, 0, 0x300},
      // 525 and 625 lines, 1080 lines 1920 wide, 720, 2048x1556, 2048x1080, 3840 and 4096 wide.
      {900, 0x2380B21D, 0x3653},
  };
  for (const Case& c : cases) {
    const MEDIACMD r = get(c.id);
    EXPECT_EQ(result, 1) << c.id;
    EXPECT_EQ(r.position, c.position) << c.id;
    EXPECT_EQ(r.start, c.offer) << c.id;
  }
  EXPECT_EQ(get(731).speed, 0x2000);
  const MEDIACMD present = get(225);
  EXPECT_EQ(present.position, 16u);
  EXPECT_EQ(present.start, 0xFFFFu);
  // 225 can be read but not written.
  EXPECT_EQ(set(225, 3), -1);
}

TEST_F(BoardSettings, SettingsRoundTripAndSurviveAReopenOfTheirBoard) {
  struct Case {
    uint32_t id, value, initial;
  } cases[] = {
      {200, 0x40, 0x400},
      {200, 0, 0x400},
      {307, 256, 256},
      {309, 8, 1},
      {400, 0x100, 0x100},
      {730, 1, 1},
      {731, 0x1000000, 0x2000},
      {744, 0, 0},
      {1048, 512, 0},
      {722, 8, 10},
      {727, 16, 128},
      {100, 0xFF, 0xFFFF},
      {228, 3, 0},
      {64016, 8, 8},
      {64017, 0, 1},
      {20004, 0, 0},
      {900, 0x2380B219, 0x2380B21D},
  };
  // Each value is read back right after its write, so both entries for 200 pass here although the
  // second replaces the first.
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.id, c.value), 1) << c.id;
    EXPECT_EQ(get(c.id).position, c.value) << c.id;
  }
  open(5);  // another board keeps its own
  for (const Case& c : cases) EXPECT_EQ(get(c.id).position, c.initial) << c.id << " on board 5";
  open();
  // 200 is set twice: the last value stands.
  for (const Case& c : cases) {
    if (c.id == 200) continue;
    EXPECT_EQ(get(c.id).position, c.value) << c.id << " after a re-open";
  }
  EXPECT_EQ(get(200).position, 0u);
  // The board opens in the format it was switched to.
  QELVIDEO v{};
  ASSERT_EQ(avGetInfo(&h, 1, 1, &v), 0);
  EXPECT_EQ(v.rate, 25u);
  // The test reset forgets them.
  avClose(&h);
  hwbTestReset();
  open();
  for (const Case& c : cases) EXPECT_EQ(get(c.id).position, c.initial) << c.id << " after the reset";
}

// The scopes compute BT.709 in SMPTE range: the answer names that space, and a space
// they would not show is refused with the one in effect in the record.
TEST_F(BoardSettings, TheColourSpaceAnsweredIsTheOneTheScopesDraw) {
  EXPECT_EQ(get(64016).position, 8u);
  const struct {
    uint32_t asked;
    int result;
  } cases[] = {{16, -1}, {0x40000010, -1}, {2, -1}, {0x40, -1}, {0, 1}, {8, 1}};
  // The asked value goes into both position and end. Asking for 0 succeeds, yet the record and the
  // next read still say 8.
  for (const auto& c : cases) {
    MEDIACMD r;
    mediaCmdInit(&r, ctSetValue, 0x10140, 64016);
    r.position = r.end = c.asked;
    r.start = 1;  // PQ
    EXPECT_EQ(avSetMode(&h, &r), c.result) << c.asked;
    EXPECT_EQ(r.position, 8u) << c.asked;
    EXPECT_EQ(get(64016).position, 8u) << c.asked;
  }
  EXPECT_EQ(get(64016).start, 1u);  // the transfer is kept
}

TEST_F(BoardSettings, ChoicesTheBoardDoesNotOfferAreRefused) {
  struct Case {
    uint32_t id, value;
  } cases[] = {
      {200, 0x1},     {307, 1}, {309, 0x10},   {309, 3}, {400, 0x4000}, {400, 0},   {730, 2},
      {731, 0x40000}, {744, 1}, {1048, 0x400}, {722, 0}, {722, 65},     {20004, 1}, {900, 0x2380B21F},
  };
  // The value is read before the attempt, since a refusal must leave it as it was. Being inside
  // the offered mask is not enough: 309 offers 0x0F, but 3 is 1 | 2, two choices at once, and is
  // refused.
  for (const Case& c : cases) {
    const uint32_t before = get(c.id).position;
    EXPECT_EQ(set(c.id, c.value), -1) << c.id << " := " << c.value;
    EXPECT_EQ(get(c.id).position, before) << c.id;
  }
}

// The setup window always writes 311; the converter chosen with 309 decides whose mode
// that is. Refilling its list sends 0, then the first mode, then the current one.
TEST_F(BoardSettings, PictureModeGoesToTheActiveConverter) {
  ASSERT_EQ(set(309, 8), 1);  // up to 1080
  EXPECT_EQ(set(311, 0), -1);
  EXPECT_EQ(set(311, 1), 1);
  // With 309 at 8, a write to 311 lands in 310: 310 then reads 8 while 311 keeps its initial 1.
  EXPECT_EQ(set(311, 8), 1);
  EXPECT_EQ(get(310).position, 8u);
  EXPECT_EQ(get(311).position, 1u);
  EXPECT_EQ(set(311, 0x20), -1) << "not an up-conversion mode";

  ASSERT_EQ(set(309, 2), 1);  // down to SD
  // With 309 at 2, the same write stays in 311, and the 8 stored in 310 is untouched.
  EXPECT_EQ(set(311, 4), 1);
  EXPECT_EQ(get(311).position, 4u);
  EXPECT_EQ(get(310).position, 8u);
  EXPECT_EQ(set(311, 0x10), -1) << "not a down-conversion mode";

  ASSERT_EQ(set(309, 1), 1);  // direct: nothing to convert
  // With 309 at 1 only the 0 is accepted here. It does not clear the stored mode: 311 still reads
  // 4 afterwards.
  EXPECT_EQ(set(311, 0), 1);
  EXPECT_EQ(set(311, 4), -1);
  EXPECT_EQ(get(311).position, 4u);
  open();
  EXPECT_EQ(get(310).position, 8u);
}

TEST_F(BoardSettings, AudioRoutingIsKeptPerOutput) {
  // Until it is set, output n is routed from bit n alone: output 5 answers 1 << 5 = 0x20.
  for (uint32_t out : {0u, 5u, 31u}) EXPECT_EQ(get(226, kNone, out).position, 1u << out) << out;
  EXPECT_EQ(set(226, 0x5, 0x12140, nullptr, kNone, 3), 1);
  EXPECT_EQ(set(226, 0x80000001, 0x12140, nullptr, kNone, 31), 1);
  // Outputs run from 0 to 31, one per bit of the 32-bit mask, so 32 is refused.
  EXPECT_EQ(set(226, 1, 0x12140, nullptr, kNone, 32), -1);
  open();
  EXPECT_EQ(get(226, kNone, 3).position, 0x5u);
  EXPECT_EQ(get(226, kNone, 31).position, 0x80000001u);
  EXPECT_EQ(get(226, kNone, 4).position, 0x10u);
  get(226);  // no output named
  EXPECT_EQ(result, -1);
}

TEST_F(BoardSettings, NetworkSourceKeepsAddressAndTransportApart) {
  MEDIACMD r = get(800);
  EXPECT_EQ(r.position, 0u) << "the test board is no network source";
  EXPECT_EQ(textOf(r), "");
  // A text with position kNone changes the address only; a position without text changes the
  // transport only. Neither write may wipe what the other stored.
  EXPECT_EQ(set(800, kNone, 0x12540, "ndi://HOST (Cam 2)"), 1);
  EXPECT_EQ(set(800, 2), 1);  // the transport type, no text
  r = get(800);
  EXPECT_EQ(r.position, 2u);
  EXPECT_EQ(textOf(r), "ndi://HOST (Cam 2)");
  EXPECT_EQ(set(800, kNone, 0x12540, "ndi://OTHER (Cam 3)"), 1);
  EXPECT_EQ(get(800).position, 2u);

  // The name has to be served before the open that asks for it. Board 18 then answers with its own
  // address and transport, and board 0 still has the ones written above.
  hwbTestServeName("ndi://STUDIO (Cam 1)");
  open(18, 0x1700, "ndi://STUDIO (Cam 1)");
  r = get(800);
  EXPECT_EQ(r.position, 1u);
  EXPECT_EQ(textOf(r), "ndi://STUDIO (Cam 1)");
  open(0);
  r = get(800);
  EXPECT_EQ(r.position, 2u);
  EXPECT_EQ(textOf(r), "ndi://OTHER (Cam 3)");
}

TEST_F(BoardSettings, TitleAndDevicesNameTheOpenBoard) {
  AVBOARDLIST list;
  ASSERT_GT(avGetAllBoards(&list), 0);
  bool virtualListed = false;
  for (uint32_t i = 0; i < list.count; ++i) virtualListed |= list.type[i] == AVBOARD_VIRTUAL;
  EXPECT_TRUE(virtualListed);

  hwbTestServeName("{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk");
  struct Case {
    uint32_t board, flags;
    const char* name;
    const char* title;
  } cases[] = {
      {0, 0x700, nullptr, "Test Pattern"},
      {7, 0x700, nullptr, "Test Pattern"},  // an unlisted board: the local hardware is the test board
      {15, 0x1700, "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk", "Avid Open I/O"},
  };
  for (const Case& c : cases) {
    open(c.board, c.flags, c.name);
    EXPECT_EQ(textOf(get(60002)), c.title) << c.board;
    const MEDIACMD d = get(20004);
    EXPECT_EQ(d.start, 0u);
    EXPECT_EQ(d.end, 1u);
    EXPECT_EQ(d.position, 0u);
    EXPECT_EQ(textOf(d), c.title);
  }
}

class HsTables : public BoardSettings {
 protected:
  // The word sent in position joins a table selector in the high bits with an operation in the low
  // ones; 2 names the table's file. For the curve, 0x40000000 | 2 = 0x40000002.
  MEDIACMD file(uint32_t table) { return get(64020, table | 2); }
  std::string dir = makeTempDir("hs");
};

TEST_F(HsTables, LoadRecordsAnExistingFileAndClearForgetsIt) {
  const std::string calib = dir + "/calib.hssc";
  ASSERT_TRUE(writeFile(calib, "table\n"));
  EXPECT_EQ(textOf(file(0)), "");
  EXPECT_EQ(set(64020, 0x00000002, 0x12040, calib.c_str()), 1);
  EXPECT_EQ(set(64020, 0x10000002, 0x12040, (dir + "/missing.hssc").c_str()), -1);
  EXPECT_EQ(set(64020, 0x10000002, 0x12040, dir.c_str()), -1) << "a folder is no table";
  // Operation 1 succeeds and leaves the recorded file name in place, as the reads after the
  // re-open show.
  EXPECT_EQ(set(64020, 0x00000001), 1);
  open();
  EXPECT_EQ(textOf(file(0)), calib);
  EXPECT_EQ(textOf(file(0x10000000)), "");
  EXPECT_EQ(textOf(file(0x40000000)), "");
  EXPECT_EQ(set(64020, 0x0000FFFF), 1);
  EXPECT_EQ(textOf(file(0)), "");
  get(64020, 0x20000002);
  EXPECT_EQ(result, -1) << "no such table";
}

TEST_F(HsTables, SaveWritesOnlyHsscNamesAndNeverForAQuery) {
  // Word 0x10 takes its value from start, not position: 1 is stored and 7 is refused.
  EXPECT_EQ(set(64020, 0x10, 0x10140, nullptr, 1), 1);
  EXPECT_EQ(get(64020, 0x40000002).start, 1u);
  EXPECT_EQ(set(64020, 0x10, 0x10140, nullptr, 7), -1);

  const std::string curve = dir + "/curve.hssc";
  ASSERT_EQ(set(64020, 0x40000003, 0x12040, curve.c_str()), 1);
  EXPECT_NE(readFile(curve).find("curve"), std::string::npos);
  EXPECT_EQ(textOf(file(0x40000000)), curve);

  // Each entry breaks one rule: the name must end in .hssc, the command must not come from a
  // query, and the operation must fit the table. A refusal must also create no file and leave the
  // recorded name alone.
  struct Case {
    uint32_t word, flags;
    std::string name;
  } refused[] = {
      {0x40000003, 0x12040, dir + "/curve.txt"},
      {0x40000003, 0x12040, dir + "/curve.hssc.sh"},
      {0x00000004, 0x12040 | cmdflagFromQuery, dir + "/remote.hssc"},
      {0x40000004, 0x12040, dir + "/wrong-table.hssc"},  // 4 saves the calibration only
      {0x00000003, 0x12040, dir + "/wrong-op.hssc"},     // 3 saves the curve only
      {0x10000003, 0x12040, dir + "/emulation.hssc"},    // the emulation is never saved
  };
  for (const Case& c : refused) {
    EXPECT_EQ(set(64020, c.word, c.flags, c.name.c_str()), -1) << c.name;
    EXPECT_NE(access(c.name.c_str(), F_OK), 0) << c.name;
  }
  EXPECT_EQ(textOf(file(0x40000000)), curve);
  const std::string calib = dir + "/calib.hssc";
  EXPECT_EQ(set(64020, 0x00000004, 0x12040, calib.c_str()), 1);
  EXPECT_EQ(textOf(file(0)), calib);
}

// Every text answer ends inside the record's data area, terminated.
TEST_F(HsTables, TextAnswersStayInsideTheDataArea) {
  const std::string longName = dir + "/" + std::string(200, 'n') + ".hssc";
  ASSERT_EQ(set(64020, 0x40000003, 0x12040, longName.c_str()), 1);
  ASSERT_EQ(set(800, kNone, 0x12540, std::string(300, 'a').c_str()), 1);
  struct Case {
    uint32_t id, position;
  } cases[] = {{800, kNone}, {20004, kNone}, {60002, kNone}, {64020, 0x40000002}, {10100, kNone}};
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(4188, 0xA5);
    MEDIACMD* r = reinterpret_cast<MEDIACMD*>(buf.data());
    mediaCmdInit(r, ctGetValue, 0x10040, c.id);
    // The data area begins at byte 76, so a size of 80 leaves 4 bytes for text. The buffer behind
    // it is filled again after mediaCmdInit, so a byte from 80 on that is not 0xA5 was written by
    // the answer.
    r->size = 80;  // three characters and the zero
    r->position = c.position;
    memset(buf.data() + 76, 0xA5, buf.size() - 76);
    avSetMode(&h, r);
    EXPECT_LE(strnlen(reinterpret_cast<char*>(buf.data() + 76), 4), 3u) << c.id;
    for (size_t i = 80; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5) << c.id << " byte " << i;
  }
}

class EventLog : public BoardSettings {
 protected:
  std::string httpd = makeTempDir("httpd");
  std::string events = httpd + "/events/";
  // Members are built in the order they are declared, so httpd must come before env. Both exist
  // before SetUp() opens the board.
  ScopedEnv env{"ORLIVEX_HTTPD_DIR", httpd};

  // The time is set after the write, because writing the file would stamp it with the current
  // time.
  void log(const std::string& name, time_t mtime) {
    ASSERT_TRUE(writeFile(events + name, "Time,Code,SubCode,Text\n"));
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (events + name).c_str(), times, 0), 0);
  }
};

TEST_F(EventLog, TheCurrentLogIsTheNewestFileOfTheEventsFolder) {
  MEDIACMD r = get(10100);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(textOf(r), "") << "no events folder";
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(r.start, 0u);

  ASSERT_EQ(mkdir(events.c_str(), 0700), 0);
  EXPECT_EQ(textOf(get(10100)), "");
  log("events_b.csv", 1700000000);
  log("events_a.csv", 1700000500);
  // Written last but with the oldest time, so neither the order of writing nor the highest name
  // can pick the winner: events_a.csv has the latest time.
  log("events_c.csv", 1600000000);
  r = get(10100);
  EXPECT_EQ(textOf(r), events + "events_a.csv");
  EXPECT_EQ(r.position, 0u);
  EXPECT_EQ(r.start, 1u);
  log("events_d.csv", 1700000500);  // as new: the later name
  EXPECT_EQ(textOf(get(10100)), events + "events_d.csv");
  EXPECT_EQ(set(10100, 0), -1);
}

}  // namespace
