// A stand-in dictionary service for the server's tests and benchmark: the
// class "Zarvek.Nolvex.Dic" with just what the translation object calls.
//   - user dictionaries "alpha" and "beta" for every pair; adding "missing"
//     fails with 0x80040202;
//   - Open fails (0x80070002) for the source language 0x07, so a language pair
//     can be made to fail, and throws for the source language 0x08, as a broken
//     component might;
//   - NOLVEX_TEST_DIC_FAIL=1 in the environment makes creation fail.

#include "include/Registry.h"
#include "include/Str.h"
#include "platform/activation.h"
#include "dictionary/Dic.h"
#include "tests/support/DicStubs.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

namespace {

// Its locks are not part of the unload rule.
ServerModule g_module;

class CStubDic : public nvtest::CDicStub {
 public:
  static ServerModule& TheModule() { return g_module; }
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<CStubDic, IDic>(IID_IDic)};
    return table;
  }
  CStr GetVersionText() override { return CStr("Dic test"); }
  HRESULT EnumLanguagePairs(HANDLE* iterator, BYTE*, BYTE*) override {
    *iterator = nullptr;
    return S_FALSE;
  }
  HRESULT EnumUserDictionaries(HANDLE* iterator, BYTE, BYTE, CStr* name) override {
    static const char* const kNames[] = {"alpha", "beta"};
    auto at = reinterpret_cast<std::uintptr_t>(*iterator);
    if (at >= 2) {
      *iterator = nullptr;
      return NV_S_ENUMEND;
    }
    *name = kNames[at];
    *iterator = reinterpret_cast<HANDLE>(at + 1);
    return S_OK;
  }
  HRESULT Open(BYTE source, BYTE target, const char*, BYTE, DicFileInfo*) override {
    if (source == 0x07) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (source == 0x08) throw std::runtime_error("broken dictionary");
    source_ = source;
    target_ = target;
    return S_OK;
  }
  HRESULT AddUserDictionary(const char* name) override {
    return std::strcmp(name, "missing") == 0 ? NV_E_NOTFOUND : S_OK;
  }
  HRESULT RemoveUserDictionary(const char*) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  BYTE GetSourceLanguage() override { return source_; }
  BYTE GetTargetLanguage() override { return target_; }
  HRESULT SaveEntry(BYTE, IFrameSet*) override { return 0; }
  HRESULT DeleteEntry(BYTE, IFrameSet*) override { return 0; }

 protected:
  ~CStubDic() = default;

 private:
  BYTE source_ = 0;
  BYTE target_ = 0;
};

HRESULT CreateStubDic(REFIID riid, void** ppv) {
  const char* fail = std::getenv("NOLVEX_TEST_DIC_FAIL");
  if (fail != nullptr && std::strcmp(fail, "1") == 0) return E_OUTOFMEMORY;
  return ComObject<CStubDic>::CreateInstance(riid, ppv);
}

}  // namespace

NV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (clsid != CLSID_Dic) return CLASS_E_CLASSNOTAVAILABLE;
  return GetClassFactory(riid, ppv, CreateStubDic, &g_module);
}

NV_EXPORT HRESULT DllCanUnloadNow() { return g_module.ObjectCount() == 0 ? S_OK : S_FALSE; }

// So `nvregsvr stubdic.so` registers it for a run by hand.
NV_EXPORT HRESULT DllRegisterServer() {
  return RegisterComServer(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&DllGetClassObject)), 0,
                           &CLSID_Dic, nullptr, nullptr, "Nolvex test dictionary", "Zarvek.Nolvex.Dic",
                           "Zarvek.Nolvex.Dic.2", "Apartment");
}

NV_EXPORT HRESULT DllUnregisterServer() {
  return UnregisterComServer(0, &CLSID_Dic, "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2");
}
