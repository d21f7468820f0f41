// uilocale: the in-process server of user-interface texts. The texts of the
// installation's locale file are read once, when the module is loaded into a
// process, and served from memory until it is unloaded.

#include "locale/I18n.h"

#include "include/Factory.h"
#include "include/Registry.h"
#include "locale/LocaleFile.h"
#include "platform/activation.h"
#include "platform/module.h"

#include <span>
#include <string>

namespace {

constexpr DWORD DLL_PROCESS_ATTACH = 1;
// Room for any path of this platform; a path cut to fit is not used.
constexpr DWORD kModulePathSize = 4096;

HINSTANCE g_module = nullptr;
ServerModule g_serverModule;
// Written only while the module is being loaded; read-only afterwards.
nvlocale::CUiTextTable g_uiTexts;

class CI18n : public II18n {
 public:
  CI18n() = default;
  CI18n(const CI18n&) = delete;
  CI18n& operator=(const CI18n&) = delete;

  static ServerModule& TheModule() { return g_serverModule; }
  static std::span<const InterfaceEntry> Interfaces() {
    static constexpr InterfaceEntry table[] = {Entry<CI18n, II18n>(IID_II18n)};
    return table;
  }

  HRESULT GetString(const char* key, char* buffer, int* size) override {
    return g_uiTexts.GetString(key, buffer, size);
  }

 protected:
  ~CI18n() = default;
};

IUnknown* MakeI18n() { return static_cast<II18n*>(ComObject<CI18n>::Create()); }

// The locale file beside this module.
void LoadUiTexts(HINSTANCE module) {
  if (module == nullptr) return;  // never fall back to the program's folder
  char path[kModulePathSize];
  const DWORD length = GetModuleFileNameA(module, path, sizeof path);
  if (length == 0 || length >= sizeof path - 1) return;
  std::string file(path, length);
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return;
  file.resize(slash + 1);
  file += nvlocale::kLocaleFileName;
  g_uiTexts.Load(file.c_str());
}

constexpr FactoryRow kFactoryRows[] = {
    {&IID_IUnknown, &MakeI18n},
    {&IID_II18n, &MakeI18n},
};

}  // namespace

// The process-attach notification: keeps the module and loads the table.
BOOL DllEntryPoint(HINSTANCE module, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = module;
    try {
      LoadUiTexts(module);
    } catch (...) {  // no memory for the path: no texts, as with a missing file
    }
  }
  return TRUE;
}

namespace {
// Runs at load, after g_uiTexts exists (same file, later definition).
struct ProcessAttach {
  ProcessAttach() {
    DllEntryPoint(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&MakeI18n)), DLL_PROCESS_ATTACH, nullptr);
  }
} g_processAttach;
}  // namespace

NV_EXPORT HRESULT DllCanUnloadNow() { return g_serverModule.CanUnloadNow(); }

NV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GetModuleClassObject(g_serverModule, kFactoryRows, CLSID_I18n, clsid, riid, ppv);
}

// Registration answers what the routine met, so a set-up never takes a failed
// registration for a done one.
NV_EXPORT HRESULT DllRegisterServer() {
  HINSTANCE module = g_module;
  if (module == nullptr) module = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&MakeI18n));
  if (module == nullptr) {  // null would register the calling program in our place
    nvplatform::NoteRegistration(E_UNEXPECTED, "cannot find the locale service's own module");
    return E_UNEXPECTED;
  }
  try {
    return RegisterComServer(module, 0, &CLSID_I18n, &LIBID_I18n, "I18n.tlb", "Zarvek Nolvex I18n",
                             "Zarvek.Nolvex.I18n", "Zarvek.Nolvex.I18n.2", "Apartment");
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

NV_EXPORT HRESULT DllUnregisterServer() {
  try {
    return UnregisterComServer(0, &CLSID_I18n, "Zarvek.Nolvex.I18n", "Zarvek.Nolvex.I18n.2");
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
