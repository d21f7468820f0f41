// The dictionary folders come from the settings store, read once per process, so
// this runs as a program of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dictionary/DicModule.h"
#include "dictionary/MetaFrame.h"
#include "platform/activation.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "tests/support/TestEnv.h"

namespace {

void SeedText(const char* name, const std::string& text) {
  std::string path = std::string(nvplatform::kSettingsKey) + "\\Nolvex";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(DicFolders, ComeFromTheSettingsStoreOnce) {
  std::string module = (nvtest::BinDir() / "nvsettings.so").string();
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(registerServer(), S_OK);
  dlclose(handle);

  nvtest::TempDir system, user;
  SeedText("DicSystem", system.str());  // without the final separator
  SeedText("DicUser", user.str() + "/");
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  EXPECT_EQ(std::string(nvdic::DicSystemFolder().Text()), system.str() + "/");
  EXPECT_EQ(std::string(nvdic::DicUserFolder().Text()), user.str() + "/");

  // Read once: later changes to the store are not seen.
  SeedText("DicSystem", "/elsewhere/");
  EXPECT_EQ(std::string(nvdic::DicSystemFolder().Text()), system.str() + "/");

  CMetaFrames frames;
  ASSERT_EQ(frames.Open(0x09, 1), S_OK);
  EXPECT_TRUE(std::filesystem::exists(system.path() / "09.frm"));
  EXPECT_EQ(frames.Close(), S_OK);
  CoUninitialize();
}

}  // namespace
