/*
 * Finds the bytes of a wrapped buffer and their count, asking the attached host buffer first. The
 * video wrapper falls back on its recorded values; the ancillary wrapper has none and answers null
 * or 0.
 */
#include "GenericBuffers.h"

acfUInt32 CGenericVideoBuffer::GetDataSize() const {
  acfUInt32 size = 0;
  HWSDK::IVideo_Buffer* host = m_host.load();
  if (host && ACFSUCCEEDED(host->GetDataSize(&size))) return size;
  return m_size;
}

uint8_t* CGenericVideoBuffer::GetData() const {
  HWSDK::IVideo_Buffer* host = m_host.load();
  void* data = nullptr;
  acfUInt32 offset = 0;
  // Address and offset fall back separately, so a host address can be joined with the recorded
  // offset if only the offset query fails.
  if (!host || ACFFAILED(host->GetDataPointer(&data))) data = m_data;
  if (!host || ACFFAILED(host->GetDataOffset(&offset))) offset = m_offset;
  return data ? static_cast<uint8_t*>(data) + offset : nullptr;
}

uint8_t* CGenericAncillaryDataBuffer::GetData() const {
  HWSDK::IAncillary_Buffer* host = m_host.load();
  void* data = nullptr;
  acfUInt32 offset = 0;
  if (!host || ACFFAILED(host->GetDataPointer(&data)) || ACFFAILED(host->GetDataOffset(&offset)) || !data) {
    return nullptr;
  }
  return static_cast<uint8_t*>(data) + offset;
}

acfUInt32 CGenericAncillaryDataBuffer::GetDataSize() const {
  acfUInt32 size = 0;
  HWSDK::IAncillary_Buffer* host = m_host.load();
  if (!host || ACFFAILED(host->GetDataSize(&size))) return 0;
  return size;
}
