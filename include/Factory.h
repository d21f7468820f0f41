#pragma once
// The class factory of the servers built on the foundation library. Each of them
// makes one object per accepted interface, which the server lists as a table of
// rows handed over here; the factory itself is the platform's (ClassFactory),
// and its locks are the server module's.

#include "platform/com.h"

#include <span>

struct FactoryRow {
  const IID* iid;
  // A new object holding one reference; null when memory ran out.
  IUnknown* (*make)();
};

// A class factory with one reference (null when memory ran out) that makes only
// the interfaces of `rows`; its LockServer moves `module`'s locks. It holds no
// lock of its own.
IClassFactory* NewModuleFactory(ServerModule& module, std::span<const FactoryRow> rows);
// DllGetClassObject of a module whose one class is `ownClsid`.
HRESULT GetModuleClassObject(ServerModule& module, std::span<const FactoryRow> rows, REFCLSID ownClsid,
                             REFCLSID clsid, REFIID riid, void** ppv);
