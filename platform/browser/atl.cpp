/*
 * Answers class requests from an object map and writes or removes the registry entries a script
 * lists. GetClassObject walks the map and has a factory made for the first matching class.
 * RegisterScript goes through the script from front to back, so a ForceRemove parent must stand
 * before its children or it would wipe them; UnregisterScript goes from back to front. Both turn a
 * ForceRemove key over to DeleteTree, which empties a key depth first before deleting it.
 */
#include "platform/browser/atl.h"

namespace atl {

HRESULT GetClassObject(ServerModule& module, const std::vector<ObjectMapEntry>& map, REFCLSID clsid, REFIID riid,
                       void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (const ObjectMapEntry& e : map) {
    if (*e.clsid != clsid) continue;
    return GetClassFactory(riid, ppv, e.create, &module, true);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

namespace {

std::string Expand(const char* text, const std::string& modulePath) {
  std::string s = text != nullptr ? text : "";
  const std::string mark = "%MODULE%";
  // The search goes on behind the inserted path, so a path that itself contains the mark is not
  // expanded again and the loop ends.
  for (std::size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + modulePath.size())) {
    s.replace(at, mark.size(), modulePath);
  }
  return s;
}

bool KeyIsEmpty(HKEY root, const char* path) {
  HKEY key = nullptr;
  // A key that cannot be opened counts as not empty, so the caller leaves it alone.
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char name[REG_MAX_KEY_NAME + 1];
  DWORD size = sizeof name;
  bool empty = RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
  size = sizeof name;
  DWORD dataSize = 0;
  if (empty) {
    empty = RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, &dataSize) == ERROR_NO_MORE_ITEMS;
  }
  RegCloseKey(key);
  return empty;
}

}  // namespace

LONG DeleteTree(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  LONG r = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (r == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (r != ERROR_SUCCESS) return r;
  for (;;) {
    char name[REG_MAX_KEY_NAME + 1];
    DWORD size = sizeof name;
    // Index 0 each time: the child found is deleted before the next round, which moves the
    // remaining ones down. Counting upwards would skip every second child.
    if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    r = DeleteTree(root, path + "\\" + name);
    if (r != ERROR_SUCCESS) {
      RegCloseKey(key);
      return r;
    }
  }
  RegCloseKey(key);
  return RegDeleteKeyA(root, path.c_str());
}

HRESULT RegisterScript(const RegScript& script, const std::string& modulePath) {
  for (const RegKey& k : script) {
    if (k.removal == Removal::ForceRemove) {
      LONG r = DeleteTree(k.root, k.path);
      if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(r));
    }
    HKEY key = nullptr;
    LONG r = RegCreateKeyExA(k.root, k.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(r));
    for (const RegValue& v : k.values) {
      std::string text = Expand(v.text, modulePath);
      // The stored size counts the terminating zero, as REG_SZ data does: "abc" is written as 4
      // bytes.
      r = RegSetValueExA(key, v.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
      if (r != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(r));
  }
  return S_OK;
}

HRESULT UnregisterScript(const RegScript& script) {
  HRESULT result = S_OK;
  // Deepest keys first, so a plain parent sees its children gone.
  for (auto it = script.rbegin(); it != script.rend(); ++it) {
    const RegKey& k = *it;
    if (k.removal == Removal::ForceRemove) {
      LONG r = DeleteTree(k.root, k.path);
      // The first failure is kept for the return value; the remaining keys are still worked
      // through.
      if (r != ERROR_SUCCESS && SUCCEEDED(result)) result = HRESULT_FROM_WIN32(static_cast<DWORD>(r));
      continue;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(k.root, k.path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
    for (const RegValue& v : k.values) RegDeleteValueA(key, v.name);
    RegCloseKey(key);
    if (k.removal == Removal::Plain && KeyIsEmpty(k.root, k.path)) RegDeleteKeyA(k.root, k.path);
  }
  return result;
}

}  // namespace atl
