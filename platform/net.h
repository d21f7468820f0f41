#pragma once
// The machine's connectivity as the system sees it, and the WinInet-style error
// numbers its HTTP calls report as the thread's last error.
//
// There is no reliable "online" signal on this platform, so the machine counts as
// online unless the environment variable NOLVEX_OFFLINE is "1" (tests set it).

#include "platform/types.h"

constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;

// TRUE when online; *flags (may be null) gets INTERNET_CONNECTION_LAN when online,
// INTERNET_CONNECTION_OFFLINE when not.
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);
bool IsOffline();

// Further error numbers of the HTTP client (the common ones are in platform/types.h).
constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;
constexpr DWORD ERROR_INTERNET_DISCONNECTED = 12163;
constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
