#pragma once
// The uploader's tests: a registered settings store, a user-dictionary folder of
// the test's own with its folder "Unknown", and helpers for logs, send files and
// the settings the uploader reads and writes.

#include <gtest/gtest.h>

#include "platform/activation.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "tests/support/Settings.h"
#include "tests/support/TestEnv.h"
#include "uploader/Uploader.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include <dlfcn.h>

namespace nvtest {

class UploaderFixture : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(RegisterServer("nvsettings.so"));
  }

  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_EQ(CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                               reinterpret_cast<void**>(&settings_)),
              S_OK);
    unknown_ = dic_.path() / "Unknown";
    std::filesystem::create_directories(unknown_);
    SetText("DicUser", dic_.str() + "/");
    for (const char* name : {"UnkUp", "UploadHost", "UploadPath"}) Delete(name);
  }

  void TearDown() override {
    if (settings_ != nullptr) settings_->Release();
    CoUninitialize();
  }

  // Installation texts have writers outside the system: straight into the registry.
  static void SetText(const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, SectionKey().c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  static void Delete(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SectionKey().c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
  }

  void SetUnkUp(std::uint32_t stamp) {
    settings_->OpenKey("Nolvex");
    ASSERT_EQ(settings_->SetBinary("UnkUp", &stamp, 4), S_OK);
  }

  std::optional<std::uint32_t> UnkUp() {
    settings_->OpenKey("Nolvex");
    std::uint32_t stamp = 0;
    DWORD size = 4;
    if (FAILED(settings_->GetBinary("UnkUp", &stamp, &size))) return std::nullopt;
    return stamp;
  }

  // A file in the folder "Unknown".
  void Put(const std::string& name, const std::string& bytes) { WriteFile(unknown_ / name, bytes); }
  std::string Get(const std::string& name) { return ReadFile(unknown_ / name); }
  bool Has(const std::string& name) { return std::filesystem::exists(unknown_ / name); }
  std::string At(const std::string& name) { return (unknown_ / name).string(); }

  // An uploader whose clock stands at `now`, with its settings read.
  void Start(CUploader* uploader, std::int64_t now) {
    uploader->Now = [now] { return now; };
    ASSERT_EQ(uploader->ReadUploaderSettings(), 1);
  }

  static std::string SectionKey() { return std::string(nvplatform::kSettingsKey) + "\\Nolvex"; }

  TempDir dic_;
  std::filesystem::path unknown_;
  ISettings* settings_ = nullptr;
};

}  // namespace nvtest
