/*
 * Checks the event log, a CSV file in the events folder below the one ORLIVEX_HTTPD_DIR names.
 * ymEventLog_Event appends one line per event under a header, ymEventLog_FindFiles lists the
 * files, and ymEventLog_SplitLine takes a line apart again. ymEventLog_GetLastEventCode answers
 * the code of the newest event, or 0 without a log. Every test gets a fresh folder, and some
 * switch folders midway to show that answers follow the variable.
 */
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
using orlivex::test::readFile;
using orlivex::test::ScopedEnv;
using orlivex::test::writeFile;

// Points the HTTP server's folder at a fresh temporary folder for one test.
class EventLogFolder : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so this one has to come before events_
  // and env_, which are built from it.
  std::string httpd_ = makeTempDir("httpd");
  std::string events_ = httpd_ + "/events/";
  ScopedEnv env_{"ORLIVEX_HTTPD_DIR", httpd_};
};

TEST_F(EventLogFolder, FolderLiesInTheHttpServersFolder) {
  char buf[YM_MAX_PATH];
  ASSERT_EQ(ymEventLog_GetDir(buf, sizeof(buf)), 0);
  EXPECT_EQ(std::string(buf), events_);
  // Filled with x so that the empty string expected below proves the failing call cleared the
  // buffer.
  char small[8] = "xxxxxxx";
  EXPECT_EQ(ymEventLog_GetDir(small, sizeof(small)), -1);
  EXPECT_STREQ(small, "");
}

TEST_F(EventLogFolder, ListsTheRegularFilesSortedByName) {
  // The stale entry shows that the list is emptied even when the call fails.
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
  // Names sort by byte value: '.' comes before 'E', and 'E' before 'e'. So "Events_2024-03-01.csv"
  // stands ahead of "events_2024-02-28.csv" in spite of its later date.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "Events_2024-03-01.csv", "events_2024-02-28.csv",
                                             "events_2024-03-02.csv"}));
}

// The lines of the one log the logger wrote into the folder.
std::vector<std::string> logLines(const std::string& events) {
  std::vector<std::string> names;
  EXPECT_EQ(ymEventLog_FindFiles(names), 1);
  std::vector<std::string> lines;
  // The EXPECT above does not stop the function, and ASSERT is not allowed in one that returns a
  // value, so this return protects names[0].
  if (names.size() != 1) return lines;
  EXPECT_EQ(names[0].rfind("events_", 0), 0u) << names[0];
  std::string text = readFile(events + names[0]);
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // start lies just past the last line break, which is the end of the text only when nothing
  // follows that break.
  EXPECT_EQ(start, text.size()) << "the last line ends with a line break";
  return lines;
}

TEST_F(EventLogFolder, EventsFollowTheHeaderOneLineEach) {
  EXPECT_EQ(ymEventLog_GetLastEventCode(), 0) << "no log yet";
  // The logger makes the HTTP server's folder and its events folder.
  ASSERT_EQ(rmdir(httpd_.c_str()), 0);
  ASSERT_EQ(ymEventLog_Event(12, 12, "SignalChanged", "Video signal has changed", "from A to B", "n/a"), 0);
  EXPECT_EQ(ymEventLog_GetLastEventCode(), 12);
  ASSERT_EQ(ymEventLog_Event(14, 13, "VideoInput", "Video input missing", "Unable to detect", "n/a"), 0);
  EXPECT_EQ(ymEventLog_GetLastEventCode(), 14);

  const std::vector<std::string> lines = logLines(events_);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Time,Code,SubCode,Name,Title,Text,Detail");
  const std::vector<std::string> header = ymEventLog_SplitLine(lines[0]);
  const std::vector<std::string> first = ymEventLog_SplitLine(lines[1]);
  const std::vector<std::string> second = ymEventLog_SplitLine(lines[2]);
  ASSERT_EQ(first.size(), header.size());
  ASSERT_EQ(second.size(), header.size());
  // The first field is the time and differs from run to run, so it is left out here and only its
  // length is checked: 10 for the date, 1 blank and 8 for the time make 19.
  EXPECT_EQ(std::vector<std::string>(first.begin() + 1, first.end()),
            (std::vector<std::string>{"12", "12", "SignalChanged", "Video signal has changed", "from A to B", "n/a"}));
  EXPECT_EQ(second[1], "14");
  EXPECT_EQ(second[2], "13");
  EXPECT_EQ(first[0].size(), 19u) << "YYYY-MM-DD HH:MM:SS: " << first[0];
}

TEST_F(EventLogFolder, FieldsWithCommasQuotesAndBreaksReadBackWhole) {
  // Commas and quotes would split or end a field if they were not quoted, and the comma at the end
  // would add an empty one. The line break in the next field becomes a blank, because each event
  // must stay on one line.
  const char* text = "from 1080i 59.94, \"A\" to \"B\",";
  ASSERT_EQ(ymEventLog_Event(7, 2, "Odd,Name", nullptr, text, "two\nlines"), 0);
  const std::vector<std::string> lines = logLines(events_);
  ASSERT_EQ(lines.size(), 2u);
  const std::vector<std::string> fields = ymEventLog_SplitLine(lines[1]);
  ASSERT_EQ(fields.size(), 7u) << lines[1];
  EXPECT_EQ(fields[3], "Odd,Name");
  EXPECT_EQ(fields[4], "");
  EXPECT_EQ(fields[5], text);
  EXPECT_EQ(fields[6], "two lines");
}

TEST_F(EventLogFolder, LastCodeIsReadFromTheLogOfTheDay) {
  ASSERT_EQ(ymEventLog_Event(14, 13, "VideoInput", "t", "x", "n/a"), 0);
  // Another folder: no log there, then one that another run wrote.
  const std::string other = makeTempDir("httpd");
  ScopedEnv env("ORLIVEX_HTTPD_DIR", other);
  // Code 14 was logged a moment ago, but into the other folder, so the last code may not simply be
  // remembered across folders.
  EXPECT_EQ(ymEventLog_GetLastEventCode(), 0);
  ASSERT_EQ(ymEventLog_Event(12, 12, "SignalChanged", "t", "x", "n/a"), 0);
  std::vector<std::string> names;
  ASSERT_EQ(ymEventLog_FindFiles(names), 1);
  const std::string path = other + "/events/" + names[0];
  // Adds an event as another process might, with a comma inside quotes and an empty line at the
  // end. The empty line must not be taken for the last event.
  ASSERT_TRUE(writeFile(path, readFile(path) + "2026-01-01 00:00:00,9,1,\"a,b\",t,x,n/a\n\n"));
  const std::string again = makeTempDir("httpd");
  {
    ScopedEnv third("ORLIVEX_HTTPD_DIR", again);
    EXPECT_EQ(ymEventLog_GetLastEventCode(), 0);
  }
  // With third gone, the variable names the second folder again. An answer of 12 would be the last
  // code logged from here; 9 shows that the file was read.
  EXPECT_EQ(ymEventLog_GetLastEventCode(), 9);
}

TEST_F(EventLogFolder, UnwritableFolderFails) {
  // The substr cuts the trailing slash, so a plain file takes the name the events folder needs.
  ASSERT_TRUE(writeFile(events_.substr(0, events_.size() - 1), "a file where the folder belongs"));
  EXPECT_EQ(ymEventLog_Event(12, 12, "SignalChanged", "t", "x", "n/a"), -1);
  EXPECT_EQ(ymEventLog_GetLastEventCode(), 0);
}

}  // namespace
