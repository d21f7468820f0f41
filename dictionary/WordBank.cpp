// The in-process server wordbank.so: the class "Zarvek.Nolvex.Dic" and its
// factory, which makes dictionary objects and meta frames.

#include <new>

#include "dictionary/DicModule.h"
#include "dictionary/DicServer.h"
#include "dictionary/MetaFrame.h"
#include "include/Factory.h"
#include "include/Registry.h"
#include "platform/activation.h"

namespace {

IUnknown* MakeMetaFrames() { return static_cast<IMetaFrames*>(new (std::nothrow) CMetaFrames()); }
IUnknown* MakeDic() { return static_cast<IDic*>(ComObject<CDic>::Create()); }
IUnknown* MakeMetaFrame() { return static_cast<IMetaFrame*>(ComObject<CMetaFrame>::Create(nullptr)); }

HINSTANCE g_module = nullptr;

struct ProcessAttach {
  ProcessAttach() { g_module = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&MakeDic)); }
} g_processAttach;

// IUnknown is not among them.
constexpr FactoryRow kFactoryRows[] = {
    {&IID_IMetaFrames, &MakeMetaFrames},
    {&IID_IDic, &MakeDic},
    {&IID_IMetaFrame, &MakeMetaFrame},
};

}  // namespace

NV_EXPORT HRESULT DllCanUnloadNow() { return nvdic::Module().CanUnloadNow(); }

NV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GetModuleClassObject(nvdic::Module(), kFactoryRows, CLSID_Dic, clsid, riid, ppv);
}

// Registration answers what the routine met, so a set-up never takes a failed
// registration for a done one.
NV_EXPORT HRESULT DllRegisterServer() {
  if (g_module == nullptr) {
    nvplatform::NoteRegistration(E_UNEXPECTED, "cannot find the dictionary service's own module");
    return E_UNEXPECTED;
  }
  return RegisterComServer(g_module, 0, &CLSID_Dic, nullptr, nullptr, "Zarvek, Nolvex, Dictionary Manager",
                           "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2", "Apartment");
}

NV_EXPORT HRESULT DllUnregisterServer() {
  return UnregisterComServer(0, &CLSID_Dic, "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2");
}
