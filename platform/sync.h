#pragma once
// Events, named mutexes, per-thread message queues and thread timers.

#include "platform/types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// An auto-reset event wakes exactly one waiter per SetEvent; a manual-reset one
// stays set until ResetEvent. Names are not supported (null only).
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits on an event or a mutex handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Returns WAIT_OBJECT_0 + index of a signalled handle, or WAIT_TIMEOUT.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// A named mutex shared between processes: a lock on a file named after `name` in
// the runtime folder. With initialOwner, the creator owns it unless another process
// does; either way, when it was already owned GetLastError() is ERROR_ALREADY_EXISTS
// (and 0 otherwise). The lock goes with the process.
HANDLE CreateMutexA(void* security, BOOL initialOwner, const char* name);
BOOL ReleaseMutex(HANDLE mutex);

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using HWND = void*;
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
};

// Every thread has a message queue from its first use. PostThreadMessage fails
// (ERROR_INVALID_THREAD_ID) for a thread that has none.
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Waits for the next message of the calling thread; returns 0 for WM_QUIT, else nonzero.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
void PostQuitMessage(int exitCode);
// Thread timers (window null): WM_TIMER with wParam = the timer id every `elapse` ms.
std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, std::uintptr_t id);
