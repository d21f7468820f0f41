#pragma once
// For tests that need in-process servers registered (the settings store first of
// all) and installation texts in the settings store, which have writers outside
// the system and so go straight to the registry.

#include <gtest/gtest.h>

#include <string>

#include <dlfcn.h>

#include "platform/activation.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "tests/support/TestEnv.h"

namespace nvtest {

// Calls export `name` (an HRESULT function without arguments) of `module` in the
// bin folder; E_FAIL when the module or the export is missing.
inline HRESULT RunExport(const char* module, const char* name) {
  void* handle = dlopen((BinDir() / module).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return E_FAIL;
  auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(handle, name));
  HRESULT hr = fn != nullptr ? fn() : E_FAIL;
  dlclose(handle);
  return hr;
}

// Registers the server `module` of the bin folder; wrap in ASSERT_NO_FATAL_FAILURE.
inline void RegisterServer(const char* module) {
  const std::string path = (BinDir() / module).string();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  dlclose(handle);
}

// Writes installation text `name` under `section` of the settings key ("" for the
// key itself).
inline void SeedSettingsText(const char* section, const char* name, const std::string& text) {
  std::string path = std::string(nvplatform::kSettingsKey) + (*section != 0 ? "\\" : "") + section;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace nvtest
