/*
 * Checks how Shm creates, opens and removes named shared memory, and what the name and the
 * mappings look like afterwards. Each test works on the fixture's name, and the tests lean on two
 * POSIX rules: a name can go while its mappings live on, and an object stays after its descriptor
 * is closed.
 */
#include "shoom.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "scopelink.h"
#include "shm_names.h"

using scopelink_test::NameExists;
using scopelink_test::RemoveName;
using scopelink_test::UniqueName;

namespace {

class ShmTest : public ::testing::Test {
 protected:
  // Runs after the test's own Shm objects are gone, and also clears a name made with plain
  // shm_open.
  void TearDown() override { RemoveName(name_); }
  std::string name_ = UniqueName("shm");
};

TEST_F(ShmTest, CreatingANewNameGivesAnAllZeroSegment) {
  ASSERT_FALSE(NameExists(name_));
  shoom::Shm shm(name_, scopelink::kSegmentSize);
  EXPECT_EQ(shm.Path(), "/" + name_);
  EXPECT_EQ(shm.Data(), nullptr);
  ASSERT_EQ(shm.CreateOrOpen(true), shoom::kOK);
  ASSERT_NE(shm.Data(), nullptr);
  EXPECT_EQ(shm.Size(), 70917248u);
  const uint8_t* d = shm.Data();
  EXPECT_TRUE(std::all_of(d, d + shm.Size(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(NameExists(name_));
}

TEST_F(ShmTest, OpeningAMissingNameGives120AndNoMapping) {
  shoom::Shm shm(name_, scopelink::kSegmentSize);
  EXPECT_EQ(shm.CreateOrOpen(false), shoom::kErrorOpeningFailed);
  EXPECT_EQ(shm.Data(), nullptr);
}

TEST_F(ShmTest, DestructionRemovesTheName) {
  {
    shoom::Shm shm(name_, 4096);
    ASSERT_EQ(shm.CreateOrOpen(true), shoom::kOK);
    ASSERT_TRUE(NameExists(name_));
  }
  EXPECT_FALSE(NameExists(name_));
}

TEST_F(ShmTest, AnOpenedSegmentSeesTheWriterAndItsDestructionStillRemovesTheName) {
  shoom::Shm writer(name_, 4096);
  ASSERT_EQ(writer.CreateOrOpen(true), shoom::kOK);
  writer.Data()[100] = 0x5A;
  {
    // This mapping is read-only, so writing through opened.Data() would fault.
    shoom::Shm opened(name_, 4096);
    ASSERT_EQ(opened.CreateOrOpen(false), shoom::kOK);
    EXPECT_EQ(opened.Data()[100], 0x5A);
  }
  // The writer is still alive and mapped, yet the name is gone: the destructor unlinks it however
  // the segment was opened.
  EXPECT_FALSE(NameExists(name_));
}

TEST_F(ShmTest, CreatingOverALeftoverSegmentStartsAFreshOne) {
  // A writer killed mid-run leaves its segment; the next writer's create replaces it,
  // while anything still mapping the old object keeps seeing the old bytes.
  auto old = std::make_unique<shoom::Shm>(name_, 4096);
  ASSERT_EQ(old->CreateOrOpen(true), shoom::kOK);
  old->Data()[10] = 7;

  shoom::Shm fresh(name_, 4096);
  ASSERT_EQ(fresh.CreateOrOpen(true), shoom::kOK);
  EXPECT_EQ(fresh.Data()[10], 0);
  EXPECT_EQ(old->Data()[10], 7);
  fresh.Data()[10] = 9;
  EXPECT_EQ(old->Data()[10], 7);
}

TEST_F(ShmTest, OpeningAnObjectShorterThanTheSizeIsRefused) {
  int fd = shm_open(("/" + name_).c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  // Closing the descriptor leaves the 4096-byte object under its name for the open below to find.
  close(fd);
  shoom::Shm shm(name_, scopelink::kSegmentSize);
  EXPECT_EQ(shm.CreateOrOpen(false), shoom::kErrorMappingFailed);
  EXPECT_EQ(shm.Data(), nullptr);
}

TEST_F(ShmTest, DestroyingAnUnmappedSegmentLeavesTheProcessMappingsAlone) {
  // A page inside [0, segment size): unmapping a null address for the segment's length
  // would take it away.
  void* const want = reinterpret_cast<void*>(uintptr_t{16} << 20);
  // NOREPLACE makes mmap fail rather than overwrite something already there. A kernel that does
  // not know the flag takes the address as a hint and may answer another one, hence the comparison
  // with want. 16 MiB lies well inside the 70917248-byte segment length.
  void* page =
      mmap(want, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (page != want) {
    if (page != MAP_FAILED) munmap(page, 4096);
    GTEST_SKIP() << "low address not free";
  }
  {
    shoom::Shm shm(name_, scopelink::kSegmentSize);
    EXPECT_EQ(shm.CreateOrOpen(false), shoom::kErrorOpeningFailed);
  }
  errno = 0;
  // msync fails on an unmapped range, so it tells whether the page survived without touching it
  // and risking a crash.
  EXPECT_EQ(msync(page, 4096, MS_ASYNC), 0) << "page was unmapped, errno " << errno;
  munmap(page, 4096);
}

}  // namespace
