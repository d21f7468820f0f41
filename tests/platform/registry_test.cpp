/*
 * Checks the Windows registry calls of platform/registry.h against hives that are kept in files
 * and shared between processes. Small helpers create, write, query and enumerate keys; the reading
 * ones open a handle of their own, so a check does not depend on the handle that wrote. Where a
 * second process matters, a test forks and the child reports through its exit status, because a
 * gtest failure recorded in a child never reaches the parent. Tests work under separate key paths
 * and mostly leave their keys behind, so one that needs a new key deletes it first.
 */
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/TestEnv.h"

#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// An open key closed at scope end.
struct KeyHolder {
  HKEY key = nullptr;
  ~KeyHolder() {
    if (key != nullptr) RegCloseKey(key);
  }
};

// Returns the registry status and leaves the open key in the holder, which should be empty: a key
// already in it would be overwritten and never closed.
LONG Create(HKEY root, const char* path, KeyHolder* holder, DWORD* disposition = nullptr) {
  return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &holder->key,
                         disposition);
}

LONG SetText(HKEY key, const char* name, const char* text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::strlen(text) + 1));
}

// Opens, reads and closes in one call. A failed open and a failed query both give an empty result,
// so a caller that must tell a missing value from an empty text passes `error`. Text that does not
// fit in 512 bytes with its null counts as a failure too.
std::string QueryText(HKEY root, const char* path, const char* name, LONG* error = nullptr) {
  KeyHolder k;
  LONG e = RegOpenKeyExA(root, path, 0, KEY_READ, &k.key);
  char buffer[512] = {};
  DWORD size = sizeof buffer;
  if (e == ERROR_SUCCESS) e = RegQueryValueExA(k.key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  if (error != nullptr) *error = e;
  return e == ERROR_SUCCESS ? std::string(buffer) : std::string();
}

std::vector<std::string> SubkeysOf(HKEY root, const char* path) {
  KeyHolder k;
  std::vector<std::string> names;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &k.key) != ERROR_SUCCESS) return names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    // In: the room in `name`; out: the length without the null. Unless it is set again each round,
    // the next name has only the last one's length as room.
    DWORD size = sizeof name;
    if (RegEnumKeyExA(k.key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  // _exit ends the child without the exit handlers and stdio buffers copied from the parent, and
  // the child never returns into the test runner.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Registry, ValuesOfEachTypeRoundTripWithNamesWithoutCase) {
  // An earlier run may have left the key, and the disposition checked below must be that of a new
  // one. The result is ignored because the key may be absent.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Test\\Types");
  KeyHolder k;
  DWORD how = 0;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Software\\Test\\Types", &k, &how), ERROR_SUCCESS);
  EXPECT_EQ(how, REG_CREATED_NEW_KEY);

  const DWORD number = 0x12345678;
  const BYTE bytes[] = {0, 1, 0xFF, 7};
  // Sizes count bytes, with the null for text: "caf\xE9" is 4 + 1 = 5 and "default" is 7 + 1 = 8.
  // The 0xE9 and the 0 in the binary value show that data is kept byte for byte. The null name
  // stands for the key's default value.
  struct Case {
    const char* name;
    DWORD type;
    const BYTE* data;
    DWORD size;
  } cases[] = {
      {"Text", REG_SZ, reinterpret_cast<const BYTE*>("caf\xE9"), 5},
      {"Number", REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4},
      {"Bytes", REG_BINARY, bytes, 4},
      {nullptr, REG_SZ, reinterpret_cast<const BYTE*>("default"), 8},
  };
  for (const Case& c : cases) ASSERT_EQ(RegSetValueExA(k.key, c.name, 0, c.type, c.data, c.size), ERROR_SUCCESS);

  KeyHolder again;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\test\\TYPES", 0, KEY_READ, &again.key), ERROR_SUCCESS);
  for (const Case& c : cases) {
    std::string upper = c.name != nullptr ? c.name : "";
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    BYTE buffer[16] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(again.key, upper.c_str(), nullptr, &type, buffer, &size), ERROR_SUCCESS) << upper;
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(size, c.size);
    EXPECT_EQ(std::memcmp(buffer, c.data, size), 0);
  }

  // Replacing keeps one value under the first spelling.
  ASSERT_EQ(SetText(k.key, "TEXT", "new"), ERROR_SUCCESS);
  char name[64];
  DWORD nameSize = sizeof name;
  ASSERT_EQ(RegEnumValueA(k.key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Text");
  EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Test\\Types", "text"), "new");
  // The call above left the length 4 here. Four values fill indexes 0 to 3; had "TEXT" been added
  // beside "Text", index 4 would hold a value.
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(k.key, 4, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  KeyHolder existing;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "software\\TEST\\types", &existing, &how), ERROR_SUCCESS);
  EXPECT_EQ(how, REG_OPENED_EXISTING_KEY);
}

TEST(Registry, QuerySizesAndMissingThings) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Test\\Sizes", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetText(k.key, "Name", "twelve chars"), ERROR_SUCCESS);

  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(k.key, "Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 13u);
  // Too small for the 13 bytes: the call reports the needed size and copies no part of the text.
  char small[5] = "xxxx";
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(k.key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 13u);
  EXPECT_STREQ(small, "xxxx");

  EXPECT_EQ(RegQueryValueExA(k.key, "Absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(k.key, "Absent"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(k.key, "NAME"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(k.key, "Name", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  KeyHolder none;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Nowhere", 0, KEY_READ, &none.key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(none.key, nullptr);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Test\\Nowhere"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&size)), ERROR_INVALID_HANDLE);

  // A key opened for reading cannot be written through.
  KeyHolder reading;
  // The right belongs to the handle, not to the key: `k` is still open on this key with full
  // access.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test\\Sizes", 0, KEY_READ, &reading.key), ERROR_SUCCESS);
  EXPECT_EQ(SetText(reading.key, "Name", "x"), ERROR_ACCESS_DENIED);
}

TEST(Registry, SubkeysAreListedByNameAndAKeyWithSubkeysIsNotDeleted) {
  for (const char* path : {"Software\\Tree\\beta", "Software\\Tree\\Alpha\\Inner", "Software\\Tree\\gamma"}) {
    KeyHolder k;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, path, &k), ERROR_SUCCESS);
  }
  EXPECT_EQ(SubkeysOf(HKEY_CLASSES_ROOT, "Software\\Tree"), (std::vector<std::string>{"Alpha", "beta", "gamma"}));

  KeyHolder tree;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Software\\Tree", 0, KEY_READ, &tree.key), ERROR_SUCCESS);
  // "Alpha" needs 6 bytes with its null, so 4 are too few. Past the last of the three subkeys the
  // end is reported instead, even with this small buffer.
  char name[4];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(tree.key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(tree.key, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Refused while "Inner" is below it; once that is gone the key itself can go.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Software\\Tree\\ALPHA"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "Software\\Tree\\alpha\\inner"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(tree.key, "Alpha"), ERROR_SUCCESS);
  EXPECT_EQ(SubkeysOf(HKEY_CLASSES_ROOT, "Software\\Tree"), (std::vector<std::string>{"beta", "gamma"}));
  EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
}

TEST(Registry, TheCurrentUserIsOneOfTheUsers) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Test\\Alias", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetText(k.key, "Where", "own hive"), ERROR_SUCCESS);
  // The same key by its other path: HKEY_CURRENT_USER is the subtree of HKEY_USERS named after the
  // current user's hive.
  std::string path = std::string(nvplatform::CurrentUserHiveName()) + "\\Software\\Test\\Alias";
  EXPECT_EQ(QueryText(HKEY_USERS, path.c_str(), "Where"), "own hive");
  std::vector<std::string> users = SubkeysOf(HKEY_USERS, "");
  ASSERT_FALSE(users.empty());
  EXPECT_EQ(users[0], nvplatform::CurrentUserHiveName());
}

TEST(Registry, AnotherProcessSeesEachWrite) {
  KeyHolder k;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Software\\Test\\Shared", &k), ERROR_SUCCESS);
  ASSERT_EQ(SetText(k.key, "Value", "parent"), ERROR_SUCCESS);
  // The child starts with a copy of the parent's memory, so this direction could pass on copied
  // state alone. The write made in the child below shows that values really travel between
  // processes.
  EXPECT_EQ(InChild([] { return QueryText(HKEY_LOCAL_MACHINE, "Software\\Test\\Shared", "Value") == "parent" ? 0 : 1; }),
            0);
  // "childs" is as long as "parent", so the stored size does not change and only the content tells
  // that the write arrived.
  EXPECT_EQ(InChild([] {
              KeyHolder c;
              return Create(HKEY_LOCAL_MACHINE, "Software\\Test\\Shared", &c) == ERROR_SUCCESS &&
                             SetText(c.key, "Value", "childs") == ERROR_SUCCESS
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Test\\Shared", "Value"), "childs");
}

TEST(Registry, WritersInTwoProcessesLoseNothing) {
  constexpr int kEach = 40;
  auto writeMany = [](const char* prefix) {
    KeyHolder k;
    if (Create(HKEY_LOCAL_MACHINE, "Software\\Test\\Race", &k) != ERROR_SUCCESS) return 1;
    for (int i = 0; i < kEach; ++i) {
      std::string name = prefix + std::to_string(i);
      if (SetText(k.key, name.c_str(), name.c_str()) != ERROR_SUCCESS) return 1;
    }
    return 0;
  };
  // Forked before either side has opened the key, so both also race to create or open it.
  pid_t pid = fork();
  if (pid == 0) _exit(writeMany("child"));
  EXPECT_EQ(writeMany("parent"), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // All 80 values must be there, each holding its own name: a writer that saved the hive from an
  // old copy would drop some of the other's.
  for (const char* prefix : {"child", "parent"}) {
    for (int i = 0; i < kEach; ++i) {
      std::string name = prefix + std::to_string(i);
      EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Test\\Race", name.c_str()), name);
    }
  }
}

TEST(Registry, ADamagedHiveReadsAsEmptyAndIsKeptAside) {
  // Only this test uses HKEY_USERS' own file.
  {
    KeyHolder k;
    ASSERT_EQ(Create(HKEY_USERS, "Other\\Software", &k), ERROR_SUCCESS);
    ASSERT_EQ(SetText(k.key, "Value", "before"), ERROR_SUCCESS);
  }
  const auto hive = nvtest::PlatformRoot() / "HKU.hive";
  std::string bytes = nvtest::ReadFile(hive);
  // The third case below keeps 30 bytes, so more than 40 leaves at least 11 to overwrite.
  ASSERT_GT(bytes.size(), 40u);
  for (std::string damaged : {bytes.substr(0, bytes.size() - 3), std::string("garbage"),
                              bytes.substr(0, 30) + std::string(bytes.size() - 30, '\xFF')}) {
    // Written behind the registry's back, after this process has already used the hive, so the
    // read must notice that the file changed.
    nvtest::WriteFile(hive, damaged);
    LONG error = 0;
    EXPECT_EQ(QueryText(HKEY_USERS, "Other\\Software", "Value", &error), "");
    EXPECT_EQ(error, static_cast<LONG>(ERROR_BADDB));
  }
  KeyHolder fresh;
  // Damage stops reads but not writes: creating a key starts a new hive, and the damaged file
  // stays under another name.
  ASSERT_EQ(Create(HKEY_USERS, "Other\\Software", &fresh), ERROR_SUCCESS);
  ASSERT_EQ(SetText(fresh.key, "Value", "after"), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(HKEY_USERS, "Other\\Software", "Value"), "after");
  EXPECT_TRUE(std::filesystem::exists(nvtest::PlatformRoot() / "HKU.hive.damaged"));
}

// Reading makes nothing: under a root that does not exist every hive reads as
// empty and the root stays absent; the first write makes it.
TEST(Registry, ReadsLeaveAMissingRootMissingAndTheFirstWriteMakesIt) {
  nvtest::TempDir dir;
  const std::filesystem::path root = dir.path() / "absent" / "root";
  // Done in a child because the environment variable is process wide and would move the root for
  // later tests. An exit status from 1 to 5 names the step that failed.
  EXPECT_EQ(InChild([&] {
              setenv("NOLVEX_PLATFORM_ROOT", root.c_str(), 1);
              for (HKEY hive : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_USERS}) {
                LONG error = 0;
                if (QueryText(hive, "Software\\Test", "Value", &error) != "" || error != ERROR_FILE_NOT_FOUND) return 1;
              }
              if (std::filesystem::exists(dir.path() / "absent")) return 2;
              KeyHolder k;
              if (Create(HKEY_LOCAL_MACHINE, "Software\\Test", &k) != ERROR_SUCCESS ||
                  SetText(k.key, "Value", "written") != ERROR_SUCCESS)
                return 3;
              if (QueryText(HKEY_LOCAL_MACHINE, "Software\\Test", "Value") != "written") return 4;
              return std::filesystem::is_directory(root) ? 0 : 5;
            }),
            0);
}
