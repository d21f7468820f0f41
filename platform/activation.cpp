/*
 * Implements COM-style activation over a registry: a class id is looked up under HKCR\CLSID, and
 * its server is either loaded into this process or reached as a separate program. CoCreateInstance
 * goes through CoGetClassObject, which needs an initialised apartment and tries the in-process
 * server before the local one. Loaded modules are kept in one locked list and reused until
 * CoFreeUnusedLibraries drops them. Type library registration and a locked queue of registration
 * notes complete it.
 */
#include "platform/activation.h"

#include "platform/module.h"
#include "platform/registry.h"
#include "platform/remote.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <utility>

#include <sys/stat.h>

namespace {

// One thread's nested initialisations; mode has meaning only while count is above zero.
struct Apartment {
  int count = 0;
  DWORD mode = COINIT_APARTMENTTHREADED;
};
thread_local Apartment t_apartment;
// Counts threads, not calls: nested CoInitializeEx calls on one thread leave both counters alone.
std::atomic<int> g_mtaThreads{0};
std::atomic<int> g_initialised{0};

struct ServerModule {
  std::string path;
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
};

// Held while a module's exports run, so a module is never unloaded under a call;
// recursive because a server may activate another while it answers.
std::recursive_mutex g_modulesMutex;
// A list, so that a ServerModule pointer held during a call stays valid when a nested activation
// appends another module.
std::list<ServerModule> g_modules;

std::mutex g_notesMutex;
std::vector<nvplatform::RegistrationNote> g_notes;

// A thread that never initialised itself still passes while some other thread is in the
// multithreaded apartment.
bool InApartment() { return t_apartment.count > 0 || g_mtaThreads.load() > 0; }

// The default text value of HKCR\<key>; empty when missing or not text.
std::string ClassesRootText(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return {};
  std::string text;
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and learns only type and size; the second one reads the text.
  if (RegQueryValueExA(k, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    text.resize(size);
    if (RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
      text.clear();
    }
    text.resize(std::min<std::size_t>(size, text.find('\0')));
  }
  RegCloseKey(k);
  return text;
}

bool ClassesRootHas(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// Modules are matched by the exact path text in the registry, so a second class from the same path
// reuses the loaded handle.
HRESULT GetInprocClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  std::string path = ClassesRootText("CLSID\\" + GuidToText(clsid) + "\\InprocServer32");
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  std::lock_guard<std::recursive_mutex> guard(g_modulesMutex);
  ServerModule* module = nullptr;
  for (ServerModule& m : g_modules) {
    if (m.path == path) module = &m;
  }
  if (module == nullptr) {
    HMODULE handle = LoadLibraryA(path.c_str());
    if (handle == nullptr) return HResultFromLastError();
    auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(handle, "DllGetClassObject"));
    if (get == nullptr) {
      HRESULT hr = HResultFromLastError();
      FreeLibrary(handle);
      return hr;
    }
    // May be null: a module without this export is not unloaded by CoFreeUnusedLibraries.
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(handle, "DllCanUnloadNow"));
    module = &g_modules.emplace_back(ServerModule{path, handle, get, canUnload});
  }
  try {
    return module->getClassObject(clsid, riid, ppv);
  } catch (...) {
    // An exception from the server's code ends here as a failure code, since callers expect an
    // HRESULT.
    return E_FAIL;
  }
}

// A local server: its program is started on demand and called over its socket
// (platform/remote.h).
HRESULT GetLocalClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  std::string key = "CLSID\\" + GuidToText(clsid) + "\\LocalServer32";
  // Checked apart from the value, so that a missing key means "not registered" while a key without
  // usable text is a launch failure.
  if (!ClassesRootHas(key)) return REGDB_E_CLASSNOTREG;
  std::string program = ClassesRootText(key);
  if (program.size() >= 2 && program.front() == '"' && program.back() == '"') {
    // Strips one pair of enclosing quotes: "/opt/srv" with its quotes is 10 characters, and
    // substr(1, 8) leaves /opt/srv.
    program = program.substr(1, program.size() - 2);
  }
  if (program.empty() || program[0] != '/') return CO_E_SERVER_EXEC_FAILURE;
  return nvremote::GetLocalClassObject(clsid, program, riid, ppv);
}

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// Returns S_OK for a thread's first call and S_FALSE for nested ones; both need a matching
// CoUninitialize. RPC_E_CHANGED_MODE counts nothing, so it must not be matched by one.
HRESULT CoInitializeEx(void*, DWORD coInit) {
  DWORD mode = (coInit & COINIT_APARTMENTTHREADED) != 0 ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  Apartment& a = t_apartment;
  if (a.count > 0) {
    if (a.mode != mode) return RPC_E_CHANGED_MODE;
    ++a.count;
    return S_FALSE;
  }
  a.mode = mode;
  a.count = 1;
  if (mode == COINIT_MULTITHREADED) ++g_mtaThreads;
  ++g_initialised;
  return S_OK;
}

void CoUninitialize() {
  Apartment& a = t_apartment;
  if (a.count == 0) return;
  if (--a.count > 0) return;
  if (a.mode == COINIT_MULTITHREADED) --g_mtaThreads;
  // The last initialised thread of the process to leave triggers the unloading; modules that do
  // not answer S_OK stay loaded.
  if (--g_initialised == 0) CoFreeUnusedLibraries();
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!InApartment()) return CO_E_NOTINITIALIZED;
  HRESULT hr = REGDB_E_CLASSNOTREG;
  if ((context & CLSCTX_INPROC_SERVER) != 0) {
    hr = GetInprocClassObject(clsid, riid, ppv);
    // Only "not registered" falls through to the local server. Any other failure, such as a
    // library that will not load, is returned at once.
    if (hr != REGDB_E_CLASSNOTREG) return hr;
  }
  if ((context & CLSCTX_LOCAL_SERVER) != 0) hr = GetLocalClassObject(clsid, riid, ppv);
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (factory == nullptr) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, riid, ppv);
  // The factory reference is dropped whether or not creation succeeded.
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  std::lock_guard<std::recursive_mutex> guard(g_modulesMutex);
  for (auto it = g_modules.begin(); it != g_modules.end();) {
    // Asked under the lock; erase returns the next position, so the loop advances by hand only for
    // modules that stay.
    if (it->canUnloadNow != nullptr && it->canUnloadNow() == S_OK) {
      FreeLibrary(it->handle);
      it = g_modules.erase(it);
    } else {
      ++it;
    }
  }
}

HRESULT RegisterTypeLibFile(REFGUID lib, const char* path) {
  struct stat info {};
  // Nothing is written to the registry unless the path names an existing regular file.
  if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return TYPE_E_CANTLOADLIBRARY;
  HKEY k = nullptr;
  LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, ("TypeLib\\" + GuidToText(lib)).c_str(), 0, nullptr,
                               REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (error == ERROR_SUCCESS) {
    // The stored size includes the terminating null, so a path of 6 characters is written as 7
    // bytes.
    error = RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                           static_cast<DWORD>(std::strlen(path) + 1));
    RegCloseKey(k);
  }
  return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

namespace nvplatform {
void NoteRegistration(HRESULT result, const std::string& text) {
  std::lock_guard<std::mutex> guard(g_notesMutex);
  g_notes.push_back(RegistrationNote{result, text});
}

std::vector<RegistrationNote> TakeRegistrationNotes() {
  std::lock_guard<std::mutex> guard(g_notesMutex);
  // Hands over the notes and leaves the queue empty in one locked step, so each note is taken
  // once.
  return std::exchange(g_notes, {});
}

int LoadedServerCount() {
  std::lock_guard<std::recursive_mutex> guard(g_modulesMutex);
  return static_cast<int>(g_modules.size());
}
}  // namespace nvplatform
