/*
 * Checks that log lines reach their file whole, unchanged and in order. Each test logs to
 * QuorvelScope.log in a temporary folder of its own and reads the file back, mostly without
 * closing the log first, so a line has to be in the file once its call returns.
 */
#include "errlog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;

namespace {

class ErrLog : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDir("log");
    setenv("ORLIVEX_LOG_DIR", dir_.c_str(), 1);
    // Closing after setenv makes the next line open its file in the new folder.
    ErrLogClose();
    ErrLogSetFileName("QuorvelScope");
  }
  void TearDown() override { ErrLogClose(); }
  std::string log() { return readFile(dir_ + "/QuorvelScope.log"); }
  std::string dir_;
};

TEST_F(ErrLog, LevelLinesKeepTheirPrefixes) {
  ErrFmtOut(ERRLEVEL_STATUS, "STATUS(gen): %s\n\r", "one");
  ErrFmtOut(ERRLEVEL_CAUTION, "CAUTION(gen): %s\n\r", "Unable to close thread, terminating (OrlivexPanel)");
  // The format may follow the level directly or come after two further arguments, and none of
  // those values shows up in the text.
  ErrFmtOut(ERRLEVEL_WARNING, 0, 0, "WARNING(vHTTPD2): %s\n\r", "three");
  ErrFmtOut(ERRLEVEL_ERROR, 0, 0, "ERROR(rtIndex): %s\n\r", "four");
  ErrOut("\nquorvelScope Version: %d.%d.%d.%d\n", 7, 0, 0, 674);
  EXPECT_EQ(log(),
            "STATUS(gen): one\n\r"
            "CAUTION(gen): Unable to close thread, terminating (OrlivexPanel)\n\r"
            "WARNING(vHTTPD2): three\n\r"
            "ERROR(rtIndex): four\n\r"
            "\nquorvelScope Version: 7.0.0.674\n");
}

TEST_F(ErrLog, ReopensAfterCloseAndAppends) {
  ErrOut("a\n");
  ErrLogClose();
  ErrOut("b\n");
  EXPECT_EQ(log(), "a\nb\n");
}

TEST_F(ErrLog, LongLinesAreWrittenWhole) {
  std::string big(5000, 'x');
  ErrOut("%s\n", big.c_str());
  EXPECT_EQ(log(), big + "\n");
}

TEST_F(ErrLog, FileNameCannotLeaveTheLogFolder) {
  ErrLogSetFileName("../../escape");
  // The folder parts of the name are dropped, and ".log" is added to what remains.
  char path[4096];
  ASSERT_EQ(ErrLogGetPath(path, sizeof path), 0);
  EXPECT_EQ(std::string(path), dir_ + "/escape.log");
}

TEST_F(ErrLog, ConcurrentLinesDoNotInterleave) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i) ErrOut("thread%d line%03d end\n", t, i);
    });
  for (auto& th : threads) th.join();
  std::string text = log();
  std::regex line("thread[0-3] line[0-9]{3} end");
  size_t lines = 0, start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    // The pattern must match the whole line, so two mixed lines fail here, while the count of 4 *
    // 100 below catches lines that vanished.
    EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line)) << text.substr(start, end - start);
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, 400u);
}

}  // namespace
