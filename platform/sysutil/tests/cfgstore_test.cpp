/*
 * Checks the configuration store through its ymCFG calls. Handle -1 stands for the store whose
 * file ORLIVEX_CONFIG names, while ymCFGOpen answers a positive handle for an ini file. The last
 * argument of the value calls picks writing (1) or reading (0). Closing drops what is held in
 * memory, so a read after a close has to come from the file, which is how the tests tell saved
 * values from unsaved ones.
 */
#include "ymcfg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

namespace {

// Each test points the store at a file of its own and drops what was loaded.
class CfgStore : public ::testing::Test {
 protected:
  // The close follows setenv so that nothing loaded from an earlier path is still held when the
  // test makes its first call.
  void SetUp() override {
    file_ = makeTempDir("cfg") + "/store.txt";
    setenv("ORLIVEX_CONFIG", file_.c_str(), 1);
    ymCFGClose(-1, 0);
  }
  void TearDown() override { ymCFGClose(-1, 0); }

  std::string file_;
};

TEST_F(CfgStore, MissingValuesFailAndLeaveTheOutputAlone) {
  // A preset of 77 shows that a failed read writes nothing, not even a zero.
  uint32_t v = 77;
  EXPECT_EQ(ymCFGValueDword(-1, "QEL\\Internal0", "VideoType", &v, 0), -1);
  EXPECT_EQ(v, 77u);

  char buf[8] = "keep";
  uint32_t len = sizeof buf;
  EXPECT_EQ(ymCFGValueString(-1, "QEL\\Internal0", "Name", buf, &len, 0), -1);
  EXPECT_STREQ(buf, "keep");
}

TEST_F(CfgStore, WriteSaveAndReloadFromTheFile) {
  uint32_t v = 0xFFFFFFFF;
  ASSERT_EQ(ymCFGValueDword(-1, "QEL\\Internal0", "TCType", &v, 1), 0);
  // Holds the characters that carry meaning in the file's own layout: the equals sign, the percent
  // sign, the line break and the brackets.
  const std::string awkward = "a=b%c\n[x]\tend";
  // When writing, the length counts the characters without the final zero. When reading, it goes
  // in as the size of the buffer and comes back as the length of the text.
  uint32_t len = static_cast<uint32_t>(awkward.size());
  ASSERT_EQ(ymCFGValueString(-1, "QEL\\Config", "ClipFile", const_cast<char*>(awkward.c_str()), &len, 1), 0);
  ASSERT_EQ(ymCFGSave(-1, 0, 0), 0);
  ASSERT_EQ(ymCFGClose(-1, 0), 0);

  EXPECT_NE(readFile(file_).find("[QEL\\Internal0]"), std::string::npos);

  uint32_t back = 0;
  // Key and value names match in any letter case, and a trailing backslash on the key makes no
  // difference.
  ASSERT_EQ(ymCFGValueDword(-1, "qel\\internal0\\", "tctype", &back, 0), 0);
  EXPECT_EQ(back, 0xFFFFFFFFu);
  char buf[64] = {};
  len = sizeof buf;
  ASSERT_EQ(ymCFGValueString(-1, "QEL\\Config", "ClipFile", buf, &len, 0), 0);
  EXPECT_EQ(std::string(buf), awkward);
  EXPECT_EQ(len, awkward.size());
}

// Texts that already look escaped must come back as they were written.
TEST_F(CfgStore, PercentTextsSurviveSaveAndReload) {
  // If a percent sign were saved as it stands, "%41" could come back as "A" and "100%25" as
  // "100%". "50%" ends where an escape would still want its digits.
  const struct {
    const char* name;
    std::string text;
  } values[] = {{"Hex", "%41"}, {"Escape", "100%25"}, {"Last", "50%"}};
  for (const auto& v : values) {
    uint32_t len = static_cast<uint32_t>(v.text.size());
    ASSERT_EQ(ymCFGValueString(-1, "QEL\\Config", v.name, const_cast<char*>(v.text.c_str()), &len, 1), 0);
  }
  ASSERT_EQ(ymCFGSave(-1, 0, 0), 0);
  ASSERT_EQ(ymCFGClose(-1, 0), 0);

  for (const auto& v : values) {
    char buf[32] = {};
    uint32_t len = sizeof buf;
    ASSERT_EQ(ymCFGValueString(-1, "QEL\\Config", v.name, buf, &len, 0), 0) << v.name;
    EXPECT_EQ(std::string(buf), v.text) << v.name;
    EXPECT_EQ(len, v.text.size()) << v.name;
  }
}

TEST_F(CfgStore, UnsavedChangesAreDroppedByCloseWithoutSave) {
  uint32_t v = 5;
  ymCFGValueDword(-1, "K", "A", &v, 1);
  // The 0 discards the pending value, so the next read fails; the 1 in the later close saves
  // first.
  ymCFGClose(-1, 0);
  EXPECT_EQ(ymCFGValueDword(-1, "K", "A", &v, 0), -1);
  v = 6;
  ymCFGValueDword(-1, "K", "A", &v, 1);
  ymCFGClose(-1, 1);
  // Cleared so that the 6 expected below can only come from the store.
  v = 0;
  EXPECT_EQ(ymCFGValueDword(-1, "K", "A", &v, 0), 0);
  EXPECT_EQ(v, 6u);
}

TEST_F(CfgStore, StringLengthQueryAndTruncatedRead) {
  char text[] = "HelloWorld";
  uint32_t len = 10;
  ASSERT_EQ(ymCFGValueString(-1, "K", "S", text, &len, 1), 0);

  // A null buffer asks for the length alone, so a caller can size its buffer first.
  uint32_t need = 0;
  ASSERT_EQ(ymCFGValueString(-1, "K", "S", nullptr, &need, 0), 0);
  EXPECT_EQ(need, 10u);

  // Six bytes hold "Hello" and the final zero. The call still succeeds, and room comes back as the
  // full 10, which is how a caller notices the cut.
  char small[6];
  uint32_t room = sizeof small;
  ASSERT_EQ(ymCFGValueString(-1, "K", "S", small, &room, 0), 0);
  EXPECT_STREQ(small, "Hello");
  EXPECT_EQ(room, 10u);
}

TEST_F(CfgStore, TypesDoNotMix) {
  uint32_t v = 3;
  ymCFGValueDword(-1, "K", "V", &v, 1);
  char buf[16];
  uint32_t len = sizeof buf;
  EXPECT_EQ(ymCFGValueString(-1, "K", "V", buf, &len, 0), -1);
  char s[] = "12";
  len = 2;
  ymCFGValueString(-1, "K", "V", s, &len, 1);  // a string replaces the number
  EXPECT_EQ(ymCFGValueDword(-1, "K", "V", &v, 0), -1);
}

TEST_F(CfgStore, SaveFailsWhenTheFolderCannotBeMade) {
  // A plain file where the store's folder should be.
  std::string blocker = makeTempDir("blk") + "/file";
  writeFile(blocker, "x");
  // The path runs through a plain file, so no folder can be created there, whatever rights the
  // test runs with.
  std::string bad = blocker + "/store.txt";
  setenv("ORLIVEX_CONFIG", bad.c_str(), 1);
  ymCFGClose(-1, 0);
  uint32_t v = 1;
  ymCFGValueDword(-1, "K", "A", &v, 1);
  EXPECT_EQ(ymCFGSave(-1, 0, 0), -1);
}

TEST_F(CfgStore, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (uint32_t i = 0; i < 200; ++i) {
        std::string name = "V" + std::to_string(t) + "_" + std::to_string(i);
        ymCFGValueDword(-1, "QEL\\Stress", name.c_str(), &i, 1);
        // Each thread saves at i = 0, 50, 100 and 150, so saves overlap with the other threads'
        // writes.
        if (i % 50 == 0) ymCFGSave(-1, 0, 0);
      }
    });
  }
  for (auto& th : threads) th.join();
  // Saving and closing first makes the reads below go through the file, so a value lost in memory
  // or on the way to disk shows up.
  ASSERT_EQ(ymCFGClose(-1, 1), 0);
  for (int t = 0; t < 8; ++t) {
    for (uint32_t i = 0; i < 200; ++i) {
      std::string name = "V" + std::to_string(t) + "_" + std::to_string(i);
      uint32_t v = 9999;
      ASSERT_EQ(ymCFGValueDword(-1, "QEL\\Stress", name.c_str(), &v, 0), 0) << name;
      ASSERT_EQ(v, i);
    }
  }
}

TEST_F(CfgStore, EnumerationAndSubKeys) {
  uint32_t v = 1;
  ymCFGValueDword(-1, "QEL\\NetServer\\HttpDirs", "Count", &v, 1);
  char p[] = "/srv";
  uint32_t len = 4;
  ymCFGValueString(-1, "QEL\\NetServer\\HttpDirs", "Path", p, &len, 1);
  // HttpDirs holds only values, so it counts as a sub-key of NetServer but has none of its own.
  EXPECT_EQ(ymCFGHasSubKey(-1, "QEL\\NetServer"), 1);
  EXPECT_EQ(ymCFGHasSubKey(-1, "QEL\\NetServer\\HttpDirs"), 0);
  // A key exists when it holds values or sub-keys; a value's name is no key.
  EXPECT_EQ(ymCFGKeyExists(-1, "QEL\\NetServer\\HttpDirs"), 1);
  EXPECT_EQ(ymCFGKeyExists(-1, "qel\\netserver"), 1);
  EXPECT_EQ(ymCFGKeyExists(-1, "QEL\\NetServer\\HttpDirs\\Path"), 0);
  EXPECT_EQ(ymCFGKeyExists(-1, "QEL\\Nowhere"), 0);

  char name[32];
  uint32_t type = 99;
  // The index starts at 0: Count is 0, Path is 1, and 2 is past the end.
  ASSERT_EQ(ymCFGGetNext(-1, "QEL\\NetServer\\HttpDirs", 1, name, sizeof name, &type), 0);
  EXPECT_STREQ(name, "Path");
  EXPECT_EQ(type, static_cast<uint32_t>(YMCFG_TYPE_STRING));
  EXPECT_EQ(ymCFGGetNext(-1, "QEL\\NetServer\\HttpDirs", 2, name, sizeof name, &type), -1);
}

TEST_F(CfgStore, OpenReadsAPlainIniFile) {
  std::string ini = makeTempDir("ini") + "/My Profile.ini";
  // One line has blanks around the equals sign and the other has none; the blank inside "ProRes
  // 422" must survive.
  writeFile(ini, "[My_Profile]\nfiletype = 135\ncodec=ProRes 422\n");
  int h = ymCFGOpen(ini.c_str(), 0);
  ASSERT_GT(h, 0);
  uint32_t type = 0;
  EXPECT_EQ(ymCFGValueDword(h, "My_Profile", "filetype", &type, 0), 0);
  EXPECT_EQ(type, 135u);
  char codec[32];
  uint32_t len = sizeof codec;
  EXPECT_EQ(ymCFGValueString(h, "My_Profile", "codec", codec, &len, 0), 0);
  EXPECT_STREQ(codec, "ProRes 422");
  // Text read from a plain file carries no type, so "135" reads as a number while "ProRes 422" is
  // refused as one.
  EXPECT_EQ(ymCFGValueDword(h, "My_Profile", "codec", &type, 0), -1);
  EXPECT_EQ(ymCFGClose(h, 0), 0);
  EXPECT_EQ(ymCFGValueDword(h, "My_Profile", "filetype", &type, 0), -1);
  EXPECT_EQ(ymCFGOpen((ini + ".missing").c_str(), 0), -1);
}

}  // namespace
