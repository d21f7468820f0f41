#pragma once
// Registry and registration helpers shared by the add-in's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../server/NolvexFixture.h"
#include "platform/registry.h"

namespace nvtest {

inline int Regsvr(const std::string& module, bool unregister = false) {
  return RunProgram((BinDir() / "nvregsvr").string(),
                    unregister ? std::vector<std::string>{"-u", (BinDir() / module).string()}
                               : std::vector<std::string>{(BinDir() / module).string()});
}

// The text of a value; "<none>" when the key or value is missing.
inline std::string Text(HKEY root, const std::string& path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return "<none>";
  char buffer[1024] = "";
  DWORD size = sizeof buffer;
  LONG r = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS ? std::string(buffer) : "<none>";
}

inline bool HasKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

}  // namespace nvtest
