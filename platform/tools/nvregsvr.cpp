// nvregsvr: registers an in-process server (or, with -u, unregisters it) by
// calling its DllRegisterServer or DllUnregisterServer, and prints what failed,
// including what the server's registration routine noted while its entry point
// answered success.
//
//   nvregsvr [-u] module.so ...

#include "platform/activation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>

namespace {

int Run(const char* module, bool unregister) {
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // An absolute path, because dlopen searches the library folders for a name without a slash and
  // would miss "module.so" in the current folder. The buffer is malloc'ed, hence the free below.
  char* resolved = realpath(module, nullptr);
  if (resolved == nullptr) {
    std::fprintf(stderr, "nvregsvr: %s: no such module\n", module);
    return 1;
  }
  std::string path = resolved;
  std::free(resolved);
  // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of
  // registration.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "nvregsvr: %s: cannot load: %s\n", path.c_str(), dlerror());
    return 1;
  }
  int status = 0;
  auto call = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, entry));
  if (call == nullptr) {
    std::fprintf(stderr, "nvregsvr: %s: no %s\n", path.c_str(), entry);
    status = 1;
  } else {
    // The result is dropped on purpose: notes from before this call must not be reported as this
    // module's.
    nvplatform::TakeRegistrationNotes();
    HRESULT hr = call();
    for (const nvplatform::RegistrationNote& note : nvplatform::TakeRegistrationNotes()) {
      bool failure = FAILED(note.result);
      std::fprintf(stderr, "nvregsvr: %s: %s%s (0x%08X)\n", path.c_str(), failure ? "" : "warning: ",
                   note.text.c_str(), static_cast<unsigned>(note.result));
      // A failed note counts even when the entry point returns success; a note with a success code
      // is only a warning.
      if (failure) status = 1;
    }
    if (FAILED(hr)) {
      std::fprintf(stderr, "nvregsvr: %s: %s failed: 0x%08X\n", path.c_str(), entry, static_cast<unsigned>(hr));
      status = 1;
    }
  }
  dlclose(handle);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  int first = 1;
  // Only the first argument is tested, so a later "-u" is taken as a module path.
  if (argc > 1 && (std::strcmp(argv[1], "-u") == 0 || std::strcmp(argv[1], "/u") == 0)) {
    unregister = true;
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: nvregsvr [-u] module.so ...\n");
    return 2;
  }
  CoInitialize(nullptr);
  int status = 0;
  // One failure does not stop the rest: results 0, 1, 0 give exit status 1.
  for (int i = first; i < argc; ++i) status |= Run(argv[i], unregister);
  CoUninitialize();
  return status;
}
