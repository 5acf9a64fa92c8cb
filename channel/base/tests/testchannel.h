// A channel derived from CQELBase for the tests: a controllable current state, a worker
// whose behaviour the test chooses, and counters of the calls the base class makes.
#pragma once

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qelbase.h"
#include "syncwait_testing.h"
#include "logwatch.h"
#include "testsupport.h"

namespace qeltest {

using orlivex::test::LogWatch;

// Set while a stubborn worker's stack is still there; cleared as it unwinds.
inline std::atomic<int> g_stubbornAlive{0};
// Lets a stubborn worker go should its termination not have ended it.
inline std::atomic<int> g_stubbornRelease{0};
inline pthread_mutex_t g_stubbornMutex = PTHREAD_MUTEX_INITIALIZER;
inline pthread_cond_t g_stubbornCond = PTHREAD_COND_INITIALIZER;
inline void unlockStubborn(void*) { pthread_mutex_unlock(&g_stubbornMutex); }

class TestChannel : public CQELBase {
 public:
  enum class Worker {
    Idle,      // loops on the started flag, takes nothing
    Consume,   // takes every command with GetCmd and hands it to onTaken
    Return,    // returns at once
    Stubborn,  // never looks at the started flag
  };

  // attachState: give the channel a shared channel state of its own (a fresh channel
  // number per object, so that tests never share one).
  explicit TestChannel(bool attachState = true) {
    // A second at most: the stubborn-worker test waits it out, while a worker created
    // just before a Close on a loaded machine still gets to run and end.
    m_closeWaitPolls = 200;
    m_closeWaitPollMs = 5;
    if (attachState) {
      static std::atomic<int> next{1000};
      m_pSyncWait = syncwaitGet(next.fetch_add(1));
      setState(ctStop, 0, 0);
    }
  }
  ~TestChannel() override { Close(); }

  // The channel's current state record.
  void setState(uint32_t command, uint32_t flags, uint32_t position, uint32_t start = 0, uint32_t end = 0,
                int32_t speed = MEDIACMD_SPEED_NOT_GIVEN) {
    MEDIACMD s;
    mediaCmdInit(&s, command, flags);
    s.position = position;
    s.start = start;
    s.end = end;
    s.speed = speed;
    m_pSyncWait->SetCurrentState(s);
  }
  MEDIACMD* state() { return m_pSyncWait->m_pState; }

  // Enables the channel's configuration so that Open reads it.
  static void enableConfig(int channel) {
    char key[64];
    snprintf(key, sizeof key, "QEL\\Internal%d", channel);
    uint32_t one = 1;
    ymCFGValueDword(-1, key, "Enabled", &one, 1);
  }

  // Hardware-list operations: each call is logged with the clip it was handed.
  struct HwOp {
    std::string op;  // Reset, Start, Set, Add, Del, Complete
    uint32_t count = 0;  // Start's argument
    std::string name, file, comment;
    uint32_t in = 0, out = 0, video = 0, audio = 0, info = 0, track = 0, start = 0, length = 0;
    uint64_t word1 = 0, word3 = 0;
  };
  int ResetHWList() override { return logHw(named("Reset"), 0); }
  int StartHWList(unsigned count) override {
    HwOp op = named("Start");
    op.count = count;
    return logHw(op, CQELBase::StartHWList(count));
  }
  int SetHWListElem(CClip* clip) override { return logHw(opOf("Set", clip), setElemAnswer ? setElemAnswer(clip) : 0); }
  int AddHWListElem(void* source, CMasterClip* clip) override {
    int r = addElemAnswer ? addElemAnswer(clip) : CQELBase::AddHWListElem(source, clip);
    return logHw(opOf("Add", clip), r);
  }
  int DelHWListElem(void* source, CMasterClip* clip) override {
    return logHw(opOf("Del", clip), CQELBase::DelHWListElem(source, clip));
  }
  int GetHWListElem(CClip*) override { return 0; }
  int CompleteHWList() override { return logHw(named("Complete"), completeAnswer); }

  // The logged operations named op (all of them for an empty op), and the log cleared.
  std::vector<HwOp> hwOps(const std::string& op = {}) {
    std::lock_guard<std::mutex> lock(hwMutex);
    std::vector<HwOp> v;
    for (const HwOp& o : hwLog)
      if (op.empty() || o.op == op) v.push_back(o);
    return v;
  }
  void clearHwLog() {
    std::lock_guard<std::mutex> lock(hwMutex);
    hwLog.clear();
  }

  // Counted configuration calls.
  bool m_loadReg() override {
    ++loads;
    return CQELBase::m_loadReg();
  }
  bool m_saveReg() override {
    ++saves;
    return true;
  }
  bool m_saveStateReg() override {
    ++stateSaves;
    return true;
  }

  // Handlers of the commands executed at once: stand-ins that note the call and answer
  // a fixed code while stubEdits is set, the base's handlers otherwise.
  int m_cmdInsert(MEDIACMD* c) override { return stubEdits ? handled("Insert", 10) : CQELBase::m_cmdInsert(c); }
  int m_cmdBlank(MEDIACMD* c) override { return stubEdits ? handled("Blank", 11) : CQELBase::m_cmdBlank(c); }
  int m_cmdDelete(MEDIACMD* c) override { return stubEdits ? handled("Delete", 12) : CQELBase::m_cmdDelete(c); }
  int m_cmdTrim(MEDIACMD* c) override { return stubEdits ? handled("Trim", 13) : CQELBase::m_cmdTrim(c); }
  int m_cmdGetState(MEDIACMD* c) override { return stubEdits ? handled("GetState", 14) : CQELBase::m_cmdGetState(c); }
  int m_cmdSetState(MEDIACMD* c) override { return stubEdits ? handled("SetState", 15) : CQELBase::m_cmdSetState(c); }

  // Value commands: notes what arrived and answers with a scripted record.
  int ValueCmd(MEDIACMD* cmd) override {
    valueSeen = *cmd;
    if (valueAnswer) valueAnswer(cmd);
    return static_cast<int>(cmd->position);
  }
  int getVitcToTc(uint32_t position) override { return vitcToTc ? vitcToTc(position) : -1; }

  void m_qelThread() override {
    ++workerRuns;
    ++workersAlive;
    switch (worker.load()) {
      case Worker::Idle:
        while (m_workerStarted.load() == 1) ymOSSleep(1);
        break;
      case Worker::Consume:
        while (m_workerStarted.load() == 1) {
          MEDIACMD rec;
          mediaCmdInit(&rec);
          MEDIACMD* out = &rec;
          if (GetCmd(out) == 0) {
            m_queuedCmds.fetch_sub(1);
            if (onTaken) onTaken(rec);
          } else {
            ymOSSleep(1);
          }
        }
        break;
      case Worker::Return:
        break;
      case Worker::Stubborn: {
        --workersAlive;  // the object may be gone when this stack unwinds
        struct Alive {
          Alive() { g_stubbornAlive.store(1); }
          ~Alive() { g_stubbornAlive.store(0); }
        } alive;
        // Waits on a condition, a cancellation point that both sanitizers follow when the
        // thread is cancelled in it (a cancelled sleep leaves ThreadSanitizer's own
        // bookkeeping half done). The cleanup gives back the mutex a cancelled wait takes.
        pthread_mutex_lock(&g_stubbornMutex);
        pthread_cleanup_push(unlockStubborn, nullptr);
        while (!g_stubbornRelease.load()) {
          timespec until{};
          clock_gettime(CLOCK_REALTIME, &until);
          until.tv_nsec += 2000000;
          if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
          }
          pthread_cond_timedwait(&g_stubbornCond, &g_stubbornMutex, &until);
        }
        pthread_cleanup_pop(1);
        return;
      }
    }
    --workersAlive;
  }

  // Waits (bounded) until pred holds.
  static bool waitFor(const std::function<bool()>& pred, uint32_t ms = 5000) {
    for (uint32_t t = 0; t < ms; ++t) {
      if (pred()) return true;
      ymOSSleep(1);
    }
    return pred();
  }

  bool stubEdits = true;
  std::function<int(CClip*)> setElemAnswer;
  std::function<int(CMasterClip*)> addElemAnswer;
  int completeAnswer = 0;
  std::atomic<Worker> worker{Worker::Idle};
  std::function<void(const MEDIACMD&)> onTaken;  // called on the worker
  std::atomic<int> workerRuns{0}, workersAlive{0};
  std::atomic<int> loads{0}, saves{0}, stateSaves{0};
  std::vector<std::string> handlers;
  MEDIACMD valueSeen{};
  std::function<void(MEDIACMD*)> valueAnswer;
  std::function<int(uint32_t)> vitcToTc;

  using CQELBase::m_closeWaitPollMs;
  using CQELBase::m_closeWaitPolls;

 private:
  static HwOp named(const char* name) {
    HwOp op;
    op.op = name;
    return op;
  }
  static HwOp opOf(const char* name, CClip* clip) {
    HwOp op = named(name);
    if (!clip) return op;
    op.name = clip->pClipName ? clip->pClipName : "";
    op.file = clip->pFileName ? clip->pFileName : "";
    op.comment = clip->pComment ? clip->pComment : "";
    op.in = clip->dwInPoint;
    op.out = clip->dwOutPoint;
    op.video = clip->dwVideoMask;
    op.audio = clip->dwAudioMask;
    op.info = clip->dwInfoMask;
    op.track = clip->dwChannel;
    op.start = clip->dwStart;
    op.length = clip->dwLength;
    op.word1 = clip->qwWord1;
    op.word3 = clip->qwWord3;
    return op;
  }
  int logHw(const HwOp& op, int result) {
    std::lock_guard<std::mutex> lock(hwMutex);
    hwLog.push_back(op);
    return result;
  }
  std::mutex hwMutex;
  std::vector<HwOp> hwLog;

  int handled(const char* name, int result) {
    handlers.push_back(name);
    return result;
  }
};

// A record with the given command and flags, fresh otherwise.
inline MEDIACMD makeCmd(uint32_t command, uint32_t flags = 0, uint32_t position = MEDIACMD_NOT_GIVEN) {
  MEDIACMD c;
  mediaCmdInit(&c, command, flags);
  c.position = position;
  return c;
}

// The queued records, oldest first.
inline std::vector<MEDIACMD*> queued(CQELBase& ch) {
  std::vector<MEDIACMD*> v;
  for (void* r = d_ListTail(&ch.m_cmdQueue); r; r = d_ListPrev(&ch.m_cmdQueue, r))
    v.push_back(static_cast<MEDIACMD*>(r));
  return v;
}

inline std::vector<uint32_t> queuedCommands(CQELBase& ch) {
  std::vector<uint32_t> v;
  for (MEDIACMD* r : queued(ch)) v.push_back(r->command);
  return v;
}

}  // namespace qeltest
