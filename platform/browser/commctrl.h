#pragma once
// The common controls a toolbar band is made of, kept as data so that a person
// (or a test) can look at them and use them: child windows, the toolbar control
// with its buttons, popup menus, window timers and modal dialogs.

#include "platform/browser/browser.h"
#include "platform/browser/mfc.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_COMMAND = 0x0111;

// A child window whose parent the stand-in remembers.
HWND CreateChildWindow(HWND parent, WindowProc proc);
HWND GetParent(HWND window);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();

// Window timers: what is set is recorded; WM_TIMER comes when the host fires it.
std::uintptr_t SetWindowTimer(HWND window, std::uintptr_t id, UINT elapse);
BOOL KillWindowTimer(HWND window, std::uintptr_t id);

constexpr int LOGPIXELSX = 88;
// Pixels per inch of the screen (96 unless a test says otherwise).
int GetScreenDeviceCaps(int index);

// The toolbar control.
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE BTNS_BUTTON = 0x00;
constexpr BYTE BTNS_DROPDOWN = 0x08;
constexpr BYTE BTNS_SHOWTEXT = 0x40;
constexpr BYTE BTNS_WHOLEDROPDOWN = 0x80;
constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x01;
constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x08;
constexpr COLORREF kMagenta = 0xFF00FF;

struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  std::intptr_t iString;
};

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

// `proc` receives what the control reflects: WM_COMMAND of a button, WM_NOTIFY.
HWND CreateToolBarWindow(HWND parent, DWORD style, UINT id, WindowProc proc);
void ToolBarSetExtendedStyle(HWND toolbar, DWORD style);
// which: 0 normal, 1 hot, 2 disabled.
BOOL ToolBarSetImageList(HWND toolbar, int which, UINT bitmap, int size, COLORREF mask);
// The index of the first string added.
int ToolBarAddStrings(HWND toolbar, const std::vector<std::string>& strings);
BOOL ToolBarAddButtons(HWND toolbar, int count, const TBBUTTON* buttons);
BOOL ToolBarEnableButton(HWND toolbar, int id, BOOL enable);
BOOL ToolBarHideButton(HWND toolbar, int id, BOOL hide);
BOOL ToolBarChangeBitmap(HWND toolbar, int id, int image);
int ToolBarGetBitmap(HWND toolbar, int id);
BOOL ToolBarGetRect(HWND toolbar, int id, RECT* rect);

// Popup menus.
struct MenuTag;
using HMENU = MenuTag*;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
HMENU CreatePopupMenu();
BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t idOrPopup, const char* text);
// Destroys the menu and the popups in it.
BOOL DestroyMenu(HMENU menu);
// Shows the menu; the command chosen goes to `owner` as WM_COMMAND.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// A modal dialog with static controls.
namespace mfc {
struct Font {
  std::string face;
  int points = 0;
  bool bold = false;
};
class Dialog {
 public:
  explicit Dialog(UINT resource) : resource_(resource) {}
  virtual ~Dialog();
  virtual BOOL OnInitDialog() { return TRUE; }
  // Runs the dialog until it is closed; IDOK.
  int DoModal();
  void SetWindowText(const std::string& caption) { caption_ = caption; }
  void SetDlgItemText(int id, const std::string& text) { texts_[id] = text; }
  void SetItemFont(int id, const Font& font) { fonts_[id] = font; }
  void BringWindowToTop() { ++raised_; }
  HWND window() const { return window_; }

  UINT resource() const { return resource_; }
  const std::string& caption() const { return caption_; }
  std::string ItemText(int id) const;
  Font ItemFont(int id) const;
  int raisedCount() const { return raised_; }

 private:
  UINT resource_;
  HWND window_ = nullptr;
  std::string caption_;
  std::map<int, std::string> texts_;
  std::map<int, Font> fonts_;
  int raised_ = 0;
};
}  // namespace mfc

namespace nvbrowser {

struct ToolButton {
  int id = 0;
  int image = 0;
  std::string text;
  BYTE style = 0;
  bool enabled = false;
  bool hidden = false;
};
struct ToolBarInfo {
  DWORD style = 0;
  UINT id = 0;
  DWORD extendedStyle = 0;
  UINT bitmaps[3] = {0, 0, 0};
  int imageSize = 0;
  COLORREF mask = 0;
  std::vector<std::string> strings;
  std::vector<ToolButton> buttons;
  bool visible = false;
};
bool GetToolBar(HWND toolbar, ToolBarInfo* info);
// The toolbars inside a window (its children, and theirs).
std::vector<HWND> ToolBarsIn(HWND window);
// A person's use of a toolbar: a click on a button (a drop-down button opens its
// menu), a click on a button's arrow, and hovering over a button. False when the
// button is not there, hidden or disabled.
bool ClickToolButton(HWND toolbar, int id);
bool ClickToolButtonArrow(HWND toolbar, int id);
std::string ToolTipOf(HWND toolbar, int id);

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  std::vector<MenuItem> items;  // a popup's
};
struct ShownMenu {
  std::vector<MenuItem> items;
  int x = 0;
  int y = 0;
  UINT flags = 0;
};
// Chooses from a menu as it is shown on this thread: a command, or 0 to dismiss.
using MenuChooser = std::function<UINT(const ShownMenu&)>;
void SetMenuChooser(MenuChooser chooser);
// The last menu shown on this thread.
ShownMenu LastShownMenu();
// Menus not yet destroyed.
int LiveMenuCount();

// The period of a window timer, 0 when it is not set.
UINT TimerPeriod(HWND window, std::uintptr_t id);
// Delivers the timer's tick to its window; false when the timer is not set.
bool FireTimer(HWND window, std::uintptr_t id);
void SetScreenPixelsPerInch(int dpi);

// Runs inside DoModal with the dialog shown (the person looks at it, clicks OK).
using ModalHook = std::function<void(mfc::Dialog&)>;
void SetModalHook(ModalHook hook);

}  // namespace nvbrowser
