#include "hwcmd.h"

#include <pthread.h>

HWBHANDLE g_dChanInt = nullptr;

namespace {

MEDIACMD makeDefault() {
  MEDIACMD r;
  mediaCmdInit(&r, ctPause);
  return r;
}

// Sends share the handle; open and close take it alone, so no send reaches a channel
// that is being closed. Writers go first: a steady stream of sends from the HTTP and
// panel threads must not keep the GUI thread from closing.
class ChannelLock {
 public:
  ChannelLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
  }
  void lockShared() { pthread_rwlock_rdlock(&lock_); }
  void lock() { pthread_rwlock_wrlock(&lock_); }
  void unlock() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

ChannelLock& channelMutex() {
  static ChannelLock m;
  return m;
}

struct SharedHold {
  SharedHold() { channelMutex().lockShared(); }
  ~SharedHold() { channelMutex().unlock(); }
};

}  // namespace

const MEDIACMD g_defaultMediaCmd = makeDefault();

ChannelWriteLock::ChannelWriteLock() {
  channelMutex().lock();
}
ChannelWriteLock::~ChannelWriteLock() {
  channelMutex().unlock();
}

MEDIACMD valueRecord(uint32_t command, uint32_t flags, uint32_t valueId) {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = command;
  r.flags = flags;
  r.cmdalt = valueId;
  return r;
}

int valuePosition(uint32_t valueId, uint32_t flags) {
  MEDIACMD r = valueRecord(ctGetValue, flags, valueId);
  SetMode(&r);
  return static_cast<int>(r.position);
}

bool ChannelIsOpen() {
  SharedHold hold;
  return g_dChanInt != nullptr;
}

long SetMode(MEDIACMD* record) {
  SharedHold hold;
  if (!g_dChanInt) return 0;
  return avSetMode(&g_dChanInt, record);
}

long mcmdSetMode(void*, MEDIACMD* record) {
  return SetMode(record);
}

int qtValueGet(unsigned valueId, unsigned* first, unsigned* second) {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctGetValue;
  r.flags = cmdflagCmdAlt;
  r.cmdalt = valueId;
  if (SetMode(&r) == 0) return 0;  // no channel: nothing was sent
  if (r.position == MEDIACMD_NOT_GIVEN) return -1;
  if (first) *first = r.start;
  if (second) *second = r.end;
  return static_cast<int>(r.position);
}

long qtValueSet(unsigned valueId, unsigned value) {
  MEDIACMD r = g_defaultMediaCmd;
  r.command = ctSetValue;
  r.flags = cmdflagCmdAlt | cmdflagPosAbs;
  r.cmdalt = valueId;
  r.position = value;
  return SetMode(&r);
}
