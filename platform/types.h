#pragma once
// Base types, result codes and the thread's last error, in the shapes the system's
// code is written against.

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using HRESULT = std::int32_t;
using LANGID = std::uint16_t;
using HANDLE = void*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
#define INFINITE 0xFFFFFFFFu
#define MAX_PATH 260

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Result codes. Values are the platform's, so peers and stored files agree on them.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000A);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150);
constexpr HRESULT REGDB_E_WRITEREGDB = static_cast<HRESULT>(0x80040151);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = static_cast<HRESULT>(0x80080005);
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = static_cast<HRESULT>(0x80029C4A);

// The system's own codes (range 0x800402xx) and the fixed Win32 codes it reports.
constexpr HRESULT NV_E_BUFFERTOOSMALL = static_cast<HRESULT>(0x80040200);
constexpr HRESULT NV_E_KEYEXISTS = static_cast<HRESULT>(0x80040201);
constexpr HRESULT NV_E_NOTFOUND = static_cast<HRESULT>(0x80040202);
constexpr HRESULT NV_S_ENUMEND = static_cast<HRESULT>(0x00040204);
constexpr HRESULT NV_E_ALREADYOPEN = static_cast<HRESULT>(0x80040205);
constexpr HRESULT NV_E_NOTOPEN = static_cast<HRESULT>(0x80040206);
constexpr HRESULT NV_E_READONLY = static_cast<HRESULT>(0x80040207);
constexpr HRESULT NV_E_BADMODE = static_cast<HRESULT>(0x80040208);
constexpr HRESULT NV_E_STAMPMISMATCH = static_cast<HRESULT>(0x80096005);

// Win32 error numbers that the system reports or tests for.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PASSWORD = 86;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_FILE_CORRUPT = 1392;
constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_FORCE_RETRY = 12032;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

constexpr HRESULT NV_E_FILECORRUPT = static_cast<HRESULT>(0x80070570);
constexpr HRESULT NV_E_BADPASSWORD = static_cast<HRESULT>(0x80070056);
constexpr HRESULT NV_E_EMPTYKEY = static_cast<HRESULT>(0x8007000D);
constexpr HRESULT NV_E_UNKNOWNOPTION = static_cast<HRESULT>(0x80070001);
constexpr HRESULT NV_E_UNSUPPORTEDMIME = static_cast<HRESULT>(0x80070002);
constexpr HRESULT NV_E_BADLENGTH = static_cast<HRESULT>(0x80070018);
constexpr HRESULT NV_E_MOREDATA = static_cast<HRESULT>(0x800700EA);

// A Win32 error as an HRESULT. A zero error never reads as success: a failure
// whose cause was not recorded is still a failure.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  if (error == 0) return E_FAIL;
  if (static_cast<HRESULT>(error) < 0) return static_cast<HRESULT>(error);
  return static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

DWORD GetLastError();
void SetLastError(DWORD error);
// Maps an errno value to the nearest Win32 error number.
DWORD Win32ErrorFromErrno(int err);
// Records errno (as a Win32 error) as the thread's last error and returns it.
DWORD SetLastErrorFromErrno();
// HRESULT_FROM_WIN32(GetLastError()).
HRESULT HResultFromLastError();
// The file the calling thread's last refusal was about, so that whoever reports
// the failure can name it; null clears it. GetLastErrorFile gives "" when none.
void SetLastErrorFile(const char* path);
const char* GetLastErrorFile();
