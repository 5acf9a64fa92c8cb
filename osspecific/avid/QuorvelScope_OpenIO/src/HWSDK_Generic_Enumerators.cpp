/*
 * Lets the host walk the card's sample rate, video formats and versioned resources one item at a
 * time. The sample rate is answered from a constant, while formats and resources are fetched by
 * index from the device control. The card or control an enumerator reads must be set first, or its
 * calls fail with ACF_E_FAIL. Passing null to a Next call rewinds the walk instead of failing.
 */
#include "HWSDK_Generic_Enumerators.h"

#include "HWSDK_Generic_DeviceControl.h"
#include "QuorvelScopePlugin.h"

namespace {

// The one sample rate the card runs at.
constexpr HWSDK::AudioSampleRate kCardSampleRate = HWSDK::kAudioSampleRate48000;

// Answers iid with face (one reference added) when it is the class's own interface.
template <class Face>
acfRESULT AnswerOwn(const acfUID& iid, const acfUID& own, Face* face, void** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  if (iid != own) return ACF_E_NOINTERFACE;
  // The reference is taken for the caller, who must release it.
  face->AddRef();
  *out = face;
  return ACF_OK;
}

}  // namespace

// ---- Bases.

acfRESULT Generic_BaseEnum::SetSamplePlugin(CSampleCard* card) {
  if (!card) return ACF_E_INVALIDARG;
  // The card is kept as a plain pointer with no reference, so it must outlive its use here.
  m_card = card;
  return ACF_OK;
}

acfUInt32 Generic_BaseEnum::InternalAddRef() {
  return ++m_refs;
}

acfUInt32 Generic_BaseEnum::InternalRelease() {
  // The count is copied to a local because the object may be gone by the return.
  const acfUInt32 left = --m_refs;
  if (left == 0) delete this;
  return left;
}

acfRESULT Generic_DeviceEnum::SetDeviceControl(Generic_DeviceControl* control) {
  if (!control) return ACF_E_INVALIDARG;
  // Adding the new reference before dropping the old one keeps the control alive when the same one
  // is set again.
  control->AddRef();
  if (m_control) m_control->Release();
  m_control = control;
  return ACF_OK;
}

Generic_DeviceEnum::~Generic_DeviceEnum() {
  if (m_control) m_control->Release();
}

// ---- Sample rates.

acfRESULT Generic_AudioSampleRateEnum::InternalQueryInterface(const acfUID& iid, void** out) {
  return AnswerOwn(iid, IID_IAudio_SampleRateEnumerator, static_cast<HWSDK::IAudio_SampleRateEnumerator*>(this),
                   out);
}

acfRESULT Generic_AudioSampleRateEnum::GetSampleRateCount(acfUInt32* count) {
  if (!m_card) return ACF_E_FAIL;
  if (!count) return ACF_E_POINTER;
  *count = 1;
  return ACF_OK;
}

acfRESULT Generic_AudioSampleRateEnum::NextSampleRate(HWSDK::AudioSampleRate* out) {
  if (!m_card) return ACF_E_FAIL;
  if (!out) {
    m_index = 0;
    return ACF_OK;
  }
  *out = kCardSampleRate;
  return ACF_OK;
}

// ---- Video formats.

acfRESULT Generic_FBFEnum::InternalQueryInterface(const acfUID& iid, void** out) {
  return AnswerOwn(iid, IID_IVideo_FormatEnumerator, static_cast<HWSDK::IVideo_FormatEnumerator*>(this), out);
}

acfRESULT Generic_FBFEnum::GetFormatCount(acfUInt32* count) {
  // The count needs the card but NextFormat needs the control, so a full walk requires both to be
  // set.
  if (!m_card) return ACF_E_FAIL;
  if (!count) return ACF_E_POINTER;
  *count = m_card->GetNumOfFormatSupported();
  return ACF_OK;
}

acfRESULT Generic_FBFEnum::NextFormat(IVideo_BasicFormat** out) {
  if (!m_control) return ACF_E_FAIL;
  if (!out) {
    m_index = 0;
    return ACF_OK;
  }
  // The index advances even when the call fails. With two formats, calls pass 0, 1, then 2, which
  // fails, and later calls stay past the end until a rewind.
  return m_control->GetVideo_FormatByIndex(m_index++, out);
}

// ---- Versioned resources.

acfRESULT Generic_VersionedResourceEnum::InternalQueryInterface(const acfUID& iid, void** out) {
  return AnswerOwn(iid, IID_IHw_VersionedResourceEnumerator,
                   static_cast<HWSDK::IHw_VersionedResourceEnumerator*>(this), out);
}

acfRESULT Generic_VersionedResourceEnum::GetVersionedResourceCount(acfUInt32* count) {
  if (!m_control) return ACF_E_FAIL;
  if (!count) return ACF_E_POINTER;
  return m_control->GetVersionedResourceCount(count);
}

acfRESULT Generic_VersionedResourceEnum::NextVersionedResource(HWSDK::IHw_VersionedResource** out) {
  if (!m_control) return ACF_E_FAIL;
  if (!out) {
    m_index = 0;
    return ACF_OK;
  }
  // With the driver and firmware listed, indexes 0 and 1 succeed and 2 gives ACF_FALSE, which ends
  // the walk.
  return m_control->GetVersionedResourceByIndex(m_index++, out);
}
