#include "include/Factory.h"

std::atomic<LONG> g_serverLocks{0};
std::atomic<LONG> g_liveObjects{0};

namespace {

// The object lives as long as the caller's references.
HRESULT CreateFromTable(REFIID riid, void** ppv) {
  const FactoryRow* row = nullptr;
  for (int i = 0; i < g_factoryRowCount && row == nullptr; ++i) {
    if (*g_factoryRows[i].iid == riid) row = &g_factoryRows[i];
  }
  if (row == nullptr) return E_NOINTERFACE;
  IUnknown* object = nullptr;
  try {
    object = row->make();
  } catch (...) {
    object = nullptr;
  }
  if (object == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

}  // namespace

IClassFactory* NewModuleFactory() {
  void* factory = nullptr;
  GetClassFactory(IID_IClassFactory, &factory, CreateFromTable, &g_serverLocks, OnServerLockChanged);
  return static_cast<IClassFactory*>(factory);
}

HRESULT GetModuleClassObject(REFCLSID ownClsid, REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (clsid != ownClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return GetClassFactory(riid, ppv, CreateFromTable, &g_serverLocks, OnServerLockChanged);
}
