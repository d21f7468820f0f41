#pragma once
// COM activation of in-process servers: a class is found under
// HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32, its module loaded and asked for
// the class object through its DllGetClassObject export. Type libraries are
// recorded in the registry beside the file that holds them; no format is read.

#include "platform/com.h"

#include <string>
#include <vector>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9);

// Marks an export of a server module (DllGetClassObject and its kin).
#define NV_EXPORT extern "C" __attribute__((visibility("default")))

// The exports of an in-process server module.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();

// Per thread: the first call joins an apartment (S_OK), later calls of the same
// kind count (S_FALSE), a call of the other kind fails with RPC_E_CHANGED_MODE and
// does not count. Every successful call wants one CoUninitialize.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// Without an apartment on this thread (or a multithreaded one anywhere in the
// process) these fail with CO_E_NOTINITIALIZED. A class not registered for the
// asked context gives REGDB_E_CLASSNOTREG; a module that does not serve the class
// answers CLASS_E_CLASSNOTAVAILABLE.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
// Unloads each loaded server whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// Records type library `lib` as the file `path` (HKEY_CLASSES_ROOT\TypeLib\{lib},
// default value the path). A missing file gives TYPE_E_CANTLOADLIBRARY and records
// nothing.
HRESULT RegisterTypeLibFile(REFGUID lib, const char* path);

namespace nvplatform {
// Self-registration routines note here what went wrong, so a registration command
// can print it even when a server's entry point answers S_OK. A note with a
// success code is a warning.
struct RegistrationNote {
  HRESULT result;
  std::string text;
};
void NoteRegistration(HRESULT result, const std::string& text);
// The notes since the last call, oldest first.
std::vector<RegistrationNote> TakeRegistrationNotes();

// The number of server modules loaded by activation (for tests).
int LoadedServerCount();
}  // namespace nvplatform
