/*
 * Carries the component from creation to the device control it hands out. ACFCreate builds it and
 * InitializeInstance fetches the host's factory; Construct then uses that factory to make the
 * instance container and adds the one instance to it. Only after that can an instance be selected
 * and GetHwControl succeed. The control is acquired on first request and kept for later ones until
 * Disconnect or destruction. The interface pointers kept as members are counted references,
 * replaced and dropped through the two small helpers at the top.
 */
#include "HWSDK_Generic.h"

#include <cstring>
#include <new>

#include "GenericGuard.h"
#include "HWSDK_Generic_DeviceControl.h"
#include "Plugin_ErrorHelper.h"

namespace {

const char* const kModule = "HWSDK_Generic";
const char kNoSelection[] = "Can't get Hw Control because there is no Selected HwInstance.";

#define REPORT(code) PLUGIN_REPORT(kModule, code)

// Clears the caller's pointer as well, so releasing the same slot twice does nothing the second
// time.
template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Keeps object (counted) in slot, releasing what the slot held before.
template <class T>
void Keep(T*& slot, T* object) {
  // The new object is counted before the old one is released; otherwise keeping the object already
  // in the slot could destroy it.
  if (object) object->AddRef();
  ReleaseObject(slot);
  slot = object;
}

// Whether two texts of the instances are equal byte for byte and of equal length.
bool SameText(acfRESULT (IHw_Instance::*text)(const char**, acfUInt32*), IHw_Instance* a, IHw_Instance* b) {
  // A query that fails makes the texts unequal. The lengths come from the instances, so no
  // terminating zero is relied on.
  const char* ta = nullptr;
  const char* tb = nullptr;
  acfUInt32 la = 0, lb = 0;
  if (ACFFAILED((a->*text)(&ta, &la)) || ACFFAILED((b->*text)(&tb, &lb))) return false;
  if (la != lb) return false;
  // Two empty texts are equal even when their pointers are null.
  return la == 0 || (ta && tb && std::memcmp(ta, tb, la) == 0);
}

}  // namespace

// ---- Creation and destruction.

acfRESULT HWSDK_Generic_MainComponent::ACFCreate(IACFUnknown* host, IACFUnknown* outer, const acfUID& iid,
                                                 void** out) {
  return ACFGuard([&]() -> acfRESULT {
    if (!out) return ACF_E_POINTER;
    *out = nullptr;
    auto* component = new (std::nothrow) HWSDK_Generic_MainComponent(outer);
    if (!component) return ACF_E_OUTOFMEMORY;
    // The temporary reference keeps the component alive until the query has taken one; a
    // failed introduction drops it and so destroys the component.
    component->InternalAddRef();
    acfRESULT result = component->InitializeInstance(host);
    if (ACFSUCCEEDED(result)) result = component->InternalQueryInterface(iid, out);
    component->InternalRelease();
    return result;
  });
}

HWSDK_Generic_MainComponent::HWSDK_Generic_MainComponent(IACFUnknown* outer) : CACFUnknown(outer) {}

HWSDK_Generic_MainComponent::~HWSDK_Generic_MainComponent() {
  // The control was acquired with the log and the host, so it goes before both.
  ReleaseObject(m_control);
  ReleaseObject(m_log);
  ReleaseObject(m_container);
  ReleaseObject(m_factory);
  // The host goes last, with the ACF base.
}

acfRESULT HWSDK_Generic_MainComponent::InitializeInstance(IACFUnknown* host) {
  return ACFGuard([&]() -> acfRESULT {
    if (!host) return ACF_E_INVALIDARG;
    acfRESULT result = CACFUnknown::InitializeInstance(host);
    if (ACFFAILED(result)) return result;
    // Initializing again replaces the factory instead of leaking the earlier one.
    ReleaseObject(m_factory);
    result = host->QueryInterface(IID_IACFComponentFactory, reinterpret_cast<void**>(&m_factory));
    if (ACFFAILED(result)) {
      // Whatever a failed query left in the pointer is not a reference to release, so the
      // destructor must find null.
      m_factory = nullptr;
      return result;
    }
    return ACF_OK;
  });
}

acfRESULT HWSDK_Generic_MainComponent::InternalQueryInterface(const acfUID& iid, void** out) {
  if (!out) return ACF_E_POINTER;
  // Each interface is a separate base with its own address inside the object, so the cast to the
  // exact base is needed before the pointer becomes void*.
  if (iid == IID_IACFSingleton) {
    *out = static_cast<IACFSingleton*>(this);
  } else if (iid == IID_IHw_InstanceEnumeration) {
    *out = static_cast<HWcommon::IHw_InstanceEnumeration*>(this);
  } else if (iid == IID_IPlugin_Setup) {
    *out = static_cast<HWSDK::IPlugin_Setup*>(this);
  } else {
    return CACFUnknown::InternalQueryInterface(iid, out);
  }
  // Reached only for the three interfaces matched above; the base class branch has already
  // returned.
  ExternalAddRef();
  return ACF_OK;
}

// ---- IHw_InstanceEnumeration.

acfSInt32 HWSDK_Generic_MainComponent::GetNumHwInstances() {
  // Count and error code share one return value, so a caller must test for failure before using it
  // as a count.
  return ACFGuard([&]() -> acfRESULT { return m_container ? m_container->GetNumHwInstances() : ACF_E_POINTER; });
}

acfRESULT HWSDK_Generic_MainComponent::GetHwInstance(acfUInt32 index, IHw_Instance** out) {
  return ACFGuard(
      [&]() -> acfRESULT { return m_container ? m_container->GetHwInstance(index, out) : ACF_E_POINTER; });
}

acfRESULT HWSDK_Generic_MainComponent::SelectHwInstance(const char* name, acfUInt32 index) {
  return ACFGuard(
      [&]() -> acfRESULT { return m_container ? m_container->SelectHwInstance(name, index) : ACF_E_POINTER; });
}

acfRESULT HWSDK_Generic_MainComponent::GetSelectedHwInstance(IHw_Instance** out) {
  return ACFGuard(
      [&]() -> acfRESULT { return m_container ? m_container->GetSelectedHwInstance(out) : ACF_E_POINTER; });
}

acfRESULT HWSDK_Generic_MainComponent::IsHwInstanceSelected() {
  return ACFGuard([&]() -> acfRESULT { return m_container ? m_container->IsHwInstanceSelected() : ACF_E_POINTER; });
}

// ---- IACFSingleton. The host reads the status; the component does not act on it.

acfUInt32 HWSDK_Generic_MainComponent::GetStatus() {
  return m_status.load();
}

acfRESULT HWSDK_Generic_MainComponent::Init() {
  m_status = kMainComponentInitialized;
  return ACF_OK;
}

acfRESULT HWSDK_Generic_MainComponent::Term() {
  m_status = kMainComponentTerminated;
  return ACF_OK;
}

// ---- IPlugin_Setup.

acfRESULT HWSDK_Generic_MainComponent::Construct(IErrLog* log) {
  return ACFGuard([&]() -> acfRESULT {
    if (!log) return ACF_E_POINTER;
    Keep(m_log, log);
    // Comes before the first REPORT below, so that the error helper has a log by then.
    acfRESULT result = InitializeErrorHelper(log);
    if (ACFFAILED(result)) return result;
    if (!m_factory) return ACF_E_POINTER;

    HWcommon::IHw_InstanceEnumeration* container = nullptr;
    result = m_factory->CreateComponent(ACFCompID_HwInstanceContainer, nullptr, IID_IHw_InstanceEnumeration,
                                        reinterpret_cast<void**>(&container));
    if (ACFFAILED(result)) return REPORT(result);
    if (!container) return REPORT(ACF_E_POINTER);
    // The old container is given up only once the new one exists, so a failed creation leaves the
    // component as it was.
    ReleaseObject(m_container);
    m_container = container;

    result = EnumerateAttachedHardware();
    if (ACFFAILED(result)) return REPORT(result);
    return ACF_OK;
  });
}

acfRESULT HWSDK_Generic_MainComponent::EnumerateAttachedHardware() {
  if (m_enumerated) return ACF_OK;
  // A copy, because the name may be shortened and the constant cannot be changed.
  char name[sizeof kHWSDKInstanceName];
  std::memcpy(name, kHWSDKInstanceName, sizeof name);
  const size_t length = sizeof name - 1;
  // Cuts one trailing space. The present name has 13 characters and ends in a letter, so it goes
  // through unchanged.
  if (length > 0 && name[length - 1] == ' ') name[length - 1] = '\0';

  HWcommon::IHw_InstanceAddition* addition = nullptr;
  acfRESULT result = m_container->QueryInterface(IID_IHw_InstanceAddition, reinterpret_cast<void**>(&addition));
  // Success with a null pointer is turned into a failure, since the next step calls through the
  // pointer.
  if (ACFSUCCEEDED(result) && !addition) result = ACF_E_POINTER;
  if (ACFSUCCEEDED(result)) {
    result = addition->AddHwInstance(kHWSDKFamilyName, name, kHWSDKBundleFile, 0,
                                     ACFCompID_HWSDK_QuorvelScope_Component);
  }
  // Released before the result is looked at, so the failure path does not leak it.
  ReleaseObject(addition);
  if (ACFFAILED(result)) return REPORT(result);
  ReleaseObject(m_control);
  // Set only after the instance was added, so a failed attempt is made again by the next
  // Construct.
  m_enumerated = true;
  return ACF_OK;
}

acfRESULT HWSDK_Generic_MainComponent::GetHwControl(HWSDK::IHw_Control** out) {
  return ACFGuard([&]() -> acfRESULT {
    if (!out) return REPORT(ACF_E_POINTER);
    *out = nullptr;
    IHw_Instance* selected = nullptr;
    if (ACFFAILED(GetSelectedHwInstance(&selected)) || !selected) {
      if (selected) selected->Release();
      Plugin_LogErr(ACF_E_POINTER, kModule, __LINE__, kNoSelection);
      return ACF_E_POINTER;
    }

    HWSDK::IHw_Control* control = nullptr;
    // Both branches leave one local reference in control, which the common end of the function
    // releases.
    if (m_control) {
      control = m_control;
      control->AddRef();
    } else {
      acfRESULT l_acfErr = Generic_DeviceControl::AcquireDeviceControl(selected, m_log, GetHost(), &control);
      if (ACFFAILED(l_acfErr)) {
        selected->Release();
        return REPORT(l_acfErr);
      }
      if (!control) {
        selected->Release();
        return REPORT(ACF_E_POINTER);
      }
      // The component takes a second reference of its own, which outlives this call.
      Keep(m_control, control);
    }

    // A kept control may stem from an earlier selection, so its family and instance names must
    // match those of the selected instance. If they differ, the caller gets ACF_E_UNEXPECTED and a
    // null pointer.
    IHw_Instance* own = nullptr;
    acfRESULT result = control->GetHwInstance(&own);
    if (ACFSUCCEEDED(result)) {
      if (own && SameText(&IHw_Instance::GetFamilyName, selected, own) &&
          SameText(&IHw_Instance::GetInstanceName, selected, own)) {
        // The caller's reference. For a newly acquired control the count goes from 1 to 2 when
        // kept and to 3 here, then back to 2 when the local one is released.
        control->AddRef();
        *out = control;
      } else {
        result = REPORT(ACF_E_UNEXPECTED);
      }
    }
    if (own) own->Release();
    control->Release();
    selected->Release();
    return result;
  });
}

acfRESULT HWSDK_Generic_MainComponent::Disconnect() {
  return ACFGuard([&]() -> acfRESULT {
    // Drops only the component's own reference; callers keep theirs. Log, container and factory
    // stay, so the next GetHwControl can acquire a control again.
    ReleaseObject(m_control);
    return ACF_OK;
  });
}
