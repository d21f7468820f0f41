#pragma once
// Self-registration of the system's COM servers under HKEY_CLASSES_ROOT: the class
// key, the server path (local, or in-process with its threading model), the
// programmatic identifiers with CurVer and, where the server has one, its type
// library, which lies in the server's own folder. Failures are returned and noted
// for the registration command (nvplatform::NoteRegistration).

#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"

using HINSTANCE = HMODULE;

// The brace text of a class identifier with its 0 byte.
constexpr int CLSID_STRING_SIZE = 39;

// `module` is the server's own module: GetModuleHandleFromAddress on one of its
// functions for an in-process server, null for a program.
HRESULT RegisterComServer(HINSTANCE module, int localServer, const CLSID* clsid, const GUID* typeLib,
                          const char* typeLibFile, const char* description, const char* versionIndependentProgId,
                          const char* progId, const char* threadingModel);
// Leaves a registration of the other kind of server for the same class in place.
HRESULT UnregisterComServer(int localServer, const CLSID* clsid, const char* versionIndependentProgId,
                            const char* progId);
// "{8-4-4-4-12}" in upper case; a buffer shorter than CLSID_STRING_SIZE fails
// without being written.
HRESULT ClsidToText(const CLSID* clsid, char* buffer, int size);
// Creates (or opens) HKCR\key, or HKCR\key\subKey, and when `value` is given sets
// `valueName` (null: the default value) to it as REG_SZ. 1 on success; 0 with the
// thread's last error set when the key or the value cannot be written.
int SetKeyValue(const char* key, const char* subKey, const char* valueName, const char* value);
// 1 when HKCR\key\subKey exists.
int ClsidHasSubkey(const char* key, const char* subKey);
// Deletes root\subKey with everything below it, depth first. Returns the first
// error met (a child that cannot be deleted ends the walk), ERROR_FILE_NOT_FOUND
// when the key does not exist, else ERROR_SUCCESS.
long DeleteKeyTree(HKEY root, const char* subKey);
