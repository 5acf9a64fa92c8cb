// A fake Open I/O host for tests: the host object, its component factory, an error log
// and a notification sink that record what they get, format, string and top-of-frame
// parameter objects, video and ancillary buffers that record their progress and state
// calls, a hardware instance and audio callbacks. Every object is counted: it starts with one reference, held by the Ref that
// Make returns, and is destroyed by the last Release. Recorders may be called from any
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hwsdk.h"

namespace openio_fake {

// One reference to a counted object, released at the end.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : m_p(adopted) {}
  Ref(const Ref& other) : m_p(other.m_p) {
    if (m_p) m_p->AddRef();
  }
  Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }
  ~Ref() {
    if (m_p) m_p->Release();
  }
  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

template <class T, class... Args>
Ref<T> Make(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// The count and the two answers every fake gives: itself for IID_IACFUnknown and for the
// identifier of its interface.
template <class Interface>
class Counted : public Interface {
 public:
  acfRESULT QueryInterface(const acfUID& iid, void** out) override {
    if (!out) return ACF_E_POINTER;
    *out = nullptr;
    if (iid != IID_IACFUnknown && iid != m_iid) return ACF_E_NOINTERFACE;
    *out = static_cast<Interface*>(this);
    AddRef();
    return ACF_OK;
  }
  acfUInt32 AddRef() override { return ++m_refs; }
  acfUInt32 Release() override {
    acfUInt32 left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  acfUInt32 RefCount() const { return m_refs.load(); }
  virtual ~Counted() = default;

 protected:
  explicit Counted(const acfUID& iid) : m_iid(iid) {}

 private:
  acfUID m_iid;
  std::atomic<acfUInt32> m_refs{1};
};

// ---- Error log.
class FakeErrLog final : public Counted<IErrLog> {
 public:
  struct Error {
    acfRESULT code;
    std::string file;
    acfSInt32 line;
    std::string text;
  };
  struct Sample {
    std::string text;
    acfSInt32 value;
  };

  FakeErrLog() : Counted(IID_IErrLog) {}

  acfRESULT LogError(acfRESULT code, const char* file, acfSInt32 line, const char* text) override;
  acfRESULT LogMessage(const char* text) override;
  acfRESULT LogAssertion(acfRESULT code, const char* file, acfSInt32 line, const char* text) override;
  acfRESULT TakeSample(acfSInt32* id, const char* text, acfSInt32 value) override;
  acfRESULT StartInterval(acfSInt32* id, const char* text) override;
  acfRESULT StopInterval(acfSInt32* id) override;

  // What every operation answers from now on (0 at first).
  void SetResult(acfRESULT result);

  std::vector<Error> Errors() const;
  std::vector<std::string> Messages() const;
  std::vector<Error> Assertions() const;
  std::vector<Sample> Samples() const;
  std::vector<std::string> IntervalStarts() const;
  unsigned IntervalStops() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  acfRESULT m_result = ACF_OK;
  std::vector<Error> m_errors;
  std::vector<std::string> m_messages;
  std::vector<Error> m_assertions;
  std::vector<Sample> m_samples;
  std::vector<std::string> m_intervalStarts;
  unsigned m_intervalStops = 0;
};

// ---- Notification sink.
class FakeNotificationSink final : public Counted<HWSDK::IHWSDKNotification> {
 public:
  struct Call {
    acfUInt32 code;
    acfUInt32 value;
    IACFUnknown* params;  // as passed; not counted
  };

  FakeNotificationSink() : Counted(IID_IHWSDKNotification) {}

  acfRESULT Notify(acfUInt32 code, acfUInt32 value, IACFUnknown* params) override;

  std::vector<Call> Calls() const;
  std::vector<acfUInt32> Codes() const;
  // Waits up to realMs for at least count calls in all.
  bool WaitForCalls(size_t count, unsigned realMs) const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_called;
  std::vector<Call> m_calls;
};

// ---- Video format: thirteen properties, numbered 1 to 13 in the interface's order
// (1 format kind, 2 definition, 3, 4 pixel value, 5 scan, 6, 7, 8 width, 9 height,
// 10 second width, 11 second height, 12 rate code, 13 the further setter), all unset at
// first.
class FakeVideoFormat final : public Counted<IVideo_BasicFormat> {
 public:
  enum : int {
    kFormatKind = 1,
    kDefinition,
    kProperty3,
    kPixelValue,
    kScan,
    kProperty6,
    kProperty7,
    kWidth,
    kHeight,
    kSecondWidth,
    kSecondHeight,
    kRateCode,
    kProperty13,
  };
  struct Write {
    int property;
    acfSInt32 value;
    bool operator==(const Write& o) const { return property == o.property && value == o.value; }
  };

  FakeVideoFormat() : Counted(IID_IVideo_BasicFormat) {
    for (auto& p : m_values) p = kHWSDKPropertyUnset;
  }

  acfRESULT SetFormatKind(acfSInt32 v) override { return Put(kFormatKind, v); }
  acfRESULT GetFormatKind(acfSInt32* v) override { return Take(kFormatKind, v); }
  acfRESULT SetDefinition(acfSInt32 v) override { return Put(kDefinition, v); }
  acfRESULT GetDefinition(acfSInt32* v) override { return Take(kDefinition, v); }
  acfRESULT SetProperty3(acfSInt32 v) override { return Put(kProperty3, v); }
  acfRESULT GetProperty3(acfSInt32* v) override { return Take(kProperty3, v); }
  acfRESULT SetPixelValue(acfSInt32 v) override { return Put(kPixelValue, v); }
  acfRESULT GetPixelValue(acfSInt32* v) override { return Take(kPixelValue, v); }
  acfRESULT SetScan(acfSInt32 v) override { return Put(kScan, v); }
  acfRESULT GetScan(acfSInt32* v) override { return Take(kScan, v); }
  acfRESULT SetProperty6(acfSInt32 v) override { return Put(kProperty6, v); }
  acfRESULT GetProperty6(acfSInt32* v) override { return Take(kProperty6, v); }
  acfRESULT SetProperty7(acfSInt32 v) override { return Put(kProperty7, v); }
  acfRESULT GetProperty7(acfSInt32* v) override { return Take(kProperty7, v); }
  acfRESULT SetWidth(acfSInt32 v) override { return Put(kWidth, v); }
  acfRESULT GetWidth(acfSInt32* v) override { return Take(kWidth, v); }
  acfRESULT SetHeight(acfSInt32 v) override { return Put(kHeight, v); }
  acfRESULT GetHeight(acfSInt32* v) override { return Take(kHeight, v); }
  acfRESULT SetSecondWidth(acfSInt32 v) override { return Put(kSecondWidth, v); }
  acfRESULT GetSecondWidth(acfSInt32* v) override { return Take(kSecondWidth, v); }
  acfRESULT SetSecondHeight(acfSInt32 v) override { return Put(kSecondHeight, v); }
  acfRESULT GetSecondHeight(acfSInt32* v) override { return Take(kSecondHeight, v); }
  acfRESULT SetRateCode(acfSInt32 v) override { return Put(kRateCode, v); }
  acfRESULT GetRateCode(acfSInt32* v) override { return Take(kRateCode, v); }
  acfRESULT SetProperty13(acfSInt32 v) override { return Put(kProperty13, v); }

  // The test's side: values set here are not recorded as writes.
  acfSInt32 Get(int property) const { return m_values[property - 1]; }
  void Set(int property, acfSInt32 value) { m_values[property - 1] = value; }
  // Every write through the interface, in order.
  const std::vector<Write>& Writes() const { return m_writes; }
  void ClearWrites() { m_writes.clear(); }

 private:
  acfRESULT Put(int property, acfSInt32 v) {
    m_values[property - 1] = v;
    m_writes.push_back({property, v});
    return ACF_OK;
  }
  acfRESULT Take(int property, acfSInt32* v) {
    if (!v) return ACF_E_POINTER;
    *v = m_values[property - 1];
    return ACF_OK;
  }

  acfSInt32 m_values[13];
  std::vector<Write> m_writes;
};

// ---- String.
class FakeString final : public Counted<IACFString> {
 public:
  FakeString() : Counted(IID_IACFString) {}

  acfRESULT SetText(acfUInt32 kind, const void* text, acfUInt32 length) override;
  acfRESULT CopyString(acfUInt32 kind, IACFString* source) override;
  acfRESULT GetText(acfUInt32 kind, void* buffer, acfUInt32 room, acfUInt32* length) override;

  std::string Text() const;
  std::u32string WideText() const;

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
  std::u32string m_wide;
};

// ---- Top-of-frame parameters.
class FakeTOFParams final : public Counted<INotifyParams_TOFCallback> {
 public:
  FakeTOFParams() : Counted(IID_INotifyParams_TOFCallback) {}

  acfRESULT SetParams(acfUInt64 tick, acfUInt64 count, acfUInt32 transferred, acfSInt32 started) override;
  acfRESULT GetParams(acfUInt64* tick, acfUInt64* count, acfUInt32* transferred, acfSInt32* started) override;
  unsigned SetCalls() const;

 private:
  mutable std::mutex m_mutex;
  acfUInt64 m_tick = 0, m_count = 0;
  acfUInt32 m_transferred = 0;
  acfSInt32 m_started = 0;
  unsigned m_setCalls = 0;
};

// ---- Buffers. The data lives in the buffer (Bytes) unless SetExternalData points
// elsewhere; the size a buffer reports may differ from what it holds.
struct BufferCall {
  enum Kind { kProgress, kState } kind;
  acfSInt32 a, b, c;  // progress: percent; state: state and the two further arguments
  bool operator==(const BufferCall& o) const { return kind == o.kind && a == o.a && b == o.b && c == o.c; }
};

template <class Interface>
class FakeBuffer : public Counted<Interface> {
 public:
  // size bytes of zeros, reported as size.
  explicit FakeBuffer(const acfUID& iid, acfUInt32 size = 0)
      : Counted<Interface>(iid), m_bytes(size), m_size(size) {}

  acfRESULT GetDataPointer(void** data) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!data) return ACF_E_POINTER;
    if (m_failPointer) return ACF_E_FAIL;
    *data = m_external ? m_external : static_cast<void*>(m_bytes.data());
    return ACF_OK;
  }
  acfRESULT GetDataSize(acfUInt32* bytes) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!bytes) return ACF_E_POINTER;
    if (m_failSize) return ACF_E_FAIL;
    *bytes = m_size;
    return ACF_OK;
  }
  acfRESULT GetDataOffset(acfUInt32* bytes) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!bytes) return ACF_E_POINTER;
    if (m_failOffset) return ACF_E_FAIL;
    *bytes = m_offset;
    return ACF_OK;
  }
  acfRESULT SetProgress(acfUInt32 percent) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back({BufferCall::kProgress, static_cast<acfSInt32>(percent), 0, 0});
    return ACF_OK;
  }
  acfRESULT SetState(acfSInt32 state, acfSInt32 a, acfSInt32 b) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back({BufferCall::kState, state, a, b});
    return ACF_OK;
  }

  // The test's side.
  std::vector<uint8_t>& Bytes() { return m_bytes; }
  void SetBytes(std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_bytes = std::move(bytes);
    m_size = static_cast<acfUInt32>(m_bytes.size());
  }
  void SetReportedSize(acfUInt32 size) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_size = size;
  }
  void SetOffset(acfUInt32 offset) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_offset = offset;
  }
  void SetExternalData(void* data) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_external = data;
  }
  void FailQueries(bool pointer, bool size, bool offset) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_failPointer = pointer;
    m_failSize = size;
    m_failOffset = offset;
  }
  std::vector<BufferCall> Calls() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_calls;
  }
  // Completions seen: progress calls with 100.
  unsigned Completions() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    unsigned n = 0;
    for (const BufferCall& c : m_calls) n += c.kind == BufferCall::kProgress && c.a == 100;
    return n;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<uint8_t> m_bytes;
  void* m_external = nullptr;
  acfUInt32 m_size;
  acfUInt32 m_offset = 0;
  bool m_failPointer = false, m_failSize = false, m_failOffset = false;
  std::vector<BufferCall> m_calls;
};

class FakeVideoBuffer final : public FakeBuffer<HWSDK::IVideo_Buffer> {
 public:
  explicit FakeVideoBuffer(acfUInt32 size = 0) : FakeBuffer(IID_IVideo_Buffer, size) {}
};

class FakeAncillaryBuffer final : public FakeBuffer<HWSDK::IAncillary_Buffer> {
 public:
  explicit FakeAncillaryBuffer(acfUInt32 size = 0) : FakeBuffer(IID_IAncillary_Buffer, size) {}
};

// ---- Hardware instance: a family name and an instance name.
class FakeHwInstance final : public Counted<IHw_Instance> {
 public:
  FakeHwInstance(std::string family, std::string name)
      : Counted(IID_IHw_Instance), m_family(std::move(family)), m_name(std::move(name)) {}

  acfRESULT GetFamilyName(const char** text, acfUInt32* length) override { return Give(m_family, text, length); }
  acfRESULT GetInstanceName(const char** text, acfUInt32* length) override { return Give(m_name, text, length); }

 private:
  static acfRESULT Give(const std::string& s, const char** text, acfUInt32* length) {
    if (!text || !length) return ACF_E_POINTER;
    *text = s.c_str();
    *length = static_cast<acfUInt32>(s.size());
    return ACF_OK;
  }
  std::string m_family;
  std::string m_name;
};

// ---- Audio callbacks: record every call; the transfer takes at most the set number of
// sample frames per call (all by default), metering writes the set meter values, and any
// operation can be made to fail.
class FakeAudioCallbacks final : public Counted<HWSDK::IAudio_Callbacks> {
 public:
  struct Transfer {
    acfSInt32* play;
    acfUInt32 playCount;
    acfSInt32* record;
    acfUInt32 recordCount;
  };
  enum Op { kTransfer, kStart, kProcessPlay, kProcessRecord, kMeter };

  FakeAudioCallbacks() : Counted(IID_IAudio_Callbacks) {}

  acfRESULT TransferSamples(acfSInt32* play, acfUInt32 playCount, acfUInt32* playDone, acfSInt32* record,
                            acfUInt32 recordCount, acfUInt32* recordDone) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ops.push_back(kTransfer);
    m_transfers.push_back({play, playCount, record, recordCount});
    *playDone = playCount < m_playChunk ? playCount : m_playChunk;
    *recordDone = recordCount < m_recordChunk ? recordCount : m_recordChunk;
    return m_failures[kTransfer];
  }
  acfRESULT NotifyStart() override { return Note(kStart); }
  acfRESULT ProcessPlaySamples(const acfSInt32*, acfSInt32*, acfUInt32 values) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_processed.push_back(values);
    m_ops.push_back(kProcessPlay);
    return m_failures[kProcessPlay];
  }
  acfRESULT ProcessRecordSamples(const acfSInt32*, acfSInt32*, acfUInt32 values) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_processed.push_back(values);
    m_ops.push_back(kProcessRecord);
    return m_failures[kProcessRecord];
  }
  acfRESULT MeterSamples(const acfSInt32*, acfUInt32 count, acfSInt32* meters) override {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ops.push_back(kMeter);
    m_metered.push_back(count);
    for (int i = 0; i < 8; ++i) meters[i] = m_meterValue + i;
    return m_failures[kMeter];
  }

  // The test's side.
  void SetChunks(acfUInt32 play, acfUInt32 record) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_playChunk = play;
    m_recordChunk = record;
  }
  void SetMeterValue(acfSInt32 value) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_meterValue = value;
  }
  void Fail(Op op, acfRESULT code) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_failures[op] = code;
  }
  std::vector<Op> Ops() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_ops;
  }
  std::vector<Transfer> Transfers() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_transfers;
  }
  // Values passed to the two processing operations, and counts passed to metering.
  std::vector<acfUInt32> Processed() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_processed;
  }
  std::vector<acfUInt32> Metered() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_metered;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ops.clear();
    m_transfers.clear();
    m_processed.clear();
    m_metered.clear();
  }

 private:
  acfRESULT Note(Op op) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_ops.push_back(op);
    return m_failures[op];
  }
  mutable std::mutex m_mutex;
  acfUInt32 m_playChunk = 0xFFFFFFFF, m_recordChunk = 0xFFFFFFFF;
  acfSInt32 m_meterValue = 0;
  acfRESULT m_failures[5] = {};
  std::vector<Op> m_ops;
  std::vector<Transfer> m_transfers;
  std::vector<acfUInt32> m_processed;
  std::vector<acfUInt32> m_metered;
};

// ---- Plug-in and component definitions: they keep what the plug-in gives them.
struct FakeAttribute {
  acfUID id;
  acfUID type;
  std::u32string text;  // a wide text attribute, up to its zero for length 0xFFFFFFFF
  acfUInt32 length;
};

class FakePluginDefinition final : public Counted<IACFPluginDefinition> {
 public:
  FakePluginDefinition() : Counted(IID_IACFPluginDefinition) {}

  acfRESULT DefineAttribute(const acfUID& attributeID, const acfUID& typeID, const void* data,
                            acfUInt32 length) override;
  acfRESULT InitializePlugin(const acfUID& moduleID, acfUInt32 majorVersion, acfUInt32 minorVersion,
                             const acfUniChar* name, const acfUID& vendorID, const acfUniChar* vendorName,
                             acfUInt32 a, acfUInt32 b) override;

  bool initialized = false;
  acfUID moduleID{}, vendorID{};
  acfUInt32 majorVersion = 0, minorVersion = 0, a = 0, b = 0;
  std::u32string name, vendorName;
  std::vector<FakeAttribute> attributes;
};

class FakeComponentDefinition final : public Counted<IACFComponentDefinition> {
 public:
  FakeComponentDefinition() : Counted(IID_IACFComponentDefinition) {}

  acfRESULT DefineAttribute(const acfUID& attributeID, const acfUID& typeID, const void* data,
                            acfUInt32 length) override;
  acfRESULT InitializeComponent(const acfUID& componentID, const acfUID& componentType, acfUInt32 majorVersion,
                                acfUInt32 minorVersion, const acfUID& classID, const acfUniChar* kindText) override;

  bool initialized = false;
  acfUID componentID{}, componentType{}, classID{};
  acfUInt32 majorVersion = 0, minorVersion = 0;
  std::u32string kindText;
  std::vector<FakeAttribute> attributes;
};

// ---- Singleton manager: keeps a reference to every object registered with it until
// ReleaseAll (or its own end), as a host keeps its plug-ins' singletons until shutdown.
class FakeSingletonManager final : public Counted<IACFSingletonManager> {
 public:
  struct Registration {
    acfUID componentID;
    acfUID classID;
    IACFUnknown* object;  // counted by the manager
  };

  FakeSingletonManager() : Counted(IID_IACFSingletonManager) {}
  ~FakeSingletonManager() override { ReleaseAll(); }

  acfRESULT RegisterSingleton(const acfUID& componentID, const acfUID& classID, IACFUnknown* object) override;

  std::vector<Registration> Registrations() const;
  // The first object registered under componentID asked for iid (one reference), or null.
  void* Find(const acfUID& componentID, const acfUID& iid) const;
  void ReleaseAll();

 private:
  mutable std::mutex m_mutex;
  std::vector<Registration> m_registrations;
};

// ---- The host's container of hardware instances, one per host: the plug-in adds its
// instances and the host selects one of them.
class FakeHwInstanceContainer final : public Counted<HWcommon::IHw_InstanceEnumeration>,
                                      public HWcommon::IHw_InstanceAddition {
 public:
  struct Addition {
    std::string family, name, bundleFile;
    acfUInt32 flags;
    acfUID componentID;
  };

  FakeHwInstanceContainer() : Counted(IID_IHw_InstanceEnumeration) {}

  acfRESULT QueryInterface(const acfUID& iid, void** out) override;
  acfUInt32 AddRef() override { return Counted::AddRef(); }
  acfUInt32 Release() override { return Counted::Release(); }

  acfSInt32 GetNumHwInstances() override;
  acfRESULT GetHwInstance(acfUInt32 index, IHw_Instance** out) override;
  // By name when one is given, else by index; ACF_E_INVALIDARG when there is no such
  // instance.
  acfRESULT SelectHwInstance(const char* name, acfUInt32 index) override;
  // ACF_E_FAIL while none is selected.
  acfRESULT GetSelectedHwInstance(IHw_Instance** out) override;
  acfRESULT IsHwInstanceSelected() override;

  acfRESULT AddHwInstance(const char* family, const char* name, const char* bundleFile, acfUInt32 flags,
                          const acfUID& componentID) override;

  std::vector<Addition> Additions() const;
  // AddHwInstance fails with code from now on (0: it works again).
  void RefuseAdditions(acfRESULT code);

 private:
  mutable std::mutex m_mutex;
  std::vector<Addition> m_additions;
  std::vector<Ref<FakeHwInstance>> m_instances;
  int m_selected = -1;
  acfRESULT m_refusal = ACF_OK;
};

// ---- Component factory. Makes strings, video formats, top-of-frame parameter objects and
// plug-in and component definitions, and answers the host's one instance container;
// tests add other components with Register.
class FakeComponentFactory final : public Counted<IACFComponentFactory> {
 public:
  // Makes a new object answering iid into *out (one reference), or fails.
  using Maker = std::function<acfRESULT(const acfUID& iid, void** out)>;

  FakeComponentFactory();

  acfRESULT CreateComponent(const acfUID& compID, IACFUnknown* outer, const acfUID& iid, void** out) override;

  void Register(const acfUID& compID, Maker maker);
  // Creations of compID fail with code from now on (0: they work again).
  void Refuse(const acfUID& compID, acfRESULT code);
  // Objects made of compID so far.
  unsigned Created(const acfUID& compID) const;

 private:
  struct Entry {
    acfUID id;
    Maker maker;
    acfRESULT refusal = ACF_OK;
    unsigned created = 0;
  };
  Entry* Find(const acfUID& compID);

  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

// ---- The host object: answers IID_IACFComponentFactory with its factory and any other
// interface a test gives it (a singleton manager, for one). Its factory hands out its one
// instance container.
class FakeHost final : public Counted<IACFUnknown> {
 public:
  FakeHost();
  ~FakeHost() override;

  acfRESULT QueryInterface(const acfUID& iid, void** out) override;

  FakeComponentFactory& Factory() { return *m_factory; }
  FakeHwInstanceContainer& Container() { return *m_container; }
  // The host answers iid with object (counted), or no longer answers it (null).
  void Answer(const acfUID& iid, IACFUnknown* object);

 private:
  Ref<FakeComponentFactory> m_factory;
  Ref<FakeHwInstanceContainer> m_container;
  std::mutex m_mutex;
  std::vector<std::pair<acfUID, IACFUnknown*>> m_answers;
};

}  // namespace openio_fake
