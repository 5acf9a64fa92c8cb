// Our declarations of the host's component model: result codes, identifiers, the counted
// base interface and the host objects a plug-in asks for (component factory, definitions,
// singleton manager, strings). The identifiers are our own values.
#pragma once

#include <cstdint>
#include <cstring>

typedef int32_t acfRESULT;
typedef int32_t acfSInt32;
typedef uint32_t acfUInt32;
typedef int64_t acfSInt64;
typedef uint64_t acfUInt64;
typedef uint16_t acfUInt16;
typedef uint8_t acfUInt8;
typedef double acfDouble;
typedef char32_t acfUniChar;  // wide text: 32-bit characters

struct acfUID {
  acfUInt32 Data1;
  acfUInt16 Data2;
  acfUInt16 Data3;
  acfUInt8 Data4[8];
};

inline bool operator==(const acfUID& a, const acfUID& b) {
  return std::memcmp(&a, &b, sizeof(acfUID)) == 0;
}
inline bool operator!=(const acfUID& a, const acfUID& b) {
  return !(a == b);
}

struct _acfRational32 {
  acfSInt32 numerator;
  acfSInt32 denominator;
};
typedef _acfRational32 acfRational32;

// Results: 0 success, ACF_FALSE a negative answer, anything with the top bit set a failure.
constexpr acfRESULT ACF_OK = 0;
constexpr acfRESULT ACF_FALSE = 1;
constexpr acfRESULT ACF_E_NOTIMPL = static_cast<acfRESULT>(0x80000001u);
constexpr acfRESULT ACF_E_OUTOFMEMORY = static_cast<acfRESULT>(0x80000002u);
constexpr acfRESULT ACF_E_INVALIDARG = static_cast<acfRESULT>(0x80000003u);
constexpr acfRESULT ACF_E_NOINTERFACE = static_cast<acfRESULT>(0x80000004u);
constexpr acfRESULT ACF_E_POINTER = static_cast<acfRESULT>(0x80000005u);
constexpr acfRESULT ACF_E_FAIL = static_cast<acfRESULT>(0x80000008u);
constexpr acfRESULT ACF_E_BUSY = static_cast<acfRESULT>(0x80000009u);
constexpr acfRESULT ACF_E_OUT_OF_RANGE = static_cast<acfRESULT>(0x8000000Cu);
constexpr acfRESULT ACF_E_UNEXPECTED = static_cast<acfRESULT>(0x8000FFFFu);
constexpr acfRESULT ACF_E_CLASSNOTAVAILABLE = static_cast<acfRESULT>(0x80040111u);

constexpr bool ACFSUCCEEDED(acfRESULT r) {
  return r >= 0;
}
constexpr bool ACFFAILED(acfRESULT r) {
  return r < 0;
}

// Text kinds of IACFString.
constexpr acfUInt32 kACFStringKind_UTF8 = 1;
constexpr acfUInt32 kACFStringKind_Wide = 2;  // acfUniChar

// Every host and plug-in object. The count is changed atomically; the release that
// reaches 0 destroys the object.
class IACFUnknown {
 public:
  virtual acfRESULT QueryInterface(const acfUID& iid, void** ppOut) = 0;
  virtual acfUInt32 AddRef() = 0;
  virtual acfUInt32 Release() = 0;

 protected:
  ~IACFUnknown() = default;
};

class IACFComponentFactory : public IACFUnknown {
 public:
  // Makes an object of the component compID (aggregated in outer when not null) and asks
  // it for iid; *ppOut receives one reference.
  virtual acfRESULT CreateComponent(const acfUID& compID, IACFUnknown* outer, const acfUID& iid,
                                    void** ppOut) = 0;

 protected:
  ~IACFComponentFactory() = default;
};

class IACFDefinition : public IACFUnknown {
 public:
  // length: bytes of data, 0xFFFFFFFF for a whole zero-terminated text.
  virtual acfRESULT DefineAttribute(const acfUID& attributeID, const acfUID& typeID, const void* data,
                                    acfUInt32 length) = 0;

 protected:
  ~IACFDefinition() = default;
};

class IACFPluginDefinition : public IACFDefinition {
 public:
  virtual acfRESULT InitializePlugin(const acfUID& moduleID, acfUInt32 majorVersion, acfUInt32 minorVersion,
                                     const acfUniChar* name, const acfUID& vendorID,
                                     const acfUniChar* vendorName, acfUInt32 a, acfUInt32 b) = 0;

 protected:
  ~IACFPluginDefinition() = default;
};

class IACFComponentDefinition : public IACFDefinition {
 public:
  virtual acfRESULT InitializeComponent(const acfUID& componentID, const acfUID& componentType,
                                        acfUInt32 majorVersion, acfUInt32 minorVersion, const acfUID& classID,
                                        const acfUniChar* kindText) = 0;

 protected:
  ~IACFComponentDefinition() = default;
};

class IACFSingletonManager : public IACFUnknown {
 public:
  // The manager keeps its own reference to object.
  virtual acfRESULT RegisterSingleton(const acfUID& componentID, const acfUID& classID,
                                      IACFUnknown* object) = 0;

 protected:
  ~IACFSingletonManager() = default;
};

class IACFSingleton : public IACFUnknown {
 public:
  virtual acfUInt32 GetStatus() = 0;
  virtual acfRESULT Init() = 0;
  virtual acfRESULT Term() = 0;

 protected:
  ~IACFSingleton() = default;
};

class IACFString : public IACFUnknown {
 public:
  // kind kACFStringKind_UTF8: text is char, length in bytes; kACFStringKind_Wide: text is
  // acfUniChar, length in characters. 0xFFFFFFFF takes the text up to its terminating zero.
  virtual acfRESULT SetText(acfUInt32 kind, const void* text, acfUInt32 length) = 0;
  // Takes the text of source.
  virtual acfRESULT CopyString(acfUInt32 kind, IACFString* source) = 0;
  // Copies at most room - 1 units and a terminating zero into buffer (null: only the length);
  // *length (when not null) receives the whole text's length in units of the kind.
  virtual acfRESULT GetText(acfUInt32 kind, void* buffer, acfUInt32 room, acfUInt32* length) = 0;

 protected:
  ~IACFString() = default;
};

// Interfaces of the component model.
inline constexpr acfUID IID_IACFUnknown = {
    0xBDB49150, 0x6782, 0x431A, {0xAE, 0xC4, 0xD7, 0x76, 0x07, 0x33, 0xE8, 0x84}};
inline constexpr acfUID IID_IACFComponentFactory = {
    0xEBC2E718, 0xC0CC, 0x4693, {0xBB, 0xB7, 0xB5, 0x3F, 0x5C, 0x77, 0xC8, 0xAE}};
inline constexpr acfUID IID_IACFDefinition = {
    0xB31E8023, 0x21AF, 0x4CA6, {0x93, 0x03, 0x7F, 0x51, 0x83, 0x5D, 0x18, 0x8A}};
inline constexpr acfUID IID_IACFPluginDefinition = {
    0x2F38BFDD, 0xB15B, 0x48A2, {0x8C, 0xCA, 0x56, 0xCC, 0x03, 0x70, 0xAA, 0x44}};
inline constexpr acfUID IID_IACFComponentDefinition = {
    0xF918F2A2, 0x10CC, 0x4DF7, {0x8A, 0xD4, 0xF1, 0x60, 0xAF, 0x4E, 0x2C, 0x91}};
inline constexpr acfUID IID_IACFSingletonManager = {
    0xE718094E, 0x9510, 0x434B, {0x84, 0x22, 0x9F, 0xFE, 0x4B, 0x47, 0x99, 0xD8}};
inline constexpr acfUID IID_IACFSingleton = {
    0x24087175, 0x63D2, 0x4BFC, {0x97, 0x9A, 0x4C, 0x04, 0x55, 0x70, 0x78, 0x65}};
inline constexpr acfUID IID_IACFString = {
    0x75A0822C, 0xD375, 0x402A, {0x9F, 0xB2, 0x3D, 0xC9, 0x8D, 0xE3, 0x12, 0x45}};

// Components the host makes through its factory.
inline constexpr acfUID ACFCompID_PluginDefinition = {
    0xCAB1D36C, 0x3912, 0x48CE, {0x9D, 0xEB, 0x8E, 0x65, 0x0E, 0xCE, 0x4D, 0xB3}};
inline constexpr acfUID ACFCompID_ComponentDefinition = {
    0xE73DBEFB, 0xD29B, 0x4F8D, {0x86, 0x89, 0x57, 0x6F, 0x2A, 0x85, 0x45, 0x26}};
inline constexpr acfUID ACFCompID_ACFString = {
    0x6C37AE32, 0x8EFA, 0x4A8F, {0xA7, 0x98, 0x27, 0x29, 0xF2, 0x0F, 0xCD, 0xE9}};

// Attributes and their types.
inline constexpr acfUID ACFATTR_Definition_Description = {
    0xD738A02F, 0x9BED, 0x47AB, {0x92, 0x24, 0xDF, 0x43, 0xEC, 0x7C, 0xC9, 0x93}};
inline constexpr acfUID ACFTypeID_UnicodeString = {
    0x989CAD5E, 0xC930, 0x44AC, {0xA1, 0x64, 0x2A, 0xC0, 0x20, 0x7B, 0x7F, 0x4F}};

// ---- The entry points a plug-in module exports, under these names.
extern "C" {
typedef acfRESULT (*PFN_ACFRegisterPlugin)(IACFUnknown* host, IACFPluginDefinition** out);
typedef acfRESULT (*PFN_ACFRegisterComponent)(IACFUnknown* host, acfUInt32 index, IACFComponentDefinition** out);
typedef acfRESULT (*PFN_ACFGetClassFactory)(IACFUnknown* host, const acfUID* classID, const acfUID* iid,
                                            void** out);
typedef acfRESULT (*PFN_ACFCanUnloadNow)(IACFUnknown* host);
typedef acfRESULT (*PFN_ACFStartup)(IACFUnknown* host);
typedef acfRESULT (*PFN_ACFShutdown)();
}
#define ACF_REGISTER_PLUGIN_NAME "ACFRegisterPlugin"
#define ACF_REGISTER_COMPONENT_NAME "ACFRegisterComponent"
#define ACF_GET_CLASS_FACTORY_NAME "ACFGetClassFactory"
#define ACF_CAN_UNLOAD_NOW_NAME "ACFCanUnloadNow"
#define ACF_STARTUP_NAME "ACFStartup"
#define ACF_SHUTDOWN_NAME "ACFShutdown"
