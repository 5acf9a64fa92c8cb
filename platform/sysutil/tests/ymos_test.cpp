/*
 * Exercises the ymOS layer against the live system and checks its answers with plain POSIX calls,
 * known values or small helpers. Thread tests hand a struct on their own stack to a thread
 * function and steer it through atomics, polling with waitFor, so that struct has to outlive the
 * thread. File tests work below a folder made per test, and findAll serves both the search tests
 * and the process tests, which read results from the files a child creates. Environment, umask,
 * working folder and priority belong to the whole process or thread, so tests that change them put
 * them back.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport.h"
#include "ymos.h"

using orlivex::test::makeTempDir;
using orlivex::test::readFile;
using orlivex::test::writeFile;

namespace {

// Polls every 2 ms and counts the sleeps, not a clock, so the default 5000 means 2500 rounds and
// somewhat more real time. The condition may run many times and must bear repeating.
template <class F>
bool waitFor(F cond, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 2) {
    if (cond()) return true;
    ymOSSleep(2);
  }
  // One last look, for a condition that came true during the final sleep.
  return cond();
}

// Use it with a handle that is still open: a refused query fails the test. Checks on closed
// handles call ymOSGetExitCodeThread directly and expect 0.
uint32_t exitCodeOf(YMHANDLE h) {
  uint32_t code = 0;
  EXPECT_EQ(ymOSGetExitCodeThread(h, &code, "test"), 1);
  return code;
}

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  // Create the guard before changing the variable, since the value to restore is taken here. It is
  // copied into a string because the pointer from getenv may not survive a later setenv.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = getenv(name);
    had_ = v != nullptr;
    if (had_) old_ = v;
  }
  ~EnvGuard() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      // A variable that was unset is removed again; setting it to an empty text would leave getenv
      // answering non-null.
      unsetenv(name_);
    }
  }

 private:
  // The pointer is kept, not the text, so the name has to outlive the guard; the tests pass
  // literals.
  const char* name_;
  bool had_;
  std::string old_;
};

// Sets the process-wide file mode mask for a scope. umask returns the previous mask, so the one
// call both applies the new value and supplies the one to restore.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t m) : old_(umask(m)) {}
  ~UmaskGuard() { umask(old_); }

 private:
  mode_t old_;
};

// The destructor runs on a normal return and also when the stack is unwound, so the flag shows
// that a thread's frames were really cleaned up. The flag must outlive the thread.
struct SetOnExit {
  std::atomic<bool>* flag;
  ~SetOnExit() { *flag = true; }
};

// ---------------------------------------------------------------------------------------
// Threads

struct Gate {
  // Raised by the test to let the thread finish; until then the thread is certain to be running.
  std::atomic<bool> open{false};
  // Raised by the thread just before it returns, so the thread may still be leaving when a test
  // sees it.
  std::atomic<bool> done{false};
  // Plain memory written by the thread. The test reads it after the exit code has appeared, when
  // the write is long over.
  char name[32] = {};
};

// Records its own name first, then sleeps in 1 ms steps until the gate opens. The result 42 lets a
// test tell a delivered exit code from a default 0.
uint32_t gatedThread(void* p) {
  auto* g = static_cast<Gate*>(p);
  pthread_getname_np(pthread_self(), g->name, sizeof(g->name));
  while (!g->open) ymOSSleep(1);
  g->done = true;
  return 42;
}

TEST(YmOSThread, NamedThreadReportsRunningThenItsExitCode) {
  Gate g;
  uint32_t id = 0;
  YMHANDLE h = ymOSCreateThread(0, 0, gatedThread, &g, 0, &id, "qelHttpd2::qelListenThread");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(id, 0u);
  // No race here: the gate is still closed, so the thread cannot have returned.
  EXPECT_EQ(exitCodeOf(h), YM_THREAD_STILL_RUNNING);

  g.open = true;
  ASSERT_TRUE(waitFor([&] { return exitCodeOf(h) != YM_THREAD_STILL_RUNNING; }));
  EXPECT_EQ(exitCodeOf(h), 42u);
  EXPECT_STREQ(g.name, "qelHttpd2::qelL");  // the kernel keeps 15 characters

  // Closing works once. Afterwards the same handle value must be refused by both the query and a
  // second close, each answering 0.
  EXPECT_EQ(ymOSCloseThread(h, "test"), 1);
  uint32_t code = 0;
  EXPECT_EQ(ymOSGetExitCodeThread(h, &code, "test"), 0);
  EXPECT_EQ(ymOSCloseThread(h, "test"), 0);
}

// Ends the thread one call below its entry function, with a live local object in the frame, so
// both the unwinding and the code 7 can be observed.
void exitFromDeepInside(std::atomic<bool>* unwound) {
  SetOnExit guard{unwound};
  ymOSExitThread(7);
}

uint32_t exitingThread(void* p) {
  exitFromDeepInside(static_cast<std::atomic<bool>*>(p));
  // Would become the exit code if ymOSExitThread came back, so seeing 7 proves that it did not.
  return 99;
}

TEST(YmOSThread, ExitThreadUnwindsAndSetsTheCode) {
  std::atomic<bool> unwound{false};
  YMHANDLE h = ymOSCreateThread(0, 0, exitingThread, &unwound, 0, nullptr, "exiting");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(waitFor([&] { return exitCodeOf(h) != YM_THREAD_STILL_RUNNING; }));
  EXPECT_EQ(exitCodeOf(h), 7u);
  EXPECT_TRUE(unwound);
  EXPECT_EQ(ymOSCloseThread(h, "test"), 1);
}

// Closing gives up the handle and leaves the thread alone. After that no exit code can be asked
// for, so the test follows the thread through g.done instead.
TEST(YmOSThread, ClosingARunningThreadLetsItGoOn) {
  Gate g;
  YMHANDLE h = ymOSCreateThread(0, 0, gatedThread, &g, 0, nullptr, "detached");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ymOSCloseThread(h, "test"), 1);
  EXPECT_FALSE(g.done);
  g.open = true;
  EXPECT_TRUE(waitFor([&] { return g.done.load(); }));
  ymOSSleep(20);  // let it leave before g goes away
}

struct Blocked {
  int fd = -1;
  std::atomic<bool> started{false};
  std::atomic<bool> unwound{false};
};

// Parks in a read on an empty pipe, which is a POSIX cancellation point. The guard stands before
// started is raised, so once the test sees started, a later unwinding is sure to be recorded.
uint32_t blockedThread(void* p) {
  auto* b = static_cast<Blocked*>(p);
  SetOnExit guard{&b->unwound};
  b->started = true;
  char c;
  (void)!read(b->fd, &c, 1);  // nobody ever writes
  return 0;
}

// The pipe's write end doubles as a way out: closing it makes the blocked read return 0, so the
// thread leaves even if termination had no effect, and b is not destroyed under it.
TEST(YmOSThread, TerminateEndsAThreadBlockedForever) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Blocked b;
  b.fd = fds[0];
  YMHANDLE h = ymOSCreateThread(0, 0, blockedThread, &b, 0, nullptr, "stuck");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(waitFor([&] { return b.started.load(); }));
  // started is raised shortly before the read, so this pause gives the thread time to block in it.
  ymOSSleep(20);
  uint32_t code = 0;
  ASSERT_EQ(ymOSGetExitCodeThread(h, &code, "test"), 1);
  EXPECT_EQ(code, YM_THREAD_STILL_RUNNING);

  EXPECT_EQ(ymOSTerminateThread(h, 5, "test"), 1);
  // The outcome is stored before the write end is closed, because from then on unwound becomes
  // true either way and would prove nothing about the termination.
  bool ended = waitFor([&] { return b.unwound.load(); });
  close(fds[1]);  // frees the thread should the cancellation not have
  waitFor([&] { return b.unwound.load(); });
  ymOSSleep(20);
  // Closed last, since the thread may be reading from this end until it has unwound.
  close(fds[0]);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ymOSCloseThread(h, "test"), 0);  // the handle went with the termination
}

// With the gate open from the start the thread ends by itself. Terminating it then still answers 1
// and uses up the handle, so the second call answers 0.
TEST(YmOSThread, TerminatingAFinishedThreadReleasesIt) {
  Gate g;
  g.open = true;
  YMHANDLE h = ymOSCreateThread(0, 0, gatedThread, &g, 0, nullptr, "quick");
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(waitFor([&] { return exitCodeOf(h) != YM_THREAD_STILL_RUNNING; }));
  EXPECT_EQ(ymOSTerminateThread(h, 0, "test"), 1);
  EXPECT_EQ(ymOSTerminateThread(h, 0, "test"), 0);
}

struct NiceProbe {
  std::atomic<bool> go{false};
  // Linux nice values run from -20 to 19, so -100 can stand for "not measured yet".
  std::atomic<int> nice{-100};
};

// Waits for go so that the priority is set before it is measured. On Linux the nice value belongs
// to the single thread, hence the kernel thread id and not the process id.
uint32_t niceThread(void* p) {
  auto* n = static_cast<NiceProbe*>(p);
  while (!n->go) ymOSSleep(1);
  n->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  return 0;
}

TEST(YmOSThread, PriorityIsKeptAndLoweringIsApplied) {
  NiceProbe probe;
  YMHANDLE h = ymOSCreateThread(0, 0, niceThread, &probe, 0, nullptr, "nice");
  ASSERT_NE(h, nullptr);
  // Priority -2 has to arrive in the kernel as nice 10. Lowering needs no special rights, so the
  // effect can be checked on an ordinary account.
  EXPECT_EQ(ymOSSetThreadPriority(h, -2), 1);
  EXPECT_EQ(ymOSGetThreadPriority(h), -2);
  probe.go = true;
  ASSERT_TRUE(waitFor([&] { return probe.nice != -100; }));
  EXPECT_EQ(probe.nice, 10);
  EXPECT_TRUE(waitFor([&] { return exitCodeOf(h) != YM_THREAD_STILL_RUNNING; }));
  EXPECT_EQ(ymOSCloseThread(h, "test"), 1);

  // The calling thread: the number asked is answered back, rights or not.
  YMHANDLE self = ymOSGetCurrentThread();
  EXPECT_EQ(ymOSGetThreadPriority(self), 0);
  // Raising may be denied by the kernel, so the test checks the remembered number and not the real
  // nice value.
  EXPECT_EQ(ymOSSetThreadPriority(self, 15), 1);
  EXPECT_EQ(ymOSGetThreadPriority(self), 15);
  // The calling thread goes on to run other tests, so it returns to 0.
  ymOSSetThreadPriority(self, 0);

  // h was closed above. A closed handle reads as 0x7FFFFFFF, which cannot be mistaken for the
  // priorities used here, and setting it answers 0.
  EXPECT_EQ(ymOSGetThreadPriority(h), 0x7FFFFFFF);
  EXPECT_EQ(ymOSSetThreadPriority(h, 1), 0);
}

// An unknown class number is refused, and so is a handle other than the one for this process, even
// with the class 32 that is accepted on the last line.
TEST(YmOSThread, PriorityClassOfThisProcess) {
  YMHANDLE me = ymOSGetCurrentProcess();
  EXPECT_EQ(ymOSSetPriorityClass(me, 128), 1);
  EXPECT_EQ(ymOSSetPriorityClass(me, 12345), 0);
  EXPECT_EQ(ymOSSetPriorityClass(reinterpret_cast<YMHANDLE>(static_cast<intptr_t>(1)), 32), 0);
  EXPECT_EQ(ymOSSetPriorityClass(me, 32), 1);
}

// Refusal is a null handle. The second call has a valid entry function, so the flag value 4 alone
// must be what stops it.
TEST(YmOSThread, CreateRefusesWithoutEntryOrWithFlags) {
  Gate g;
  EXPECT_EQ(ymOSCreateThread(0, 0, nullptr, &g, 0, nullptr, "none"), nullptr);
  EXPECT_EQ(ymOSCreateThread(0, 0, gatedThread, &g, 4, nullptr, "suspended"), nullptr);
}

// The section is entered twice here, so the other thread may get in after the second leave and not
// after the first.
TEST(YmOSLock, CriticalSectionIsRecursive) {
  YMCRITSEC cs;
  ASSERT_EQ(ymOSInitializeCriticalSection(&cs), 0);
  ymOSEnterCriticalSection(&cs);
  ymOSEnterCriticalSection(&cs);
  std::atomic<bool> got{false};
  std::thread other([&] {
    ymOSEnterCriticalSection(&cs);
    got = true;
    ymOSLeaveCriticalSection(&cs);
  });
  ymOSLeaveCriticalSection(&cs);
  // Gives the other thread time to slip in, should a single leave have released the section.
  ymOSSleep(50);
  EXPECT_FALSE(got);  // entered twice, left once: still held
  ymOSLeaveCriticalSection(&cs);
  EXPECT_TRUE(waitFor([&] { return got.load(); }));
  // The other thread has to be out of the section before it is deleted; got is raised while it is
  // still inside.
  other.join();
  ymOSDeleteCriticalSection(&cs);
}

TEST(YmOSLock, InterlockedExchangeAnswersTheOldPointer) {
  int a = 0, b = 0;
  void* volatile slot = &a;
  EXPECT_EQ(ymOSInterlockedExchangePointer(&slot, &b), &a);
  EXPECT_EQ(slot, &b);
}

// ---------------------------------------------------------------------------------------
// Files

class YmOSFile : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each TEST_F, so this runs again for every test.
  std::string dir = makeTempDir("file");
  std::string at(const std::string& name) const { return dir + "/" + name; }
  // Asks stat directly, so the layer under test is not used to judge itself. True for folders as
  // well as files, false on any error.
  static bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
  }
};

TEST_F(YmOSFile, Dispositions) {
  // A row with opens set needs a non-null after, because its length is also the size expected
  // right after opening: 5 where "hello" is kept, 0 where the file is new or emptied.
  struct Case {
    uint32_t disposition;
    bool existed;
    bool opens;
    const char* after;  // content afterwards; null: no file
    uint32_t error;
  };
  const Case cases[] = {
      {YM_CREATE_NEW, true, false, "hello", YM_ERROR_FILE_EXISTS},
      {YM_CREATE_NEW, false, true, "", 0},
      {YM_CREATE_ALWAYS, true, true, "", 0},
      {YM_CREATE_ALWAYS, false, true, "", 0},
      {YM_OPEN_EXISTING, true, true, "hello", 0},
      {YM_OPEN_EXISTING, false, false, nullptr, YM_ERROR_FILE_NOT_FOUND},
      {YM_OPEN_ALWAYS, true, true, "hello", 0},
      {YM_OPEN_ALWAYS, false, true, "", 0},
      {YM_TRUNCATE_EXISTING, true, true, "", 0},
      {YM_TRUNCATE_EXISTING, false, false, nullptr, YM_ERROR_FILE_NOT_FOUND},
      {0, true, false, "hello", YM_ERROR_INVALID_PARAMETER},
      {6, false, false, nullptr, YM_ERROR_INVALID_PARAMETER},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("disposition " + std::to_string(c.disposition) + (c.existed ? " existing" : " missing"));
    // Each row gets its own name, d0, d1 and so on, so no row sees a file left by an earlier one.
    std::string path = at("d" + std::to_string(n++));
    if (c.existed) {
      ASSERT_TRUE(writeFile(path, "hello"));
    }
    YMHANDLE h = ymOSCreateFile(path.c_str(), YM_GENERIC_READ | YM_GENERIC_WRITE, 1, 0, c.disposition, 128, 0);
    if (c.opens) {
      ASSERT_NE(h, YM_INVALID_HANDLE);
      EXPECT_EQ(ymOSGetFileSize(h, nullptr), strlen(c.after));
      EXPECT_EQ(ymOSCloseFile(h), 1);
    } else {
      EXPECT_EQ(h, YM_INVALID_HANDLE);
      // Read straight after the failed call, before another call can replace the last error.
      EXPECT_EQ(ymOSGetLastError(), c.error);
    }
    // Holds for refused opens too: the content must still be "hello", and no file may appear where
    // none was.
    if (c.after) {
      EXPECT_EQ(readFile(path), c.after);
    } else {
      EXPECT_FALSE(exists(path));
    }
  }
}

TEST_F(YmOSFile, NewFileTakesMode0666LessUmask) {
  // Fixes the mask so the result does not depend on the account: 0666 without 022 leaves 0644.
  UmaskGuard mask(022);
  std::string path = at("mode");
  YMHANDLE h = ymOSCreateFile(path.c_str(), YM_GENERIC_WRITE, 0, 0, YM_CREATE_NEW, 0, 0);
  ASSERT_NE(h, YM_INVALID_HANDLE);
  ymOSCloseFile(h);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(YmOSFile, WriteReadSizeAndEnd) {
  std::string path = at("rw");
  YMHANDLE h = ymOSCreateFile(path.c_str(), YM_GENERIC_WRITE, 0, 0, YM_CREATE_ALWAYS, 128, 0);
  ASSERT_NE(h, YM_INVALID_HANDLE);
  uint32_t done = 0;
  EXPECT_EQ(ymOSWriteFile(h, "abcdef", 6, &done), 1);
  EXPECT_EQ(done, 6u);
  // Answers the number of bytes written, 2, where ymOSWriteFile answers 1 and gives the count
  // through its last argument.
  EXPECT_EQ(ymOSfputs("gh", h), 2);
  EXPECT_EQ(ymOSFlushFileBuffers(h), 1);
  EXPECT_EQ(ymOSCloseFile(h), 1);
  EXPECT_EQ(ymOSCloseFile(h), 0);

  h = ymOSCreateFile(path.c_str(), YM_GENERIC_READ, 7, 0, YM_OPEN_EXISTING, 0, 0);
  ASSERT_NE(h, YM_INVALID_HANDLE);
  // Starts at 99 so that the 0 below has to come from the call.
  uint32_t high = 99;
  EXPECT_EQ(ymOSGetFileSize(h, &high), 8u);
  EXPECT_EQ(high, 0u);
  int64_t size = 0;
  EXPECT_EQ(ymOSGetFileSizeEx(h, &size), 1);
  EXPECT_EQ(size, 8);
  char buf[16] = {};
  EXPECT_EQ(ymOSReadFile(h, buf, sizeof(buf), &done), 1);
  EXPECT_EQ(done, 8u);
  // Reading adds no terminator, so the text is built from the count: 16 bytes were asked for and 8
  // came.
  EXPECT_EQ(std::string(buf, done), "abcdefgh");
  EXPECT_EQ(ymOSReadFile(h, buf, sizeof(buf), &done), 1);  // the end is no failure
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(ymOSWriteFile(h, "x", 1, &done), 0);  // opened for reading only
  EXPECT_EQ(ymOSGetLastError(), YM_ERROR_ACCESS_DENIED);
  ymOSCloseFile(h);
  EXPECT_EQ(readFile(path), "abcdefgh");
}

TEST_F(YmOSFile, SizeAbove4GiBHasAHighWord) {
  std::string path = at("big");
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 5 GiB plus 3 is one full 4 GiB plus 0x40000003, giving a high word of 1. The int64_t keeps the
  // shift from overflowing an int, and the sparse file takes up hardly any disk space.
  ASSERT_EQ(ftruncate(fd, (int64_t{5} << 30) + 3), 0);  // sparse
  close(fd);
  YMHANDLE h = ymOSCreateFile(path.c_str(), YM_GENERIC_READ, 1, 0, YM_OPEN_EXISTING, 0, 0);
  ASSERT_NE(h, YM_INVALID_HANDLE);
  uint32_t high = 0;
  EXPECT_EQ(ymOSGetFileSize(h, &high), 0x40000003u);
  EXPECT_EQ(high, 1u);
  ymOSCloseFile(h);
}

// Opening a folder fails with access denied for reading and invalid for creating, and the delete
// call must not remove it.
TEST_F(YmOSFile, AFolderIsNoFile) {
  EXPECT_EQ(ymOSCreateFile(dir.c_str(), YM_GENERIC_READ, 1, 0, YM_OPEN_EXISTING, 0, 0), YM_INVALID_HANDLE);
  EXPECT_EQ(ymOSGetLastError(), YM_ERROR_ACCESS_DENIED);
  EXPECT_EQ(ymOSCreateFile(dir.c_str(), YM_GENERIC_WRITE, 1, 0, YM_CREATE_ALWAYS, 0, 0), YM_INVALID_HANDLE);
  EXPECT_EQ(ymOSDeleteFile(dir.c_str()), -1);
  EXPECT_TRUE(ymOSFileIsDir(dir.c_str()));
}

TEST_F(YmOSFile, DeleteAndDeleteOnClose) {
  std::string path = at("del");
  ASSERT_TRUE(writeFile(path, "x"));
  // ymOSDeleteFile answers 0 for success and -1 for failure, unlike the open-file calls, which
  // answer 1 and 0.
  EXPECT_EQ(ymOSDeleteFile(path.c_str()), 0);
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(ymOSDeleteFile(path.c_str()), -1);
  EXPECT_EQ(ymOSGetLastError(), YM_ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(writeFile(path, "x"));
  YMHANDLE h = ymOSCreateFile(path.c_str(), YM_GENERIC_READ | YM_GENERIC_WRITE, 1, 0, YM_OPEN_EXISTING,
                              YM_FILE_FLAG_DELETE_ON_CLOSE, 0);
  ASSERT_NE(h, YM_INVALID_HANDLE);
  // The name stays visible while the handle is open and goes away with the close.
  EXPECT_TRUE(exists(path));
  ymOSCloseFile(h);
  EXPECT_FALSE(exists(path));
}

// A buffer of 8 holds 7 characters and a terminator, so the 16-character line arrives as 7, 7 and
// 2. When the text fills the buffer exactly, its line end must be consumed with it, or an extra
// empty line would follow. An empty line comes back as "" and not as null, so the loop runs on to
// the real end.
TEST_F(YmOSFile, LinesComeWithoutTerminatorAndLongLinesInPieces) {
  std::string path = at("lines");
  ASSERT_TRUE(writeFile(path,
                        "short\r\n"
                        "0123456789ABCDEF\n"
                        "\r\n"
                        "1234567\r\n"  // fills the buffer exactly, then CR LF
                        "abcdefg\n"    // fills it exactly, then LF
                        "123456\r\n"   // the CR is the buffer's last byte
                        "last"));
  YMHANDLE h = ymOSCreateFile(path.c_str(), YM_GENERIC_READ, 1, 0, YM_OPEN_EXISTING, 128, 0);
  ASSERT_NE(h, YM_INVALID_HANDLE);
  std::vector<std::string> lines;
  char buf[8];
  while (ymOSfgets(buf, sizeof(buf), h)) lines.push_back(buf);
  EXPECT_EQ(lines, (std::vector<std::string>{"short", "0123456", "789ABCD", "EF", "", "1234567", "abcdefg", "123456",
                                             "last"}));
  EXPECT_EQ(ymOSfgets(buf, sizeof(buf), h), nullptr);
  ymOSCloseFile(h);
}

TEST_F(YmOSFile, LineReadsMixWithReadsAndWrites) {
  std::string path = at("mixed");
  ASSERT_TRUE(writeFile(path, "line1\nline2\nline3\n"));
  YMHANDLE h = ymOSCreateFile(path.c_str(), YM_GENERIC_READ | YM_GENERIC_WRITE, 1, 0, YM_OPEN_EXISTING, 0, 0);
  ASSERT_NE(h, YM_INVALID_HANDLE);
  char line[64];
  ASSERT_NE(ymOSfgets(line, sizeof(line), h), nullptr);
  EXPECT_STREQ(line, "line1");
  uint32_t done = 0;
  // The line read took 6 bytes, "line1" and its LF, so the write must start at offset 6 even if
  // more was read ahead. It covers 5 bytes, and the next read has to continue at offset 11.
  EXPECT_EQ(ymOSWriteFile(h, "LINE2", 5, &done), 1);  // lands right after the line read
  char rest[64] = {};
  EXPECT_EQ(ymOSReadFile(h, rest, sizeof(rest), &done), 1);
  EXPECT_EQ(std::string(rest, done), "\nline3\n");
  ymOSCloseFile(h);
  EXPECT_EQ(readFile(path), "line1\nLINE2\nline3\n");
}

TEST_F(YmOSFile, ExistenceAndAttributes) {
  std::string file = at("plain"), locked = at("locked"), missing = at("missing");
  ASSERT_TRUE(writeFile(file, "x"));
  ASSERT_TRUE(writeFile(locked, "x"));
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  struct Case {
    std::string path;
    int exists, isDir;
    uint32_t attributes;
  };
  const Case cases[] = {
      {file, 1, 0, YM_FILE_ATTRIBUTE_NORMAL},
      {locked, 1, 0, YM_FILE_ATTRIBUTE_READONLY},
      {dir, 1, 1, YM_FILE_ATTRIBUTE_DIRECTORY},
      {missing, 0, 0, YM_INVALID_FILE_ATTRIBUTES},
      {"", 0, 0, YM_INVALID_FILE_ATTRIBUTES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Compared as truth values, because any non-zero answer counts as yes.
    EXPECT_EQ(ymOSFileExists(c.path.c_str()) != 0, c.exists != 0);
    EXPECT_EQ(ymOSFileIsDir(c.path.c_str()) != 0, c.isDir != 0);
    EXPECT_EQ(ymOSGetFileAttributes(c.path.c_str()), c.attributes);
  }
  int64_t created = ymOSFileTimeCreated(file.c_str());
  // A minute of slack, since the file's time and the clock are read at different moments.
  EXPECT_LE(std::llabs(created - static_cast<int64_t>(time(nullptr))), 60);
  EXPECT_EQ(ymOSFileTimeCreated(missing.c_str()), 0);
}

TEST_F(YmOSFile, CopyFile) {
  std::string src = at("src"), dst = at("dst");
  ASSERT_TRUE(writeFile(src, "data"));
  // With 1 as the last argument an existing target makes the copy fail and stays untouched; with 0
  // it is replaced.
  EXPECT_EQ(ymOSCopyFile(src.c_str(), dst.c_str(), 1), 1);
  EXPECT_EQ(readFile(dst), "data");

  ASSERT_TRUE(writeFile(dst, "other"));
  EXPECT_EQ(ymOSCopyFile(src.c_str(), dst.c_str(), 1), 0);
  EXPECT_EQ(ymOSGetLastError(), YM_ERROR_FILE_EXISTS);
  EXPECT_EQ(readFile(dst), "other");
  EXPECT_EQ(ymOSCopyFile(src.c_str(), dst.c_str(), 0), 1);  // replaces an older copy
  EXPECT_EQ(readFile(dst), "data");

  // Emptying the target first would destroy the source here, so the content is checked as well as
  // the refusal.
  EXPECT_EQ(ymOSCopyFile(src.c_str(), src.c_str(), 0), 0);  // never onto itself
  EXPECT_EQ(readFile(src), "data");
  EXPECT_EQ(ymOSCopyFile(at("none").c_str(), at("none2").c_str(), 0), 0);
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(exists(at("none2")));
}

// Mode digits count as octal even when written in decimal: 777 is 01411 as a raw number but has to
// act as 0777. 0666 must also gain the search bits a folder needs. With the mask 022 both end as
// 0755, while 0750 and 0700 lose nothing. Missing parents are created, as in "nested/a/b".
TEST_F(YmOSFile, MakeDirReadsModesAsCallersMeanThem) {
  UmaskGuard mask(022);
  struct Case {
    const char* name;
    uint32_t mode;
    unsigned expected;
  };
  const Case cases[] = {
      {"octal777", 0777, 0755},  {"decimal777", 777, 0755}, {"octal666", 0666, 0755},
      {"decimal750", 750, 0750}, {"octal700", 0700, 0700},  {"nested/a/b", 0777, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = at(c.name);
    ASSERT_EQ(ymOSMakeDir(path.c_str(), c.mode), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, c.expected);
  }
  // A folder already there counts as success, with or without the trailing slash; a file of that
  // name does not.
  EXPECT_EQ(ymOSMakeDir(at("octal777/").c_str(), 0777), 0);  // already there
  ASSERT_TRUE(writeFile(at("taken"), "x"));
  EXPECT_EQ(ymOSMakeDir(at("taken").c_str(), 0777), -1);
}

// Collects a whole search by name. A search that cannot start gives an empty map, so callers that
// care about the reason call ymOSFindFirstFile themselves.
std::map<std::string, YMFINDDATA> findAll(const std::string& pattern) {
  std::map<std::string, YMFINDDATA> found;
  YMFINDDATA data;
  YMHANDLE h = ymOSFindFirstFile(pattern.c_str(), &data);
  if (h == YM_INVALID_HANDLE) return found;
  // The first call has already filled data, so it is stored before asking for the next entry.
  do {
    found[data.cFileName] = data;
  } while (ymOSFindNextFile(h, &data));
  // Checked before closing, which could change the last error. It tells a search that ran out from
  // one that broke off.
  EXPECT_EQ(ymOSGetLastError(), YM_ERROR_NO_MORE_FILES);
  EXPECT_EQ(ymOSFindClose(h), 1);
  EXPECT_EQ(ymOSFindClose(h), 0);
  return found;
}

std::set<std::string> namesOf(const std::map<std::string, YMFINDDATA>& found) {
  std::set<std::string> names;
  for (const auto& e : found) names.insert(e.first);
  return names;
}

TEST_F(YmOSFile, FindWithPatterns) {
  for (const char* name : {"a.txt", "b.txt", "c.log", "ab.log", "noext"}) ASSERT_TRUE(writeFile(at(name), "abc"));
  ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);

  using Names = std::set<std::string>;
  const Names all{".", "..", "a.txt", "b.txt", "c.log", "ab.log", "noext", "sub"};
  EXPECT_EQ(namesOf(findAll(dir + "/*.txt")), (Names{"a.txt", "b.txt"}));
  // The question mark stands for exactly one character, so "ab.log" stays out.
  EXPECT_EQ(namesOf(findAll(dir + "/?.log")), (Names{"c.log"}));
  EXPECT_EQ(namesOf(findAll(dir + "/*")), all);
  // As on Windows, "*.*" also takes names without a dot, such as "noext" and "sub".
  EXPECT_EQ(namesOf(findAll(dir + "/*.*")), all);

  auto entries = findAll(dir + "/*");
  EXPECT_EQ(entries["sub"].dwFileAttributes & YM_FILE_ATTRIBUTE_DIRECTORY, YM_FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(entries["a.txt"].dwFileAttributes, YM_FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(entries["a.txt"].nFileSize, 3u);

  YMFINDDATA data;
  // No match is reported by the first call as an invalid handle, not as an empty search.
  EXPECT_EQ(ymOSFindFirstFile((dir + "/*.none").c_str(), &data), YM_INVALID_HANDLE);
  EXPECT_EQ(ymOSGetLastError(), YM_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ymOSFindFirstFile((dir + "/nofolder/*").c_str(), &data), YM_INVALID_HANDLE);

  // A bare mask lists the working folder.
  char cwd[YM_MAX_PATH];
  ASSERT_EQ(ymOSGetCWD(cwd), 0);
  ASSERT_EQ(ymOSChangeDir(dir.c_str()), 0);
  auto here = namesOf(findAll("*.log"));
  // The working folder is shared by the whole process, so it is put back before the result is
  // compared.
  ASSERT_EQ(ymOSChangeDir(cwd), 0);
  EXPECT_EQ(here, (Names{"c.log", "ab.log"}));
  EXPECT_EQ(ymOSChangeDir(at("nofolder").c_str()), -1);
}

// ---------------------------------------------------------------------------------------
// Path texts

TEST(YmOSPath, SplitAndMakeRoundTrip) {
  // The folder keeps its last slash and the extension its dot, so the parts joined give the path
  // again. The last dot splits the name: "clip01.tar.gz" gives "clip01.tar" and ".gz". A leading
  // dot belongs to the name, and a dot in a folder name does not count.
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b/", "c", ".txt"},
      {"/media/clip01.tar.gz", "/media/", "clip01.tar", ".gz"},
      {"/home/u/Pictures/", "/home/u/Pictures/", "", ""},
      {"/a/.hidden", "/a/", ".hidden", ""},
      {"/a/.hidden.txt", "/a/", ".hidden", ".txt"},
      {"/a/..", "/a/", "..", ""},
      {"noext", "", "noext", ""},
      {"rel/dir.v2/file", "rel/dir.v2/", "file", ""},
      {"/", "/", "", ""},
      {"name.", "", "name", "."},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // drive starts as "X:" so that an empty result has to come from the split.
    char drive[YM_MAX_PATH] = "X:", folder[YM_MAX_PATH], name[YM_MAX_PATH], ext[YM_MAX_PATH], out[YM_MAX_PATH];
    ASSERT_EQ(ymOSSplitPath(c.path, drive, folder, name, ext), 0);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(folder, c.folder);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
    ASSERT_EQ(ymOSMakePath(out, drive, folder, name, ext), 0);
    EXPECT_STREQ(out, c.path);
  }
}

TEST(YmOSPath, MakePathAddsSeparatorAndDot) {
  char out[YM_MAX_PATH];
  // The folder lacks its slash and the extension its dot; both are put in. Null parts are left
  // out, and in the split below null outputs are skipped.
  ASSERT_EQ(ymOSMakePath(out, "", "/media", "clip01", "picon.jpg"), 0);
  EXPECT_STREQ(out, "/media/clip01.picon.jpg");
  ASSERT_EQ(ymOSMakePath(out, nullptr, nullptr, "x", nullptr), 0);
  EXPECT_STREQ(out, "x");
  char folder[YM_MAX_PATH];
  ASSERT_EQ(ymOSSplitPath("/p/q.r", nullptr, folder, nullptr, nullptr), 0);
  EXPECT_STREQ(folder, "/p/");

  std::string longName(YM_MAX_PATH, 'n');
  // The name alone fills the whole buffer, so no room is left for the rest. Failure empties out
  // and leaves no cut-off path in it.
  EXPECT_EQ(ymOSMakePath(out, "", "/f/", longName.c_str(), ".e"), -1);
  EXPECT_STREQ(out, "");
}

TEST(YmOSPath, FullPath) {
  char cwd[YM_MAX_PATH];
  ASSERT_EQ(ymOSGetCWD(cwd), 0);
  std::string here = cwd;
  // ".." at the root stays at the root and double slashes become one. A closing slash is kept, yet
  // "/a/b/.." ends without one. Relative paths are put behind the working folder.
  struct Case {
    const char* path;
    std::string full;
  };
  const Case cases[] = {
      {"/a/./b/../c", "/a/c"},   {"/../a", "/a"}, {"/a//b/", "/a/b/"},
      {"/a/b/..", "/a"},         {"/", "/"},      {"x/y", here + "/x/y"},
      {"./x/../z/", here + "/z/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[YM_MAX_PATH];
    ASSERT_EQ(ymOSFullPath(out, c.path, sizeof(out)), out);
    EXPECT_EQ(out, c.full);
  }
  char same[YM_MAX_PATH] = "/a/../b";
  ASSERT_EQ(ymOSFullPath(same, same, sizeof(same)), same);  // in place
  EXPECT_STREQ(same, "/b");

  // Unlike ymOSMakePath, a failure here answers null and leaves the buffer as it was.
  char small[4] = "abc";
  EXPECT_EQ(ymOSFullPath(small, "/long/path", sizeof(small)), nullptr);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(ymOSFullPath(small, "", sizeof(small)), nullptr);
}

TEST(YmOSPath, NetworkLocators) {
  // The scheme is matched in any letter case. A drive letter such as "C:" and the "file:" scheme
  // have a colon too but must not count as streams.
  struct Case {
    const char* locator;
    int stream;
  };
  const Case cases[] = {
      {"srt://10.0.0.1:9000", 1}, {"ndi:Camera 1", 1},  {"SRT:host", 1},        {"http://host/a.mp4", 1},
      {"rtmp://host/live", 1},    {"udp://@:5000", 1},  {"s2110:239.0.0.1", 1}, {"/media/clip.mov", 0},
      {"C:\\clip.mov", 0},        {"file:///x.mov", 0}, {"clip.mov", 0},        {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locator);
    EXPECT_EQ(ymOSIsNetworkStream(c.locator) != 0, c.stream != 0);
  }
  EXPECT_EQ(ymOSIsNetworkStream(nullptr), 0);
  EXPECT_NE(ymOSIsNetworkFile("//server/share/clip.mov"), 0);
  std::string local = makeTempDir("net");
  EXPECT_EQ(ymOSIsNetworkFile(local.c_str()), 0);
  // A path still to be created has to get an answer as well. Both local checks rely on the
  // temporary folder lying on a local disk.
  EXPECT_EQ(ymOSIsNetworkFile((local + "/not/yet/there.mov").c_str()), 0);
}

// ---------------------------------------------------------------------------------------
// Folders

TEST(YmOSFolders, ConfigDirFollowsXdgAndIsCreated) {
  // The first check reads the variable as it stands, so XDG_CONFIG_HOME has to be set before this
  // test runs, and HOME as well for the fallback further down.
  EnvGuard xdg("XDG_CONFIG_HOME");
  char buf[YM_MAX_PATH];
  ASSERT_EQ(ymOSGetConfigDir(buf), 0);
  EXPECT_EQ(std::string(buf), std::string(getenv("XDG_CONFIG_HOME")) + "/Quorvel/");
  EXPECT_TRUE(ymOSFileIsDir(buf));

  // Two levels are missing here, so the call has to create the parents too.
  std::string fresh = makeTempDir("xdg") + "/not/yet";
  setenv("XDG_CONFIG_HOME", fresh.c_str(), 1);
  ASSERT_EQ(ymOSGetConfigDir(buf, 1), 0);
  EXPECT_EQ(std::string(buf), fresh + "/Quorvel/");
  EXPECT_TRUE(ymOSFileIsDir(buf));

  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(ymOSGetConfigDir(buf), 0);
  EXPECT_EQ(std::string(buf), std::string(getenv("HOME")) + "/.config/Quorvel/");

  char small[24];
  memset(small, 'Z', sizeof(small));
  // The last argument limits the size to 8, and "/Quorvel/" alone has 9 characters, so the path
  // cannot fit. The result must be an empty text with byte 8 onward untouched.
  EXPECT_EQ(ymOSGetConfigDir(small, 0, 8), -1);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[8], 'Z');
}

TEST(YmOSFolders, UserFolders) {
  std::string home = getenv("HOME");
  char buf[YM_MAX_PATH];
  ASSERT_EQ(ymOSGetHomeDir(buf), 0);
  EXPECT_EQ(std::string(buf), home + "/");
  ASSERT_EQ(ymOSGetDocumentsDir(buf), 0);
  EXPECT_EQ(std::string(buf), home + "/Documents/");
  ASSERT_EQ(ymOSGetPicturesDir(buf), 0);
  EXPECT_EQ(std::string(buf), home + "/Pictures/");

  char config[YM_MAX_PATH];
  ASSERT_EQ(ymOSGetConfigDir(config), 0);
  {
    // The guard comes before unsetenv so that it saves the real value, and the inner block ends
    // its reach right after these checks.
    EnvGuard httpd("ORLIVEX_HTTPD_DIR");
    unsetenv("ORLIVEX_HTTPD_DIR");
    ASSERT_EQ(ymOSGetHTTPDDir(buf), 0);
    EXPECT_EQ(std::string(buf), std::string(config) + "httpd/");
    // Given without a closing slash on purpose: the call has to add one, as callers append names
    // directly.
    setenv("ORLIVEX_HTTPD_DIR", "/srv/orlivex", 1);
    ASSERT_EQ(ymOSGetHTTPDDir(buf), 0);
    EXPECT_STREQ(buf, "/srv/orlivex/");
  }
}

TEST(YmOSFolders, ProgramAndLibraryFolders) {
  char exe[YM_MAX_PATH] = {};
  // readlink writes no terminator. The zeroed array and the one byte held back supply it.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
  std::string exeDir = std::string(exe).substr(0, std::string(exe).rfind('/') + 1);
  char buf[YM_MAX_PATH];
  ASSERT_EQ(ymOSGetAppDir(buf), 0);
  EXPECT_EQ(std::string(buf), exeDir);

  EnvGuard lib("ORLIVEX_LIB_DIR");
  unsetenv("ORLIVEX_LIB_DIR");
  ASSERT_EQ(ymOSGetDynaLibDir(buf), 0);
  EXPECT_EQ(std::string(buf).back(), '/');
  // Without the override, the folder must be the one that really holds libsysutil.so.
  EXPECT_TRUE(ymOSFileExists((std::string(buf) + "libsysutil.so").c_str())) << buf;
  setenv("ORLIVEX_LIB_DIR", "/opt/orlivex/lib", 1);
  ASSERT_EQ(ymOSGetDynaLibDir(buf), 0);
  EXPECT_STREQ(buf, "/opt/orlivex/lib/");
}

// ---------------------------------------------------------------------------------------
// Libraries

TEST(YmOSLibrary, LoadFindAndFree) {
  std::string dir = makeTempDir("lib");
  EXPECT_EQ(ymOSLoadLibrary((dir + "/missing.so").c_str(), 2), nullptr);
  // A file that exists but is no library must fail like a missing one, with null.
  ASSERT_TRUE(writeFile(dir + "/text.so", "not a library"));
  EXPECT_EQ(ymOSLoadLibrary((dir + "/text.so").c_str(), 2), nullptr);

  // A bare name without a folder is left to the system loader's search. Calling cos(0) then shows
  // that the address found is the real function.
  YMHANDLE m = ymOSLoadLibrary("libm.so.6", 2);
  ASSERT_NE(m, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(ymOSGetProcAddress(m, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(ymOSGetProcAddress(m, "qelNoSuchEntry"), nullptr);
  EXPECT_EQ(ymOSFreeLibrary(m), 1);
}

// ---------------------------------------------------------------------------------------
// Processes

std::set<std::string> entriesOf(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : findAll(dir + "/*")) {
    if (e.first != "." && e.first != "..") names.insert(e.first);
  }
  return names;
}

// touch creates one file per argument, so the names in the folder show exactly how the text was
// split. Quotes group and vanish, even in the middle of a word, and a backslash keeps a quote as a
// character. $( ), backquotes and > stay plain text, where a shell would have run commands or
// redirected output.
TEST(YmOSProcess, ArgumentsReachTheProgramWithoutAShell) {
  using Names = std::set<std::string>;
  struct Case {
    const char* arguments;
    Names created;
  };
  const Case cases[] = {
      {"\"a;b c\"", {"a;b c"}},
      {"\"$(touch x)\"", {"$(touch x)"}},
      {"$(touch y) `touch z`", {"$(touch", "y)", "`touch", "z`"}},
      {"one  two\tthree", {"one", "two", "three"}},
      {"say\\\"hi\\\" x>out", {"say\"hi\"", "x>out"}},
      {"pre\"fix and\"post", {"prefix andpost"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string dir = makeTempDir("proc");
    YMHANDLE p = ymOSCreateProcess("/usr/bin/touch", c.arguments, dir.c_str());
    ASSERT_NE(p, nullptr);
    // A value that touch does not return, so the 0 below must have been written by the wait.
    int code = -5;
    ASSERT_EQ(ymOSWaitProcess(p, 10000, &code), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ymOSCloseProcess(p), 1);
    EXPECT_EQ(entriesOf(dir), c.created);
  }
}

TEST(YmOSProcess, ExitStatusFailuresAndBoundedWait) {
  int code = -5;
  YMHANDLE p = ymOSCreateProcess("/usr/bin/false", "", "./");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(ymOSWaitProcess(p, 10000, &code), 1);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ymOSCloseProcess(p), 1);
  EXPECT_EQ(ymOSCloseProcess(p), 0);
  EXPECT_EQ(ymOSWaitProcess(p, 0, &code), -1);

  // A missing program or folder is reported by the create call itself, not later as an exit code
  // of a child.
  EXPECT_EQ(ymOSCreateProcess("/usr/bin/no-such-program", "x", "./"), nullptr);
  EXPECT_EQ(ymOSGetLastError(), YM_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ymOSCreateProcess("/usr/bin/true", "", "/no/such/folder"), nullptr);

  p = ymOSCreateProcess("/usr/bin/sleep", "1", nullptr);
  ASSERT_NE(p, nullptr);
  // The child sleeps for 1 s, so a 20 ms wait runs out and answers 0. The process stays waitable,
  // and the next wait collects its exit code.
  EXPECT_EQ(ymOSWaitProcess(p, 20, &code), 0);
  ASSERT_EQ(ymOSWaitProcess(p, 10000, &code), 1);
  EXPECT_EQ(code, 0);
  ymOSCloseProcess(p);
}

// ---------------------------------------------------------------------------------------
// Clocks and time

TEST(YmOSTime, Clocks) {
  uint64_t a = ymOSGetMs();
  ymOSSleep(30);
  EXPECT_GE(ymOSGetMs() - a, 30u);
  int64_t now = time(nullptr);
  EXPECT_LE(std::llabs(static_cast<int64_t>(ymOSGetMicro() / 1000000u) - now), 2);
  // The 2 s limit ties this clock to UTC as time() counts it; a TAI count, now 37 s ahead, would
  // fail.
  EXPECT_LE(std::llabs(static_cast<int64_t>(ymOSGetTimePTPNano() / 1000000000u) - now), 2);
}

TEST(YmOSTime, DateAndTimeTexts) {
  // 86399 is the last second of the first day, 24 * 3600 - 1, so the date must not have moved on
  // yet. The final row shows 123456789 ns reduced to three digits.
  struct Case {
    int64_t seconds;
    uint32_t nanos, flags;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {0, 0, YM_DT_UTC, "1970-01-01", "00-00-00"},
      {86399, 0, YM_DT_UTC | YM_DT_COLON, "1970-01-01", "23:59:59"},
      {1700000000, 0, 0x10080, "2023-11-14", "22:13:20"},
      {1700000000, 123456789, 0x210200, "2023-11-14", "22:13:20.123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    char date[16], timeText[16];
    ASSERT_EQ(ymOSGetEpochDateTimeString(c.seconds, date, timeText, c.nanos, c.flags), 0);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(timeText, c.time);
  }

  // A date far out is cut to the 16 bytes a caller gives.
  char date[32], timeText[32];
  memset(date, 'Z', sizeof(date));
  memset(timeText, 'Z', sizeof(timeText));
  // About a thousand million years on, the year has 10 digits and the date 16 characters, one too
  // many for 15 plus the terminator. The 999999999 ns must be cut to .999, since rounding to 1000
  // would make the time 13 characters long.
  ASSERT_EQ(ymOSGetEpochDateTimeString(int64_t{31556952} * 1000000000, date, timeText, 999999999, 0x210200), 0);
  EXPECT_EQ(strlen(date), 15u);
  for (size_t i = 16; i < sizeof(date); i++) EXPECT_EQ(date[i], 'Z');
  EXPECT_EQ(strlen(timeText), 12u);

  ASSERT_EQ(ymOSGetDateTimeString(date, timeText, 0), 0);
  ASSERT_EQ(strlen(date), 10u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[7], '-');
  ASSERT_EQ(strlen(timeText), 8u);
  EXPECT_EQ(timeText[2], '-');  // fit for a file name
  EXPECT_EQ(timeText[5], '-');
}

// ---------------------------------------------------------------------------------------
// Serial ports

TEST(YmOSSerial, ReadsWhatIsWaitingFromAPseudoTerminal) {
  // The test plays the device on the master side while the layer opens the other side as its port.
  // O_NOCTTY keeps the terminal from becoming the controlling one of this process.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  // Copied at once, because ptsname answers a static buffer. The port can be opened only after the
  // unlock above.
  std::string slave = ptsname(master);

  YMHANDLE port = ymOSSerialOpen(slave.c_str(), 9600);
  ASSERT_NE(port, YM_INVALID_HANDLE);
  char buf[8] = {};
  uint32_t got = 99;
  EXPECT_EQ(ymOSSerialGetStat(port, 1), 0);
  EXPECT_EQ(ymOSSerialRead(port, buf, sizeof(buf), &got), 0);  // nothing waiting: no wait
  EXPECT_EQ(got, 0u);

  // There is no line end in this text, so the bytes show up as waiting only if the port was taken
  // out of line-by-line mode.
  ASSERT_EQ(write(master, "key!", 4), 4);
  EXPECT_TRUE(waitFor([&] { return ymOSSerialGetStat(port, 1) == 4; }));
  EXPECT_EQ(ymOSSerialRead(port, buf, sizeof(buf), &got), 4);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buf, 4), "key!");

  uint32_t written = 0;
  EXPECT_EQ(ymOSSerialWrite(port, "LCD", 3, &written), 3);
  EXPECT_EQ(written, 3u);
  // Waits up to 5 s for the bytes, so the read below cannot block forever if nothing was sent.
  pollfd pfd{master, POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 5000), 1);
  char back[8] = {};
  ASSERT_EQ(read(master, back, sizeof(back)), 3);
  EXPECT_STREQ(back, "LCD");

  EXPECT_EQ(ymOSSerialClose(port), 0);
  // After the close the old handle must give -1, which differs from the 0 that means nothing is
  // waiting.
  EXPECT_EQ(ymOSSerialGetStat(port, 1), -1);
  EXPECT_EQ(ymOSSerialRead(port, buf, sizeof(buf), &got), -1);
  close(master);
}

TEST(YmOSSerial, OpenFailsCleanly) {
  std::string dir = makeTempDir("serial");
  ASSERT_TRUE(writeFile(dir + "/plain", "x"));
  EXPECT_EQ(ymOSSerialOpen((dir + "/ttyNoSuch").c_str(), 9600), YM_INVALID_HANDLE);
  EXPECT_EQ(ymOSSerialOpen((dir + "/plain").c_str(), 9600), YM_INVALID_HANDLE);
  // /dev/ptmx is a real terminal device, unlike the missing name and the plain file above, so here
  // the rate 12345 has to be the reason for the refusal.
  EXPECT_EQ(ymOSSerialOpen("/dev/ptmx", 12345), YM_INVALID_HANDLE);
  EXPECT_EQ(ymOSSerialGetStat(YM_INVALID_HANDLE, 1), -1);
}

}  // namespace
