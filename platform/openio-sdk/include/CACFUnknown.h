// The kit's base of every plug-in object: the reference count, the answer to
// IID_IACFUnknown, aggregation in an outer object, the host object, and the count of live
// objects that tells whether the module may be unloaded. Compiled into each module, so the
// count is the module's own.
#pragma once

#include <atomic>

#include "acf.h"

class CACFUnknown {
 public:
  // outer: the object this one is aggregated in (not counted), or null.
  explicit CACFUnknown(IACFUnknown* outer = nullptr);
  virtual ~CACFUnknown();

  CACFUnknown(const CACFUnknown&) = delete;
  CACFUnknown& operator=(const CACFUnknown&) = delete;

  // The face of the object's own interfaces: the outer object's when aggregated.
  acfRESULT ExternalQueryInterface(const acfUID& iid, void** out);
  acfUInt32 ExternalAddRef();
  acfUInt32 ExternalRelease();

  // The object's own count and answers. InternalQueryInterface answers IID_IACFUnknown
  // with the inner face and ACF_E_NOINTERFACE otherwise; derived classes add theirs.
  virtual acfRESULT InternalQueryInterface(const acfUID& iid, void** out);
  acfUInt32 InternalAddRef();
  acfUInt32 InternalRelease();  // destroys the object at 0

  // The inner (never delegating) IACFUnknown of the object.
  IACFUnknown* GetInnerUnknown() { return &m_inner; }
  IACFUnknown* GetOuterUnknown() const { return m_outer; }

  // Keeps the host (counted; an earlier, other host is released). Null: ACF_E_INVALIDARG.
  virtual acfRESULT InitializeInstance(IACFUnknown* host);
  IACFUnknown* GetHost() const { return m_host; }

  // Objects of this module alive now.
  static acfUInt32 GetActiveObjectCount();

 private:
  class Inner final : public IACFUnknown {
   public:
    explicit Inner(CACFUnknown& owner) : m_owner(owner) {}
    acfRESULT QueryInterface(const acfUID& iid, void** out) override {
      return m_owner.InternalQueryInterface(iid, out);
    }
    acfUInt32 AddRef() override { return m_owner.InternalAddRef(); }
    acfUInt32 Release() override { return m_owner.InternalRelease(); }

   private:
    CACFUnknown& m_owner;
  };

  Inner m_inner;
  IACFUnknown* m_outer;
  IACFUnknown* m_host = nullptr;
  std::atomic<acfUInt32> m_refs{0};
};

// A member that counts its owner among the module's live objects, for the plug-in's own
// counted objects that do not derive from CACFUnknown.
class CACFLiveObject {
 public:
  CACFLiveObject();
  ~CACFLiveObject();
  CACFLiveObject(const CACFLiveObject&) = delete;
  CACFLiveObject& operator=(const CACFLiveObject&) = delete;
};

// In a class deriving from CACFUnknown and host interfaces: the three operations of every
// interface go to the external face.
#define ACF_DECLARE_STANDARD_UNKNOWN()                               \
  acfRESULT QueryInterface(const acfUID& iid, void** out) override { \
    return ExternalQueryInterface(iid, out);                         \
  }                                                                  \
  acfUInt32 AddRef() override {                                      \
    return ExternalAddRef();                                         \
  }                                                                  \
  acfUInt32 Release() override {                                     \
    return ExternalRelease();                                        \
  }
