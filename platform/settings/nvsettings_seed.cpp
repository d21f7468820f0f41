// nvsettings-seed: registers the settings store that lies beside this program and
// sets or prints the installation values that an installer writes.
//
//   nvsettings-seed [Name=Value ...]
//
// Names: DirRoot, Version, UI (a number, 0x16 or 22), DicSystem, DicUser. The two
// dictionary folders are stored ending in '/'. The values are printed afterwards.

#include "platform/activation.h"
#include "platform/registry.h"
#include "platform/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// Describes where a value lives and how its text is checked and stored; section "" is the settings
// root.
struct Setting {
  const char* name;
  const char* section;
  bool folder;  // stored ending in '/'
  bool byte;    // one byte, not a text
};

// Both the names accepted on the command line and the order of the printed list come from this
// table.
constexpr Setting kSettings[] = {
    {"DirRoot", "", false, false},          {"Version", "", false, false},
    {"UI", "", false, true},                {"DicSystem", "Nolvex", true, false},
    {"DicUser", "Nolvex", true, false},
};

std::string ProgramFolder() {
  char path[4096];
  // readlink adds no 0 byte, so one byte is kept free for it. "/opt/x/nvsettings-seed" gives
  // "/opt/x"; if the link cannot be read, the current folder is used.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  std::string p = path;
  return p.substr(0, p.rfind('/'));
}

// Lets the library register itself, so the path that lands in the registry is the one it was
// loaded from.
HRESULT RegisterStore() {
  std::string module = ProgramFolder() + "/nvsettings.so";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "nvsettings-seed: cannot load %s: %s\n", module.c_str(), dlerror());
    return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  }
  auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
  HRESULT hr = registerServer != nullptr ? registerServer() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  if (FAILED(hr)) std::fprintf(stderr, "nvsettings-seed: registering %s failed: 0x%08X\n", module.c_str(),
                                static_cast<unsigned>(hr));
  // The registration is in the registry by now, so this handle is no longer needed;
  // CoCreateInstance finds the server by itself.
  dlclose(handle);
  return hr;
}

// Writes to the registry directly, because ISettings can store bytes and numbers but has no slot
// that stores a text.
LONG WriteText(const Setting& s, std::string value) {
  // "/a" becomes "/a/", "/a/" stays as it is, and an empty folder becomes "/".
  if (s.folder && (value.empty() || value.back() != '/')) value += '/';
  std::string path = nvplatform::kSettingsKey;
  if (*s.section != 0) path = path + "\\" + s.section;
  HKEY key = nullptr;
  LONG error = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                               nullptr, &key, nullptr);
  if (error != ERROR_SUCCESS) return error;
  error = RegSetValueExA(key, s.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return error;
}

int Usage() {
  std::fprintf(stderr, "usage: nvsettings-seed [Name=Value ...]\n  names: DirRoot, Version, UI, DicSystem, DicUser\n");
  return 2;
}

}  // namespace

// Parses the arguments, registers and creates the store, writes, then reads the values back.
// Returns 2 for a bad command line, 1 when the store or a write failed, otherwise 0.
int main(int argc, char** argv) {
  // Every argument is checked before anything is written.
  struct Assignment {
    // Points into kSettings, which lives as long as the program.
    const Setting* setting;
    std::string text;
    BYTE byte;
  };
  std::vector<Assignment> assignments;
  for (int i = 1; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    const Setting* setting = nullptr;
    for (const Setting& s : kSettings) {
      // The lengths must agree before the names are compared without regard to case: "ui=22"
      // matches UI, while "U=1" and "UIX=1" do not. An argument without '=' matches nothing, so eq
      // is not null further down.
      if (eq != nullptr && std::strlen(s.name) == static_cast<std::size_t>(eq - argv[i]) &&
          strncasecmp(s.name, argv[i], std::strlen(s.name)) == 0) {
        setting = &s;
      }
    }
    if (setting == nullptr) return Usage();
    const char* value = eq + 1;
    unsigned long code = 0;
    if (setting->byte) {
      char* end = nullptr;
      // Base 0 takes 0x16 and 22 as the same number, and reads a leading 0 as octal: 010 is 8. The
      // check below refuses an empty value, trailing characters such as "12x", and "-1", which
      // wraps to a huge number.
      code = std::strtoul(value, &end, 0);
      if (*value == 0 || *end != 0 || code > 0xFF) {
        std::fprintf(stderr, "nvsettings-seed: %s wants a number from 0 to 0xFF\n", setting->name);
        return 2;
      }
    }
    assignments.push_back(Assignment{setting, value, static_cast<BYTE>(code)});
  }

  // Registration comes first, since CoCreateInstance looks the class up in the registry.
  if (FAILED(RegisterStore())) return 1;
  if (FAILED(CoInitialize(nullptr))) return 1;
  ISettings* settings = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_Settings, nullptr, CLSCTX_INPROC_SERVER, IID_ISettings,
                                reinterpret_cast<void**>(&settings));
  if (FAILED(hr)) {
    std::fprintf(stderr, "nvsettings-seed: cannot create the settings store: 0x%08X\n", static_cast<unsigned>(hr));
    CoUninitialize();
    return 1;
  }
  int status = 0;
  // Written in command line order, so the last of two values for one name stays. A failure is
  // reported and the rest are still tried.
  for (const Assignment& a : assignments) {
    if (a.setting->byte) {
      // Selects the section for the SetBinary that follows; the store keeps it until the next
      // OpenKey.
      settings->OpenKey(a.setting->section);
      hr = settings->SetBinary(a.setting->name, &a.byte, 1);
    } else {
      LONG error = WriteText(*a.setting, a.text);
      hr = error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
    }
    if (FAILED(hr)) {
      std::fprintf(stderr, "nvsettings-seed: cannot set %s: 0x%08X\n", a.setting->name, static_cast<unsigned>(hr));
      status = 1;
    }
  }
  // Read back through the store, so the output shows what its clients get.
  for (const Setting& s : kSettings) {
    settings->OpenKey(s.section);
    if (s.byte) {
      BYTE b = 0;
      // GetBinary overwrites the size, so it starts at 1 for each value. A value longer than one
      // byte fails here and prints as not set.
      DWORD size = 1;
      if (SUCCEEDED(settings->GetBinary(s.name, &b, &size))) {
        std::printf("%s=0x%02X\n", s.name, b);
        continue;
      }
    } else {
      DWORD size = 0;
      // A probe with size 0 fetches the length including the 0 byte: "abc" gives 4, and the second
      // call fills a string of that size.
      if (settings->GetString(s.name, nullptr, &size) == HRESULT_FROM_WIN32(ERROR_MORE_DATA)) {
        std::string text(size, '\0');
        if (SUCCEEDED(settings->GetString(s.name, text.data(), &size))) {
          std::printf("%s=%s\n", s.name, text.c_str());
          continue;
        }
      }
    }
    std::printf("%s is not set\n", s.name);
  }
  // The object must be released before CoUninitialize, after which its server may be gone.
  settings->Release();
  CoUninitialize();
  return status;
}
