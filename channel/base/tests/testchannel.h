// A channel derived from CQELBase for the tests: a controllable current state, a worker
// whose behaviour the test chooses, and counters of the calls the base class makes.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "qelbase.h"
#include "syncwait_testing.h"
#include "testsupport.h"

namespace qeltest {

// The log text written since construction.
class LogWatch {
 public:
  LogWatch() : m_start(all().size()) {}
  std::string text() const { return all().substr(m_start); }
  size_t count(const std::string& needle) const {
    std::string t = text();
    size_t n = 0;
    for (size_t p = t.find(needle); p != std::string::npos; p = t.find(needle, p + needle.size())) ++n;
    return n;
  }
  bool has(const std::string& needle) const { return count(needle) > 0; }

 private:
  static std::string all() {
    char path[4096];
    if (ErrLogGetPath(path, sizeof path) != 0) return {};
    return orlivex::test::readFile(path);
  }
  size_t m_start;
};

// Set while a stubborn worker's stack is still there; cleared as it unwinds.
inline std::atomic<int> g_stubbornAlive{0};
// Lets a stubborn worker go should its termination not have ended it.
inline std::atomic<int> g_stubbornRelease{0};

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
    m_closeWaitPolls = 4;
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

  // Pure operations of the base.
  int ResetHWList() override { return 0; }
  int SetHWListElem(CClip*) override { return 0; }
  int GetHWListElem(CClip*) override { return 0; }
  int CompleteHWList() override { return 0; }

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

  // Handlers of the commands executed at once.
  int m_cmdInsert(MEDIACMD*) override { return handled("Insert", 10); }
  int m_cmdBlank(MEDIACMD*) override { return handled("Blank", 11); }
  int m_cmdDelete(MEDIACMD*) override { return handled("Delete", 12); }
  int m_cmdTrim(MEDIACMD*) override { return handled("Trim", 13); }
  int m_cmdGetState(MEDIACMD*) override { return handled("GetState", 14); }
  int m_cmdSetState(MEDIACMD*) override { return handled("SetState", 15); }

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
        // usleep rather than ymOSSleep: the sanitizer cannot unwind a cancellation
        // through an instrumented frame below this one.
        while (!g_stubbornRelease.load()) usleep(2000);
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
