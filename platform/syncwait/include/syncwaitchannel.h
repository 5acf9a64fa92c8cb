// Shared channel state: the current state record of one channel, kept up to date by the
// channel's worker and read by whoever answers for the channel (its command queue, the
// hardware layer), and the frame information the hardware layer last posted for it. One
// object per channel number, shared by reference count; its name lets a layer that is
// handed only the name (the hardware layer's open) find it.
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
  // Changes fields of the current state record in place under the lock, for a thread
  // other than the one that keeps the state while that one may be reading or setting it.
  template <class Edit>
  void EditCurrentState(Edit&& edit) {
    pthread_mutex_lock(&m_lock);
    edit(*m_pState);
    pthread_mutex_unlock(&m_lock);
  }

  // The state's name, "syncwait-<channel>".
  const char* GetName() const { return m_name; }

  // Keeps the leading words of a frame-information record (frame number, LTC, LTC user
  // bits, VITC, VITC user bits) as the latest; bytes bounds the read. -1 for a null
  // record or one shorter than the frame word.
  int PutFrameInfo(const void* info, uint32_t bytes);
  // The first word (the frame number) of the latest frame information: 0 and *word set,
  // or -1 while none was posted (or word is null).
  int GetFrameInfoWord(uint32_t* word);

  // The current state record: a Pause record at first. The second pointer-sized word of
  // the object, after its table pointer.
  MEDIACMD* m_pState;
  int m_channel;

 private:
  static constexpr uint32_t kFrameWords = 5;

  pthread_mutex_t m_lock;
  MEDIACMD m_state;
  char m_name[32];
  uint32_t m_frameInfo[kFrameWords] = {};
  bool m_haveFrameInfo = false;
};

// The shared state of a channel number, made on first use; every call takes one
// reference. Null without memory.
YM_API CSyncWaitChannel* syncwaitGet(int channel);
// Gives back one reference; the last one frees the state. 0, or -1 for a state this
// layer did not hand out.
YM_API int syncwaitRelease(CSyncWaitChannel* state);
// The state of that name (GetName) with one more reference, or null when no state of
// that name is held. Give it back with syncwaitRelease.
YM_API CSyncWaitChannel* syncwaitFind(const char* name);
