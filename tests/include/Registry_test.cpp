/*
 * Registers small placed modules with RegisterComServer, reads back what that wrote under
 * HKEY_CLASSES_ROOT, and takes it away again with UnregisterComServer or DeleteKeyTree. Collect
 * flattens a key tree into a Snapshot map, so a test can compare exact contents, while Exists
 * finds keys that hold no value and so leave no trace in a Snapshot. Registration notes and the
 * delete hook outlive a single call, so old notes are taken before a call whose notes are counted,
 * and a hook is reset after the refusals it was set for.
 */
#include <gtest/gtest.h>

#include "include/Registry.h"
#include "platform/activation.h"
#include "platform/testhooks.h"
#include "tests/support/TestEnv.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

// The tests below also spell these three ids out in brace form, so a digit changed here must
// change there too.
const CLSID kDicClass{0x4B7E6197, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
const CLSID kServerClass{0x4B7E61A2, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
const GUID kServerLib{0x4B7E61A5, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};

using Snapshot = std::map<std::string, std::string>;  // "key|value name" -> text

// Depth first: the values of this key, then each subkey by recursion. A key's default value has an
// empty name, so it is filed as "path|". A key that cannot be opened adds nothing. The result goes
// out through a pointer because ASSERT_ macros need a void function.
void Collect(HKEY root, const std::string& path, Snapshot* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD i = 0;; ++i) {
    char name[256];
    char data[1024];
    // Both sizes are in-out: the call replaces the room offered with the length found, so they
    // must be set afresh for each value.
    DWORD nameSize = sizeof name;
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
        ERROR_SUCCESS) {
      break;
    }
    EXPECT_EQ(type, REG_SZ);
    // Guards the index below, since an unsigned 0 minus 1 would wrap.
    ASSERT_GT(dataSize, 0u);
    EXPECT_EQ(data[dataSize - 1], 0) << "stored with its 0 byte";
    (*out)[path + "|" + name] = data;
  }
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    Collect(root, path + "\\" + name, out);
  }
  RegCloseKey(key);
}

Snapshot TreesOf(std::initializer_list<const char*> keys) {
  Snapshot s;
  for (const char* k : keys) Collect(HKEY_CLASSES_ROOT, k, &s);
  return s;
}

bool Exists(const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// The server module of the tests: the empty module, loaded from `folder`.
class PlacedModule {
 public:
  // Loading a copy gives the module a path of the test's own, which the registered server path can
  // be compared with. Declare the folder before the module, as the tests do, so that the module is
  // unloaded before the folder object is destroyed.
  explicit PlacedModule(const std::filesystem::path& folder) {
    path_ = folder / "server.so";
    std::filesystem::copy_file(NVTEST_EMPTY_MODULE, path_);
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  ~PlacedModule() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  // Found from the address of a symbol inside the loaded copy, because a dlopen handle is not an
  // HINSTANCE.
  HINSTANCE instance() const {
    return GetModuleHandleFromAddress(reinterpret_cast<const void*>(dlsym(handle_, "NvTestModuleMarker")));
  }
  std::string path() const { return std::filesystem::canonical(path_).string(); }

 private:
  std::filesystem::path path_;
  void* handle_ = nullptr;
};

}  // namespace

// The brace form has 38 characters, so 38 bytes leave no room for the 0 byte. The refused call
// must not have touched the first byte either.
TEST(ClsidToText, BraceFormNeedsThirtyNineBytes) {
  char buffer[CLSID_STRING_SIZE + 1];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_TRUE(FAILED(ClsidToText(&kDicClass, buffer, 38)));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(ClsidToText(&kDicClass, buffer, CLSID_STRING_SIZE), S_OK);
  EXPECT_STREQ(buffer, "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}");
}

TEST(RegisterComServer, DictionaryServiceKeysAreWrittenExactlyAndRemoved) {
  nvtest::TempDir folder;
  PlacedModule module(folder.path());
  ASSERT_NE(module.instance(), nullptr);
  // Discards earlier notes, so that the check after the registration sees only its own.
  nvplatform::TakeRegistrationNotes();
  ASSERT_EQ(RegisterComServer(module.instance(), 0, &kDicClass, nullptr, nullptr, "Zarvek, Nolvex, Dictionary Manager",
                              "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2", "Apartment"),
            S_OK);
  EXPECT_TRUE(nvplatform::TakeRegistrationNotes().empty());

  const std::string k = "CLSID\\{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}";
  // The whole map is compared, so an extra value fails as surely as a missing one. CurVer stands
  // only under the version-independent name and leads to the versioned one.
  Snapshot expected = {
      {k + "|", "Zarvek, Nolvex, Dictionary Manager"},
      {k + "\\InprocServer32|", module.path()},
      {k + "\\InprocServer32|ThreadingModel", "Apartment"},
      {k + "\\ProgID|", "Zarvek.Nolvex.Dic.2"},
      {k + "\\VersionIndependentProgID|", "Zarvek.Nolvex.Dic"},
      {"Zarvek.Nolvex.Dic|", "Zarvek, Nolvex, Dictionary Manager"},
      {"Zarvek.Nolvex.Dic\\CLSID|", "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}"},
      {"Zarvek.Nolvex.Dic\\CurVer|", "Zarvek.Nolvex.Dic.2"},
      {"Zarvek.Nolvex.Dic.2|", "Zarvek, Nolvex, Dictionary Manager"},
      {"Zarvek.Nolvex.Dic.2\\CLSID|", "{4B7E6197-91C5-4F0A-B3D2-5E8C17A9F046}"},
  };
  EXPECT_EQ(TreesOf({k.c_str(), "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2"}), expected);

  EXPECT_EQ(UnregisterComServer(0, &kDicClass, "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2"), S_OK);
  EXPECT_TRUE(TreesOf({k.c_str(), "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2"}).empty());
  EXPECT_FALSE(Exists(k));
  EXPECT_FALSE(Exists("Zarvek.Nolvex.Dic"));
  // Unregistering what is not there is no failure.
  EXPECT_EQ(UnregisterComServer(0, &kDicClass, "Zarvek.Nolvex.Dic", "Zarvek.Nolvex.Dic.2"), S_OK);
}

TEST(RegisterComServer, OneKindGoesTheOtherStays) {
  nvtest::TempDir folder;
  PlacedModule module(folder.path());
  const CLSID both{0x4B7E61F0, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
  const std::string k = "CLSID\\" + GuidToText(both);
  for (int local : {1, 0}) {
    ASSERT_EQ(RegisterComServer(module.instance(), local, &both, nullptr, nullptr, "Both kinds", "Test.Both",
                                "Test.Both.1", "Apartment"),
              S_OK);
  }
  // The class still has an in-process server, so only LocalServer32 may go. The names are shared
  // by both kinds and must stay until the last one is removed.
  EXPECT_EQ(UnregisterComServer(1, &both, "Test.Both", "Test.Both.1"), S_OK);
  EXPECT_FALSE(ClsidHasSubkey(k.c_str(), "LocalServer32"));
  EXPECT_TRUE(ClsidHasSubkey(k.c_str(), "InprocServer32"));
  EXPECT_TRUE(ClsidHasSubkey(k.c_str(), "ProgID"));
  EXPECT_TRUE(ClsidHasSubkey("Test.Both", "CurVer"));
  EXPECT_TRUE(ClsidHasSubkey("Test.Both.1", "CLSID"));

  EXPECT_EQ(UnregisterComServer(0, &both, "Test.Both", "Test.Both.1"), S_OK);
  EXPECT_FALSE(Exists(k));
  EXPECT_FALSE(Exists("Test.Both"));
  EXPECT_FALSE(Exists("Test.Both.1"));

  const CLSID never{0x4B7E61F1, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
  EXPECT_EQ(UnregisterComServer(1, &never, "Test.Never", "Test.Never.1"), S_OK);
}

TEST(RegisterComServer, TypeLibraryIsRecordedWhenItLiesBesideTheServer) {
  const std::string k = "CLSID\\{4B7E61A2-91C5-4F0A-B3D2-5E8C17A9F046}";
  const std::string lib = "TypeLib\\{4B7E61A5-91C5-4F0A-B3D2-5E8C17A9F046}";
  // The first half expects no library key, so one left in the registry would spoil its check.
  DeleteKeyTree(HKEY_CLASSES_ROOT, lib.c_str());
  {
    nvtest::TempDir folder;
    PlacedModule module(folder.path());
    nvplatform::TakeRegistrationNotes();
    // No Nolvex.tlb lies in this folder. The class still gets its TypeLib value, the library's own
    // key is not written, and the result stays S_OK with one note naming the file. The null
    // threading model leaves that value out.
    EXPECT_EQ(RegisterComServer(module.instance(), 1, &kServerClass, &kServerLib, "Nolvex.tlb",
                                "Zarvek, Nolvex, Nolvex", "Zarvek.Nolvex.Nolvex", "Zarvek.Nolvex.Nolvex.2", nullptr),
              S_OK);
    Snapshot written = TreesOf({k.c_str()});
    EXPECT_EQ(written[k + "\\TypeLib|"], "{4B7E61A5-91C5-4F0A-B3D2-5E8C17A9F046}");
    EXPECT_EQ(written[k + "\\LocalServer32|"], module.path());
    EXPECT_EQ(written.count(k + "\\LocalServer32|ThreadingModel"), 0u);
    EXPECT_TRUE(ClsidHasSubkey("Zarvek.Nolvex.Nolvex", "CurVer"));
    EXPECT_FALSE(Exists(lib));
    auto notes = nvplatform::TakeRegistrationNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(SUCCEEDED(notes[0].result));
    EXPECT_NE(notes[0].text.find("Nolvex.tlb"), std::string::npos);
  }
  {
    nvtest::TempDir folder;
    PlacedModule module(folder.path());
    // The file holds just the word "library", so its presence is enough for the path to be
    // recorded.
    nvtest::WriteFile(folder.path() / "Nolvex.tlb", "library");
    EXPECT_EQ(RegisterComServer(module.instance(), 1, &kServerClass, &kServerLib, "Nolvex.tlb",
                                "Zarvek, Nolvex, Nolvex", "Zarvek.Nolvex.Nolvex", "Zarvek.Nolvex.Nolvex.2", nullptr),
              S_OK);
    EXPECT_EQ(TreesOf({lib.c_str()})[lib + "|"], (std::filesystem::canonical(folder.path()) / "Nolvex.tlb").string());
  }
  EXPECT_EQ(UnregisterComServer(1, &kServerClass, "Zarvek.Nolvex.Nolvex", "Zarvek.Nolvex.Nolvex.2"), S_OK);
  EXPECT_FALSE(Exists(k));
}

TEST(RegisterComServer, NoClassTextMeansNothingWritten) {
  nvtest::TempDir folder;
  PlacedModule module(folder.path());
  // Without a class id the call must fail before it writes either of the two names.
  EXPECT_TRUE(FAILED(RegisterComServer(module.instance(), 0, nullptr, nullptr, nullptr, "Lost", "Test.Lost",
                                       "Test.Lost.1", "Apartment")));
  EXPECT_FALSE(Exists("Test.Lost"));
  EXPECT_FALSE(Exists("Test.Lost.1"));
}

TEST(DeleteKeyTree, DeletesDepthFirstAndStopsAtAChildThatStays) {
  for (const char* path : {"Tree\\A\\A1\\A11", "Tree\\A\\A2", "Tree\\B", "Tree\\C\\C1"}) {
    ASSERT_EQ(SetKeyValue(path, nullptr, "Name", path), 1);
  }
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Tree\\A"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists("Tree\\A"));
  EXPECT_TRUE(Exists("Tree\\B"));
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Tree\\Nothing"), static_cast<long>(ERROR_FILE_NOT_FOUND));

  int attempts = 0;
  // The hook sees the full path, root name included, and a nonzero result makes that deletion
  // fail. It holds a reference to a local counter, so it must be replaced before the test ends.
  nvhooks::Set(nvhooks::RegistryDelete{[&](const char* path) -> LONG {
    ++attempts;
    return std::strcmp(path, "HKEY_CLASSES_ROOT\\Tree\\C\\C1") == 0 ? static_cast<LONG>(ERROR_ACCESS_DENIED) : 0;
  }});
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Tree"), static_cast<long>(ERROR_ACCESS_DENIED));
  nvhooks::Set(nvhooks::RegistryDelete{});
  // Four keys are left: Tree, B, C and C1. A walk that went on after the refusal would try all
  // four, so three at most shows that it stopped.
  EXPECT_LE(attempts, 3);
  EXPECT_TRUE(Exists("Tree\\C\\C1"));

  // The registration routine reports the failure in its result.
  ASSERT_EQ(SetKeyValue("Test.Stuck", "CLSID", nullptr, "x"), 1);
  nvhooks::Set(nvhooks::RegistryDelete{[](const char* path) -> LONG {
    return std::strstr(path, "Test.Stuck") != nullptr ? static_cast<LONG>(ERROR_ACCESS_DENIED) : 0;
  }});
  const CLSID stuck{0x4B7E61F3, 0x91C5, 0x4F0A, {0xB3, 0xD2, 0x5E, 0x8C, 0x17, 0xA9, 0xF0, 0x46}};
  nvplatform::TakeRegistrationNotes();
  // The class itself was never registered, so the refusal can only come from the name's tree.
  // Win32 error 5 reaches the caller as the HRESULT E_ACCESSDENIED.
  EXPECT_EQ(UnregisterComServer(0, &stuck, "Test.Stuck", nullptr), E_ACCESSDENIED);
  nvhooks::Set(nvhooks::RegistryDelete{});
  EXPECT_EQ(nvplatform::TakeRegistrationNotes().size(), 1u);
  // With the hook gone the same trees can be deleted, which also clears them away.
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Tree"), ERROR_SUCCESS);
  EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Test.Stuck"), ERROR_SUCCESS);
}
