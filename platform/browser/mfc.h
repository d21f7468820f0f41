#pragma once
// What a browser extension built on MFC relies on: the module's application
// object, windows owned by a thread with messages posted to them, message boxes
// (recorded, as nobody is there to click them) and the system's message texts.

#include "platform/sync.h"

#include <cstdint>
#include <functional>
#include <map>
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
HWND GetParent(HWND window);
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
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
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

// Messages a window's handler sees from its controls and timers.
constexpr UINT WM_COMMAND = 0x0111;
// Hands a message taken from the thread's queue (a timer's, say) to its window's handler.
LRESULT DispatchWindowMessage(const MSG* msg);

// Menus are data; showing one asks a hook which command the user picks.
struct MenuData;
using HMENU = MenuData*;
constexpr UINT MF_STRING = 0x0;
// A greyed item is shown but cannot be chosen.
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT TPM_RIGHTBUTTON = 0x2;
HMENU CreatePopupMenu();
// For MF_POPUP, `item` is the submenu, which the menu then owns.
BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t item, const char* text);
BOOL DestroyMenu(HMENU menu);
// Shows the menu: the hook's choice (0: none) goes to `owner` as WM_COMMAND,
// unless it is a greyed item's, which nobody can choose.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const void* rect);

namespace nvbrowser {
struct MenuItem {
  UINT flags;
  std::uintptr_t id;
  std::string text;
  std::vector<MenuItem> popup;
};
using MenuHook = std::function<UINT(const std::vector<MenuItem>& items, int x, int y, UINT flags)>;
// No hook: every menu is dismissed.
void SetMenuHook(MenuHook hook);
// Menus created and not yet destroyed (submenus count with their menu).
int LiveMenuCount();
// Screen dots per inch across (GetDeviceCaps LOGPIXELSX); 96 unless set.
void SetScreenDpi(int dpi);
int ScreenDpi();
}  // namespace nvbrowser

namespace mfc {

// A toolbar control as data: its style, pictures, texts and buttons.
struct ImageList {
  UINT bitmap = 0;
  int imageSize = 0;
  DWORD maskColour = 0;
};
struct ToolButton {
  int id;
  int image;
  int text;
  BYTE style;
  bool enabled;
  bool hidden;
};
class ToolBarCtrl {
 public:
  virtual ~ToolBarCtrl();
  // A window on the calling thread whose messages go to OnMessage.
  BOOL Create(DWORD style, HWND parent, UINT id);
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  ToolButton* Find(int id);
  BOOL EnableButton(int id, BOOL enable);
  BOOL HideButton(int id, BOOL hide);
  BOOL ChangeBitmap(int id, int image);

  HWND hwnd = nullptr;
  DWORD style = 0;
  UINT id = 0;
  DWORD extendedStyle = 0;
  ImageList normal;
  ImageList hot;
  ImageList disabled;
  std::vector<std::string> strings;
  std::vector<ToolButton> buttons;
  bool visible = false;
};

// A dialog as data: its controls' texts and fonts; DoModal runs the
// initialisation, then the test's hook (the user), then closes with IDOK.
struct DialogControl {
  std::string text;
  std::string font;
  int points = 0;
  bool bold = false;
};
class Dialog {
 public:
  explicit Dialog(UINT templateId) : templateId(templateId) {}
  virtual ~Dialog() = default;
  virtual BOOL OnInitDialog() { return TRUE; }
  int DoModal();
  void SetDlgItemText(int control, const std::string& text) { controls[control].text = text; }
  void BringToFront() { ++broughtToFront; }

  UINT templateId;
  std::string caption;
  std::map<int, DialogControl> controls;
  int broughtToFront = 0;
  bool open = false;
};

}  // namespace mfc

namespace nvbrowser {
// The toolbar control of a window, null when it is none.
mfc::ToolBarCtrl* FindToolBar(HWND window);
// Every toolbar control's window.
std::vector<HWND> AllToolBars();
using DialogHook = std::function<void(mfc::Dialog& dialog)>;
void SetDialogHook(DialogHook hook);
}  // namespace nvbrowser
