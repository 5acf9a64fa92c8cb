// Record file names and the room on the record drive.
#include <gtest/gtest.h>

#include "syshelp_testing.h"
#include "testchannel.h"

using qeltest::LogWatch;
using qeltest::TestChannel;

namespace {

constexpr uint64_t kMiB = 1ull << 20;
// 2^50 bytes. The overflow limit of 2PB is 2^51 bytes, which is 2^31 MiB, one more than the
// 0x7FFFFFFF the rows below expect as the cap.
constexpr uint64_t kPB = 1ull << 50;
// These texts are matched against the log as they stand, spelling included, so they have to change
// together with the logging code.
const char kOutOfSpace[] = "WARNING(vbcDir): Record drive out of space (less then safety)";
const char kFreeFailed[] = "WARNING(vbcDir): Record drive free space check returned -1";
const char kTotalFailed[] = "WARNING(vbcDir): Record drive total space check returned -1";
const char kOverflow[] = "WARNING(vbcDir): Record drive space overflow (> 2PB)";

// Scripts the disk answers for as long as the object lives. The destructor switches scripting off
// again, so a real measurement in a later test is not fed figures left over from here.
struct ScriptedDisk {
  ScriptedDisk(uint64_t freeBytes, uint64_t totalBytes) { SysTestScriptDiskSpace(1, freeBytes, totalBytes); }
  ~ScriptedDisk() { SysTestScriptDiskSpace(0, 0, 0); }
  static std::string lastPath() {
    char p[256];
    SysTestDiskQueries(p, sizeof p);
    return p;
  }
  static uint32_t queries() { return SysTestDiskQueries(nullptr, 0); }
};

// One answer of the disk and what must come of it: mb holds whole MiB, rem the bytes left over,
// and lines the complete list of expected warnings, so an extra warning fails the row too.
struct DriveCase {
  uint64_t bytes;
  int result;
  unsigned mb, rem;
  std::vector<const char*> lines;
};

// The same answers from the letter form and from the record-folder form.
TEST(DriveFree, ByteCountsLessTheSafetyMargin) {
  // The margin is 25 MiB, or 26214400 bytes. Exactly that much free leaves 0 and a warning, one
  // byte more leaves rem 1, and 1024 MiB leaves 999. Above the cap mb stays at 0x7FFFFFFF while
  // rem is still the true remainder: 0 for 3 PB, 0xFFFFF for all ones. Zero bytes free counts as a
  // failure, with both outputs all ones and no warning.
  const DriveCase cases[] = {
      {26214400, 0, 0, 0, {kOutOfSpace}},
      {26214401, 0, 0, 1, {}},
      {1024 * kMiB, 0, 999, 0, {}},
      {~0ull, 0, 0x7FFFFFFF, 0xFFFFF, {kFreeFailed, kOverflow}},
      {3 * kPB, 0, 0x7FFFFFFF, 0, {kOverflow}},
      {0, -1, 0xFFFFFFFF, 0xFFFFFFFF, {}},
  };
  for (const DriveCase& c : cases) {
    for (bool byPath : {false, true}) {
      TestChannel ch(false);
      ScriptedDisk disk(c.bytes, 0);
      LogWatch log;
      // No row expects 7, so an output that was never written shows up.
      unsigned mb = 7, rem = 7;
      int r = byPath ? ch.m_getDriveFree("/rec/", &mb, &rem) : ch.m_getDriveFree('D', &mb, &rem);
      EXPECT_EQ(r, c.result) << c.bytes;
      EXPECT_EQ(mb, c.mb) << c.bytes;
      EXPECT_EQ(rem, c.rem) << c.bytes;
      // The letter form asks about "D/", while the folder form passes its path on unchanged.
      EXPECT_EQ(ScriptedDisk::lastPath(), byPath ? "/rec/" : "D/");
      size_t warnings = log.count("WARNING(vbcDir)");
      EXPECT_EQ(warnings, c.lines.size()) << c.bytes;
      for (const char* line : c.lines) EXPECT_TRUE(log.has(line)) << line;
    }
  }
}

// A refused root character returns -1 and leaves the outputs alone, whereas a folder that fails
// sets them to all ones. Callers can't treat the two failures alike.
TEST(DriveFree, RootDrivesAreRefusedAndNullOutputsSkipped) {
  TestChannel ch(false);
  ScriptedDisk disk(1024 * kMiB, 0);
  for (char d : {'/', '\\'}) {
    unsigned mb = 7, rem = 7;
    EXPECT_EQ(ch.m_getDriveFree(d, &mb, &rem), -1);
    EXPECT_EQ(mb, 7u);
    EXPECT_EQ(rem, 7u);
  }
  // The refusal comes before the disk is asked.
  EXPECT_EQ(ScriptedDisk::queries(), 0u);
  EXPECT_EQ(ch.m_getDriveFree('E', nullptr, nullptr), 0);
  unsigned mb = 0;
  EXPECT_EQ(ch.m_getDriveFree("", &mb, nullptr), -1);
  EXPECT_EQ(ch.m_getDriveFree(static_cast<const char*>(nullptr), &mb, nullptr), -1);
  EXPECT_EQ(mb, 0xFFFFFFFFu);
}

TEST(DriveTotal, LettersAreAskedOtherCharactersAnswerTheLargestFigure) {
  // Only letters reach the disk. '1' gets the capped figure and the overflow warning with no
  // query, although 1024 MiB is scripted. 'Q' with 0 bytes still returns 0, unlike the folder
  // form, which fails on a total of 0.
  struct Case {
    char drive;
    uint64_t bytes;
    unsigned mb, rem;
    uint32_t queries;
    std::vector<const char*> lines;
  } cases[] = {
      {'1', 1024 * kMiB, 0x7FFFFFFF, 0xFFFFF, 0, {kOverflow}},
      {'c', 1024 * kMiB, 1024, 0, 1, {}},
      {'Z', ~0ull, 0x7FFFFFFF, 0xFFFFF, 1, {kTotalFailed, kOverflow}},
      {'Q', 0, 0, 0, 1, {}},
  };
  for (const Case& c : cases) {
    TestChannel ch(false);
    ScriptedDisk disk(0, c.bytes);
    LogWatch log;
    unsigned mb = 7, rem = 7;
    EXPECT_EQ(ch.m_getDriveTotal(c.drive, &mb, &rem), 0);
    EXPECT_EQ(mb, c.mb) << c.drive;
    EXPECT_EQ(rem, c.rem) << c.drive;
    // Comparing the count row by row works only because each new ScriptedDisk starts it again.
    EXPECT_EQ(ScriptedDisk::queries(), c.queries) << c.drive;
    EXPECT_EQ(log.count("WARNING(vbcDir)"), c.lines.size()) << c.drive;
    for (const char* line : c.lines) EXPECT_TRUE(log.has(line)) << line;
  }
}

TEST(DriveTotal, ByRecordFolder) {
  TestChannel ch(false);
  {
    // No safety margin is taken from a total: 2048 MiB and 5 bytes come back as exactly that.
    ScriptedDisk disk(0, 2048 * kMiB + 5);
    unsigned mb = 0, rem = 0;
    EXPECT_EQ(ch.m_getDriveTotal("/rec/", &mb, &rem), 0);
    EXPECT_EQ(mb, 2048u);
    EXPECT_EQ(rem, 5u);
  }
  {
    ScriptedDisk disk(0, 0);  // the folder cannot be measured
    unsigned mb = 0, rem = 0;
    EXPECT_EQ(ch.m_getDriveTotal("/rec/", &mb, &rem), -1);
    EXPECT_EQ(mb, 0xFFFFFFFFu);
    EXPECT_EQ(rem, 0xFFFFFFFFu);
  }
}

// Without scripting, the folder form measures the real file system of a real folder.
TEST(DriveSpace, ARealRecordFolderIsMeasured) {
  TestChannel ch(false);
  const std::string dir = orlivex::test::makeTempDir("rec") + "/";
  unsigned freeMb = 0, totalMb = 0;
  EXPECT_EQ(ch.m_getDriveTotal(dir.c_str(), &totalMb, nullptr), 0);
  EXPECT_GT(totalMb, 0u);
  int r = ch.m_getDriveFree(dir.c_str(), &freeMb, nullptr);
  EXPECT_EQ(r, 0);
  // Free space has the margin taken off and the total has not, so this holds even on an empty
  // disk.
  EXPECT_LE(freeMb, totalMb);
  unsigned mb = 0;
  EXPECT_EQ(ch.m_getDriveFree((dir + "missing/").c_str(), &mb, nullptr), -1);
}

TEST(RecFileNames, NumberedNamesBeforeTheExtension) {
  TestChannel ch(false);
  char name[] = "/rec/take.mov";
  EXPECT_EQ(ch.m_setRecFileName(name, 3), 0);
  EXPECT_EQ(ch.m_recFileCount, 3u);
  EXPECT_STREQ(ch.m_recFileNames[0], "/rec/take.mov");
  EXPECT_STREQ(ch.m_recFileNames[1], "/rec/take0001.mov");
  EXPECT_STREQ(ch.m_recFileNames[2], "/rec/take0002.mov");
  EXPECT_EQ(ch.m_recFileNames[3], nullptr);

  // A second call replaces the three names. 25 is the largest count accepted; 26 is refused before
  // the table is touched, so the earlier 25 names survive.
  EXPECT_EQ(ch.m_setRecFileName(name, 25), 0);
  EXPECT_STREQ(ch.m_recFileNames[24], "/rec/take0024.mov");

  char other[] = "/rec/other.wav";
  EXPECT_EQ(ch.m_setRecFileName(other, 26), -1);
  EXPECT_EQ(ch.m_recFileCount, 25u);
  EXPECT_STREQ(ch.m_recFileNames[0], "/rec/take.mov");
}

// Entry 0 keeps the caller's spelling, but the numbered ones are resolved: "/rec/../rec/clip"
// gives "/rec/clip0001", with the number at the end as there is no extension. A count of 0 still
// stores entry 0.
TEST(RecFileNames, FirstEntryAsGivenTheOthersAbsolute) {
  struct Case {
    const char* name;
    unsigned count;
    std::string entry1;
  } cases[] = {
      {"/rec/../rec/clip", 2, "/rec/clip0001"},
      {"/rec/take.mov", 1, ""},
      {"/rec/take.mov", 0, ""},
  };
  for (const Case& c : cases) {
    TestChannel ch(false);
    std::string name = c.name;
    EXPECT_EQ(ch.m_setRecFileName(name.data(), c.count), 0);
    EXPECT_EQ(ch.m_recFileCount, c.count);
    ASSERT_NE(ch.m_recFileNames[0], nullptr);
    EXPECT_STREQ(ch.m_recFileNames[0], c.name);
    if (c.entry1.empty()) {
      EXPECT_EQ(ch.m_recFileNames[1], nullptr);
    } else {
      EXPECT_EQ(ch.m_recFileNames[1], c.entry1);
    }
  }
  TestChannel rel(false);
  char relative[] = "take.mov";
  ASSERT_EQ(rel.m_setRecFileName(relative, 2), 0);
  EXPECT_STREQ(rel.m_recFileNames[0], "take.mov");
  // Only the leading slash is checked, since the rest depends on the working directory.
  EXPECT_EQ(rel.m_recFileNames[1][0], '/');
}

TEST(RecFileNames, ClearingAnEmptyTableChangesNothing) {
  TestChannel ch(false);
  EXPECT_EQ(ch.m_clrRecFileName(), 0);
  EXPECT_EQ(ch.m_recFileCount, 0u);
  char name[] = "/rec/a.mov";
  ch.m_setRecFileName(name, 4);
  EXPECT_EQ(ch.m_clrRecFileName(), 0);
  EXPECT_EQ(ch.m_recFileCount, 0u);
  for (char* e : ch.m_recFileNames) EXPECT_EQ(e, nullptr);
}

// Only what follows the last dot is replaced, and a dot that starts the file name is not an
// extension, so ".hidden" gains ".wav" instead of becoming it.
TEST(ChangeExt, ReplacesTheExtension) {
  struct Case {
    const char* path;
    const char* ext;
    const char* want;
  } cases[] = {
      {"/rec/take.mov", ".wav", "/rec/take.wav"},
      {"/rec/take", ".wav", "/rec/take.wav"},
      {"/rec/a.b.mov", ".mxf", "/rec/a.b.mxf"},
      {"/rec/.hidden", ".wav", "/rec/.hidden.wav"},
  };
  TestChannel ch(false);
  for (const Case& c : cases) {
    // The path is edited in place and may grow, as "/rec/take" does by four characters, so the
    // buffer needs room beyond the text.
    char path[CQELBase::kPathRoom];
    snprintf(path, sizeof path, "%s", c.path);
    EXPECT_EQ(ch.ChangeExt(path, c.ext), 0);
    EXPECT_STREQ(path, c.want);
  }
}

}  // namespace
