#include "platform/browser/commctrl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

struct MenuTag {
  struct Entry {
    UINT flags;
    std::uintptr_t id;
    std::string text;
  };
  std::vector<Entry> entries;
};

namespace {

struct Child {
  HWND parent = nullptr;
  bool visible = false;
};

struct ToolBar {
  nvbrowser::ToolBarInfo info;
  std::vector<BYTE> states;
};

std::mutex g_lock;
std::map<HWND, Child> g_children;
std::map<HWND, ToolBar> g_toolbars;
std::map<std::pair<HWND, std::uintptr_t>, UINT> g_timers;
std::map<HMENU, std::unique_ptr<MenuTag>> g_menus;
std::atomic<int> g_dpi{96};
nvbrowser::ModalHook g_modalHook;
thread_local HWND t_focus = nullptr;
thread_local nvbrowser::MenuChooser t_chooser;
thread_local nvbrowser::ShownMenu t_lastMenu;

nvbrowser::ToolButton* FindButton(ToolBar& bar, int id) {
  for (nvbrowser::ToolButton& b : bar.info.buttons) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

template <class F>
BOOL WithButton(HWND toolbar, int id, F f) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_toolbars.find(toolbar);
  if (it == g_toolbars.end()) return FALSE;
  nvbrowser::ToolButton* b = FindButton(it->second, id);
  if (b == nullptr) return FALSE;
  f(*b);
  return TRUE;
}

std::vector<nvbrowser::MenuItem> Snapshot(HMENU menu) {
  std::vector<nvbrowser::MenuItem> items;
  auto it = g_menus.find(menu);
  if (it == g_menus.end()) return items;
  for (const MenuTag::Entry& e : it->second->entries) {
    nvbrowser::MenuItem item;
    item.flags = e.flags;
    item.text = e.text;
    if ((e.flags & MF_POPUP) != 0) {
      item.items = Snapshot(reinterpret_cast<HMENU>(e.id));
    } else {
      item.id = static_cast<UINT>(e.id);
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

HWND CreateChildWindow(HWND parent, WindowProc proc) {
  HWND window = CreateStandInWindow(parent, std::move(proc));
  std::lock_guard<std::mutex> guard(g_lock);
  g_children[window] = Child{parent, false};
  return window;
}

HWND GetParent(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_children.find(window);
  return it == g_children.end() ? nullptr : it->second.parent;
}

BOOL ShowWindow(HWND window, int command) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_children.find(window);
  if (it == g_children.end()) return FALSE;
  BOOL was = it->second.visible ? TRUE : FALSE;
  it->second.visible = command != SW_HIDE;
  auto bar = g_toolbars.find(window);
  if (bar != g_toolbars.end()) bar->second.info.visible = it->second.visible;
  return was;
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_children.find(window);
  return it != g_children.end() && it->second.visible ? TRUE : FALSE;
}

HWND SetFocus(HWND window) {
  HWND was = t_focus;
  t_focus = window;
  return was;
}

HWND GetFocus() { return t_focus; }

std::uintptr_t SetWindowTimer(HWND window, std::uintptr_t id, UINT elapse) {
  if (!IsWindow(window)) return 0;
  std::lock_guard<std::mutex> guard(g_lock);
  g_timers[{window, id}] = elapse;
  return id;
}

BOOL KillWindowTimer(HWND window, std::uintptr_t id) {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_timers.erase({window, id}) == 1 ? TRUE : FALSE;
}

int GetScreenDeviceCaps(int index) { return index == LOGPIXELSX ? g_dpi.load() : 0; }

HWND CreateToolBarWindow(HWND parent, DWORD style, UINT id, WindowProc proc) {
  HWND window = CreateChildWindow(parent, std::move(proc));
  std::lock_guard<std::mutex> guard(g_lock);
  ToolBar& bar = g_toolbars[window];
  bar.info.style = style;
  bar.info.id = id;
  // WS_VISIBLE
  bar.info.visible = (style & 0x10000000) != 0;
  g_children[window].visible = bar.info.visible;
  return window;
}

void ToolBarSetExtendedStyle(HWND toolbar, DWORD style) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_toolbars.find(toolbar);
  if (it != g_toolbars.end()) it->second.info.extendedStyle = style;
}

BOOL ToolBarSetImageList(HWND toolbar, int which, UINT bitmap, int size, COLORREF mask) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_toolbars.find(toolbar);
  if (it == g_toolbars.end() || which < 0 || which > 2) return FALSE;
  it->second.info.bitmaps[which] = bitmap;
  it->second.info.imageSize = size;
  it->second.info.mask = mask;
  return TRUE;
}

int ToolBarAddStrings(HWND toolbar, const std::vector<std::string>& strings) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_toolbars.find(toolbar);
  if (it == g_toolbars.end()) return -1;
  int first = static_cast<int>(it->second.info.strings.size());
  for (const std::string& s : strings) it->second.info.strings.push_back(s);
  return first;
}

BOOL ToolBarAddButtons(HWND toolbar, int count, const TBBUTTON* buttons) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_toolbars.find(toolbar);
  if (it == g_toolbars.end() || buttons == nullptr) return FALSE;
  for (int i = 0; i < count; ++i) {
    nvbrowser::ToolButton b;
    b.id = buttons[i].idCommand;
    b.image = buttons[i].iBitmap;
    std::intptr_t s = buttons[i].iString;
    if (s >= 0 && s < static_cast<std::intptr_t>(it->second.info.strings.size())) {
      b.text = it->second.info.strings[static_cast<std::size_t>(s)];
    }
    b.style = buttons[i].fsStyle;
    b.enabled = (buttons[i].fsState & TBSTATE_ENABLED) != 0;
    b.hidden = (buttons[i].fsState & TBSTATE_HIDDEN) != 0;
    it->second.info.buttons.push_back(b);
  }
  return TRUE;
}

BOOL ToolBarEnableButton(HWND toolbar, int id, BOOL enable) {
  return WithButton(toolbar, id, [&](nvbrowser::ToolButton& b) { b.enabled = enable != FALSE; });
}

BOOL ToolBarHideButton(HWND toolbar, int id, BOOL hide) {
  return WithButton(toolbar, id, [&](nvbrowser::ToolButton& b) { b.hidden = hide != FALSE; });
}

BOOL ToolBarChangeBitmap(HWND toolbar, int id, int image) {
  return WithButton(toolbar, id, [&](nvbrowser::ToolButton& b) { b.image = image; });
}

int ToolBarGetBitmap(HWND toolbar, int id) {
  int image = -1;
  WithButton(toolbar, id, [&](nvbrowser::ToolButton& b) { image = b.image; });
  return image;
}

BOOL ToolBarGetRect(HWND toolbar, int id, RECT* rect) {
  if (rect == nullptr) return FALSE;
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_toolbars.find(toolbar);
  if (it == g_toolbars.end()) return FALSE;
  // Buttons of 24 x 22 pixels side by side.
  LONG left = 0;
  for (const nvbrowser::ToolButton& b : it->second.info.buttons) {
    if (b.id == id) {
      *rect = RECT{left, 0, left + 24, 22};
      return TRUE;
    }
    if (!b.hidden) left += 24;
  }
  return FALSE;
}

HMENU CreatePopupMenu() {
  auto menu = std::make_unique<MenuTag>();
  HMENU handle = menu.get();
  std::lock_guard<std::mutex> guard(g_lock);
  g_menus[handle] = std::move(menu);
  return handle;
}

BOOL AppendMenuA(HMENU menu, UINT flags, std::uintptr_t idOrPopup, const char* text) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_menus.find(menu);
  if (it == g_menus.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((flags & MF_POPUP) != 0 && g_menus.count(reinterpret_cast<HMENU>(idOrPopup)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  it->second->entries.push_back(MenuTag::Entry{flags, idOrPopup, text != nullptr ? text : ""});
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  std::vector<HMENU> pending{menu};
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_menus.count(menu) == 0) return FALSE;
  while (!pending.empty()) {
    HMENU m = pending.back();
    pending.pop_back();
    auto it = g_menus.find(m);
    if (it == g_menus.end()) continue;
    for (const MenuTag::Entry& e : it->second->entries) {
      if ((e.flags & MF_POPUP) != 0) pending.push_back(reinterpret_cast<HMENU>(e.id));
    }
    g_menus.erase(it);
  }
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  nvbrowser::ShownMenu shown;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_menus.count(menu) == 0) return FALSE;
    shown.items = Snapshot(menu);
  }
  shown.x = x;
  shown.y = y;
  shown.flags = flags;
  t_lastMenu = shown;
  UINT command = t_chooser ? t_chooser(shown) : 0;
  if (command != 0) SendMessageA(owner, WM_COMMAND, command, 0);
  return TRUE;
}

namespace mfc {

Dialog::~Dialog() {
  if (window_ != nullptr) DestroyWindow(window_);
}

int Dialog::DoModal() {
  window_ = CreateStandInWindow(nullptr, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  OnInitDialog();
  nvbrowser::ModalHook hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    hook = g_modalHook;
  }
  if (hook) hook(*this);
  DestroyWindow(window_);
  window_ = nullptr;
  return IDOK;
}

std::string Dialog::ItemText(int id) const {
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

Font Dialog::ItemFont(int id) const {
  auto it = fonts_.find(id);
  return it == fonts_.end() ? Font{} : it->second;
}

}  // namespace mfc

namespace nvbrowser {

bool GetToolBar(HWND toolbar, ToolBarInfo* info) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_toolbars.find(toolbar);
  if (it == g_toolbars.end() || !IsWindow(toolbar)) return false;
  if (info != nullptr) *info = it->second.info;
  return true;
}

std::vector<HWND> ToolBarsIn(HWND window) {
  std::vector<HWND> found;
  std::lock_guard<std::mutex> guard(g_lock);
  for (const auto& [bar, data] : g_toolbars) {
    if (!IsWindow(bar)) continue;
    for (HWND w = bar; w != nullptr;) {
      auto c = g_children.find(w);
      if (c == g_children.end()) break;
      w = c->second.parent;
      if (w == window) {
        found.push_back(bar);
        break;
      }
    }
  }
  return found;
}

namespace {

bool Usable(HWND toolbar, int id, ToolButton* button) {
  ToolBarInfo info;
  if (!GetToolBar(toolbar, &info) || !info.visible) return false;
  for (const ToolButton& b : info.buttons) {
    if (b.id == id) {
      *button = b;
      return b.enabled && !b.hidden;
    }
  }
  return false;
}

void SendDropDown(HWND toolbar, int id) {
  NMTOOLBARA note{};
  note.hdr = NMHDR{toolbar, 0, TBN_DROPDOWN};
  note.iItem = id;
  ToolBarGetRect(toolbar, id, &note.rcButton);
  SendMessageA(toolbar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
}

}  // namespace

bool ClickToolButton(HWND toolbar, int id) {
  ToolButton b;
  if (!Usable(toolbar, id, &b)) return false;
  if ((b.style & BTNS_WHOLEDROPDOWN) != 0) {
    SendDropDown(toolbar, id);
  } else {
    SendMessageA(toolbar, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(toolbar));
  }
  return true;
}

bool ClickToolButtonArrow(HWND toolbar, int id) {
  ToolButton b;
  if (!Usable(toolbar, id, &b) || (b.style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) == 0) return false;
  SendDropDown(toolbar, id);
  return true;
}

std::string ToolTipOf(HWND toolbar, int id) {
  ToolBarInfo info;
  if (!GetToolBar(toolbar, &info)) return {};
  NMTTDISPINFOA note{};
  note.hdr = NMHDR{toolbar, static_cast<std::uintptr_t>(id), TTN_NEEDTEXTA};
  if (SendMessageA(toolbar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note)) != 0) {
    note.szText[sizeof note.szText - 1] = 0;
    return note.lpszText != nullptr && note.lpszText != note.szText ? note.lpszText : note.szText;
  }
  // With mixed buttons a button's text is its tooltip.
  for (const ToolButton& b : info.buttons) {
    if (b.id == id) return b.text;
  }
  return {};
}

void SetMenuChooser(MenuChooser chooser) { t_chooser = std::move(chooser); }

ShownMenu LastShownMenu() { return t_lastMenu; }

int LiveMenuCount() {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<int>(g_menus.size());
}

UINT TimerPeriod(HWND window, std::uintptr_t id) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_timers.find({window, id});
  return it == g_timers.end() ? 0 : it->second;
}

bool FireTimer(HWND window, std::uintptr_t id) {
  if (TimerPeriod(window, id) == 0) return false;
  SendMessageA(window, WM_TIMER, id, 0);
  return true;
}

void SetScreenPixelsPerInch(int dpi) { g_dpi = dpi; }

void SetModalHook(ModalHook hook) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_modalHook = std::move(hook);
}

}  // namespace nvbrowser
