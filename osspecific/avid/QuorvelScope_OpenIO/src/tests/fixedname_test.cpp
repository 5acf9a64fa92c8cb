// The card's segment under the fixed Open I/O name, which a reader of that name sees.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "GenericErrorLog.h"
#include "QuorvelScopePlugin.h"
#include "ScopeLinkName.h"
#include "openio_fakehost.h"
#include "scopelink.h"
#include "scopelink_reader.h"
#include "shm_names.h"

extern char** environ;

namespace {

TEST(FixedName, TheCardCreatesAndRemovesTheOpenIOSegment) {
  // A true answer ends the test here. The checks below need the fixed name to be free at the
  // start, which another user of the same name would spoil.
  if (scopelink_test::RanWithOwnShm()) return;
  ASSERT_EQ(OpenIOScopeLinkName(), "{F931CF52-0076-43c1-9359-DAB751AE0DD1}AvidHwSdk");
  auto host = openio_fake::Make<openio_fake::FakeHost>();
  GenericErrorLog log(nullptr);
  {
    CSampleCard card(log, host.get());
    // Building the card creates nothing; the segment appears with Initialize.
    EXPECT_FALSE(scopelink_test::NameExists(scopelink::kAvidName));
    ASSERT_EQ(card.Initialize(kGenericModePlayback, static_cast<GenericVideoFormat>(44),
                              kGenericFrameBuffer10Bit422, false),
              0);
    ASSERT_TRUE(card.HasScopeLink());
    scopelink::Reader reader(scopelink::kAvidName);
    EXPECT_EQ(reader.Open(), scopelink::Reader::kOK);
    EXPECT_EQ(reader.Poll(), scopelink::Reader::kNothingNew);  // nothing written yet
  }
  // The reader was declared after the card, so it closes first; the card's destructor then has to
  // remove the name.
  EXPECT_FALSE(scopelink_test::NameExists(scopelink::kAvidName));
}

TEST(FixedName, AReaderSeesTheFramesOfTheTestHostProgram) {
  if (scopelink_test::RanWithOwnShm()) return;
  const char* argv[] = {OPENIO_TESTHOST_PATH, QUORVELSCOPE_OPENIO_PATH, "--frames", "150", nullptr};
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the macro must hold a usable path. The argument list ends
  // in a null pointer, as the call requires.
  ASSERT_EQ(posix_spawn(&pid, OPENIO_TESTHOST_PATH, nullptr, nullptr, const_cast<char**>(argv), environ), 0);

  scopelink::Reader reader(scopelink::kAvidName);
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    // Open fails until the program has created its segment, so it is retried every 10 ms within
    // the 30 seconds.
    if (!reader.IsOpen() && reader.Open() != scopelink::Reader::kOK) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // The video bit is tested alone because a poll can report audio in the same answer.
    seen = (reader.Poll() & scopelink::Reader::kNewVideo) && reader.Video().width == 1920 &&
           reader.Video().height == 1080 && reader.Video().fourcc == scopelink::kFourccV210;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int status = -1;
  // The program is reaped before the result checks, so a missing frame leaves no child behind, and
  // the name can only be expected gone once its creator has ended.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(seen) << "no frame of the program reached the reader";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program failed";
  reader.Close();
  EXPECT_FALSE(scopelink_test::NameExists(scopelink::kAvidName));
}

}  // namespace
