#pragma once
// The class factory of the servers built on the foundation library. Each server
// module links it once and supplies its own table of accepted interfaces with
// the object made for each, and what a server lock does beyond counting. The
// factory itself is the platform's (ClassFactory); this part is the table.

#include "platform/com.h"

#include <atomic>

// Module-private: every server module has its own copy of these.
#define NV_MODULE_LOCAL __attribute__((visibility("hidden")))

struct FactoryRow {
  const IID* iid;
  // A new object holding one reference; null when memory ran out.
  IUnknown* (*make)();
};

// Supplied by the server module.
NV_MODULE_LOCAL extern const FactoryRow g_factoryRows[];
NV_MODULE_LOCAL extern const int g_factoryRowCount;
NV_MODULE_LOCAL void OnServerLockChanged();

// The module's server lock count and live-object count (objects raise and lower
// the latter in their constructors and destructors).
NV_MODULE_LOCAL extern std::atomic<LONG> g_serverLocks;
NV_MODULE_LOCAL extern std::atomic<LONG> g_liveObjects;

// The module's class factory with one reference; null when memory ran out. It
// makes only the table's interfaces, and its LockServer moves g_serverLocks and
// then calls OnServerLockChanged.
NV_MODULE_LOCAL IClassFactory* NewModuleFactory();
// DllGetClassObject of a module whose one class is `ownClsid`.
NV_MODULE_LOCAL HRESULT GetModuleClassObject(REFCLSID ownClsid, REFCLSID clsid, REFIID riid, void** ppv);
