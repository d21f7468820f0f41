#pragma once
// What a toolbar band needs beside the toolbar, menus and dialogs of mfc.h:
// the toolbar's notifications, window timers, and a person's use of a toolbar
// (a click, a button's menu, a tooltip) for the stand-in browser and tests.

#include "platform/browser/browser.h"
#include "platform/browser/mfc.h"

#include <string>
#include <vector>

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_NOTIFY = 0x004E;

// Window timers, set and killed on the window's thread: its message loop
// (GetMessageA, then DispatchWindowMessage) delivers WM_TIMER to the window, and
// a test may deliver a tick at once with FireTimer.
std::uintptr_t SetWindowTimer(HWND window, std::uintptr_t id, UINT elapse);
BOOL KillWindowTimer(HWND window, std::uintptr_t id);

constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE BTNS_BUTTON = 0x00;
constexpr BYTE BTNS_DROPDOWN = 0x08;
constexpr BYTE BTNS_SHOWTEXT = 0x40;
constexpr BYTE BTNS_WHOLEDROPDOWN = 0x80;
constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x01;
constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x08;

struct NMHDR {
  HWND hwndFrom;
  std::uintptr_t idFrom;
  UINT code;
};
constexpr UINT TBN_DROPDOWN = static_cast<UINT>(-710);
constexpr UINT TTN_NEEDTEXTA = static_cast<UINT>(-520);
struct NMTOOLBARA {
  NMHDR hdr;
  int iItem;
  RECT rcButton;
};
struct NMTTDISPINFOA {
  NMHDR hdr;
  char* lpszText;
  char szText[80];
  UINT uFlags;
};
constexpr LRESULT TBDDRET_DEFAULT = 0;

// A button's place: buttons of 24 x 22 pixels side by side, hidden ones left out.
BOOL ToolBarGetRect(mfc::ToolBarCtrl& toolbar, int id, RECT* rect);

namespace nvbrowser {

// The toolbars inside a window (its children, and theirs).
std::vector<HWND> ToolBarsIn(HWND window);
// A person's use of a toolbar: a click on a button (a whole drop-down button
// opens its menu), a click on a button's arrow, and hovering over a button.
// False when the button is not there, hidden or disabled, or the toolbar hidden.
bool ClickToolButton(HWND toolbar, int id);
bool ClickToolButtonArrow(HWND toolbar, int id);
std::string ToolTipOf(HWND toolbar, int id);
// The text of a button (its entry in the toolbar's string list).
std::string ButtonText(HWND toolbar, int id);

// The period of a window timer, 0 when it is not set.
UINT TimerPeriod(HWND window, std::uintptr_t id);
// Any timer of the window is set.
bool HasTimer(HWND window);
// Delivers the timer's tick to its window; false when the timer is not set.
bool FireTimer(HWND window, std::uintptr_t id);

}  // namespace nvbrowser
