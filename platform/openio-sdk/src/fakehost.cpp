#include <algorithm>
#include <chrono>
#include <cstring>

#include "openio_fakehost.h"

namespace openio_fake {

// ---- Error log.

acfRESULT FakeErrLog::LogError(acfRESULT code, const char* file, acfSInt32 line, const char* text) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Recorded before m_result is returned, so a log told to fail still shows what was sent to it.
  // Null becomes an empty string, because a std::string must not be built from a null pointer.
  m_errors.push_back({code, file ? file : "", line, text ? text : ""});
  return m_result;
}

acfRESULT FakeErrLog::LogMessage(const char* text) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_messages.push_back(text ? text : "");
  return m_result;
}

acfRESULT FakeErrLog::LogAssertion(acfRESULT code, const char* file, acfSInt32 line, const char* text) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_assertions.push_back({code, file ? file : "", line, text ? text : ""});
  return m_result;
}

acfRESULT FakeErrLog::TakeSample(acfSInt32*, const char* text, acfSInt32 value) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_samples.push_back({text ? text : "", value});
  return m_result;
}

acfRESULT FakeErrLog::StartInterval(acfSInt32*, const char* text) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // The number pointer is neither read nor written, so starts and stops are not paired; the test
  // sees the start texts and a count of stops.
  m_intervalStarts.push_back(text ? text : "");
  return m_result;
}

acfRESULT FakeErrLog::StopInterval(acfSInt32*) {
  std::lock_guard<std::mutex> hold(m_mutex);
  ++m_intervalStops;
  return m_result;
}

void FakeErrLog::SetResult(acfRESULT result) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_result = result;
}

std::vector<FakeErrLog::Error> FakeErrLog::Errors() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  // A copy made under the lock, so the caller can walk it while other threads go on logging.
  return m_errors;
}

std::vector<std::string> FakeErrLog::Messages() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_messages;
}

std::vector<FakeErrLog::Error> FakeErrLog::Assertions() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_assertions;
}

std::vector<FakeErrLog::Sample> FakeErrLog::Samples() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_samples;
}

std::vector<std::string> FakeErrLog::IntervalStarts() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_intervalStarts;
}

unsigned FakeErrLog::IntervalStops() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_intervalStops;
}

void FakeErrLog::Clear() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_errors.clear();
  m_messages.clear();
  m_assertions.clear();
  m_samples.clear();
  m_intervalStarts.clear();
  // m_result is left alone: a failure set with SetResult outlasts Clear.
  m_intervalStops = 0;
}

// ---- Notification sink.

acfRESULT FakeNotificationSink::Notify(acfUInt32 code, acfUInt32 value, IACFUnknown* params) {
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back({code, value, params});
  }
  // Notified after the lock is dropped, so a woken waiter does not at once block on the mutex.
  m_called.notify_all();
  return ACF_OK;
}

std::vector<FakeNotificationSink::Call> FakeNotificationSink::Calls() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_calls;
}

std::vector<acfUInt32> FakeNotificationSink::Codes() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  std::vector<acfUInt32> codes;
  for (const Call& c : m_calls) codes.push_back(c.code);
  return codes;
}

bool FakeNotificationSink::WaitForCalls(size_t count, unsigned realMs) const {
  std::unique_lock<std::mutex> hold(m_mutex);
  // The predicate looks at the recorded calls, so calls made before the wait count too and a
  // spurious wake-up does not end it. With two calls recorded, a wait for 2 returns true at once,
  // and a wait for 3 returns false if no third arrives within realMs. Clear starts the count again
  // from zero.
  return m_called.wait_for(hold, std::chrono::milliseconds(realMs), [&] { return m_calls.size() >= count; });
}

void FakeNotificationSink::Clear() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_calls.clear();
}

// ---- String.

acfRESULT FakeString::SetText(acfUInt32 kind, const void* text, acfUInt32 length) {
  // Null text passes only with length 0 and gives an empty string. Length 0xFFFFFFFF means the
  // text runs to its own terminator, so null with that length is refused here, before it could be
  // read.
  if (!text && length != 0) return ACF_E_POINTER;
  std::lock_guard<std::mutex> hold(m_mutex);
  if (kind == kACFStringKind_UTF8) {
    const char* t = static_cast<const char*>(text);
    m_text = length == 0xFFFFFFFF ? std::string(t) : std::string(t ? t : "", length);
    m_wide.assign(m_text.begin(), m_text.end());
    return ACF_OK;
  }
  if (kind == kACFStringKind_Wide) {
    const acfUniChar* t = static_cast<const acfUniChar*>(text);
    m_wide = length == 0xFFFFFFFF ? std::u32string(t) : std::u32string(t ? t : U"", length);
    m_text.clear();
    for (char32_t c : m_wide) m_text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return ACF_OK;
  }
  return ACF_E_INVALIDARG;
}

acfRESULT FakeString::CopyString(acfUInt32 kind, IACFString* source) {
  if (!source) return ACF_E_POINTER;
  if (kind != kACFStringKind_UTF8 && kind != kACFStringKind_Wide) return ACF_E_INVALIDARG;
  // The first call, without a buffer, asks for the length; the second fetches the text with one
  // place more for the terminator.
  acfUInt32 length = 0;
  acfRESULT r = source->GetText(kind, nullptr, 0, &length);
  if (ACFFAILED(r)) return r;
  if (kind == kACFStringKind_UTF8) {
    std::string text(length + 1, '\0');
    r = source->GetText(kind, text.data(), length + 1, nullptr);
    if (ACFFAILED(r)) return r;
    // SetText locks m_mutex itself, so it must not be held here. As the text is already in a local
    // buffer, a string can also be copied from itself.
    return SetText(kind, text.data(), length);
  }
  std::u32string text(length + 1, U'\0');
  r = source->GetText(kind, text.data(), length + 1, nullptr);
  if (ACFFAILED(r)) return r;
  return SetText(kind, text.data(), length);
}

// Always reports the full length, without the terminator, even if the buffer is too small, so a
// caller can tell that text was cut. For "abcdef" and room 4, three characters and a terminator
// are written and *length is 6. A null buffer or room 0 gives the length alone.
acfRESULT FakeString::GetText(acfUInt32 kind, void* buffer, acfUInt32 room, acfUInt32* length) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (kind == kACFStringKind_UTF8) {
    if (length) *length = static_cast<acfUInt32>(m_text.size());
    if (buffer && room > 0) {
      size_t n = std::min<size_t>(m_text.size(), room - 1);
      std::memcpy(buffer, m_text.data(), n);
      static_cast<char*>(buffer)[n] = '\0';
    }
    return ACF_OK;
  }
  if (kind == kACFStringKind_Wide) {
    if (length) *length = static_cast<acfUInt32>(m_wide.size());
    if (buffer && room > 0) {
      size_t n = std::min<size_t>(m_wide.size(), room - 1);
      // Room and n count characters; memcpy needs bytes.
      std::memcpy(buffer, m_wide.data(), n * sizeof(acfUniChar));
      static_cast<acfUniChar*>(buffer)[n] = U'\0';
    }
    return ACF_OK;
  }
  return ACF_E_INVALIDARG;
}

std::string FakeString::Text() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_text;
}

std::u32string FakeString::WideText() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_wide;
}

// ---- Top-of-frame parameters.

acfRESULT FakeTOFParams::SetParams(acfUInt64 tick, acfUInt64 count, acfUInt32 transferred,
                                   acfSInt32 started) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_tick = tick;
  m_count = count;
  m_transferred = transferred;
  m_started = started;
  // Lets a test tell parameters that were set to zero from ones never set.
  ++m_setCalls;
  return ACF_OK;
}

acfRESULT FakeTOFParams::GetParams(acfUInt64* tick, acfUInt64* count, acfUInt32* transferred,
                                   acfSInt32* started) {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (tick) *tick = m_tick;
  if (count) *count = m_count;
  if (transferred) *transferred = m_transferred;
  if (started) *started = m_started;
  return ACF_OK;
}

unsigned FakeTOFParams::SetCalls() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_setCalls;
}

// ---- Definitions.

namespace {

std::u32string WideOf(const acfUniChar* text) {
  return text ? std::u32string(text) : std::u32string();
}

FakeAttribute AttributeOf(const acfUID& id, const acfUID& type, const void* data, acfUInt32 length) {
  // The length is stored as it was passed, even when it is 0xFFFFFFFF. Text is copied for Unicode
  // strings only, because the caller's data need not outlive the call; for other types the text
  // stays empty.
  FakeAttribute a{id, type, {}, length};
  if (data && type == ACFTypeID_UnicodeString) {
    const acfUniChar* text = static_cast<const acfUniChar*>(data);
    a.text = length == 0xFFFFFFFF ? std::u32string(text) : std::u32string(text, length);
  }
  return a;
}

}  // namespace

acfRESULT FakePluginDefinition::DefineAttribute(const acfUID& attributeID, const acfUID& typeID, const void* data,
                                                acfUInt32 length) {
  attributes.push_back(AttributeOf(attributeID, typeID, data, length));
  return ACF_OK;
}

acfRESULT FakePluginDefinition::InitializePlugin(const acfUID& module, acfUInt32 major, acfUInt32 minor,
                                                 const acfUniChar* pluginName, const acfUID& vendor,
                                                 const acfUniChar* vendorText, acfUInt32 first, acfUInt32 second) {
  initialized = true;
  moduleID = module;
  majorVersion = major;
  minorVersion = minor;
  name = WideOf(pluginName);
  vendorID = vendor;
  vendorName = WideOf(vendorText);
  a = first;
  b = second;
  return ACF_OK;
}

acfRESULT FakeComponentDefinition::DefineAttribute(const acfUID& attributeID, const acfUID& typeID,
                                                   const void* data, acfUInt32 length) {
  attributes.push_back(AttributeOf(attributeID, typeID, data, length));
  return ACF_OK;
}

acfRESULT FakeComponentDefinition::InitializeComponent(const acfUID& component, const acfUID& type,
                                                       acfUInt32 major, acfUInt32 minor, const acfUID& classId,
                                                       const acfUniChar* kind) {
  initialized = true;
  componentID = component;
  componentType = type;
  majorVersion = major;
  minorVersion = minor;
  classID = classId;
  kindText = WideOf(kind);
  return ACF_OK;
}

// ---- Singleton manager.

acfRESULT FakeSingletonManager::RegisterSingleton(const acfUID& componentID, const acfUID& classID,
                                                  IACFUnknown* object) {
  if (!object) return ACF_E_POINTER;
  // This reference belongs to the registration and is given back in ReleaseAll.
  object->AddRef();
  std::lock_guard<std::mutex> hold(m_mutex);
  m_registrations.push_back({componentID, classID, object});
  return ACF_OK;
}

std::vector<FakeSingletonManager::Registration> FakeSingletonManager::Registrations() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_registrations;
}

// The first registration with the component ID decides: if its object lacks the interface, later
// ones with the same ID are not tried. A non-null answer carries a reference that the caller must
// release.
void* FakeSingletonManager::Find(const acfUID& componentID, const acfUID& iid) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  for (const Registration& r : m_registrations) {
    if (r.componentID != componentID) continue;
    void* out = nullptr;
    return ACFSUCCEEDED(r.object->QueryInterface(iid, &out)) ? out : nullptr;
  }
  return nullptr;
}

void FakeSingletonManager::ReleaseAll() {
  // The list is emptied under the lock and released outside it, so an object whose destructor
  // calls the manager does not deadlock.
  std::vector<Registration> gone;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    gone.swap(m_registrations);
  }
  for (Registration& r : gone) r.object->Release();
}

// ---- Hardware-instance container.

acfRESULT FakeHwInstanceContainer::QueryInterface(const acfUID& iid, void** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  // The additional interface shares the object's one reference count; other IDs go to the base
  // class.
  if (iid == IID_IHw_InstanceAddition) {
    *out = static_cast<HWcommon::IHw_InstanceAddition*>(this);
    AddRef();
    return ACF_OK;
  }
  return Counted::QueryInterface(iid, out);
}

acfSInt32 FakeHwInstanceContainer::GetNumHwInstances() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return static_cast<acfSInt32>(m_instances.size());
}

acfRESULT FakeHwInstanceContainer::GetHwInstance(acfUInt32 index, IHw_Instance** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  std::lock_guard<std::mutex> hold(m_mutex);
  if (index >= m_instances.size()) return ACF_E_INVALIDARG;
  m_instances[index]->AddRef();
  *out = m_instances[index].get();
  return ACF_OK;
}

acfRESULT FakeHwInstanceContainer::SelectHwInstance(const char* name, acfUInt32 index) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // A non-empty name wins over the index. With "A" and "B" added, name "B" and index 0 select
  // entry 1; a null or empty name with index 0 selects entry 0. Of two equal names the first is
  // taken, and a failed call leaves the earlier selection in place.
  if (name && *name) {
    for (size_t i = 0; i < m_additions.size(); ++i) {
      if (m_additions[i].name == name) {
        m_selected = static_cast<int>(i);
        return ACF_OK;
      }
    }
    return ACF_E_INVALIDARG;
  }
  if (index >= m_instances.size()) return ACF_E_INVALIDARG;
  m_selected = static_cast<int>(index);
  return ACF_OK;
}

acfRESULT FakeHwInstanceContainer::GetSelectedHwInstance(IHw_Instance** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  std::lock_guard<std::mutex> hold(m_mutex);
  // A negative m_selected means that nothing has been selected yet.
  if (m_selected < 0) return ACF_E_FAIL;
  m_instances[static_cast<size_t>(m_selected)]->AddRef();
  *out = m_instances[static_cast<size_t>(m_selected)].get();
  return ACF_OK;
}

acfRESULT FakeHwInstanceContainer::IsHwInstanceSelected() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_selected < 0 ? ACF_FALSE : ACF_OK;
}

acfRESULT FakeHwInstanceContainer::AddHwInstance(const char* family, const char* name, const char* bundleFile,
                                                 acfUInt32 flags, const acfUID& componentID) {
  if (!family || !name || !bundleFile) return ACF_E_POINTER;
  std::lock_guard<std::mutex> hold(m_mutex);
  // A refused addition leaves no trace in either list; RefuseAdditions(ACF_OK) lets additions
  // through again.
  if (m_refusal != ACF_OK) return m_refusal;
  // Both lists grow together, so an index into m_additions is also valid for m_instances.
  // SelectHwInstance relies on this when it searches by name.
  m_additions.push_back({family, name, bundleFile, flags, componentID});
  m_instances.push_back(Make<FakeHwInstance>(family, name));
  return ACF_OK;
}

std::vector<FakeHwInstanceContainer::Addition> FakeHwInstanceContainer::Additions() const {
  std::lock_guard<std::mutex> hold(m_mutex);
  return m_additions;
}

void FakeHwInstanceContainer::RefuseAdditions(acfRESULT code) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_refusal = code;
}

// ---- Component factory.

namespace {

// Builds a maker that creates a new T for each call. If T lacks the interface, the Release drops
// its only reference and the object is gone.
template <class T>
FakeComponentFactory::Maker MakerOf() {
  return [](const acfUID& iid, void** out) {
    T* object = new T();
    acfRESULT r = object->QueryInterface(iid, out);
    object->Release();  // the answer holds the one reference left, or none
    return r;
  };
}

}  // namespace

FakeComponentFactory::FakeComponentFactory() : Counted(IID_IACFComponentFactory) {
  Register(ACFCompID_ACFString, MakerOf<FakeString>());
  Register(ACFCompID_HWSDKVideoFormat, MakerOf<FakeVideoFormat>());
  Register(ACFCompID_NotifyParams_TOFCallback, MakerOf<FakeTOFParams>());
  Register(ACFCompID_PluginDefinition, MakerOf<FakePluginDefinition>());
  Register(ACFCompID_ComponentDefinition, MakerOf<FakeComponentDefinition>());
}

FakeComponentFactory::Entry* FakeComponentFactory::Find(const acfUID& compID) {
  for (Entry& e : m_entries)
    if (e.id == compID) return &e;
  return nullptr;
}

acfRESULT FakeComponentFactory::CreateComponent(const acfUID& compID, IACFUnknown*, const acfUID& iid,
                                                void** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  Maker maker;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    Entry* e = Find(compID);
    if (!e) return ACF_E_CLASSNOTAVAILABLE;
    if (e->refusal != ACF_OK) return e->refusal;
    // The maker is copied and run without the lock, so it may itself use the factory, and a
    // Register on another thread cannot replace it while it runs.
    maker = e->maker;
  }
  acfRESULT r = maker(iid, out);
  if (ACFSUCCEEDED(r)) {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Looked up again because m_entries may have changed while the lock was free. Refused and
    // failed creations are not counted.
    ++Find(compID)->created;
  }
  return r;
}

void FakeComponentFactory::Register(const acfUID& compID, Maker maker) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // Replacing a maker keeps the entry's refusal and its count of created objects.
  if (Entry* e = Find(compID)) {
    e->maker = std::move(maker);
  } else {
    m_entries.push_back({compID, std::move(maker)});
  }
}

void FakeComponentFactory::Refuse(const acfUID& compID, acfRESULT code) {
  std::lock_guard<std::mutex> hold(m_mutex);
  // An unregistered ID is ignored. ACF_OK as the code lifts an earlier refusal.
  if (Entry* e = Find(compID)) e->refusal = code;
}

unsigned FakeComponentFactory::Created(const acfUID& compID) const {
  std::lock_guard<std::mutex> hold(m_mutex);
  for (const Entry& e : m_entries)
    if (e.id == compID) return e.created;
  return 0;
}

// ---- Host.

FakeHost::FakeHost()
    : Counted(IID_IACFUnknown), m_factory(Make<FakeComponentFactory>()), m_container(Make<FakeHwInstanceContainer>()) {
  Answer(IID_IACFComponentFactory, m_factory.get());
  // Unlike the makers above, this one answers with the same object each time, so instances the
  // plug-in adds show up in the container the host holds. The lambda's own reference keeps the
  // container alive as long as the factory can hand it out.
  Ref<FakeHwInstanceContainer> container = m_container;
  m_factory->Register(ACFCompID_HwInstanceContainer, [container](const acfUID& iid, void** out) {
    return container->QueryInterface(iid, out);
  });
}

FakeHost::~FakeHost() {
  // Gives back the references taken in Answer.
  for (auto& a : m_answers) a.second->Release();
}

acfRESULT FakeHost::QueryInterface(const acfUID& iid, void** out) {
  if (!out) return ACF_E_POINTER;
  *out = nullptr;
  // Answered before the table is searched, so an entry for this ID would have no effect.
  if (iid == IID_IACFUnknown) {
    *out = static_cast<IACFUnknown*>(this);
    AddRef();
    return ACF_OK;
  }
  // Held through the object's QueryInterface, so that Answer cannot release the object in between.
  std::lock_guard<std::mutex> hold(m_mutex);
  for (auto& a : m_answers) {
    if (a.first == iid) return a.second->QueryInterface(iid, out);
  }
  return ACF_E_NOINTERFACE;
}

// Keeps at most one object per ID: an earlier one is released and removed first. A null object
// just removes the entry, after which the host answers ACF_E_NOINTERFACE for that ID.
void FakeHost::Answer(const acfUID& iid, IACFUnknown* object) {
  std::lock_guard<std::mutex> hold(m_mutex);
  for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
    if (it->first == iid) {
      it->second->Release();
      m_answers.erase(it);
      break;
    }
  }
  if (object) {
    object->AddRef();
    m_answers.push_back({iid, object});
  }
}

}  // namespace openio_fake
