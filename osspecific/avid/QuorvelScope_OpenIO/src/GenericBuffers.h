// Counted wrappers of the host's video and ancillary buffers while the card holds them.
// Host threads and the card's top-of-frame thread both change a wrapper, so its count,
// in-use flag and host buffer are atomic: a buffer is completed once, and freed once.
#pragma once

#include <atomic>
#include <cstdint>

#include "hwsdk.h"

template <class HostBuffer>
class CGenericBufferBase {
 public:
  CGenericBufferBase() = default;
  CGenericBufferBase(const CGenericBufferBase&) = delete;
  CGenericBufferBase& operator=(const CGenericBufferBase&) = delete;

  acfUInt32 AddRef() { return ++m_refs; }
  // Drops one reference; the last completes a host buffer still attached and frees the
  // wrapper. Returns the count left.
  acfUInt32 Release() {
    const acfUInt32 left = --m_refs;
    if (left == 0) {
      if (m_host.load()) NotifyDone();
      delete this;
    }
    return left;
  }
  acfUInt32 RefCount() const { return m_refs.load(); }

  // Hands the host buffer back complete (progress 100, state 3, release) and detaches it;
  // clears the in-use flag in every case.
  void NotifyDone() {
    if (HostBuffer* host = m_host.exchange(nullptr)) {
      host->SetProgress(100);
      host->SetState(HWSDK::kBufferStateDone, 0, 0);
      host->Release();
    }
    m_inUse = false;
  }

  // Attaches a host buffer (counted); one still attached is released.
  void Attach(HostBuffer* host) {
    if (host) host->AddRef();
    if (HostBuffer* old = m_host.exchange(host)) old->Release();
  }
  HostBuffer* GetHostBuffer() const { return m_host.load(); }

  bool IsInUse() const { return m_inUse.load(); }
  void SetInUse(bool inUse) { m_inUse = inUse; }

 protected:
  virtual ~CGenericBufferBase() {
    if (HostBuffer* host = m_host.exchange(nullptr)) host->Release();
  }

  std::atomic<HostBuffer*> m_host{nullptr};

 private:
  std::atomic<bool> m_inUse{false};
  std::atomic<acfUInt32> m_refs{1};  // the pool's reference
};

class CGenericVideoBuffer final : public CGenericBufferBase<HWSDK::IVideo_Buffer> {
 public:
  // The values used when the host buffer is absent or cannot answer.
  void SetRecordedData(void* data, acfUInt32 size, acfUInt32 offset) {
    m_data = data;
    m_size = size;
    m_offset = offset;
  }
  // Back to no host buffer and no recorded data.
  void Reset() {
    Attach(nullptr);
    SetRecordedData(nullptr, 0, 0);
  }

  // The host buffer's size, else the recorded one.
  acfUInt32 GetDataSize() const;
  // The host buffer's data address (else the recorded one) plus its data offset (else the
  // recorded one); null when there is no address.
  uint8_t* GetData() const;

 private:
  ~CGenericVideoBuffer() override = default;

  void* m_data = nullptr;
  acfUInt32 m_size = 0;
  acfUInt32 m_offset = 0;
};

class CGenericAncillaryDataBuffer final : public CGenericBufferBase<HWSDK::IAncillary_Buffer> {
 public:
  void Reset() { Attach(nullptr); }

  // The host buffer's data address plus its data offset; null without a host buffer or
  // when either query fails.
  uint8_t* GetData() const;
  // The host buffer's data size; 0 without a host buffer or when the query fails.
  acfUInt32 GetDataSize() const;

 private:
  ~CGenericAncillaryDataBuffer() override = default;
};
