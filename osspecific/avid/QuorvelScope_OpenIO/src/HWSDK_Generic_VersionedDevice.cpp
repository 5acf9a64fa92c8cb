/*
 * Builds one of two resource objects, driver or firmware, and answers the host's questions about
 * its name, type, status and version. GetVersionedResource is the way in: it constructs the
 * object, runs Init to fetch the host's factory and fill the name string, and only then hands out
 * the first reference. The strings given out come from that factory, so the other calls depend on
 * a completed Init. An object starts with a count of 0, and the last Release deletes it.
 */
#include "HWSDK_Generic_VersionedDevice.h"

#include <new>
#include <sstream>

#include "GenericGuard.h"

namespace {

template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Indexed by resource index, in the order of the types set in the constructor. SetName checks the
// index only against GetNumOfVersionedResources(), so the table needs at least that many entries.
const char* const kNames[] = {"Vantry Driver", "Vantry Firmware"};

}  // namespace

acfRESULT CGenericVersionedResource::GetVersionedResource(acfUInt32 index, CSampleCard* card, IACFUnknown* host,
                                                          HWSDK::IHw_VersionedResource** out) {
  return ACFGuard([&]() -> acfRESULT {
    if (index >= GetNumOfVersionedResources() || !card || !host || !out) return ACF_E_INVALIDARG;
    *out = nullptr;
    auto* resource = new (std::nothrow) CGenericVersionedResource(index);
    if (!resource) return ACF_E_OUTOFMEMORY;
    const acfRESULT result = resource->Init(card, host);
    if (ACFFAILED(result)) {
      // Deleted directly, not released: the count is still 0 here, and a Release would wrap it
      // below zero and leave the object alive.
      delete resource;
      return result;
    }
    // This query takes the first reference, count 0 to 1, and that one belongs to the caller.
    return resource->QueryInterface(IID_IHw_VersionedResource, reinterpret_cast<void**>(out));
  });
}

std::string CGenericVersionedResource::VersionText(acfUInt32 index) {
  std::ostringstream text;
  if (index == 0) {
    text << 7 << '.' << 0 << '.' << 1;
  } else if (index == 1) {
    text << 10;
  }
  return text.str();
}

// An index other than 0 gets the firmware type; GetVersionedResource has already refused 2 and
// above.
CGenericVersionedResource::CGenericVersionedResource(acfUInt32 index)
    : m_index(index), m_type(index == 0 ? HWSDK::kVersionedResourceDriver : HWSDK::kVersionedResourceFirmware) {}

// Also runs after an Init that stopped halfway, when some of these are still null. The card is not
// released because it was never counted.
CGenericVersionedResource::~CGenericVersionedResource() {
  ReleaseObject(m_name);
  ReleaseObject(m_factory);
  ReleaseObject(m_host);
}

acfRESULT CGenericVersionedResource::QueryInterface(const acfUID& iid, void** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  if (iid != IID_IHw_VersionedResource) return ACF_E_NOINTERFACE;
  AddRef();
  *out = static_cast<HWSDK::IHw_VersionedResource*>(this);
  return ACF_OK;
}

acfUInt32 CGenericVersionedResource::AddRef() {
  return ++m_refs;
}

acfUInt32 CGenericVersionedResource::Release() {
  // The new count is kept in a local because the object, m_refs included, may be gone by the time
  // it is returned.
  const acfUInt32 left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// May be run again on the same object: the host is swapped only if it differs, and the old factory
// and name are released before new ones are fetched.
acfRESULT CGenericVersionedResource::Init(CSampleCard* card, IACFUnknown* host) {
  if (!host) return ACF_E_POINTER;
  m_card = card;
  if (host != m_host) {
    // The new host is counted before the old one is let go, and a repeated host is skipped so that
    // its count does not grow.
    host->AddRef();
    ReleaseObject(m_host);
    m_host = host;
  }
  ReleaseObject(m_factory);
  acfRESULT result = m_host->QueryInterface(IID_IACFComponentFactory, reinterpret_cast<void**>(&m_factory));
  if (ACFFAILED(result)) {
    // Nulled so that the destructor does not release a pointer a failed call may have left behind.
    m_factory = nullptr;
    return result;
  }
  if (!m_factory) return ACF_E_POINTER;
  ReleaseObject(m_name);
  result = m_factory->CreateComponent(ACFCompID_ACFString, nullptr, IID_IACFString, reinterpret_cast<void**>(&m_name));
  if (ACFFAILED(result)) {
    m_name = nullptr;
    return result;
  }
  if (!m_name) return ACF_E_POINTER;
  result = SetName();
  if (ACFFAILED(result)) return result;
  // Set as the last step, so GetName refuses until one Init has gone through completely.
  m_initialized = true;
  return ACF_OK;
}

acfRESULT CGenericVersionedResource::SetName() {
  if (m_index >= GetNumOfVersionedResources()) return ACF_E_FAIL;
  if (!m_name) return ACF_E_POINTER;
  const std::string name = kNames[m_index];
  return m_name->SetText(kACFStringKind_UTF8, name.c_str(), static_cast<acfUInt32>(name.size()));
}

acfRESULT CGenericVersionedResource::MakeString(const std::string& text, IACFString** out) {
  if (!m_factory) return ACF_E_POINTER;
  IACFString* string = nullptr;
  acfRESULT result =
      m_factory->CreateComponent(ACFCompID_ACFString, nullptr, IID_IACFString, reinterpret_cast<void**>(&string));
  if (ACFFAILED(result)) return result;
  if (!string) return ACF_E_POINTER;
  // The length is in bytes without the terminator: "7.0.1" is passed as 5.
  result = string->SetText(kACFStringKind_UTF8, text.c_str(), static_cast<acfUInt32>(text.size()));
  if (ACFFAILED(result)) {
    string->Release();
    return result;
  }
  *out = string;
  return ACF_OK;
}

acfRESULT CGenericVersionedResource::GetResourceDescription(IACFString** description,
                                                            HWSDK::VersionedResourceType* type) {
  return ACFGuard([&]() -> acfRESULT {
    // The type is written before anything can fail, and a null description is a valid way to ask
    // for the type alone.
    if (type) *type = m_type;
    if (!description) return ACF_OK;
    if (!m_factory || !m_name) return ACF_E_FAIL;
    IACFString* copy = nullptr;
    acfRESULT result =
        m_factory->CreateComponent(ACFCompID_ACFString, nullptr, IID_IACFString, reinterpret_cast<void**>(&copy));
    if (ACFFAILED(result)) return result;
    if (!copy) return ACF_E_POINTER;
    // The host gets its own copy here, unlike GetName, which hands out the resource's own string.
    result = copy->CopyString(kACFStringKind_UTF8, m_name);
    if (ACFFAILED(result)) {
      copy->Release();
      return result;
    }
    *description = copy;
    return ACF_OK;
  });
}

acfRESULT CGenericVersionedResource::GetStatus(acfSInt32* status, IACFString** message) {
  if (!status) return ACF_E_POINTER;
  if (m_index >= GetNumOfVersionedResources()) return ACF_E_FAIL;
  *status = kStatus;
  if (message) *message = nullptr;
  return ACF_OK;
}

acfRESULT CGenericVersionedResource::GetVersionInfo(IACFString** first, IACFString** second, IACFString**) {
  return ACFGuard([&]() -> acfRESULT {
    if (m_index >= GetNumOfVersionedResources()) return ACF_E_FAIL;
    const std::string text = VersionText(m_index);
    // Each out that is not null gets a separate string object, to be released separately. For
    // index 0 both read "7.0.1".
    for (IACFString** out : {first, second}) {
      if (!out) continue;
      const acfRESULT result = MakeString(text, out);
      if (ACFFAILED(result)) return result;
    }
    return ACF_OK;
  });
}

acfRESULT CGenericVersionedResource::GetName(IACFString** out) {
  if (!out) return ACF_E_INVALIDARG;
  if (!m_initialized || !m_name) return ACF_E_FAIL;
  // The same object is shared, not copied; the added reference is the caller's to release.
  m_name->AddRef();
  *out = m_name;
  return ACF_OK;
}
