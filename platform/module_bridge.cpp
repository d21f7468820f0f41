// Stand-ins for two calls of platform/module.h until the module file provides
// them; weak, so that file's definitions take over without a clash.

#include "platform/module.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

// Finds the module that holds an address and the file path of a module, from the dynamic linker's
// own records. Returned paths are absolute, with symbolic links resolved by realpath.
__attribute__((weak)) HMODULE GetModuleHandleFromAddress(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  // RTLD_NOLOAD finds a module that is already loaded and loads nothing, but success still adds a
  // reference, which has to be dropped again.
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);  // still loaded: the address lies in it
  return handle;
}

__attribute__((weak)) DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  std::string path;
  link_map* map = nullptr;
  if (module != nullptr && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      *map->l_name != 0) {
    path = map->l_name;
  } else if (module == nullptr || (map != nullptr && (map->l_name == nullptr || *map->l_name == 0))) {
    // The main program's link map has an empty name, so its handle takes the same route as null.
    path = "/proc/self/exe";
  } else {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    SetLastErrorFromErrno();
    return 0;
  }
  std::string full = resolved;
  std::free(resolved);
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The 0 byte counts: a 10-character path needs size 11; with size 10 it is cut to 9 characters
  // and 10 is returned.
  if (full.size() + 1 > size) {
    std::memcpy(buffer, full.c_str(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(full.size());
}
