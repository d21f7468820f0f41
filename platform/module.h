#pragma once
// Loading shared libraries (servers and language modules) by path.

#include "platform/types.h"

using HMODULE = void*;
using FARPROC = void (*)();

// Null on failure, with GetLastError() ERROR_MOD_NOT_FOUND (the file or a library
// it needs is missing), ERROR_BAD_EXE_FORMAT (not a module), ERROR_PROC_NOT_FOUND
// (a symbol it needs is missing) or ERROR_ACCESS_DENIED.
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
HMODULE LoadLibraryA(const char* path);
// Null on failure, with GetLastError() ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The path of `module`, or of the running program when null. Returns the length
// written (without the 0 byte); 0 on failure; a path cut to fit gives `size` and
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
// The module that holds `address` (a function or object of it); null when none.
// Like GetModuleHandle, it takes no reference: no FreeLibrary for it.
HMODULE GetModuleHandleFromAddress(const void* address);
