/*
 * Builds class factories whose creator finds the requested interface in a table of rows and lets
 * that row make the object. Both entry points wrap the table with FromRows and hand it to
 * GetClassFactory.
 */
#include "include/Factory.h"

namespace {

// The object lives as long as the caller's references.
HRESULT CreateFromRows(std::span<const FactoryRow> rows, REFIID riid, void** ppv) {
  const FactoryRow* row = nullptr;
  for (const FactoryRow& r : rows) {
    if (*r.iid == riid) {
      row = &r;
      break;
    }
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
  // QueryInterface took its own reference, so this drops make's; after a failed query it frees the
  // object.
  object->Release();
  return hr;
}

Creator FromRows(std::span<const FactoryRow> rows) {
  // The span is copied, its rows are not: the table must outlive the factory.
  return [rows](REFIID riid, void** ppv) { return CreateFromRows(rows, riid, ppv); };
}

}  // namespace

IClassFactory* NewModuleFactory(ServerModule& module, std::span<const FactoryRow> rows) {
  void* factory = nullptr;
  GetClassFactory(IID_IClassFactory, &factory, FromRows(rows), &module);
  return static_cast<IClassFactory*>(factory);
}

HRESULT GetModuleClassObject(ServerModule& module, std::span<const FactoryRow> rows, REFCLSID ownClsid,
                             REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (clsid != ownClsid) return CLASS_E_CLASSNOTAVAILABLE;
  return GetClassFactory(riid, ppv, FromRows(rows), &module);
}
