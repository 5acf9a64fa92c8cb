#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testsupport.h"
#include "ymeventlog.h"
#include "ymos.h"

namespace {

using orlivex::test::makeTempDir;
using orlivex::test::ScopedEnv;
using orlivex::test::writeFile;

// Points the HTTP server's folder at a fresh temporary folder for one test.
class EventLogFolder : public ::testing::Test {
 protected:
  std::string httpd_ = makeTempDir("httpd");
  std::string events_ = httpd_ + "/events/";
  ScopedEnv env_{"ORLIVEX_HTTPD_DIR", httpd_};
};

TEST_F(EventLogFolder, FolderLiesInTheHttpServersFolder) {
  char buf[YM_MAX_PATH];
  ASSERT_EQ(ymEventLog_GetDir(buf, sizeof(buf)), 0);
  EXPECT_EQ(std::string(buf), events_);
  char small[8] = "xxxxxxx";
  EXPECT_EQ(ymEventLog_GetDir(small, sizeof(small)), -1);
  EXPECT_STREQ(small, "");
}

TEST_F(EventLogFolder, ListsTheRegularFilesSortedByName) {
  std::vector<std::string> names{"left over"};
  EXPECT_EQ(ymEventLog_FindFiles(names), -1) << "no events folder yet";
  EXPECT_TRUE(names.empty());

  ASSERT_EQ(mkdir(events_.c_str(), 0700), 0);
  EXPECT_EQ(ymEventLog_FindFiles(names), 0);
  EXPECT_TRUE(names.empty());

  for (const char* n : {"events_2024-03-02.csv", "Events_2024-03-01.csv", "events_2024-02-28.csv", ".hidden"})
    ASSERT_TRUE(writeFile(events_ + n, "Time,Code,SubCode,Text\n"));
  ASSERT_EQ(mkdir((events_ + "archive").c_str(), 0700), 0);  // folders are not logs
  ASSERT_EQ(symlink("/nonexistent/target.csv", (events_ + "dangling.csv").c_str()), 0);  // nor broken links
  ASSERT_EQ(ymEventLog_FindFiles(names), 4);
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "Events_2024-03-01.csv", "events_2024-02-28.csv",
                                             "events_2024-03-02.csv"}));
}

}  // namespace
