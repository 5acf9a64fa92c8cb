// The plug-in's own top-of-frame parameter object, used when the host's factory gives
// none: the four values of the last tick, written by the card's thread and read by the
// host on its own threads.
#pragma once

#include <atomic>
#include <mutex>

#include "hwsdk.h"

class Generic_NotifyParams_TOFCallback final : public INotifyParams_TOFCallback {
 public:
  // One reference, the caller's.
  Generic_NotifyParams_TOFCallback() = default;

  Generic_NotifyParams_TOFCallback(const Generic_NotifyParams_TOFCallback&) = delete;
  Generic_NotifyParams_TOFCallback& operator=(const Generic_NotifyParams_TOFCallback&) = delete;

  acfRESULT QueryInterface(const acfUID& iid, void** out) override;
  acfUInt32 AddRef() override { return ++m_refs; }
  acfUInt32 Release() override;

  acfRESULT SetParams(acfUInt64 tick, acfUInt64 topOfFrameCount, acfUInt32 transferred,
                      acfSInt32 started) override;
  acfRESULT GetParams(acfUInt64* tick, acfUInt64* topOfFrameCount, acfUInt32* transferred,
                      acfSInt32* started) override;

 private:
  ~Generic_NotifyParams_TOFCallback() = default;

  std::atomic<acfUInt32> m_refs{1};
  std::mutex m_mutex;
  acfUInt64 m_tick = 0;
  acfUInt64 m_count = 0;
  acfUInt32 m_transferred = 0;
  acfSInt32 m_started = 0;
};
