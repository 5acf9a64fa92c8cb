/*
 * These tests switch the call log on, make calls that succeed and calls that fail, then compare
 * the logged records with what each call was given and answered. The log belongs to no handle, so
 * mfTestLogCalls(1) has to start an empty one for the exact counts and sequence numbers to hold
 * from test to test. Records are fetched by call number, and the tests read them both while the
 * log is on and after it is off.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "mediafixture.h"
#include "mediaio.h"
#include "mediaio_testing.h"
#include "testsupport.h"

namespace {

// Walks by call number and skips those that mfTestCallGet no longer holds, so after an overflow
// the vector index and seq differ.
std::vector<MF_CALL> loggedCalls() {
  std::vector<MF_CALL> calls;
  for (uint32_t i = 0; i < mfTestCallCount(); ++i) {
    MF_CALL c;
    if (mfTestCallGet(i, &c) == 0) calls.push_back(c);
  }
  return calls;
}

TEST(CallLog, KeepsOpensRecordsReadsAndClosesInOrder) {
  const std::string dir = orlivex::test::makeTempDir("calllog");
  const std::string path = dir + "/bars.oxm";
  testmedia::ClipSpec spec;
  spec.frames = 2;
  ASSERT_EQ(testmedia::writeClip(path, spec), "");

  mfTestLogCalls(1);
  EXPECT_EQ(mfOpen((dir + "/missing.mov").c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0, 0), nullptr);
  MFHANDLE f = mfOpen(path.c_str(), MF_ACCESS_READ, 3, nullptr, MF_OPEN_EXISTING, 0, 0x42);
  ASSERT_NE(f, nullptr);
  MEDIACMD cmd;
  mediaCmdInit(&cmd, ctGetValue);
  cmd.cmdalt = 123456;  // a value the file does not answer
  cmd.position = 7;
  // The answer overwrites cmd, which is why the log is checked for two copies, sent and answered.
  // The result is kept, not assumed.
  const int answer = mfSetMode(&f, &cmd);
  // A null frame turns the read into a size query, logged with sized set to 1 and the byte count
  // as its result.
  EXPECT_EQ(mfReadFrameUnc(&f, 1, 1, 1, 1, nullptr, nullptr, 0) > 0, true);
  // mfClose clears f, so the value is saved to compare with the records.
  MFHANDLE kept = f;
  EXPECT_EQ(mfClose(&f), MF_OK);
  mfTestLogCalls(0);
  EXPECT_EQ(mfClose(nullptr), MF_ERR_FAIL);  // not logged: the log is off

  const std::vector<MF_CALL> calls = loggedCalls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, uint32_t(MF_CALL_OPEN));
  // An open logs 0 or 1 as its result; the handle goes in file.
  EXPECT_EQ(calls[0].result, 0);
  EXPECT_EQ(calls[0].file, nullptr);
  EXPECT_EQ(std::string(calls[0].path), dir + "/missing.mov");

  EXPECT_EQ(calls[1].kind, uint32_t(MF_CALL_OPEN));
  EXPECT_EQ(calls[1].result, 1);
  EXPECT_EQ(calls[1].file, kept);
  EXPECT_EQ(calls[1].c, 0x42u);

  EXPECT_EQ(calls[2].kind, uint32_t(MF_CALL_SETMODE));
  EXPECT_EQ(calls[2].file, kept);
  EXPECT_EQ(calls[2].result, answer);
  EXPECT_EQ(calls[2].sent.cmdalt, 123456u);
  EXPECT_EQ(calls[2].sent.position, 7u);
  EXPECT_EQ(calls[2].answered.position, cmd.position);

  EXPECT_EQ(calls[3].kind, uint32_t(MF_CALL_READ));
  EXPECT_EQ(calls[3].a, 1u);
  EXPECT_EQ(calls[3].sized, 1u);
  EXPECT_GT(calls[3].result, 0);

  EXPECT_EQ(calls[4].kind, uint32_t(MF_CALL_CLOSE));
  EXPECT_EQ(calls[4].file, kept);
  for (uint32_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].seq, i);
}

TEST(CallLog, KeepsTheLatestCallsAndNumbersThemAll) {
  mfTestLogCalls(1);
  // Closing null fails but is still logged. Of 4100 calls, number 3 is gone and number 4 remains,
  // so the log holds the last 4096, while the count keeps the full total.
  for (int i = 0; i < 4100; ++i) mfClose(nullptr);
  mfTestLogCalls(0);
  EXPECT_EQ(mfTestCallCount(), 4100u);
  MF_CALL c;
  EXPECT_EQ(mfTestCallGet(3, &c), -1);
  ASSERT_EQ(mfTestCallGet(4, &c), 0);
  EXPECT_EQ(c.seq, 4u);
  ASSERT_EQ(mfTestCallGet(4099, &c), 0);
  EXPECT_EQ(c.kind, uint32_t(MF_CALL_CLOSE));
  EXPECT_EQ(mfTestCallGet(4100, &c), -1);
  EXPECT_EQ(mfTestCallGet(4099, nullptr), -1);
}

// A forced failure is used up by one call; the next answers as the file is.
TEST(CallLog, ForcedPiconAndStillExtensionFailuresAreLoggedAndUsedUp) {
  const std::string dir = orlivex::test::makeTempDir("calllog");
  const std::string movie = dir + "/bars.mov";
  testmedia::ClipSpec spec;
  spec.frames = 2;
  ASSERT_EQ(testmedia::writeClip(movie, spec), "");
  const std::string picon = dir + "/bars.picon.jpg";
  struct stat st;

  mfTestLogCalls(1);
  mfTestFailCalls(MF_CALL_PICON, 1);
  mfTestFailCalls(MF_CALL_STILLEXT, 1);
  EXPECT_EQ(-1, mfCreatePicon(movie.c_str(), picon.c_str(), 1, 0, 40, 90));
  // A forced failure must leave no picture behind, or the stat after the second call would prove
  // nothing.
  EXPECT_NE(stat(picon.c_str(), &st), 0);
  EXPECT_EQ(0, mfCreatePicon(movie.c_str(), picon.c_str(), 1, 0, 40, 90));
  EXPECT_EQ(stat(picon.c_str(), &st), 0);
  EXPECT_EQ(0, mfIsStillExtension(".png"));
  EXPECT_EQ(1, mfIsStillExtension(".png"));
  const std::vector<MF_CALL> calls = loggedCalls();
  mfTestLogCalls(0);

  struct Want {
    uint32_t kind;
    const char* path;
    int64_t result;
  } want[] = {{MF_CALL_PICON, picon.c_str(), -1}, {MF_CALL_PICON, picon.c_str(), 0},
              {MF_CALL_STILLEXT, ".png", 0}, {MF_CALL_STILLEXT, ".png", 1}};
  std::vector<MF_CALL> named;
  for (const MF_CALL& c : calls) {
    // Filtering by kind keeps other logged calls from shifting the indexes into want.
    if (c.kind == MF_CALL_PICON || c.kind == MF_CALL_STILLEXT) named.push_back(c);
  }
  ASSERT_EQ(named.size(), 4u);
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(named[i].kind, want[i].kind) << i;
    EXPECT_STREQ(named[i].path, want[i].path) << i;
    EXPECT_EQ(named[i].result, want[i].result) << i;
  }
  // The arguments 1, 40 and 90 land in a, b and c.
  EXPECT_EQ(named[0].a, 1u);
  EXPECT_EQ(named[0].b, 40u);
  EXPECT_EQ(named[0].c, 90u);
}

}
