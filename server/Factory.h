#pragma once
// The class factory of the servers built on the foundation library. Each server
// module links it once and supplies its own table of accepted interfaces with
// the object made for each, and what a server lock does beyond counting.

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

class NV_MODULE_LOCAL CFactory final : public IClassFactory {
 public:
  CFactory() = default;
  CFactory(const CFactory&) = delete;
  CFactory& operator=(const CFactory&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // No aggregation; only the table's interfaces; the object lives as long as the
  // caller's references.
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ~CFactory() = default;
  std::atomic<LONG> refs_{1};
};
