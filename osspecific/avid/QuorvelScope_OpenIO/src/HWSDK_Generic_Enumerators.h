// The enumerators the device control hands to the host: the card's video formats, its one
// audio sample rate and its versioned resources. Small counted objects: the host's last
// release deletes them. A null out to a next operation goes back to the first entry.
#pragma once

#include <atomic>

#include "CACFUnknown.h"
#include "hwsdk.h"

class CSampleCard;
class Generic_DeviceControl;

class Generic_BaseEnum {
 public:
  // Null: ACF_E_INVALIDARG.
  acfRESULT SetSamplePlugin(CSampleCard* card);
  // Deletes an enumerator nobody holds a reference to.
  void Destroy() { delete this; }

 protected:
  Generic_BaseEnum() = default;
  virtual ~Generic_BaseEnum() = default;
  Generic_BaseEnum(const Generic_BaseEnum&) = delete;
  Generic_BaseEnum& operator=(const Generic_BaseEnum&) = delete;

  virtual acfUInt32 InternalAddRef();
  virtual acfUInt32 InternalRelease();  // deletes the enumerator at 0
  // Only the class's own interface is answered; IID_IACFUnknown is not.
  virtual acfRESULT InternalQueryInterface(const acfUID& iid, void** out) = 0;

  CSampleCard* m_card = nullptr;  // not counted
  acfUInt32 m_index = 0;

 private:
  std::atomic<acfUInt32> m_refs{0};
  CACFLiveObject m_live;
};

class Generic_DeviceEnum : public Generic_BaseEnum {
 public:
  // Null: ACF_E_INVALIDARG; else the control is kept (counted), replacing an earlier one.
  acfRESULT SetDeviceControl(Generic_DeviceControl* control);

 protected:
  Generic_DeviceEnum() = default;
  ~Generic_DeviceEnum() override;

  Generic_DeviceControl* m_control = nullptr;
};

class Generic_AudioSampleRateEnum final : public Generic_BaseEnum, public HWSDK::IAudio_SampleRateEnumerator {
 public:
  acfUInt32 AddRef() override { return InternalAddRef(); }
  acfUInt32 Release() override { return InternalRelease(); }
  acfRESULT QueryInterface(const acfUID& iid, void** out) override { return InternalQueryInterface(iid, out); }
  acfRESULT GetSampleRateCount(acfUInt32* count) override;
  // The one rate, 48 kHz, on every call: the list has no end.
  acfRESULT NextSampleRate(HWSDK::AudioSampleRate* out) override;

 protected:
  acfRESULT InternalQueryInterface(const acfUID& iid, void** out) override;
};

class Generic_FBFEnum final : public Generic_DeviceEnum, public HWSDK::IVideo_FormatEnumerator {
 public:
  acfUInt32 AddRef() override { return InternalAddRef(); }
  acfUInt32 Release() override { return InternalRelease(); }
  acfRESULT QueryInterface(const acfUID& iid, void** out) override { return InternalQueryInterface(iid, out); }
  acfRESULT GetFormatCount(acfUInt32* count) override;
  // ACF_E_UNEXPECTED (with a log line) one past the last format.
  acfRESULT NextFormat(IVideo_BasicFormat** out) override;

 protected:
  acfRESULT InternalQueryInterface(const acfUID& iid, void** out) override;
};

class Generic_VersionedResourceEnum final : public Generic_DeviceEnum,
                                            public HWSDK::IHw_VersionedResourceEnumerator {
 public:
  acfUInt32 AddRef() override { return InternalAddRef(); }
  acfUInt32 Release() override { return InternalRelease(); }
  acfRESULT QueryInterface(const acfUID& iid, void** out) override { return InternalQueryInterface(iid, out); }
  acfRESULT GetVersionedResourceCount(acfUInt32* count) override;
  // ACF_FALSE past the end.
  acfRESULT NextVersionedResource(HWSDK::IHw_VersionedResource** out) override;

 protected:
  acfRESULT InternalQueryInterface(const acfUID& iid, void** out) override;
};
