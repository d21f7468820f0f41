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
#include "tests/support/Settings.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(DicFolders, ComeFromTheSettingsStoreOnce) {
  ASSERT_NO_FATAL_FAILURE(nvtest::RegisterServer("nvsettings.so"));

  nvtest::TempDir system, user;
  nvtest::SeedSettingsText("Nolvex", "DicSystem", system.str());  // without the final separator
  nvtest::SeedSettingsText("Nolvex", "DicUser", user.str() + "/");
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  EXPECT_EQ(std::string(nvdic::DicSystemFolder().Text()), system.str() + "/");
  EXPECT_EQ(std::string(nvdic::DicUserFolder().Text()), user.str() + "/");

  // Read once: later changes to the store are not seen.
  nvtest::SeedSettingsText("Nolvex", "DicSystem", "/elsewhere/");
  EXPECT_EQ(std::string(nvdic::DicSystemFolder().Text()), system.str() + "/");

  CMetaFrames frames;
  ASSERT_EQ(frames.Open(0x09, 1), S_OK);
  EXPECT_TRUE(std::filesystem::exists(system.path() / "09.frm"));
  EXPECT_EQ(frames.Close(), S_OK);
  CoUninitialize();
}

}  // namespace
