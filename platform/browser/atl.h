#pragma once
// What an in-process server built on ATL relies on: its module (object and lock
// counts), COM objects with a table of interfaces, class factories, the object
// map and registrar scripts held as data.

#include "platform/activation.h"
#include "platform/registry.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

namespace atl {

// One per server module.
class Module {
 public:
  void Lock() { ++locks_; }
  void Unlock() { --locks_; }
  LONG LockCount() const { return locks_; }
  void ObjectCreated() { ++objects_; }
  void ObjectDestroyed() { --objects_; }
  LONG ObjectCount() const { return objects_; }

 private:
  std::atomic<LONG> locks_{0};
  std::atomic<LONG> objects_{0};
};

// An interface of an object and where it lies in it.
struct InterfaceEntry {
  const IID* iid;
  std::ptrdiff_t (*offset)(void* object);
};

// Reference counting and QueryInterface for T, which lists its interfaces in a
// static `Interfaces()` (the first one also answers IUnknown) and names its module
// in a static `TheModule()`. The object lives from `new` to its last Release.
template <class T>
class ComObject final : public T {
 public:
  template <class... A>
  explicit ComObject(A&&... args) : T(std::forward<A>(args)...) {
    T::TheModule().ObjectCreated();
  }
  ~ComObject() { T::TheModule().ObjectDestroyed(); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    const std::vector<InterfaceEntry>& table = T::Interfaces();
    for (std::size_t i = 0; i < table.size(); ++i) {
      if ((i == 0 && riid == IID_IUnknown) || *table[i].iid == riid) {
        *ppv = reinterpret_cast<char*>(static_cast<T*>(this)) + table[i].offset(static_cast<T*>(this));
        AddRef();
        return S_OK;
      }
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      T::FinalRelease();
      delete this;
    }
    return left;
  }

 private:
  std::atomic<ULONG> refs_{0};
};

// Offset of interface I inside T.
template <class T, class I>
InterfaceEntry Entry(const IID& iid) {
  return InterfaceEntry{&iid, [](void* object) -> std::ptrdiff_t {
                          T* t = static_cast<T*>(object);
                          return reinterpret_cast<char*>(static_cast<I*>(t)) - reinterpret_cast<char*>(t);
                        }};
}

// Creates a T and queries it; exceptions become E_OUTOFMEMORY / E_FAIL.
template <class T>
HRESULT CreateInstance(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  try {
    auto* object = new ComObject<T>();
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

using CreatorFn = HRESULT (*)(REFIID riid, void** ppv);

// A class factory: no aggregation; LockServer counts on the module.
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory(Module& module, CreatorFn create) : module_(module), create_(create) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  Module& module_;
  CreatorFn create_;
  std::atomic<ULONG> refs_{0};
};

// Registrar scripts as data. A key and the values it gets; on unregistration a
// ForceRemove key goes with everything below it, a NoRemove key keeps itself and
// loses only the values listed here, a plain key goes when nothing else is left
// in it. "%MODULE%" in a value stands for the server's path.
enum class Removal { Plain, ForceRemove, NoRemove };
struct RegValue {
  const char* name;  // null: the key's default value
  const char* text;
};
struct RegKey {
  HKEY root;
  const char* path;
  Removal removal;
  std::vector<RegValue> values;
};
using RegScript = std::vector<RegKey>;

HRESULT RegisterScript(const RegScript& script, const std::string& modulePath);
HRESULT UnregisterScript(const RegScript& script);
// Deletes root\path with everything below it; ERROR_SUCCESS also when missing.
LONG DeleteTree(HKEY root, const std::string& path);

// The object map.
struct ObjectMapEntry {
  const CLSID* clsid;
  CreatorFn create;
  const RegScript* script;
};

HRESULT GetClassObject(Module& module, const std::vector<ObjectMapEntry>& map, REFCLSID clsid, REFIID riid,
                       void** ppv);

}  // namespace atl
