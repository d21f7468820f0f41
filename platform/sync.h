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
// Returns WAIT_OBJECT_0 + index of a signalled handle, or WAIT_TIMEOUT. With waitAll,
// WAIT_OBJECT_0 once every handle could be taken at the same moment.
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// A named mutex shared between processes: a lock on a file named after `name` in
// the runtime folder. With initialOwner, the creator owns it unless another process
// does; either way, when it was already owned GetLastError() is ERROR_ALREADY_EXISTS
// (and 0 otherwise). The lock goes with the process.
// A name holding '/' is refused (ERROR_INVALID_NAME). Like the platform's, a mutex is
// owned by a thread and may be taken again by its owner; only the owner releases it
// (else ERROR_NOT_OWNER).
HANDLE CreateMutexA(void* security, BOOL initialOwner, const char* name);
constexpr DWORD ERROR_NOT_OWNER = 288;
BOOL ReleaseMutex(HANDLE mutex);

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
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

// Every thread has a message queue from its first call into these functions
// (GetCurrentThreadId included) until it ends. PostThreadMessage fails
// (ERROR_INVALID_THREAD_ID) for a thread that has none.
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
// A queue holds at most 10000 posted messages; more fail with this.
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Waits for the next message of the calling thread; returns 0 for WM_QUIT, else nonzero.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
void PostQuitMessage(int exitCode);
// Calls the TIMERPROC of a WM_TIMER that has one; there are no windows to dispatch to.
LRESULT DispatchMessageA(const MSG* msg);
// Timers of the calling thread: its GetMessage/PeekMessage give WM_TIMER (hwnd =
// `window`, wParam = the timer id, lParam = `proc`) every `elapse` ms (at least
// USER_TIMER_MINIMUM); a timer that fell behind gives one WM_TIMER, not many.
// Returns the id: `id` itself, or a fresh one when `id` is 0. Setting an existing
// (window, id) again restarts it. KillTimer works on the calling thread's timers.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;
std::uintptr_t SetTimer(HWND window, std::uintptr_t id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, std::uintptr_t id);
