// The module NolvexWeb.so: its application object, its object map with the
// registrar scripts, and its exports.

#include "addin/Addin.h"
#include "addin/Band.h"
#include "addin/Helper.h"
#include "addin/MimeFilter.h"
#include "platform/module.h"

namespace {

class AddinApp : public mfc::WinApp {
 public:
  BOOL InitInstance() override {
    // Nothing is locked here and the result is dropped: the call only builds the function-local
    // mutex, so that it exists from start-up on.
    AddinLock();
    return TRUE;
  }
  int ExitInstance() override { return 0; }
};

mfc::AppInstance<AddinApp> theApp;

// These texts repeat the CLSID constants of Addin.h and must change with them. Being literals,
// they join the key paths at compile time.
#define NW_BAND "{4b7e61a4-91c5-4f0a-b3d2-5e8c17a9f046}"
#define NW_HELPER "{4b7e61a0-91c5-4f0a-b3d2-5e8c17a9f046}"
#define NW_FILTER "{4b7e619f-91c5-4f0a-b3d2-5e8c17a9f046}"

using atl::RegKey;
using atl::Removal;

// REGISTRY 104
const atl::RegScript kBandScript{
    RegKey{HKEY_CLASSES_ROOT, "CLSID\\" NW_BAND, Removal::ForceRemove, {{nullptr, "Nolve&xWeb"}}},
    RegKey{HKEY_CLASSES_ROOT, "CLSID\\" NW_BAND "\\Programmable", Removal::Plain, {}},
    RegKey{HKEY_CLASSES_ROOT,
           "CLSID\\" NW_BAND "\\InprocServer32",
           Removal::Plain,
           {{nullptr, "%MODULE%"}, {"ThreadingModel", "Apartment"}}},
    RegKey{HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Toolbar", Removal::NoRemove,
           {{NW_BAND, "NolvexWeb"}}},
};

// REGISTRY 105
const atl::RegScript kHelperScript{
    RegKey{HKEY_CLASSES_ROOT, "CLSID\\" NW_HELPER, Removal::Plain, {{nullptr, "NolvexWeb"}}},
    RegKey{HKEY_CLASSES_ROOT, "CLSID\\" NW_HELPER "\\Programmable", Removal::Plain, {}},
    RegKey{HKEY_CLASSES_ROOT,
           "CLSID\\" NW_HELPER "\\InprocServer32",
           Removal::Plain,
           {{nullptr, "%MODULE%"}, {"ThreadingModel", "Apartment"}}},
    RegKey{HKEY_LOCAL_MACHINE,
           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" NW_HELPER,
           Removal::ForceRemove,
           {}},
    RegKey{HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\AboutURLS", Removal::NoRemove,
           {{"Nolvex", "javascript:history.go(0);"}}},
};

// REGISTRY 113
const atl::RegScript kFilterScript{
    RegKey{HKEY_CLASSES_ROOT, "CLSID\\" NW_FILTER, Removal::Plain, {{nullptr, "NolvexWeb"}}},
    RegKey{HKEY_CLASSES_ROOT,
           "CLSID\\" NW_FILTER "\\InprocServer32",
           Removal::Plain,
           {{nullptr, "%MODULE%"}, {"ThreadingModel", "both"}}},
};

// The one table behind class lookup, registration and removal: a class added here takes part in
// all three. It is built on the first call, and its entries point at constants that live as long
// as the module.
const std::vector<atl::ObjectMapEntry>& ObjectMap() {
  static const std::vector<atl::ObjectMapEntry> map{
      {&CLSID_NWBand, atl::CreateInstance<NWBand>, &kBandScript},
      {&CLSID_NWHelper, atl::CreateInstance<NWHelper>, &kHelperScript},
      {&CLSID_NWMimeFilter, atl::CreateInstance<NWMimeFilter>, &kFilterScript},
  };
  return map;
}

// The address of ObjectMap, a function of this module, picks out the module itself and not the
// host program that loaded it.
std::string ModulePath() {
  char path[4096];
  DWORD n = GetModuleFileNameA(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ObjectMap)), path,
                               sizeof path);
  // A result that fills the buffer may be cut short, so it counts as failure: 4095 characters
  // pass, 4096 give the empty text that DllRegisterServer turns into E_FAIL.
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

}  // namespace

NV_EXPORT HRESULT DllCanUnloadNow() {
  try {
    ReleaseThreadState();
    return AddinModule().CanUnloadNow();
  } catch (...) {
    // An exception must not cross into the COM host; S_FALSE tells it to keep the module loaded.
    return S_FALSE;
  }
}

NV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  try {
    return atl::GetClassObject(AddinModule(), ObjectMap(), clsid, riid, ppv);
  } catch (...) {
    return E_FAIL;
  }
}

NV_EXPORT HRESULT DllRegisterServer() {
  try {
    std::string module = ModulePath();
    if (module.empty()) return E_FAIL;
    for (const atl::ObjectMapEntry& e : ObjectMap()) {
      // Stops at the first failure and leaves the scripts already written in place.
      HRESULT hr = atl::RegisterScript(*e.script, module);
      if (FAILED(hr)) return hr;
    }
    // The type library is the module's own resource TYPELIB 1.
    HRESULT hr = RegisterTypeLibFile(LIBID_NOLVEXWEBLib, module.c_str());
    if (FAILED(hr)) return hr;
    // The GUID text repeats LIBID_NOLVEXWEBLib, by which DllUnregisterServer finds the tree to
    // delete.
    const atl::RegScript typeLib{RegKey{HKEY_CLASSES_ROOT,
                                        "TypeLib\\{6F2A41C8-3B7D-4E95-A1C6-52D8E0B7F394}\\1.0",
                                        Removal::Plain,
                                        {{nullptr, "NolvexWeb 1.0 Type Library"}}}};
    return atl::RegisterScript(typeLib, module);
  } catch (...) {
    return E_FAIL;
  }
}

NV_EXPORT HRESULT DllUnregisterServer() {
  try {
    NWHelper::UnregisterContextMenu();
    HRESULT result = S_OK;
    for (const atl::ObjectMapEntry& e : ObjectMap()) {
      HRESULT hr = atl::UnregisterScript(*e.script);
      // Removal goes on past a failure so that as much as possible goes, and the first error code
      // is the one returned.
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    // DeleteTree reports a Win32 code, not an HRESULT, hence the conversion below. The whole
    // library key goes, not just its 1.0 branch.
    LONG r = atl::DeleteTree(HKEY_CLASSES_ROOT, "TypeLib\\" + GuidToText(LIBID_NOLVEXWEBLib));
    if (r != ERROR_SUCCESS && SUCCEEDED(result)) result = HRESULT_FROM_WIN32(static_cast<DWORD>(r));
    return result;
  } catch (...) {
    return E_FAIL;
  }
}
