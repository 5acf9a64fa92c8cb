// Shared channel state: the current state record of one channel, kept up to date by the
// channel's worker and read by whoever answers for the channel (its command queue, the
// hardware layer). One object per channel number, shared by reference count.
#pragma once

#include <pthread.h>

#include "mediacmd.h"
#include "ymtypes.h"

class YM_EXPORT CSyncWaitChannel {
 public:
  explicit CSyncWaitChannel(int channel);
  virtual ~CSyncWaitChannel();
  CSyncWaitChannel(const CSyncWaitChannel&) = delete;
  CSyncWaitChannel& operator=(const CSyncWaitChannel&) = delete;

  // A copy of the whole current state record, taken under the state's lock.
  virtual MEDIACMD GetCurrentState();
  // Replaces the whole current state record under the lock. Single 32-bit fields may
  // also be written in place through m_pState.
  void SetCurrentState(const MEDIACMD& state);

  // The current state record: a Pause record at first. The second pointer-sized word of
  // the object, after its table pointer.
  MEDIACMD* m_pState;
  int m_channel;

 private:
  pthread_mutex_t m_lock;
  MEDIACMD m_state;
};

// The shared state of a channel number, made on first use; every call takes one
// reference. Null without memory.
YM_API CSyncWaitChannel* syncwaitGet(int channel);
// Gives back one reference; the last one frees the state. 0, or -1 for a state this
// layer did not hand out.
YM_API int syncwaitRelease(CSyncWaitChannel* state);
