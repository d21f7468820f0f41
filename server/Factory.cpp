/*
 * Turns a requested interface id into an object: the first matching row's maker builds it, and the
 * object's own QueryInterface hands out the caller's reference.
 */
#include "server/Factory.h"

#include <new>

std::atomic<LONG> g_serverLocks{0};
std::atomic<LONG> g_liveObjects{0};

HRESULT CFactory::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid != IID_IUnknown && riid != IID_IClassFactory) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG CFactory::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG CFactory::Release() {
  // The count is kept in a local because refs_ no longer exists once the object has deleted
  // itself.
  LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  const FactoryRow* row = nullptr;
  for (int i = 0; i < g_factoryRowCount && row == nullptr; ++i) {
    if (*g_factoryRows[i].iid == riid) row = &g_factoryRows[i];
  }
  if (row == nullptr) return E_NOINTERFACE;
  IUnknown* object = nullptr;
  // No exception may cross the COM boundary, so a throwing maker ends as E_OUTOFMEMORY, just like
  // a null one.
  try {
    object = row->make();
  } catch (...) {
    object = nullptr;
  }
  if (object == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  // Gives up the maker's reference: after a failed QueryInterface it is the last one, and the
  // object goes here.
  object->Release();
  return hr;
}

HRESULT CFactory::LockServer(BOOL lock) {
  if (lock) {
    ++g_serverLocks;
  } else {
    --g_serverLocks;
  }
  OnServerLockChanged();
  return S_OK;
}
