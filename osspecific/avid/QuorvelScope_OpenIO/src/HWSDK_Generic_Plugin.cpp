// What the QuorvelScope_OpenIO module exports: the six entry points a host calls; its
// test build (QUORVELSCOPE_OPENIO_TESTING) adds the test hook.
#include "CACFUnknown.h"
#include "GenericGuard.h"
#include "HWSDK_Generic.h"
#include "Plugin_ErrorHelper.h"
#include "ScopeLinkName.h"
#ifdef QUORVELSCOPE_OPENIO_TESTING
#include "QuorvelScope_OpenIO_testing.h"
#endif

// C linkage keeps the entry point names unmangled, so a host can look them up by name, and default
// visibility exports them even when the rest of the module is built hidden.
#define QS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing
// and a null is accepted.
template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The host's component factory (one reference), or the failure.
acfRESULT HostFactory(IACFUnknown* host, IACFComponentFactory** factory) {
  *factory = nullptr;
  const acfRESULT result = host->QueryInterface(IID_IACFComponentFactory, reinterpret_cast<void**>(factory));
  if (ACFFAILED(result)) {
    *factory = nullptr;
    return result;
  }
  // A success that brought no factory becomes ACF_E_POINTER, so a caller may use the factory after
  // checking the result alone.
  return *factory ? ACF_OK : ACF_E_POINTER;
}

// A definition object of compID made through the host's factory, asked for iid.
template <class Definition>
acfRESULT MakeDefinition(IACFUnknown* host, const acfUID& compID, const acfUID& iid, Definition** out) {
  IACFComponentFactory* factory = nullptr;
  acfRESULT result = HostFactory(host, &factory);
  if (ACFFAILED(result)) return result;
  result = factory->CreateComponent(compID, nullptr, iid, reinterpret_cast<void**>(out));
  // The same rule for the created object: after a success *out is not null, and after a failure of
  // the creation it is null.
  if (ACFSUCCEEDED(result) && !*out) result = ACF_E_POINTER;
  if (ACFFAILED(result)) *out = nullptr;
  // The factory is needed for the one creation only, so its reference goes back whether that
  // worked or not.
  factory->Release();
  return result;
}

}  // namespace

// The definition is made, initialised and described in a local variable and reaches *out only when
// all three steps succeeded. The host then owns its one reference; on a failure after the argument
// check it finds null.
QS_EXPORT acfRESULT ACFRegisterPlugin(IACFUnknown* host, IACFPluginDefinition** out) {
  return ACFGuard([&]() -> acfRESULT {
    if (!host || !out) return ACF_E_POINTER;
    *out = nullptr;
    IACFPluginDefinition* definition = nullptr;
    acfRESULT result = MakeDefinition(host, ACFCompID_PluginDefinition, IID_IACFPluginDefinition, &definition);
    if (ACFFAILED(result)) return result;
    result = definition->InitializePlugin(MID_HWSDK_Vantry, 2, 0, kHWSDKPluginName, ACFVendorID_HWSDK_Vantry,
                                          kHWSDKVendorName, 1, 1);
    if (ACFSUCCEEDED(result)) {
      result = definition->DefineAttribute(ACFATTR_Definition_Description, ACFTypeID_UnicodeString,
                                           kHWSDKDescription, 0xFFFFFFFF);
    }
    if (ACFFAILED(result)) {
      // A definition that could not be set up fully is dropped here, since the host will not get a
      // pointer to release it with.
      ReleaseObject(definition);
      return result;
    }
    *out = definition;
    return ACF_OK;
  });
}

QS_EXPORT acfRESULT ACFRegisterComponent(IACFUnknown* host, acfUInt32 index, IACFComponentDefinition** out) {
  return ACFGuard([&]() -> acfRESULT {
    if (!host || !out) return ACF_E_POINTER;
    *out = nullptr;
    if (index != 0) return ACF_E_INVALIDARG;  // the module has one component
    IACFComponentDefinition* definition = nullptr;
    acfRESULT result =
        MakeDefinition(host, ACFCompID_ComponentDefinition, IID_IACFComponentDefinition, &definition);
    if (ACFFAILED(result)) return result;
    // The component id and class id are the pair under which ACFStartup registers the singleton.
    // Change them in both places together, or the host is told of a component it cannot find.
    result = definition->InitializeComponent(ACFCompID_HWSDK_QuorvelScope_Component, ACFCompType_HWSDKPluginSetup,
                                             2, 0, CLSID_HWSDK_QuorvelScope_MainComponent, kHWSDKComponentKind);
    if (ACFFAILED(result)) {
      ReleaseObject(definition);
      return result;
    }
    *out = definition;
    return ACF_OK;
  });
}

QS_EXPORT acfRESULT ACFGetClassFactory(IACFUnknown* host, const acfUID*, const acfUID*, void** out) {
  // The one component is made as a singleton at start-up: there is no class factory.
  if (!host || !out) return ACF_E_INVALIDARG;
  return ACF_E_CLASSNOTAVAILABLE;
}

QS_EXPORT acfRESULT ACFCanUnloadNow(IACFUnknown* host) {
  if (!host) return ACF_E_POINTER;
  // One live object is enough to refuse: a count of 1 gives ACF_E_FAIL, 0 gives ACF_OK. Unloading
  // earlier would leave the host with pointers into code that is gone.
  return CACFUnknown::GetActiveObjectCount() > 0 ? ACF_E_FAIL : ACF_OK;
}

// Asks for the singleton manager before building anything, so a host without one costs no
// component. A failed creation or registration is returned to the host.
QS_EXPORT acfRESULT ACFStartup(IACFUnknown* host) {
  return ACFGuard([&]() -> acfRESULT {
    if (!host) return ACF_E_INVALIDARG;
    IACFSingletonManager* manager = nullptr;
    if (ACFFAILED(host->QueryInterface(IID_IACFSingletonManager, reinterpret_cast<void**>(&manager))) ||
        !manager) {
      return ACF_OK;  // a host without singletons gets no component
    }
    IACFUnknown* component = nullptr;
    acfRESULT result = HWSDK_Generic_MainComponent::ACFCreate(host, nullptr, IID_IACFUnknown,
                                                              reinterpret_cast<void**>(&component));
    if (ACFSUCCEEDED(result)) {
      result = manager->RegisterSingleton(ACFCompID_HWSDK_QuorvelScope_Component,
                                          CLSID_HWSDK_QuorvelScope_MainComponent, component);
    }
    // Runs after success and failure alike: the local reference is given up, and from here the
    // component lives by the references others hold. After a failed creation the pointer may be
    // null, which ReleaseObject accepts.
    ReleaseObject(component);
    ReleaseObject(manager);
    return result;
  });
}

// Reports ACF_OK even if releasing the error helper throws; the exception must not cross the C
// boundary into the host.
QS_EXPORT acfRESULT ACFShutdown() {
  try {
    ReleaseErrorHelper();
  } catch (...) {
  }
  return ACF_OK;
}

#ifdef QUORVELSCOPE_OPENIO_TESTING
QS_EXPORT void QuorvelScopeOpenIOSetScopeLinkNameForTesting(const char* name) {
  // Nothing may throw into the caller.
  try {
    SetOpenIOScopeLinkName(name);
  } catch (...) {
  }
}
#endif
