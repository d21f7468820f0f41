#pragma once
// Interface identifiers, the root interfaces and the task allocator that every
// module of a process shares (texts and lists cross module boundaries in it);
// and the plumbing every object of the system shares: ComObject (interface table,
// reference count, creation), ComValue for the one class that is also held by
// value, and the one class factory.

#include "platform/servermodule.h"
#include "platform/types.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <utility>

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];

  friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
  friend bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The 38-character brace text, upper-case hex: "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}".
constexpr int GUID_TEXT_LENGTH = 38;
std::string GuidToText(REFGUID guid);
// Writes the brace text and its 0 byte; returns the characters written with the 0,
// or 0 when the buffer holds fewer than 39 bytes.
int StringFromGUID2(REFGUID guid, char* buffer, int size);
// Parses the brace text (either case); false on any other shape.
bool GuidFromText(const char* text, GUID* guid);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IClassFactory;

// An interface of an object and where it lies in it.
struct InterfaceEntry {
  const IID* iid;
  std::ptrdiff_t (*offset)(void* object);
};

// The entry of interface I of T: a base of T, or, with `Member`, an interface
// that a member of T implements for it.
template <class T, class I>
constexpr InterfaceEntry Entry(const IID& iid) {
  return InterfaceEntry{&iid, [](void* object) -> std::ptrdiff_t {
                          T* t = static_cast<T*>(object);
                          return reinterpret_cast<char*>(static_cast<I*>(t)) - reinterpret_cast<char*>(t);
                        }};
}
template <class T, class I, auto Member>
constexpr InterfaceEntry Entry(const IID& iid) {
  return InterfaceEntry{&iid, [](void* object) -> std::ptrdiff_t {
                          T* t = static_cast<T*>(object);
                          return reinterpret_cast<char*>(static_cast<I*>(&(t->*Member))) - reinterpret_cast<char*>(t);
                        }};
}

// The interface `riid` of `self` as T's static `Interfaces()` lists them (the
// first entry also answers IUnknown); null when T has none such.
template <class T>
void* InterfaceOf(T* self, REFIID riid) {
  const auto& table = T::Interfaces();
  for (std::size_t i = 0; i < std::size(table); ++i) {
    if ((i == 0 && riid == IID_IUnknown) || *table[i].iid == riid)
      return reinterpret_cast<char*>(self) + table[i].offset(self);
  }
  return nullptr;
}

// QueryInterface over InterfaceOf: the interface found holds a new reference.
template <class T, class Self>
HRESULT QueryInterfaceOf(Self* self, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = InterfaceOf<T>(self, riid);
  if (*ppv == nullptr) return E_NOINTERFACE;
  self->AddRef();
  return S_OK;
}

// QueryInterface, AddRef and Release for T, which lists its interfaces in a
// static `Interfaces()`. The count starts at 0 and the object goes with its last
// Release, after T's FinalRelease where T has one. A T with a static
// TheModule() is one of that module's live objects from the end of its
// construction until it is gone, members and all: a module never counts as
// unused while an object of it is still being taken down.
template <class T>
class ComObject final : public T {
 public:
  template <class... A>
  explicit ComObject(A&&... args) : T(std::forward<A>(args)...) {
    if constexpr (requires { T::TheModule(); }) T::TheModule().ObjectCreated();
  }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // A new object holding one reference; throws what allocation or T's constructor throws.
  template <class... A>
  static ComObject* Create(A&&... args) {
    auto* object = new ComObject(std::forward<A>(args)...);
    object->AddRef();
    return object;
  }

  // A new object asked for `riid`; the answer holds the only reference.
  // Running out of memory is E_OUTOFMEMORY, any other failure E_FAIL.
  template <class... A>
  static HRESULT CreateInstance(REFIID riid, void** ppv, A&&... args) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    try {
      ComObject* object = Create(std::forward<A>(args)...);
      HRESULT hr = object->QueryInterface(riid, ppv);
      object->Release();
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceOf<T>(this, riid, ppv); }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      if constexpr (requires(T& t) { t.FinalRelease(); }) this->FinalRelease();
      delete this;
      if constexpr (requires { T::TheModule(); }) T::TheModule().ObjectDestroyed();
    }
    return left;
  }

 private:
  // Only the last Release ends an object.
  ~ComObject() = default;

  std::atomic<ULONG> refs_{0};
};

// IUnknown for T, which implements the interface I and lists its interfaces as
// ComObject's T does, where T is also held by value (a member, a local) besides
// being made with new. The count starts at one reference, the holder's or the
// creator's; the last Release deletes the object, so one held by value, whose
// holder keeps its reference, goes only with its holder.
template <class T, class I>
class ComValue : public I {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return QueryInterfaceOf<T>(static_cast<T*>(this), riid, ppv);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete static_cast<T*>(this);
    return left;
  }

 protected:
  ComValue() = default;
  ComValue(const ComValue&) = delete;
  ComValue& operator=(const ComValue&) = delete;
  ~ComValue() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

using CreatorFn = HRESULT (*)(REFIID riid, void** ppv);
// What a class factory makes its objects with: a new object asked for `riid`.
using Creator = std::function<HRESULT(REFIID riid, void** ppv)>;

// The class factory of a server module: objects come from `create` (no
// aggregation); LockServer moves the module's locks. A factory that `holdsLock`
// also keeps one lock on the module for as long as it lives. Use it as
// ComObject<ClassFactory>.
class ClassFactory : public IClassFactory {
 public:
  ClassFactory(Creator create, ServerModule* module, bool holdsLock = false);
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;
  static std::span<const InterfaceEntry> Interfaces();

 protected:
  ~ClassFactory();

 private:
  Creator create_;
  ServerModule* module_;
  bool holdsLock_;
};

// A new class factory asked for `riid`, or the error; see ClassFactory.
HRESULT GetClassFactory(REFIID riid, void** ppv, Creator create, ServerModule* module, bool holdsLock = false);

extern "C" {
void* CoTaskMemAlloc(std::size_t size);
void* CoTaskMemRealloc(void* block, std::size_t size);
void CoTaskMemFree(void* block);
}
