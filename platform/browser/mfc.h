#pragma once
// What a browser extension built on MFC relies on: the module's application
// object, windows owned by a thread with messages posted to them, message boxes
// (recorded, as nobody is there to click them) and the system's message texts.

#include "platform/sync.h"

#include <functional>
#include <string>
#include <vector>

namespace mfc {

// The module's application object: InitInstance when the module is loaded,
// ExitInstance when it is unloaded (see AppInstance).
class WinApp {
 public:
  virtual ~WinApp() = default;
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
};

// Holds the module's one application object and runs it with the module.
template <class App>
class AppInstance {
 public:
  AppInstance() { app_.InitInstance(); }
  ~AppInstance() { app_.ExitInstance(); }
  App& app() { return app_; }

 private:
  App app_;
};

}  // namespace mfc

// Windows. A window belongs to the thread that created it; messages posted to
// it are handled on that thread when it pumps its messages.
using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
HWND CreateStandInWindow(HWND parent, WindowProc proc);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// On the owner's thread the handler runs at once; from another thread the call
// waits until the owner has handled it.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

namespace nvbrowser {
// Handles the messages posted to the calling thread's windows; the number handled.
int PumpWindowMessages();
// Waits up to `milliseconds` for messages of the calling thread and handles them.
int PumpWindowMessagesFor(DWORD milliseconds);
}  // namespace nvbrowser

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr int IDOK = 1;
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

namespace nvbrowser {
struct MessageBoxRecord {
  std::string text;
  std::string caption;
  UINT type;
};
// The boxes shown since the last call, oldest first.
std::vector<MessageBoxRecord> TakeMessageBoxes();
}  // namespace nvbrowser

constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
// The system's text for a code; this platform has none: 0 and nothing written.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD id, DWORD language, char* buffer, DWORD size,
                     void* arguments);
