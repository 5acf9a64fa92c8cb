// Shared-memory segment names of this test process; each test removes what it made.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace scopelink_test {

inline std::string UniqueName(const char* tag) {
  static std::atomic<int> counter{0};
  return "orlivex-test-" + std::to_string(getpid()) + "-" + tag + "-" + std::to_string(counter++);
}

inline bool NameExists(const std::string& name) {
  int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

inline void RemoveName(const std::string& name) {
  shm_unlink(("/" + name).c_str());
}

// A test on a fixed segment name (the one a host's plug-in uses) would meet other test runs
// on this machine that use the name at the same moment. This runs the current test again
// in a child process with a /dev/shm of its own (a private mount namespace) and answers
// true once the child has run it, its result checked here. It answers false in that child,
// and where the machine gives no namespace (not root): the test then runs in this process,
// kept apart from the same run's other tests by its CTest resource lock only.
inline bool RanWithOwnShm() {
  constexpr int kNoNamespace = 77;
  if (getenv("ORLIVEX_OWN_SHM")) return false;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
      _exit(kNoNamespace);
    setenv("ORLIVEX_OWN_SHM", "1", 1);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    execv(self, argv);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed in its own /dev/shm";
  return true;
}

}  // namespace scopelink_test

