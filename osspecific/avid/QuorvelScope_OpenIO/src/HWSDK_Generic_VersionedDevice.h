// The card's versioned resources, which the host shows with their versions: the driver
// (index 0) and the firmware (index 1). Made once by the device control when it loads the
// hardware; counted, the last release deletes one.
#pragma once

#include <atomic>
#include <string>

#include "CACFUnknown.h"
#include "hwsdk.h"

class CSampleCard;

class CGenericVersionedResource final : public HWSDK::IHw_VersionedResource {
 public:
  static constexpr acfSInt32 kStatus = 2;

  static acfUInt32 GetNumOfVersionedResources() { return 2; }
  // The resource of index (one reference in *out). Index 2 or above, or a null card,
  // host or out: ACF_E_INVALIDARG.
  static acfRESULT GetVersionedResource(acfUInt32 index, CSampleCard* card, IACFUnknown* host,
                                        HWSDK::IHw_VersionedResource** out);
  // The version text of a resource index, empty for others: "7.0.1" the driver, "10" the
  // firmware.
  static std::string VersionText(acfUInt32 index);

  // Only IID_IHw_VersionedResource is answered; IID_IACFUnknown is not.
  acfRESULT QueryInterface(const acfUID& iid, void** out) override;
  acfUInt32 AddRef() override;
  acfUInt32 Release() override;
  acfRESULT GetResourceDescription(IACFString** description, HWSDK::VersionedResourceType* type) override;
  acfRESULT GetStatus(acfSInt32* status, IACFString** message) override;
  // first and second each receive a new string with the version text; third is not
  // touched.
  acfRESULT GetVersionInfo(IACFString** first, IACFString** second, IACFString** third) override;
  acfRESULT GetName(IACFString** out) override;

  // Keeps the card and the host, asks the host for its factory and makes the name.
  acfRESULT Init(CSampleCard* card, IACFUnknown* host);
  // Writes the index's name into the name string; ACF_E_FAIL for other indexes.
  acfRESULT SetName();

 private:
  explicit CGenericVersionedResource(acfUInt32 index);
  ~CGenericVersionedResource();
  CGenericVersionedResource(const CGenericVersionedResource&) = delete;
  CGenericVersionedResource& operator=(const CGenericVersionedResource&) = delete;

  // A new host string holding text.
  acfRESULT MakeString(const std::string& text, IACFString** out);

  CSampleCard* m_card = nullptr;  // not counted
  bool m_initialized = false;
  std::atomic<acfUInt32> m_refs{0};
  IACFUnknown* m_host = nullptr;
  IACFString* m_name = nullptr;
  IACFComponentFactory* m_factory = nullptr;
  acfUInt32 m_index;
  HWSDK::VersionedResourceType m_type;
  CACFLiveObject m_live;
};
