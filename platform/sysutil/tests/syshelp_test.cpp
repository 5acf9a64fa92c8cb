/*
 * Checks a set of system helpers: key names, text trimming, file names and backups, folders,
 * drives, the error log, and memory and CPU figures. Many of the helpers edit the caller's buffer
 * in place, so the tables of cases copy their input into a scratch buffer before each call. The
 * error log and the scripted figures outlast a single test, so the tests count from what they find
 * and switch the scripts off again.
 */
#include "syshelp.h"
#include "syshelp_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "testsupport.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

namespace {

// A path that does not exist answers false, just like one that is no folder.
bool isDir(const std::string& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(SysHelp, RegBuildKeyAppendsTheChannelWithinTheRoom) {
  struct Case {
    const char* prefix;
    int channel;
    // The size of the whole buffer, final zero included; 0 sets no limit. The prefix has 12
    // characters, so one digit and the zero fit exactly into 14, while two digits do not and leave
    // the key as it was.
    uint32_t room;
    int result;
    const char* key;
  } cases[] = {
      {"QEL\\Internal", 0, 0, 0, "QEL\\Internal0"},
      {"QEL\\Internal", 12, 64, 0, "QEL\\Internal12"},
      {"QEL\\Internal", 12, 14, -1, "QEL\\Internal"},  // "12" and the zero need 15
      {"QEL\\Internal", 1, 14, 0, "QEL\\Internal1"},
  };
  for (const Case& c : cases) {
    char key[64];
    std::strcpy(key, c.prefix);
    EXPECT_EQ(RegBuildKey(key, c.channel, c.room), c.result) << c.channel << "/" << c.room;
    EXPECT_STREQ(key, c.key);
  }
}

TEST(SysHelp, StripEndCutsTrailingBlanksWithinTheLength) {
  struct Case {
    const char* text;
    // Only this many characters are looked at. "ab  cd" with length 4 is treated as "ab  " and
    // becomes "ab", so the rest is lost.
    uint32_t length;
    const char* result;
  } cases[] = {
      {"clip.mov   ", 4096, "clip.mov"}, {"a b \t", 4096, "a b"}, {"    ", 4096, ""},
      {"none", 4096, "none"},          {"ab  cd", 4, "ab"},     {"", 4096, ""},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.text);
    EXPECT_EQ(strStripEnd(buf, c.length), std::strlen(c.result)) << c.text;
    EXPECT_STREQ(buf, c.result) << c.text;
  }
}

TEST(SysHelp, BaseNameSeparatesTheTrailingFrameNumber) {
  struct Case {
    const char* path;
    const char* base;
    // width keeps the leading zeros: 0042 is number 42 with width 4. At most the last ten digits
    // count, so 12345678901 splits into "1" and 2345678901, which still fits in 32 bits.
    uint32_t number, width;
  } cases[] = {
      {"/x/shot_0042.dpx", "shot_", 42, 4},
      {"/x/clip.mov", "clip", 0, 0},
      {"frame7", "frame", 7, 1},
      {"/x/12345678901.tif", "1", 2345678901u, 10},
      {"/x/99999999999.tif", "99999999999", 0, 0},  // ten digits above 32 bits: no number
  };
  for (const Case& c : cases) {
    char base[64];
    // The preset 99 shows that width is set to 0 when the name has no number.
    uint32_t width = 99;
    EXPECT_EQ(GetBaseName(c.path, base, &width), c.number) << c.path;
    EXPECT_STREQ(base, c.base) << c.path;
    EXPECT_EQ(width, c.width) << c.path;
  }
}

TEST(SysHelp, AudioCompanionsAreReportedByKind) {
  struct Case {
    std::vector<const char*> files;
    // A1 gives 1, A2 gives 2 and both give 3; AA gives 4 and the plain name 8. The kinds are not
    // added up: with A1, AA and plain files together the answer is 1. The extension matches in any
    // letter case.
    uint32_t result;
  } cases[] = {
      {{}, 0},
      {{"v.A1.Wav"}, 1},
      {{"v.A2.wav"}, 2},
      {{"v.A1.WAV", "v.A2.Wav"}, 3},
      {{"v.AA.wav"}, 4},
      {{"v.Wav"}, 8},
      {{"v.A1.Wav", "v.AA.Wav", "v.Wav"}, 1},
  };
  for (const Case& c : cases) {
    std::string dir = makeTempDir("aud");
    for (const char* f : c.files) writeFile(dir + "/" + f, "x");
    char base[4096];
    EXPECT_EQ(FindAudioForVideo((dir + "/v.mov").c_str(), ".wav", base), c.result) << c.files.size();
    EXPECT_EQ(std::string(base), dir + "/v");
  }
}

TEST(SysHelp, BackupsRotateAndAreFoundNewestFirst) {
  std::string dir = makeTempDir("bak");
  std::string file = dir + "/Clips.log";
  for (const char* content : {"one", "two", "three", "four"}) {
    writeFile(file, content);
    ASSERT_EQ(MakeFileBackups(file.c_str(), 3, 0), 0);
  }
  // Four versions were backed up with three kept, so "one" has been rotated out and number 0 is
  // the newest.
  const char* expected[] = {"four", "three", "two"};
  for (uint32_t n = 0; n < 3; ++n) {
    char path[4096];
    // The call replaces the file's name in this buffer with the backup's, so it is filled anew
    // each time. On failure the name stays as it was.
    std::strcpy(path, file.c_str());
    ASSERT_EQ(GetFileBackups(path, sizeof path, n), 0) << n;
    EXPECT_EQ(readFile(path), expected[n]);
  }
  char path[4096];
  std::strcpy(path, file.c_str());
  EXPECT_EQ(GetFileBackups(path, sizeof path, 3), -1);  // only three are kept
  EXPECT_EQ(std::string(path), file);
  EXPECT_EQ(GetFileBackups(path, static_cast<uint32_t>(file.size() + 3), 0), -1);  // name does not fit
  EXPECT_EQ(std::string(path), file);
  // A file that does not exist has nothing to back up, and that counts as success.
  EXPECT_EQ(MakeFileBackups((dir + "/missing").c_str(), 3, 0), 0);
}

TEST(SysHelp, MakeDirStructureCreatesTheFoldersOfAPath) {
  std::string dir = makeTempDir("mk");
  // What follows the last slash is taken for a file and not created, so a path has to end in a
  // slash for its last part to become a folder.
  EXPECT_EQ(MakeDirStructure((dir + "/a/b/file.edl").c_str()), 0);
  EXPECT_TRUE(isDir(dir + "/a/b"));
  EXPECT_FALSE(isDir(dir + "/a/b/file.edl"));
  EXPECT_EQ(MakeDirStructure((dir + "/c/d/").c_str()), 0);
  EXPECT_TRUE(isDir(dir + "/c/d"));
  writeFile(dir + "/plain", "x");
  EXPECT_EQ(MakeDirStructure((dir + "/plain/sub/").c_str()), -1);
}

TEST(SysHelp, DrivesMapToTheRootOnThisPlatform) {
  uint32_t drives = 0xFFFF;
  EXPECT_EQ(FindRecordDrives(&drives), 0);
  EXPECT_EQ(drives, 0u);
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"C:/rec/", "/rec/"}, {"D:rec", "/rec"}, {"/home/x", "/home/x"}, {"C", "/"}};
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.in);
    EXPECT_EQ(FindLastPhysicalDrive(buf), 0);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  EXPECT_GT(qelGetDiskTotalSpace("/"), 0u);
  EXPECT_EQ(qelGetDiskFreeSpace("/no/such/folder/"), 0u);
}

TEST(SysHelp, ErrorLogKeepsEntriesAndBoundsTheirText) {
  uint32_t count = 0;
  // Asks only for the count. The result is not checked, as the log may still be empty and entry 0
  // missing.
  ErrLogGet(0, 0, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr);
  uint32_t first = count;
  std::string longText(5000, 'x');
  ASSERT_EQ(ErrLogPut(7, "disk full"), 0);
  ASSERT_EQ(ErrLogPut(8, longText.c_str()), 0);
  EXPECT_EQ(ErrLogPut(9, nullptr), -1);

  char text[2048];
  uint32_t level = 0, length = 0;
  // Entries are numbered from the oldest, so the two added here are first and first + 1.
  ASSERT_EQ(ErrLogGet(first, sizeof text, &level, nullptr, nullptr, &count, &length, nullptr, text), 0);
  EXPECT_EQ(level, 7u);
  EXPECT_STREQ(text, "disk full");
  EXPECT_EQ(count, first + 2);
  ASSERT_EQ(ErrLogGet(first + 1, 10, &level, nullptr, nullptr, nullptr, &length, nullptr, text), 0);
  // The 5000 characters were cut to 1023 when stored. length reports that stored size even though
  // a room of 10 lets only 9 characters and the zero through.
  EXPECT_EQ(length, 1023u);
  EXPECT_EQ(std::strlen(text), 9u);
  EXPECT_EQ(ErrLogGet(first + 2, sizeof text, &level, nullptr, nullptr, nullptr, nullptr, nullptr, text), -1);
  EXPECT_LE(ErrLogGetStartMs(), ErrLogGetLastChange());
  EXPECT_LE(ErrLogGetLastChange(), ErrLogGetCurrentMs());
}

TEST(SysHelp, MemoryFiguresComeFromTheSystemOrTheScript) {
  uint64_t t = 0, u = 0, a = 0;
  ASSERT_EQ(GetMemoryUsage(&t, &u, &a), 0);
  EXPECT_GT(t, 0u);
  EXPECT_EQ(t, u + a);
  // The scripted figures do not add up on purpose: 5 + 6 is far from 2^33, so they must be passed
  // on as given and not worked out from one another.
  SysTestScriptMemoryUsage(1, 1ull << 33, 5, 6);
  GetMemoryUsage(&t, &u, &a);
  EXPECT_EQ(t, 1ull << 33);
  EXPECT_EQ(u, 5u);
  // A script stays in force until it is switched off, and would otherwise reach tests that run
  // later in the same process.
  SysTestScriptMemoryUsage(0, 0, 0, 0);
  SysTestScriptCpuUsage(1, 42);
  EXPECT_EQ(GetCpuUsage(), 42u);
  SysTestScriptCpuUsage(0, 0);
  EXPECT_LE(GetCpuUsage(), 100u);
}

}  // namespace
