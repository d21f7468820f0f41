#pragma once
// What an in-process server built on ATL relies on: the object map and
// registrar scripts held as data. Its module (object and lock counts), COM
// objects and class factories are the platform's own (platform/com.h).

#include "platform/activation.h"
#include "platform/registry.h"

#include <string>
#include <vector>

namespace atl {

using ::ComObject;
using ::CreatorFn;
using ::Entry;
using ::InterfaceEntry;

template <class T>
HRESULT CreateInstance(REFIID riid, void** ppv) {
  return ComObject<T>::CreateInstance(riid, ppv);
}

// Registrar scripts as data. A key and the values it gets; on unregistration a
// ForceRemove key goes with everything below it, a NoRemove key keeps itself and
// loses only the values listed here, a plain key goes when nothing else is left
// in it. "%MODULE%" in a value stands for the server's path.
enum class Removal { Plain, ForceRemove, NoRemove };
struct RegValue {
  const char* name;  // null: the key's default value
  const char* text;
};
struct RegKey {
  HKEY root;
  const char* path;
  Removal removal;
  std::vector<RegValue> values;
};
using RegScript = std::vector<RegKey>;

HRESULT RegisterScript(const RegScript& script, const std::string& modulePath);
HRESULT UnregisterScript(const RegScript& script);
// Deletes root\path with everything below it; ERROR_SUCCESS also when missing.
LONG DeleteTree(HKEY root, const std::string& path);

// The object map.
struct ObjectMapEntry {
  const CLSID* clsid;
  CreatorFn create;
  const RegScript* script;
};

// Every factory it hands out holds a lock on `module` while it lives.
HRESULT GetClassObject(ServerModule& module, const std::vector<ObjectMapEntry>& map, REFCLSID clsid, REFIID riid,
                       void** ppv);

}  // namespace atl
