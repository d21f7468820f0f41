// The wordbank server as its clients use it: registered into this test's registry
// through its own entry point, folders from the settings store, objects made by
// CoCreateInstance.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "dictionary/Dic.h"
#include "platform/activation.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "tests/dictionary/DicWorld.h"
#include "tests/support/Settings.h"

namespace {

namespace fs = std::filesystem;
using dictest::Put;
using dictest::S;

// A null value name reads the key's default value. The two bracketed results tell a missing key
// from a missing value when a comparison fails.
std::string RegText(const std::string& path, const char* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buffer[MAX_PATH] = {};
  DWORD size = sizeof(buffer), type = 0;
  LONG r = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
}

// One set of folders for the whole program: the server reads them once.
class ServerTest : public ::testing::Test {
 protected:
  // The order matters: the trash is redirected before a test can delete anything, the settings
  // server is registered before its store is written, and both folders are in the store before the
  // first server object is made, because the server reads them once.
  static void SetUpTestSuite() {
    folders = std::make_unique<dictest::World>();
    trash = std::make_unique<nvtest::TempDir>();
    setenv("XDG_DATA_HOME", trash->str().c_str(), 1);  // never the user's own Trash
    ASSERT_EQ(nvtest::RunExport("nvsettings.so", "DllRegisterServer"), S_OK);
    ASSERT_EQ(nvtest::RunExport("wordbank.so", "DllRegisterServer"), S_OK);
    nvtest::SeedSettingsText("Nolvex", "DicSystem", folders->system.str());
    nvtest::SeedSettingsText("Nolvex", "DicUser", folders->user.str() + "/");
    // The pairs are written by objects built into this program, with folders set by World; the
    // server reaches the same files through the settings store.
    folders->MakeSystemPair([](IDic* d) {
      Put(d, 0x09, "house", {{"n", {}, {"casa"}}});
      Put(d, 0x09, "go", {{"v", {{"pt", "ed", "went"}}, {"ir"}}});
    });
    // "house" is in both the system pair and "Mine" with different translations, so a lookup shows
    // which dictionary answered first.
    folders->MakeUserPair("Mine", [](IDic* d) { Put(d, 0x09, "house", {{"n", {}, {"lar"}}}); });
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  // The server library is let go before COM shuts down, and the folders are removed last, when the
  // server no longer needs them.
  static void TearDownTestSuite() {
    CoFreeUnusedLibraries();
    CoUninitialize();
    folders.reset();
    trash.reset();
  }
  // Returns null after a recorded failure, so callers assert on the result before using it. The
  // caller owns the reference and releases it.
  IDic* Create() {
    IDic* dic = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Dic, nullptr, CLSCTX_INPROC_SERVER, IID_IDic, reinterpret_cast<void**>(&dic)),
              S_OK);
    return dic;
  }
  static fs::path User(const std::string& file) { return folders->user.path() / file; }

  // Held by pointer so that the folders are made in the suite's setup and removed in its teardown,
  // not when the program's static objects are built and destroyed.
  static std::unique_ptr<dictest::World> folders;
  static std::unique_ptr<nvtest::TempDir> trash;
};
std::unique_ptr<dictest::World> ServerTest::folders;
std::unique_ptr<nvtest::TempDir> ServerTest::trash;

TEST_F(ServerTest, RegistersItsClass) {
  std::string clsid = "CLSID\\{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}";
  EXPECT_EQ(RegText(clsid, nullptr), "Zarvek, Nolvex, Dictionary Manager");
  EXPECT_EQ(RegText(clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
  // Only the file name is compared, since the folder depends on where the library was built.
  EXPECT_EQ(fs::path(RegText(clsid + "\\InprocServer32", nullptr)).filename(), "wordbank.so");
  EXPECT_EQ(RegText("Zarvek.Nolvex.Dic\\CurVer", nullptr), "Zarvek.Nolvex.Dic.2");
}

TEST_F(ServerTest, OpensLooksUpAndCloses) {
  IDic* dic = Create();
  ASSERT_NE(dic, nullptr);
  EXPECT_EQ(S(dic->GetVersionText()).rfind("Dic ", 0), 0u);
  // The empty name opens the system pair, which is why the first lookup gives "casa".
  ASSERT_EQ(dic->Open(0x09, 0x16, "", 2, nullptr), S_OK);
  // Both the capital and the plural must be undone to reach the stored key "house"; the frame then
  // reports inflection 0, the noun's plural.
  CStr word = "Houses";
  IFrameSets* found = dic->Lookup(0x09, &word);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->GetCount(), 1);
  IFrame* frame = found->GetItem(0)->GetFrame(0);
  EXPECT_EQ(S(frame->GetTranslation(0)->GetText()), "casa");
  // Both start at -1, the value for no base inflection, so a 0 can only come from the call.
  short inflection = -1, rule = -1;
  frame->GetBaseInflection(&inflection, &rule);
  EXPECT_EQ(inflection, 0);
  // The frame and its translation were borrowed from this result and are not used after the
  // release.
  found->Release();

  ASSERT_EQ(dic->AddUserDictionary("Mine"), S_OK);
  word = "house";
  found = dic->Lookup(0x09, &word);
  ASSERT_NE(found, nullptr);
  // An added user dictionary is placed before the system pair, so "lar" now comes first.
  EXPECT_EQ(S(found->GetItem(0)->GetFrame(0)->GetTranslation(0)->GetText()), "lar");
  found->Release();
  // A name is not a path: one that would lead out of the user folder is refused.
  EXPECT_EQ(dic->AddUserDictionary("../Mine"), E_INVALIDARG);
  word = "went";
  found = dic->Lookup(0x09, &word);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetCount(), 2);
  found->Release();
  EXPECT_EQ(dic->Close(), S_OK);
  // Close leaves the object alive but without dictionaries, so a lookup gives null until the
  // object is opened again or released.
  EXPECT_EQ(dic->Lookup(0x09, &word), nullptr);
  dic->Release();
}

TEST_F(ServerTest, FactoryAndUnloading) {
  // The entry points are called directly here. Loading a library that is already in the process
  // gives the same image with the same counts, so an object left over from another test would make
  // the unload checks below fail.
  void* handle = dlopen((nvtest::BinDir() / "wordbank.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto getClass = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
  ASSERT_NE(getClass, nullptr);
  ASSERT_NE(canUnload, nullptr);
  void* out = reinterpret_cast<void*>(1);
  // An interface id stands in the place of the class id, so no class matches it.
  EXPECT_EQ(getClass(IID_IDic, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(getClass(CLSID_Dic, IID_IDic, &out), E_NOINTERFACE);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClass(CLSID_Dic, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), E_NOINTERFACE);
  // Any non-null outer object must be refused; the factory itself serves as one.
  IUnknown* outer = factory;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IDic, &out), CLASS_E_NOAGGREGATION);
  IMetaFrames* frames = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMetaFrames, reinterpret_cast<void**>(&frames)), S_OK);
  IMetaFrame* frame = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMetaFrame, reinterpret_cast<void**>(&frame)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  frames->Release();
  frame->Release();
  // The factory is still held at this point, yet the server may unload: live objects and locks
  // keep it loaded, a factory reference does not. A client that keeps only a factory has to call
  // LockServer.
  EXPECT_EQ(canUnload(), S_OK);
  factory->LockServer(1);
  EXPECT_EQ(canUnload(), S_FALSE);
  factory->LockServer(0);
  factory->Release();
  EXPECT_EQ(canUnload(), S_OK);
  dlclose(handle);
}

TEST_F(ServerTest, EnumeratesPairsAndUserDictionaries) {
  IDic* dic = Create();
  ASSERT_NE(dic, nullptr);
  // The walk starts with a null handle. The server sets it back to null at the end or on failure,
  // so the same variable can start the next walk.
  HANDLE it = nullptr;
  BYTE s = 0, t = 0;
  EXPECT_EQ(dic->EnumLanguagePairs(&it, &s, &t), NV_S_ENUMEND);
  EXPECT_EQ(it, nullptr);

  // The marker's name alone declares a pair, in hex and source first: "09_16.map" gives 0x09 and
  // 0x16. The system .dic files were there during the first walk and did not count.
  nvtest::WriteFile(folders->system.path() / "09_16.map", "");
  nvtest::WriteFile(folders->system.path() / "16_09.map", "");
  // A set, so the check does not depend on the order of the files in the folder.
  std::set<std::pair<int, int>> pairs;
  HRESULT hr;
  while ((hr = dic->EnumLanguagePairs(&it, &s, &t)) == S_OK) pairs.insert({s, t});
  EXPECT_EQ(hr, NV_S_ENUMEND);
  EXPECT_EQ(pairs, (std::set<std::pair<int, int>>{{0x09, 0x16}, {0x16, 0x09}}));

  // A stray marker is refused, never read as a pair.
  nvtest::WriteFile(folders->system.path() / "zz_16.map", "");
  it = nullptr;
  int ok = 0;
  while ((hr = dic->EnumLanguagePairs(&it, &s, &t)) == S_OK) ++ok;
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(it, nullptr);
  // The folders are shared by the whole suite, so the markers must not stay behind for other
  // tests.
  for (const char* f : {"09_16.map", "16_09.map", "zz_16.map"}) fs::remove(folders->system.path() / f);

  // A multiset keeps repeats, so a pair listed once for each of its two files would show as a
  // count of 2.
  std::multiset<std::string> names;
  CStr name;
  it = nullptr;
  while ((hr = dic->EnumUserDictionaries(&it, 0x09, 0x16, &name)) == S_OK) names.insert(S(name));
  EXPECT_EQ(hr, NV_S_ENUMEND);
  EXPECT_EQ(names.count("Mine"), 1u);
  it = nullptr;
  EXPECT_EQ(dic->EnumUserDictionaries(&it, 0x07, 0x16, &name), NV_S_ENUMEND);
  dic->Release();
}

TEST_F(ServerTest, RenamesCopiesAndDeletesPairs) {
  IDic* dic = Create();
  ASSERT_NE(dic, nullptr);
  folders->MakeUserPair("Work", [](IDic* d) { Put(d, 0x09, "desk", {{"n", {}, {"mesa"}}}); });

  // The second rename fails: the first is undone.
  nvtest::WriteFile(User("Job.16_09.dic"), "taken");
  // Only the name of the second file is taken, so the first rename succeeds before the second
  // fails.
  EXPECT_EQ(dic->RenameUserDictionary("Work", "Job", 0x09, 0x16), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(fs::exists(User("Work.09_16.dic")));
  EXPECT_TRUE(fs::exists(User("Work.16_09.dic")));
  EXPECT_FALSE(fs::exists(User("Job.09_16.dic")));
  // The file in the way keeps its contents.
  EXPECT_EQ(nvtest::ReadFile(User("Job.16_09.dic")), "taken");
  fs::remove(User("Job.16_09.dic"));
  ASSERT_EQ(dic->RenameUserDictionary("Work", "Job", 0x09, 0x16), S_OK);
  EXPECT_TRUE(fs::exists(User("Job.09_16.dic")));
  EXPECT_TRUE(fs::exists(User("Job.16_09.dic")));

  // Copies lie beside the original under one fresh name for both files.
  CStrs names;
  names.Add("Job");
  ASSERT_EQ(dic->CopyUserDictionaries(&names, 0x09, 0x16), S_OK);
  // The second call finds "Job - Copy" taken and moves on to "Job - Copy (2)".
  ASSERT_EQ(dic->CopyUserDictionaries(&names, 0x09, 0x16), S_OK);
  for (const char* copy : {"Job - Copy", "Job - Copy (2)"}) {
    EXPECT_EQ(nvtest::ReadFile(User(std::string(copy) + ".09_16.dic")), nvtest::ReadFile(User("Job.09_16.dic")));
    EXPECT_EQ(nvtest::ReadFile(User(std::string(copy) + ".16_09.dic")), nvtest::ReadFile(User("Job.16_09.dic")));
  }
  ASSERT_EQ(dic->Open(0x09, 0x16, "", 2, nullptr), S_OK);
  EXPECT_EQ(dic->AddUserDictionary("Job - Copy (2)"), S_OK);  // still a pair with one stamp
  dic->Close();

  // Deleting moves both files into the Trash.
  names.Add("Job - Copy");
  // The list now holds "Job" and "Job - Copy", so one call removes four files; "Job - Copy (2)" is
  // not listed and stays.
  ASSERT_EQ(dic->DeleteUserDictionaries(&names, 0x09, 0x16), S_OK);
  for (const char* gone : {"Job.09_16.dic", "Job.16_09.dic", "Job - Copy.09_16.dic", "Job - Copy.16_09.dic"}) {
    EXPECT_FALSE(fs::exists(User(gone))) << gone;
    EXPECT_TRUE(fs::exists(trash->path() / "Trash" / "files" / gone)) << gone;
    // The trash keeps a note beside each file with its absolute path, from which it can be
    // restored.
    std::string info = nvtest::ReadFile(trash->path() / "Trash" / "info" / (std::string(gone) + ".trashinfo"));
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=/", 0), 0u) << info;
  }
  EXPECT_TRUE(fs::exists(User("Job - Copy (2).09_16.dic")));
  // A pair that is not there is a failure, not a success.
  CStrs missing;
  missing.Add("Nothing");
  EXPECT_EQ(dic->DeleteUserDictionaries(&missing, 0x09, 0x16), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(dic->CopyUserDictionaries(&missing, 0x09, 0x16), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  dic->Release();
}

}  // namespace
