// Threads, priorities and locks of the OS layer.

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "ymos_internal.h"

namespace {

// Pseudo-handle of the calling thread; never a real record address.
const YMHANDLE kCurrentThread = reinterpret_cast<YMHANDLE>(static_cast<intptr_t>(-2));

// Bound for joining a thread that has already reported its end.
constexpr int kJoinSeconds = 2;

// One thread started by ymOSCreateThread. Two owners: the handle and the thread itself;
// whichever lets go last frees the record, so a detached or cancelled thread keeps its
// bookkeeping until it has really ended.
struct YMThread {
  std::mutex m;
  pthread_t pt{};
  std::atomic<int> refs{2};
  bool finished = false;
  bool terminated = false;
  uint32_t exitCode = 0;
  pid_t tid = 0;
  bool priorityAsked = false;
  int priority = 0;
  YMTHREADPROC entry = nullptr;
  void* arg = nullptr;
  char name[16] = {};

  void release() {
    if (refs.fetch_sub(1) == 1) delete this;
  }
};

ymos::Registry<YMThread>& threads() {
  static auto* r = new ymos::Registry<YMThread>;  // outlives threads still ending at exit
  return *r;
}

thread_local YMThread* t_self = nullptr;
// Priority kept for a thread that this layer did not start.
thread_local int t_foreignPriority = 0;

pid_t currentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

int niceFor(int priority) { return std::clamp(-5 * priority, -20, 19); }

// Raising a priority needs rights that a normal user lacks; the asked number is kept
// anyway, so the failure is ignored.
void applyNice(pid_t tid, int priority) {
  if (tid > 0) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceFor(priority));
}

// Marks the end of the thread on every way out: return, ymOSExitThread or cancellation
// (both unwind the stack through this destructor).
struct EndGuard {
  YMThread* t;
  ~EndGuard() {
    {
      std::lock_guard<std::mutex> lock(t->m);
      t->finished = true;
    }
    t_self = nullptr;
    t->release();
  }
};

void* threadMain(void* p) {
  auto* t = static_cast<YMThread*>(p);
  EndGuard guard{t};
  t_self = t;
  if (t->name[0]) pthread_setname_np(pthread_self(), t->name);
  {
    std::lock_guard<std::mutex> lock(t->m);
    t->tid = currentTid();
    if (t->priorityAsked) applyNice(t->tid, t->priority);
  }
  uint32_t code = t->entry(t->arg);
  std::lock_guard<std::mutex> lock(t->m);
  if (!t->terminated) t->exitCode = code;
  return nullptr;
}

// Joins a thread that has reported its end; it only has a few instructions left, but a
// join never waits without bound.
void joinFinished(pthread_t pt) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += kJoinSeconds;
  if (pthread_timedjoin_np(pt, nullptr, &deadline) != 0) pthread_detach(pt);
}

}  // namespace

YMHANDLE ymOSCreateThread(void* security, uint32_t stackSize, YMTHREADPROC entry, void* arg, uint32_t flags,
                          uint32_t* threadId, const char* name) {
  (void)security;
  static std::atomic<uint32_t> nextId{1};
  if (!entry || flags != 0) {
    ymos::setLastError(YM_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* t = new YMThread;
  t->entry = entry;
  t->arg = arg;
  if (name) {
    strncpy(t->name, name, sizeof(t->name) - 1);  // the kernel keeps 15 characters
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(stackSize, PTHREAD_STACK_MIN);
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  threads().add(t);
  int err = pthread_create(&t->pt, &attr, threadMain, t);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    threads().take(t);
    delete t;
    ymos::setLastErrno(err);
    return nullptr;
  }
  uint32_t id = nextId.fetch_add(1);
  if (id == 0) id = nextId.fetch_add(1);
  if (threadId) *threadId = id;
  return t;
}

int ymOSGetExitCodeThread(YMHANDLE thread, uint32_t* code, const char* tag) {
  (void)tag;
  if (thread == kCurrentThread) {
    if (code) *code = YM_THREAD_STILL_RUNNING;
    return 1;
  }
  YMThread* t = threads().find(thread);
  if (!t) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(t->m);
  if (code) *code = t->finished ? t->exitCode : YM_THREAD_STILL_RUNNING;
  return 1;
}

void ymOSExitThread(uint32_t code) {
  if (YMThread* t = t_self) {
    std::lock_guard<std::mutex> lock(t->m);
    if (!t->terminated) t->exitCode = code;
  }
  pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(code)));
}

int ymOSCloseThread(YMHANDLE thread, const char* tag) {
  (void)tag;
  YMThread* t = threads().take(thread);
  if (!t) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  bool finished;
  {
    std::lock_guard<std::mutex> lock(t->m);
    finished = t->finished;
  }
  if (finished) {
    joinFinished(t->pt);
  } else {
    pthread_detach(t->pt);
  }
  t->release();
  return 1;
}

// Linux has no safe way to kill one thread of a process: killing it where it stands
// would leave locks held and memory half-written. The thread is cancelled instead: it
// ends at its next cancellation point (a blocking wait, sleep or read), unwinding its
// stack, so a thread stuck waiting goes away while one spinning without ever waiting
// keeps running. The handle is released at once; the record lives until the thread ends.
int ymOSTerminateThread(YMHANDLE thread, uint32_t code, const char* tag) {
  (void)tag;
  YMThread* t = threads().take(thread);
  if (!t) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  bool finished;
  {
    std::lock_guard<std::mutex> lock(t->m);
    finished = t->finished;
    if (!finished) {
      t->terminated = true;
      t->exitCode = code;
    }
  }
  if (finished) {
    joinFinished(t->pt);
    t->release();
    return 1;
  }
  pthread_t pt = t->pt;
  if (pthread_equal(pt, pthread_self())) {
    pthread_detach(pt);
    t->release();
    pthread_exit(reinterpret_cast<void*>(static_cast<uintptr_t>(code)));
  }
  // Cancel before detaching: until then pt cannot name another thread, even when this
  // one has just ended on its own.
  pthread_cancel(pt);
  pthread_detach(pt);
  t->release();
  return 1;
}

int ymOSSetThreadPriority(YMHANDLE thread, int priority) {
  if (thread == kCurrentThread || (t_self && thread == t_self)) {
    if (YMThread* t = t_self) {
      std::lock_guard<std::mutex> lock(t->m);
      t->priority = priority;
      t->priorityAsked = true;
    } else {
      t_foreignPriority = priority;
    }
    applyNice(currentTid(), priority);
    return 1;
  }
  YMThread* t = threads().find(thread);
  if (!t) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(t->m);
  t->priority = priority;
  t->priorityAsked = true;
  if (!t->finished) applyNice(t->tid, priority);  // before the thread knows its id, it applies it itself
  return 1;
}

int ymOSGetThreadPriority(YMHANDLE thread) {
  if (thread == kCurrentThread) {
    if (YMThread* t = t_self) {
      std::lock_guard<std::mutex> lock(t->m);
      return t->priority;
    }
    return t_foreignPriority;
  }
  YMThread* t = threads().find(thread);
  if (!t) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0x7FFFFFFF;
  }
  std::lock_guard<std::mutex> lock(t->m);
  return t->priority;
}

YMHANDLE ymOSGetCurrentThread(void) { return kCurrentThread; }

YMHANDLE ymOSGetCurrentProcess(void) { return reinterpret_cast<YMHANDLE>(static_cast<intptr_t>(getpid())); }

int ymOSSetPriorityClass(YMHANDLE process, uint32_t priorityClass) {
  if (process != ymOSGetCurrentProcess()) {
    ymos::setLastError(YM_ERROR_INVALID_HANDLE);
    return 0;
  }
  int nice;
  switch (priorityClass) {
    case 0x40: nice = 19; break;
    case 0x4000: nice = 10; break;
    case 0x20: nice = 0; break;
    case 0x8000: nice = -5; break;
    case 0x80: nice = -10; break;
    case 0x100: nice = -20; break;
    default: ymos::setLastError(YM_ERROR_INVALID_PARAMETER); return 0;
  }
  // Linux keeps a nice value per thread and new threads inherit their creator's: the
  // calling thread takes the class, as far as rights allow.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(currentTid()), nice);
  return 1;
}

int ymOSInitializeCriticalSection(YMCRITSEC* cs) {
  if (!cs) return -1;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int err = pthread_mutex_init(&cs->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (err != 0) {
    ymos::setLastErrno(err);
    return -1;
  }
  return 0;
}

void ymOSDeleteCriticalSection(YMCRITSEC* cs) {
  if (cs) pthread_mutex_destroy(&cs->mutex);
}

void ymOSEnterCriticalSection(YMCRITSEC* cs) {
  if (cs) pthread_mutex_lock(&cs->mutex);
}

void ymOSLeaveCriticalSection(YMCRITSEC* cs) {
  if (cs) pthread_mutex_unlock(&cs->mutex);
}

void* ymOSInterlockedExchangePointer(void* volatile* target, void* value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
