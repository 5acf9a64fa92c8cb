// The plug-in's one component: the singleton the host starts, which announces the one
// hardware instance (the virtual card) and hands out the device control for it.
#pragma once

#include <atomic>

#include "CACFUnknown.h"
#include "hwsdk.h"

// The plug-in's own identifiers.
inline constexpr acfUID MID_HWSDK_Vantry = {
    0x6A1D3F0E, 0x52C4, 0x4B7A, {0x9E, 0x21, 0x3C, 0x88, 0x0F, 0x5D, 0xA1, 0x47}};
inline constexpr acfUID ACFVendorID_HWSDK_Vantry = {
    0x0E7B9C52, 0x1F3A, 0x4D68, {0xB4, 0x0C, 0x72, 0xE5, 0x19, 0xA3, 0x6D, 0x08}};
inline constexpr acfUID ACFCompID_HWSDK_QuorvelScope_Component = {
    0xC3F04A91, 0x7D25, 0x4E1B, {0x86, 0x5F, 0x0B, 0xD2, 0x47, 0x3E, 0x9A, 0xC6}};
inline constexpr acfUID CLSID_HWSDK_QuorvelScope_MainComponent = {
    0x58B2E7D4, 0xA6C1, 0x4F09, {0x93, 0x7E, 0xD1, 0x2A, 0x64, 0xF0, 0x85, 0x3B}};

// The fixed texts of the plug-in and its instance.
inline constexpr acfUniChar kHWSDKPluginName[] = U"OpenIO_Vantry";
inline constexpr acfUniChar kHWSDKVendorName[] = U"Quorvel Technologies";
inline constexpr acfUniChar kHWSDKDescription[] = U"Waveform Vectorscope Bridge for MediaComposer";
inline constexpr acfUniChar kHWSDKComponentKind[] = U"SimpleSingletonWithoutFactory";
inline constexpr char kHWSDKInstanceName[] = "OpenIO_Vantry";
inline constexpr char kHWSDKFamilyName[] = "QuorvelOpenIOFamily";
inline constexpr char kHWSDKBundleFile[] = "OpenIO_Vantry.acf";

// Singleton status values.
constexpr acfUInt32 kMainComponentCreated = 0;
constexpr acfUInt32 kMainComponentInitialized = 2;
constexpr acfUInt32 kMainComponentTerminated = 4;

class HWSDK_Generic_MainComponent : public HWcommon::IHw_InstanceEnumeration,
                                    public HWSDK::IPlugin_Setup,
                                    public IACFSingleton,
                                    public CACFUnknown {
 public:
  // Makes the component (aggregated in outer when given), introduces it to the host and
  // answers iid into *out.
  static acfRESULT ACFCreate(IACFUnknown* host, IACFUnknown* outer, const acfUID& iid, void** out);

  ACF_DECLARE_STANDARD_UNKNOWN()

  // IHw_InstanceEnumeration: forwarded to the host's container; ACF_E_POINTER before
  // Construct made one.
  acfSInt32 GetNumHwInstances() override;
  acfRESULT GetHwInstance(acfUInt32 index, IHw_Instance** out) override;
  acfRESULT SelectHwInstance(const char* name, acfUInt32 index) override;
  acfRESULT GetSelectedHwInstance(IHw_Instance** out) override;
  acfRESULT IsHwInstanceSelected() override;

  // IACFSingleton.
  acfUInt32 GetStatus() override;
  acfRESULT Init() override;
  acfRESULT Term() override;

  // IPlugin_Setup.
  acfRESULT Construct(IErrLog* log) override;
  acfRESULT GetHwControl(HWSDK::IHw_Control** out) override;
  acfRESULT Disconnect() override;

  acfRESULT InitializeInstance(IACFUnknown* host) override;
  acfRESULT InternalQueryInterface(const acfUID& iid, void** out) override;

 protected:
  explicit HWSDK_Generic_MainComponent(IACFUnknown* outer);
  ~HWSDK_Generic_MainComponent() override;

 private:
  // Adds the one instance to the container, once per component.
  acfRESULT EnumerateAttachedHardware();

  IACFComponentFactory* m_factory = nullptr;
  HWcommon::IHw_InstanceEnumeration* m_container = nullptr;
  IErrLog* m_log = nullptr;
  HWSDK::IHw_Control* m_control = nullptr;
  bool m_enumerated = false;
  std::atomic<acfUInt32> m_status{kMainComponentCreated};
};
