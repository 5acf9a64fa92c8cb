// Export: target names, unique names and the progress report.
#include <gtest/gtest.h>

#include <string>

#include "internaltest.h"

using namespace inttest;
using orlivex::test::makeTempDir;
using orlivex::test::writeFile;

namespace {
constexpr uint32_t kAVd1 = MF_FOURCC('A', 'V', 'd', '1');
constexpr uint32_t kV210 = MF_FOURCC('v', '2', '1', '0');
}  // namespace

TEST(ExportNames, TargetPathsFollowTheNamingRules) {
  struct Case {
    const char* source;
    const char* directory;
    const char* name;
    uint32_t fourcc;
    const char* target;
  } const cases[] = {
      {"/media/day/clip.mov", "", "", kV210, "/media/day/Mark-3-Camera-7.mov"},
      {"/media/day/clip.mov", "/exports/", "", kV210, "/exports/Mark-3-Camera-7.mov"},
      {"/media/day/clip.mov", "", "final cut", kV210, "/media/day/final cut.mov"},
      {"/media/day/clip.mov", "", "sub/named.avi", kV210, "/media/day/named.mov"},
      {"/media/day/clip.mov", "/exports/", "/elsewhere/whole.mov", kV210, "/elsewhere/whole.mov"},
      {"/media/day/clip.rtin", "", "", kAVd1, "/media/day/Mark-3-Camera-7.mxf-avid"},
      {"/media/day/clip.RTIN", "", "", kV210, "/media/day/Mark-3-Camera-7.mov"},
      {"/media/day/clip.dnxhd", "", "", MF_FOURCC('A', 'V', '1', '0'), "/media/day/Mark-3-Camera-7.mxf-avid"},
      {"/media/day/clip.oxm", "", "", kAVd1, "/media/day/Mark-3-Camera-7.oxm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " / " + c.name);
    EXPECT_EQ(CMediaChannel::exportTargetPath(c.source, c.directory, c.name, 3, 7, c.fourcc), c.target);
  }
}

TEST(ExportNames, AnExistingTargetGetsTheNextFreeNumber) {
  const std::string dir = makeTempDir("names");
  const std::string clip = dir + "/clip.mov";
  EXPECT_EQ(CMediaChannel::uniqueExportPath(clip), clip);
  writeFile(clip, "x");
  EXPECT_EQ(CMediaChannel::uniqueExportPath(clip), dir + "/clip-1.mov");
  writeFile(dir + "/clip-1.mov", "x");
  EXPECT_EQ(CMediaChannel::uniqueExportPath(clip), dir + "/clip-2.mov");
  // A meld name counts on after "-meld".
  writeFile(dir + "/clip-meld.mov", "x");
  EXPECT_EQ(CMediaChannel::uniqueExportPath(dir + "/clip-meld.mov"), dir + "/clip-meld-1.mov");
}

TEST(ExportProgress, ReportsFramesDoneOfTheRunningJobOrTheMeld) {
  WalkChannel ch;
  uint32_t done = 0, frames = 0, tag = 0;
  EXPECT_EQ(ch.getExportProgress(&done, &frames, &tag), 0);
  EXPECT_EQ(done, 0xFFFFFFFFu) << "no job";
  EXPECT_EQ(frames, 0xFFFFFFFFu);

  // Frame 50 of a 200-frame job.
  ch.m_exportLength = 200;
  ch.m_exportProgress = 50 * 1000 / 200;
  ch.m_exportStatus = 9;
  EXPECT_EQ(ch.getExportProgress(&done, &frames, &tag), 250);
  EXPECT_EQ(done, 50u);
  EXPECT_EQ(frames, 200u);
  EXPECT_EQ(tag, 9u);
  EXPECT_EQ(ch.getExportProgress(nullptr, nullptr, nullptr), 250);

  // While a meld is collected its frames are reported.
  ch.m_exportTargetLength = 120;
  ch.m_exportFrame = 40;
  ch.getExportProgress(&done, &frames, nullptr);
  EXPECT_EQ(done, 40u);
  EXPECT_EQ(frames, 120u);
}
