/*
 * Reference counting and interface lookup for component objects that may sit inside an outer
 * object. The External calls go to the outer object when there is one, and otherwise to the
 * Internal calls, which count and answer for this object itself. One atomic count, shared with
 * CACFLiveObject, rises in the constructors and falls in the destructors.
 */
#include "CACFUnknown.h"

namespace {
std::atomic<acfUInt32> gActiveObjects{0};
}

CACFUnknown::CACFUnknown(IACFUnknown* outer) : m_inner(*this), m_outer(outer) {
  ++gActiveObjects;
}

CACFUnknown::~CACFUnknown() {
  if (m_host) m_host->Release();
  --gActiveObjects;
}

acfRESULT CACFUnknown::ExternalQueryInterface(const acfUID& iid, void** out) {
  if (m_outer) return m_outer->QueryInterface(iid, out);
  return InternalQueryInterface(iid, out);
}

acfUInt32 CACFUnknown::ExternalAddRef() {
  return m_outer ? m_outer->AddRef() : InternalAddRef();
}

acfUInt32 CACFUnknown::ExternalRelease() {
  return m_outer ? m_outer->Release() : InternalRelease();
}

acfRESULT CACFUnknown::InternalQueryInterface(const acfUID& iid, void** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  if (iid == IID_IACFUnknown) {
    *out = &m_inner;
    InternalAddRef();
    return ACF_OK;
  }
  return ACF_E_NOINTERFACE;
}

acfUInt32 CACFUnknown::InternalAddRef() {
  return ++m_refs;
}

acfUInt32 CACFUnknown::InternalRelease() {
  // The result stays in a local because m_refs is gone after the delete.
  acfUInt32 left = --m_refs;
  if (left == 0) delete this;
  return left;
}

acfRESULT CACFUnknown::InitializeInstance(IACFUnknown* host) {
  if (!host) return ACF_E_INVALIDARG;
  // Passing the same host again takes no second reference.
  if (host != m_host) {
    host->AddRef();
    if (m_host) m_host->Release();
    m_host = host;
  }
  return ACF_OK;
}

acfUInt32 CACFUnknown::GetActiveObjectCount() {
  return gActiveObjects.load();
}

CACFLiveObject::CACFLiveObject() {
  ++gActiveObjects;
}

CACFLiveObject::~CACFLiveObject() {
  --gActiveObjects;
}
